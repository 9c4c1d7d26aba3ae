// A layout grid: columns, rows and the slots that cover its cells, with the
// helpers that build empty grids, keep each application in one slot and tell
// whether a grid names any application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/grid_count.h"
#include "model/window_slot.h"

namespace tessellon {

struct GridConfig {
  int64_t columns = 0;
  int64_t rows = 0;
  std::vector<WindowSlot> slots;

  // The counts that geometry uses (see grid_count.h); the fields keep the stored ones.
  int64_t clampedColumns() const { return clampedGridCount(columns); }
  int64_t clampedRows() const { return clampedGridCount(rows); }

  static GridConfig fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const GridConfig&) const = default;
};

// One empty ("None") 1 x 1 slot per cell, ids 0.. in row-major order from the
// top-left cell. Negative counts give a grid without slots.
GridConfig makeEmptyGridConfig(int64_t columns, int64_t rows);

struct DeduplicatedGrid {
  GridConfig config;
  bool changed = false;
};

// Keeps each application (trimmed, case-insensitive) in its first slot in
// reading order (row, then column, then id); later slots become "None" without
// a group. The slot array keeps its order.
DeduplicatedGrid removingDuplicateAppAssignments(const GridConfig& config);

// The trimmed name of a slot's application; none for blanks and "None".
std::optional<std::string> assignedAppName(const WindowSlot& slot);

// Whether any slot names an application (not blank, not "None").
bool configHasAssignedApps(const GridConfig& config);

}  // namespace tessellon
