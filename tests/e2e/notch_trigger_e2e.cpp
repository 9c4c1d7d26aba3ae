// The top-centre hot zone on a real X server: the pointer, moved by XTest
// along a monitor's top pixel row into the zone, or pushed up against the top
// edge inside it, opens the Navigator pinned, on each monitor.
#include <algorithm>
#include <string>

#include "app/shell.h"
#include "navigator/navigator.h"
#include "platform/events.h"
#include "support/window_layout_e2e_fixture.h"

namespace tessellon::testing::e2e {
namespace {

class NotchTriggerE2E : public WindowLayoutE2ETest {
 protected:
  // Puts the pointer at a root point without a motion event (a warp), and
  // waits until the backend reads it there.
  bool warpPointer(int x, int y) {
    if (session->run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}) != 0)
      return false;
    return waitFor([&] { return events().mouseLocation() == programPoint(x, y); });
  }
  // Moves the pointer by XTest as a mouse moves it, with a motion event, and
  // runs the work due meanwhile.
  bool nudgePointer(int dx, int dy) {
    if (session->run(
            {"xdotool", "mousemove_relative", "--", std::to_string(dx), std::to_string(dy)}) != 0)
      return false;
    return waitForQuiet(0.05);
  }
  static Point programPoint(int x, int y) {
    return Point{static_cast<double>(x), static_cast<double>(XSession::kLeftMonitor.bottom() - y)};
  }
  int pinnedOpens() {
    const auto& calls = manager->navigator().calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), "present(pinned: true)"));
  }
};

TEST_F(NotchTriggerE2E, ThePointerOnAMonitorsTopRowOpensTheNavigatorPinned) {
  Shell& shell = manager->shell();
  ASSERT_TRUE(shell.isNotchTriggerEnabled() && shell.isLayoutNavigatorEnabled());
  shell.updateNotchTriggerMonitoring();
  const double top = programPoint(0, 0).y;  // both monitors' top row
  int opens = 0;
  for (const XRect& monitor : {XSession::kLeftMonitor, XSession::kRightMonitor}) {
    SCOPED_TRACE("monitor at x = " + std::to_string(monitor.x));
    const int centre = monitor.x + monitor.width / 2;  // the zone spans centre - 80 .. centre + 80
    auto opened = [&](const std::string& how) {
      EXPECT_TRUE(waitFor([&] { return pinnedOpens() == opens + 1; }))
          << how << ": the Navigator did not open at " << events().mouseLocation().x << ", "
          << events().mouseLocation().y;
      opens = pinnedOpens();
      manager->navigator().cancelAndHide();
      // Leaving the zone ends the stay.
      EXPECT_TRUE(warpPointer(centre, 400));
      EXPECT_TRUE(nudgePointer(0, 5));
    };

    // Along the top row from left of the zone into it, in small steps.
    ASSERT_TRUE(warpPointer(centre - 140, 0));
    for (int step = 0; step < 20 && events().mouseLocation().x < centre - 70; ++step) {
      ASSERT_TRUE(nudgePointer(10, 0));
      ASSERT_EQ(events().mouseLocation().y, top);
    }
    ASSERT_LT(events().mouseLocation().x, centre + 80);
    opened("along the top row");

    // Up against the top edge: the pointer stays on the top row.
    ASSERT_TRUE(warpPointer(centre, 0));
    ASSERT_TRUE(nudgePointer(0, -20));
    ASSERT_EQ(events().mouseLocation(), programPoint(centre, 0));
    opened("pushed against the top edge");
  }
  EXPECT_EQ(opens, 4);
}

}  // namespace
}  // namespace tessellon::testing::e2e
