// One slot of a layout grid: a rectangle of cells named after one application,
// with its optional window-group settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model/window_group.h"

namespace tessellon {

// The application name that marks an empty slot.
inline constexpr std::string_view kEmptySlotAppName = "None";

struct WindowSlot {
  WindowSlot() = default;
  WindowSlot(int64_t id, std::string appName, int64_t colStart, int64_t colSpan, int64_t rowStart,
             int64_t rowSpan, std::optional<WindowGroupConfiguration> windowGroup = std::nullopt)
      : id(id),
        appName(std::move(appName)),
        colStart(colStart),
        colSpan(colSpan),
        rowStart(rowStart),
        rowSpan(rowSpan),
        windowGroup(std::move(windowGroup)) {}

  int64_t id = 0;  // unique across all canvases of one layout
  std::string appName;
  int64_t colStart = 0;
  int64_t colSpan = 0;
  int64_t rowStart = 0;
  int64_t rowSpan = 0;
  // Absent in layouts saved before window groups existed.
  std::optional<WindowGroupConfiguration> windowGroup;

  // What every run-time reader uses: no group behaves as the stack preset, and
  // the legacy mode single behaves as stack.
  WindowGroupConfiguration effectiveWindowGroup() const;

  static WindowSlot fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const WindowSlot&) const = default;
};

}  // namespace tessellon
