// Grids: coding, empty grids and the application-assignment helpers.
#include "model/grid_config.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <tuple>

#include "base/text.h"

namespace tessellon {
namespace {

constexpr auto kGridFields = std::tuple{
    json::field("columns", &GridConfig::columns),
    json::field("rows", &GridConfig::rows),
    json::field("slots", &GridConfig::slots),
};

}  // namespace

// Trimming comes before both tests, so a name of blanks counts as no application. The comparison
// with the empty-slot name is case-sensitive, and the returned name keeps its letter case.
std::optional<std::string> assignedAppName(const WindowSlot& slot) {
  std::string name = trimmed(slot.appName);
  if (name.empty() || name == kEmptySlotAppName) return std::nullopt;
  return name;
}

GridConfig GridConfig::fromJson(const Json& j) {
  return json::decodeFields<GridConfig>(j, kGridFields);
}
Json GridConfig::toJson() const { return json::encodeFields(*this, kGridFields); }

GridConfig makeEmptyGridConfig(int64_t columns, int64_t rows) {
  GridConfig grid{.columns = columns, .rows = rows, .slots = {}};
  // Leaves before the size is computed: a negative product cast to size_t would ask reserve for an
  // enormous block. The grid returned still carries the counts it was given.
  if (columns <= 0 || rows <= 0) return grid;
  grid.slots.reserve(static_cast<size_t>(columns * rows));
  for (int64_t row = 0; row < rows; ++row) {
    for (int64_t column = 0; column < columns; ++column) {
      // Read before the slot is appended, so the id equals the slot's index, row * columns +
      // column. With 3 columns, row 1 and column 2 give 5.
      auto id = static_cast<int64_t>(grid.slots.size());
      grid.slots.emplace_back(id, std::string(kEmptySlotAppName), column, 1, row, 1);
    }
  }
  return grid;
}

DeduplicatedGrid removingDuplicateAppAssignments(const GridConfig& config) {
  DeduplicatedGrid result{.config = config, .changed = false};
  auto& slots = result.config.slots;
  // Indices are sorted instead of the slots, which gives reading order for the search while the
  // array itself stays as stored.
  std::vector<size_t> order(slots.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Slots equal in row, column and id keep their array order, so which of them holds on to the
  // application is predictable.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::tie(slots[a].rowStart, slots[a].colStart, slots[a].id) <
           std::tie(slots[b].rowStart, slots[b].colStart, slots[b].id);
  });
  std::set<std::string> seen;
  for (size_t index : order) {
    auto name = assignedAppName(slots[index]);
    // Empty slots never enter the set; otherwise the second one would count as a duplicate and set
    // changed.
    if (!name) continue;
    // insert reports false when the name is already there. With "Mail" in row 0 and "mail" in row
    // 1, the second insert fails and the row 1 slot is emptied.
    if (!seen.insert(lowercased(*name)).second) {
      slots[index].appName = std::string(kEmptySlotAppName);
      slots[index].windowGroup.reset();
      result.changed = true;
    }
  }
  return result;
}

bool configHasAssignedApps(const GridConfig& config) {
  return std::any_of(config.slots.begin(), config.slots.end(),
                     [](const WindowSlot& slot) { return assignedAppName(slot).has_value(); });
}

}  // namespace tessellon
