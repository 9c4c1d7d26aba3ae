// How the windows of one application share a slot: the window modes, tile
// arrangements and overflow behaviours, sub-slots of a custom sub-grid, and the
// window-group settings that a slot may carry. Plain values, coded as JSON.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "model/grid_count.h"

namespace tessellon {

using json::Json;

enum class AppWindowMode { single, tile, stack, custom };
enum class AppWindowArrangement { automatic, horizontal, vertical, grid };  // raw "auto" etc.
enum class WindowOverflowBehavior { stack, expand };

json::RawValueTable<AppWindowMode> rawValues(AppWindowMode);
json::RawValueTable<AppWindowArrangement> rawValues(AppWindowArrangement);
json::RawValueTable<WindowOverflowBehavior> rawValues(WindowOverflowBehavior);

// Every case in declaration order.
inline constexpr std::array kAllAppWindowModes{AppWindowMode::single, AppWindowMode::tile,
                                               AppWindowMode::stack, AppWindowMode::custom};
inline constexpr std::array kAllAppWindowArrangements{
    AppWindowArrangement::automatic, AppWindowArrangement::horizontal,
    AppWindowArrangement::vertical, AppWindowArrangement::grid};
inline constexpr std::array kAllWindowOverflowBehaviors{WindowOverflowBehavior::stack,
                                                        WindowOverflowBehavior::expand};

// The raw value of a case, and the case of a raw value (none for any other text).
template <json::RawValueEnum E>
std::string_view rawValue(E value) {
  return json::enumRaw<E>(value, rawValues(value));
}
template <json::RawValueEnum E>
std::optional<E> fromRawValue(std::string_view raw) {
  return json::enumFromRawOptional<E>(raw, rawValues(E{}));
}

std::string_view displayName(AppWindowMode mode);
std::optional<std::string_view> previewSymbolName(AppWindowMode mode);  // an SF Symbols name
std::string_view designerDescription(AppWindowMode mode);
// A user's resize of such a slot's window drives the neighbouring slots.
bool supportsStickyResize(AppWindowMode mode);

struct WindowSubslot {
  WindowSubslot() = default;
  WindowSubslot(int64_t id, int64_t colStart, int64_t colSpan, int64_t rowStart, int64_t rowSpan,
                std::optional<std::string> windowFingerprint = std::nullopt)
      : id(id),
        colStart(colStart),
        colSpan(colSpan),
        rowStart(rowStart),
        rowSpan(rowSpan),
        windowFingerprint(std::move(windowFingerprint)) {}

  int64_t id = 0;
  int64_t colStart = 0;
  int64_t colSpan = 0;
  int64_t rowStart = 0;
  int64_t rowSpan = 0;
  std::optional<std::string> windowFingerprint;

  static WindowSubslot fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const WindowSubslot&) const = default;
};

struct WindowGroupConfiguration {
  // Two sub-slots side by side in one row.
  static std::vector<WindowSubslot> defaultSubslots();

  // Every argument defaults to the field's default.
  explicit WindowGroupConfiguration(
      AppWindowMode mode = AppWindowMode::stack,
      AppWindowArrangement arrangement = AppWindowArrangement::automatic, int64_t columns = 2,
      int64_t rows = 1, WindowOverflowBehavior overflow = WindowOverflowBehavior::stack,
      bool collapseEmptySubslots = false, std::vector<WindowSubslot> subslots = defaultSubslots(),
      std::vector<std::string> preferredWindowFingerprints = {})
      : mode(mode),
        arrangement(arrangement),
        columns(columns),
        rows(rows),
        overflow(overflow),
        collapseEmptySubslots(collapseEmptySubslots),
        subslots(std::move(subslots)),
        preferredWindowFingerprints(std::move(preferredWindowFingerprints)) {}

  AppWindowMode mode = AppWindowMode::stack;
  AppWindowArrangement arrangement = AppWindowArrangement::automatic;
  int64_t columns = 2;
  int64_t rows = 1;
  WindowOverflowBehavior overflow = WindowOverflowBehavior::stack;
  // Stored and compared only; nothing places windows by it.
  bool collapseEmptySubslots = false;
  std::vector<WindowSubslot> subslots;
  std::vector<std::string> preferredWindowFingerprints;

  // The sub-grid's counts as geometry uses them (see grid_count.h).
  int64_t clampedColumns() const { return clampedGridCount(columns); }
  int64_t clampedRows() const { return clampedGridCount(rows); }

  // The all-default group, and the same in the legacy mode single.
  static const WindowGroupConfiguration& stack();
  static const WindowGroupConfiguration& single();

  // A stored group must carry all eight keys; the defaults above are for values
  // made by the program only.
  static WindowGroupConfiguration fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const WindowGroupConfiguration&) const = default;
};

}  // namespace tessellon
