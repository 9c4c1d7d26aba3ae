// Frame arithmetic of the placement tests: the program's rectangles
// (bottom-left origin, y up) as root-window rectangles, and a readable list of
// where windows are against where they should be.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "x_session.h"

namespace tessellon::testing::e2e {

// The rectangle in root coordinates (top-left origin) of a bottom-left one;
// `primaryTop` is the primary screen's top edge in the program's coordinates.
inline XRect rootRect(const Rect& r, double primaryTop) {
  return XRect{static_cast<int>(r.minX()), static_cast<int>(primaryTop - r.maxY()),
               static_cast<int>(r.width()), static_cast<int>(r.height())};
}

// Column `column` of `columns` equal columns of a visible frame.
inline Rect column(const Rect& visible, int column, int columns) {
  const double width = visible.width() / columns;
  return Rect(visible.minX() + width * column, visible.minY(), width, visible.height());
}

using ExpectedFrames = std::vector<std::pair<uint32_t, XRect>>;

inline std::string describeRect(const XRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// True when every window's outer frame is exactly its expected rectangle.
inline bool framesAre(XSession& session, const ExpectedFrames& expected) {
  for (const auto& [window, rect] : expected)
    if (session.outerFrame(window) != rect) return false;
  return true;
}

// "window at x,y wxh wanted x,y wxh", one line per window.
inline std::string describeFrames(XSession& session, const ExpectedFrames& expected) {
  std::string text;
  for (const auto& [window, rect] : expected)
    text += std::to_string(window) + " at " +
            describeRect(session.outerFrame(window).value_or(XRect{})) + " wanted " +
            describeRect(rect) + "\n";
  return text;
}

}  // namespace tessellon::testing::e2e
