// The frames of the expansion transition: five steps at fixed fractions of
// the way, each rounded to whole points, with the edges that do not move
// kept exactly in place and every frame kept inside the union of the start
// and end rectangles, so a growing window never pokes outside its display.
#pragma once

#include <array>

#include "base/geometry.h"

namespace tessellon {

// Where the steps of a transition land; the last is the end rectangle.
inline constexpr std::array<double, 5> kExpansionStepFractions{0.28, 0.56, 0.78, 0.92, 1.0};
// The default length of a transition, in seconds.
inline constexpr double kExpansionTransitionDuration = 0.14;

// The frame `progress` (clamped to 0...1) of the way from `from` to `to`.
Rect interpolatedTransitionFrame(const Rect& from, const Rect& to, double progress);

}  // namespace tessellon
