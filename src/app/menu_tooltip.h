// Where the status menu shows and hides its delayed row tooltips: the shared
// click-through tooltip window. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "base/geometry.h"

namespace tessellon {

// Shows `text` beside `point` (screen coordinates, bottom-left origin).
void showMenuTooltip(const std::string& text, Point point);
void hideMenuTooltip();

// The tooltip showing now with the point it was shown at; none when hidden.
struct ShownMenuTooltip {
  std::string text;
  Point point;
};
std::optional<ShownMenuTooltip> shownMenuTooltip();

}  // namespace tessellon
