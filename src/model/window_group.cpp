// Window modes and window-group settings: raw values, texts, constants and coding.
#include "model/window_group.h"

#include <tuple>

namespace tessellon {
namespace {

// Holds the stored names, interface texts and JSON coding of window modes and window groups. The
// raw-value tables back the rawValues() overloads, through which the header's templates convert
// between a case and its text. The field tables drive both decoding and encoding of sub-slots and
// groups, so the two directions share their keys. The rest are per-mode lookups and the two shared
// preset groups. Changing a raw value or a key affects data already stored, while the display
// texts are separate from it.
constexpr std::array<std::pair<AppWindowMode, std::string_view>, 4> kModeRaw{{
    {AppWindowMode::single, "single"},
    {AppWindowMode::tile, "tile"},
    {AppWindowMode::stack, "stack"},
    {AppWindowMode::custom, "custom"},
}};
constexpr std::array<std::pair<AppWindowArrangement, std::string_view>, 4> kArrangementRaw{{
    {AppWindowArrangement::automatic, "auto"},
    {AppWindowArrangement::horizontal, "horizontal"},
    {AppWindowArrangement::vertical, "vertical"},
    {AppWindowArrangement::grid, "grid"},
}};
constexpr std::array<std::pair<WindowOverflowBehavior, std::string_view>, 2> kOverflowRaw{{
    {WindowOverflowBehavior::stack, "stack"},
    {WindowOverflowBehavior::expand, "expand"},
}};

constexpr auto kSubslotFields = std::tuple{
    json::field("id", &WindowSubslot::id),
    json::field("colStart", &WindowSubslot::colStart),
    json::field("colSpan", &WindowSubslot::colSpan),
    json::field("rowStart", &WindowSubslot::rowStart),
    json::field("rowSpan", &WindowSubslot::rowSpan),
    json::field("windowFingerprint", &WindowSubslot::windowFingerprint),
};

constexpr auto kGroupFields = std::tuple{
    json::field("mode", &WindowGroupConfiguration::mode),
    json::field("arrangement", &WindowGroupConfiguration::arrangement),
    json::field("columns", &WindowGroupConfiguration::columns),
    json::field("rows", &WindowGroupConfiguration::rows),
    json::field("overflow", &WindowGroupConfiguration::overflow),
    json::field("collapseEmptySubslots", &WindowGroupConfiguration::collapseEmptySubslots),
    json::field("subslots", &WindowGroupConfiguration::subslots),
    json::field("preferredWindowFingerprints",
                &WindowGroupConfiguration::preferredWindowFingerprints),
};

}  // namespace

// The argument serves only to select the overload by type; its value is ignored. That is why
// fromRawValue() can pass E{} before it knows the case.
json::RawValueTable<AppWindowMode> rawValues(AppWindowMode) { return kModeRaw; }
json::RawValueTable<AppWindowArrangement> rawValues(AppWindowArrangement) {
  return kArrangementRaw;
}
json::RawValueTable<WindowOverflowBehavior> rawValues(WindowOverflowBehavior) {
  return kOverflowRaw;
}

std::string_view displayName(AppWindowMode mode) {
  switch (mode) {
    case AppWindowMode::single:
      return "One Window";
    case AppWindowMode::tile:
      return "Auto Tiles";
    case AppWindowMode::stack:
      return "Stack";
    case AppWindowMode::custom:
      return "Custom";
  }
  // The switch has no default and covers the four modes, so this is reached only by a value
  // outside the enum, which gets an empty text.
  return {};
}

std::optional<std::string_view> previewSymbolName(AppWindowMode mode) {
  switch (mode) {
    case AppWindowMode::single:
      // Mode single has no symbol, so callers must handle an absent name for a valid mode.
      return std::nullopt;
    case AppWindowMode::tile:
      return "square.grid.2x2";
    case AppWindowMode::stack:
      return "square.stack.3d.up";
    case AppWindowMode::custom:
      return "rectangle.3.group";
  }
  return std::nullopt;
}

std::string_view designerDescription(AppWindowMode mode) {
  switch (mode) {
    case AppWindowMode::single:
      return "Shows one window in the application's layout area.";
    case AppWindowMode::tile:
      return "Automatically divides the application area so every open window fits in one view.";
    case AppWindowMode::stack:
      return "Layers windows in the same area. Choose the active window from the window selector "
             "in "
             "its Tesstrip.";
    case AppWindowMode::custom:
      return "Creates a custom tile layout. Choose the rows and columns, then drag across cells to "
             "shape each window area.";
  }
  return {};
}

bool supportsStickyResize(AppWindowMode mode) {
  // In these two modes a window takes the slot's whole area, alone or layered with others. In tile
  // and custom the area is divided among windows, so they give false.
  return mode == AppWindowMode::single || mode == AppWindowMode::stack;
}

WindowSubslot WindowSubslot::fromJson(const Json& j) {
  return json::decodeFields<WindowSubslot>(j, kSubslotFields);
}
Json WindowSubslot::toJson() const { return json::encodeFields(*this, kSubslotFields); }

std::vector<WindowSubslot> WindowGroupConfiguration::defaultSubslots() {
  // The arguments are id, column start, column span, row start and row span. Sub-slot 0 covers
  // column 0 and sub-slot 1 covers column 1, both in row 0, which fills the default grid of 2
  // columns and 1 row. Changing those default counts calls for changing these as well.
  return {WindowSubslot(0, 0, 1, 0, 1), WindowSubslot(1, 1, 1, 0, 1)};
}

const WindowGroupConfiguration& WindowGroupConfiguration::stack() {
  // Made on the first call, which C++ guarantees to be thread-safe, and shared by reference
  // afterwards. Callers that want to modify the preset take a copy, as upgradedSlots() does by
  // assigning it to a slot.
  static const WindowGroupConfiguration value;
  return value;
}

const WindowGroupConfiguration& WindowGroupConfiguration::single() {
  // Only the mode is given, so this group still carries 2 columns, 1 row and the two default
  // sub-slots, and differs from stack() in its mode alone.
  static const WindowGroupConfiguration value(AppWindowMode::single);
  return value;
}

WindowGroupConfiguration WindowGroupConfiguration::fromJson(const Json& j) {
  return json::decodeFields<WindowGroupConfiguration>(j, kGroupFields);
}
Json WindowGroupConfiguration::toJson() const { return json::encodeFields(*this, kGroupFields); }

}  // namespace tessellon
