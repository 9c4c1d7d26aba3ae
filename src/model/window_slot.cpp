// Slots: the effective window group and the JSON coding.
#include "model/window_slot.h"

#include <tuple>

namespace tessellon {
namespace {

// Reading and writing JSON both walk this one table, so a field left out of it is neither saved
// nor loaded.
constexpr auto kSlotFields = std::tuple{
    json::field("id", &WindowSlot::id),
    json::field("appName", &WindowSlot::appName),
    json::field("colStart", &WindowSlot::colStart),
    json::field("colSpan", &WindowSlot::colSpan),
    json::field("rowStart", &WindowSlot::rowStart),
    json::field("rowSpan", &WindowSlot::rowSpan),
    json::field("windowGroup", &WindowSlot::windowGroup),
};

}  // namespace

WindowGroupConfiguration WindowSlot::effectiveWindowGroup() const {
  if (!windowGroup) return WindowGroupConfiguration::stack();
  // Works on a copy, so the stored group keeps mode single and toJson() still writes it, while the
  // group's other settings carry over to the result.
  WindowGroupConfiguration group = *windowGroup;
  if (group.mode == AppWindowMode::single) group.mode = AppWindowMode::stack;
  return group;
}

WindowSlot WindowSlot::fromJson(const Json& j) {
  return json::decodeFields<WindowSlot>(j, kSlotFields);
}
Json WindowSlot::toJson() const { return json::encodeFields(*this, kSlotFields); }

}  // namespace tessellon
