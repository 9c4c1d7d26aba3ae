// The status menu's tooltip call points. The shared tooltip window is not in
// this tree yet: these keep what would show, and are the one place to hand
// it over to that window.
#include "app/menu_tooltip.h"

namespace tessellon {
namespace {
std::optional<ShownMenuTooltip>& shown() {
  static std::optional<ShownMenuTooltip> value;
  return value;
}
}  // namespace

void showMenuTooltip(const std::string& text, Point point) {
  shown() = ShownMenuTooltip{text, point};
}

void hideMenuTooltip() { shown().reset(); }

std::optional<ShownMenuTooltip> shownMenuTooltip() { return shown(); }

}  // namespace tessellon
