// What every screen source derives from its screens: display bounds in the
// window server's top-left coordinates, and the screen a window is on.
#include "platform/screens.h"

namespace tessellon {

std::optional<Rect> Screens::displayBounds(uint32_t displayId) const {
  auto list = screens();
  if (list.empty()) return std::nullopt;
  double primaryTop = list.front().frame.maxY();
  for (const auto& screen : list) {
    if (screen.displayId != displayId) continue;
    const Rect& f = screen.frame;
    return Rect{f.origin.x, primaryTop - (f.origin.y + f.size.height), f.size.width, f.size.height};
  }
  return std::nullopt;
}

const ScreenInfo* screenHoldingMostOf(const std::vector<ScreenInfo>& screens, const Rect& window) {
  const ScreenInfo* best = nullptr;
  double bestArea = 0;
  for (const auto& s : screens) {
    Rect overlap = s.frame.intersection(window);
    double area = overlap.width() * overlap.height();
    if (area > bestArea) bestArea = area, best = &s;
  }
  return best;
}

}  // namespace tessellon
