// Our panels land where the program puts them, in its own coordinates (the
// primary screen's bottom-left corner, y up), also when the primary monitor
// is not the one at the root window's origin.
#include <xcb/xcb.h>

#include <memory>
#include <string>

#include "frames.h"
#include "own_windows_e2e_fixture.h"
#include "platform/qt/qt_own_window.h"
#include "platform/qt/ui_panel.h"
#include "platform/x11/x11_geometry.h"
#include "platform/x11/x11_properties.h"

namespace tessellon::testing::e2e {
namespace {

class UIPanelE2E : public OwnWindowsE2ETest {
 protected:
  void TearDown() override {
    panel.reset();
    OwnWindowsE2ETest::TearDown();
  }
  // RIGHT made the primary monitor, 56 pixels lower, flush with LEFT's bottom.
  static constexpr XRect kRightPrimary{XSession::kRightMonitor.x, 56, XSession::kRightMonitor.width,
                                       XSession::kRightMonitor.height};
  // The server does not redefine a monitor in place: it goes and comes back.
  void makeRightPrimary() {
    const XRect r = kRightPrimary;
    const std::string geometry =
        std::to_string(r.width) + "/" + std::to_string(r.width * 254 / 960) + "x" +
        std::to_string(r.height) + "/" + std::to_string(r.height * 254 / 960) + "+" +
        std::to_string(r.x) + "+" + std::to_string(r.y);
    ASSERT_EQ(session->run({"xrandr", "--delmonitor", "RIGHT"}), 0);
    ASSERT_EQ(session->run({"xrandr", "--setmonitor", "*RIGHT", geometry, "none"}), 0);
    ASSERT_TRUE(waitAll([&] { return screens->primaryBounds() == r; }));
  }

  std::unique_ptr<ui::Panel> panel;
};

TEST_F(UIPanelE2E, APanelLandsWhereTheProgramPutsItWhicheverMonitorIsPrimary) {
  for (bool rightPrimary : {false, true}) {
    SCOPED_TRACE(rightPrimary ? "RIGHT primary" : "LEFT primary");
    if (rightPrimary) {
      ASSERT_NO_FATAL_FAILURE(makeRightPrimary());
    }
    if (!app) startQt();
    const XRect primary = screens->primaryBounds();
    ASSERT_EQ(primary, rightPrimary ? kRightPrimary : XSession::kLeftMonitor);

    const Rect frame(100, 50, 120, 60);
    panel = std::make_unique<ui::Panel>(frame);
    panel->setLevel(ui::kFloatingLevel);
    panel->orderFront();
    const auto window = static_cast<xcb_window_t>(nativeWindowId(*panel));
    ASSERT_TRUE(waitAll([&] { return isViewable(*x, window); }));
    const XRect expected = toXRect(frame, primary);
    std::optional<XRect> onRoot;
    EXPECT_TRUE(waitAll([&] { return (onRoot = session->rootRect(window)) == expected; }))
        << "on the root: " << (onRoot ? describeRect(*onRoot) : "none") << ", expected "
        << describeRect(expected);
    EXPECT_EQ(panel->frame(), frame) << "read back in the program's coordinates";

    // Moved, it follows in the same coordinates.
    panel->setFrameOrigin(Point{300, 200});
    const XRect moved = toXRect(Rect(300, 200, 120, 60), primary);
    EXPECT_TRUE(waitAll([&] { return (onRoot = session->rootRect(window)) == moved; }))
        << "on the root: " << (onRoot ? describeRect(*onRoot) : "none") << ", expected "
        << describeRect(moved);
    EXPECT_EQ(panel->frame().origin, (Point{300, 200}));
    panel.reset();
  }
}

}  // namespace
}  // namespace tessellon::testing::e2e
