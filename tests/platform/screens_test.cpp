// The screen a window counts as on: the one holding most of it, none when it
// lies on none, the first of equal shares.
#include "platform/screens.h"

#include <gtest/gtest.h>

#include "support/manager_test_support.h"

namespace tessellon {
namespace {

TEST(ScreenHoldingMostOf, PicksTheLargestShareAndNoneOffEveryScreen) {
  // Two 1000x800 screens side by side.
  const std::vector<ScreenInfo> screens = {testing::bareScreen(1, Rect{0, 0, 1000, 800}),
                                           testing::bareScreen(2, Rect{1000, 0, 1000, 800})};
  struct Case {
    Rect window;
    uint32_t expected;  // 0: none
  } cases[] = {
      {Rect{100, 100, 400, 300}, 1},  {Rect{900, 100, 400, 300}, 2},  // 300 of 400 on the right
      {Rect{700, 100, 400, 300}, 1},                                  // 300 of 400 on the left
      {Rect{900, 100, 200, 300}, 1},   // an even split stays with the first
      {Rect{2000, 0, 300, 300}, 0},    // touching the right edge only
      {Rect{-500, 900, 300, 300}, 0},  // off every screen
  };
  for (const auto& c : cases) {
    const ScreenInfo* best = screenHoldingMostOf(screens, c.window);
    EXPECT_EQ(best ? best->displayId : 0u, c.expected)
        << c.window.minX() << "," << c.window.minY() << " " << c.window.width();
  }
  EXPECT_EQ(screenHoldingMostOf({}, Rect{0, 0, 10, 10}), nullptr);
}

}  // namespace
}  // namespace tessellon
