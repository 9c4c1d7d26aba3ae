// Our panels with and without a compositing manager on a real X server under
// openbox, which runs none: a rounded, translucent panel is cut to its
// corners (XShape bounding region); a selection owner of _NET_WM_CM_S0,
// made by the test as a compositing manager would, switches it to the whole
// rectangle, and its window going away switches it back.
#include <xcb/shape.h>

#include <memory>

#include "own_windows_e2e_fixture.h"
#include "platform/qt/qt_own_window.h"
#include "platform/qt/ui_panel.h"
#include "platform/qt/ui_view.h"
#include "platform/x11/x11_properties.h"

namespace tessellon::testing::e2e {
namespace {

class UICompositingE2E : public OwnWindowsE2ETest {
 protected:
  void SetUp() override {
    OwnWindowsE2ETest::SetUp();
    if (HasFatalFailure()) return;
    startQt();
  }
  void TearDown() override {
    panel.reset();
    OwnWindowsE2ETest::TearDown();
  }
  // A 120 x 60 panel whose content is a dark layer with 12-point corners.
  void showRoundedPanel() {
    panel = roundedPanel(Rect(200, 300, 120, 60));
    window = static_cast<xcb_window_t>(nativeWindowId(*panel));
    ASSERT_TRUE(waitAll([&] { return isViewable(*x, window); }));
  }
  // The panel's bounding region as the server has it; none when unshaped.
  std::optional<QRegion> boundingShape() { return OwnWindowsE2ETest::boundingShape(window); }
  bool hasCutCorners() {
    auto region = boundingShape();
    return region && region->boundingRect() == QRect(0, 0, 120, 60) &&
           !region->contains(QPoint(0, 0)) && !region->contains(QPoint(119, 0)) &&
           !region->contains(QPoint(0, 59)) && !region->contains(QPoint(119, 59)) &&
           region->contains(QPoint(60, 0)) && region->contains(QPoint(60, 30));
  }
  // Takes the compositing manager selection on a window of the test's own
  // connection, as a compositing manager does at start.
  xcb_window_t becomeCompositor() {
    xcb_connection_t* c = session->connection();
    xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, session->root(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, owner, session->atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    xcb_flush(c);
    return owner;
  }

  std::unique_ptr<ui::Panel> panel;
  xcb_window_t window = 0;
};

TEST_F(UICompositingE2E, WithoutACompositorARoundedPanelHasCutCornersAndACompositorSwitchesIt) {
  ASSERT_FALSE(own->isCompositing()) << "openbox runs no compositing manager";
  ASSERT_NO_FATAL_FAILURE(showRoundedPanel());
  ASSERT_TRUE(waitAll([&] { return hasCutCorners(); })) << "the corners are cut";

  int changes = 0;
  bool last = false;
  int token = own->addCompositingObserver([&](bool on) {
    ++changes;
    last = on;
  });
  xcb_window_t owner = becomeCompositor();
  ASSERT_TRUE(waitAll([&] { return own->isCompositing() && !boundingShape(); }))
      << "with a compositing manager the panel keeps its whole rectangle";
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(last);
  EXPECT_TRUE(X11OwnWindows(desktop).isCompositing()) << "a new backend sees the owner at start";

  xcb_destroy_window(session->connection(), owner);
  xcb_flush(session->connection());
  ASSERT_TRUE(waitAll([&] { return !own->isCompositing() && hasCutCorners(); }))
      << "the compositing manager gone: cut again";
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(last);
  own->removeCompositingObserver(token);
}

TEST_F(UICompositingE2E, AnOpaquePanelIsNeverCut) {
  ASSERT_NO_FATAL_FAILURE(showRoundedPanel());
  ASSERT_TRUE(waitAll([&] { return hasCutCorners(); }));
  panel->setOpaque(true);
  EXPECT_TRUE(waitAll([&] { return !boundingShape(); }));
}

}  // namespace
}  // namespace tessellon::testing::e2e
