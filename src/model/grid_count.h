// How many columns or rows a stored grid is drawn with.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tessellon {

// Stored grids (a layout's grids and a window group's sub-grid) decode with
// whatever counts they hold, and keep them. Wherever a grid is drawn, laid out
// or allocated per row or column, each count is taken into 1 ... 100 through
// this one function, so that a hand-edited 0, -5 or 10^9 cannot reach geometry.
inline constexpr int64_t kMinGridCount = 1;
inline constexpr int64_t kMaxGridCount = 100;
inline int64_t clampedGridCount(int64_t count) {
  return std::clamp(count, kMinGridCount, kMaxGridCount);
}

}  // namespace tessellon
