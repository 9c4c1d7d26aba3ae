// Display changes on a real X server: moving a RandR monitor (a change of
// geometry only) re-places the windows of the layout in the monitor's new
// frame through the display passes.
#include <memory>
#include <optional>

#include "base/json.h"
#include "base/log.h"
#include "core/layout_store.h"
#include "core/overlay_settings.h"
#include "core/tessellon_manager.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "platform/platform.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"
#include "support/temporary_home.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/slot_geometry.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class DisplayChangesE2E : public WindowLayoutE2ETest {
 protected:
  void TearDown() override {
    if (work && token) work->removeObserver(token);
    WindowLayoutE2ETest::TearDown();
  }

  // Where the slot's one window belongs, in root coordinates (top-left origin).
  std::optional<XRect> expectedFrame(SlotID slotId) {
    WindowLayout& windows = manager->windows();
    windows.prepareRuntimeDisplayContexts();
    const double primaryTop = screens->screens().at(0).frame.maxY();
    const double reserved = getOverlayReservedHeight(OverlaySettings::current());
    for (const RuntimeSlot& runtime : windows.runtimeSlots()) {
      if (runtime.slot.id != slotId) continue;
      const Rect r = windowFrame(
          subslotFrames(runtime.slot, 1, runtime.visibleFrame, windows.runtimeContexts()).at(0),
          reserved);
      return XRect{static_cast<int>(r.minX()), static_cast<int>(primaryTop - r.maxY()),
                   static_cast<int>(r.width()), static_cast<int>(r.height())};
    }
    return std::nullopt;
  }
  std::string describe(uint32_t window, const std::optional<XRect>& wanted) {
    auto at = session->outerFrame(window).value_or(XRect{});
    auto w = wanted.value_or(XRect{});
    return "at " + std::to_string(at.x) + "," + std::to_string(at.y) + " " +
           std::to_string(at.width) + "x" + std::to_string(at.height) + " wanted " +
           std::to_string(w.x) + "," + std::to_string(w.y) + " " + std::to_string(w.width) + "x" +
           std::to_string(w.height);
  }

  int token = 0;
};

TEST_F(DisplayChangesE2E, MovingAMonitorRePlacesItsWindowsInTheNewFrame) {
  TESSELLON_E2E_SKIP_UNDER("xfwm4", "it does not see RIGHT, a RandR monitor without output");
  auto editor = launchTracked(*desktop, {"--window", "--class", "editor,Editor", "--title", "One",
                                         "--size", "300x200", "--pos", "40,40"});
  ASSERT_TRUE(editor);
  auto mail = launchTracked(*desktop, {"--window", "--class", "mail,Mail", "--title", "Inbox",
                                       "--size", "350x250", "--pos", "2000,120"});
  ASSERT_TRUE(mail);

  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_EQ(list.size(), 2u);
  GridConfig left{1, 1, {}};
  left.slots = {WindowSlot(0, "Editor", 0, 1, 0, 1)};
  GridConfig right{1, 1, {}};
  right.slots = {WindowSlot(1, "Mail", 0, 1, 0, 1)};
  activateLayoutOnBoth(list[0], left, list[1], right);

  WindowLayout& windows = manager->windows();
  token = work->addObserver(WorkspaceEvent::screenParametersDidChange,
                            [&windows](const WorkspaceNotification& note) {
                              windows.handleScreenConfigurationChange(note);
                            });
  windows.storeScreenConfigurationBaseline();
  windows.prepareRuntimeDisplayContexts();
  windows.resolveManagedWindows();
  windows.snapLayoutToScreen();
  const std::optional<XRect> before = expectedFrame(1);
  ASSERT_TRUE(before);
  ASSERT_TRUE(waitFor([&] { return session->outerFrame(mail->window(0)) == before; }))
      << describe(mail->window(0), before);

  // RIGHT moves down by 56 pixels, ending flush with LEFT's bottom: same
  // monitors, same sizes, only the frames change.
  // (The server refuses to redefine a monitor in place, so it goes and comes back
  // at once; the passes see only the end result.)
  ASSERT_EQ(session->run({"xrandr", "--delmonitor", "RIGHT"}), 0);
  ASSERT_EQ(session->run({"xrandr", "--setmonitor", "RIGHT",
                          "1280/" + std::to_string(1280 * 254 / 960) + "x1024/" +
                              std::to_string(1024 * 254 / 960) + "+1920+56",
                          "none"}),
            0);
  ASSERT_TRUE(waitFor(
      [&] { return screens->screens().size() == 2 && screens->screens()[1].frame.minY() == 0; }));
  // A window manager may republish its work area once the monitor has moved
  // (icewm does, a moment later, and its new one reserves nothing): the
  // window belongs where the screens say after the last display pass.
  std::optional<XRect> after;
  EXPECT_TRUE(waitFor([&] {
    const auto& events = windows.windowEvents();
    after = expectedFrame(1);
    return after && session->outerFrame(mail->window(0)) == after &&
           events.screenGeometryRefreshedGeneration == events.screenConfigurationGeneration;
  })) << describe(mail->window(0), after);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->y, before->y + 56);
  EXPECT_EQ(windows.windowEvents().screenGeometryRefreshedGeneration,
            windows.windowEvents().screenConfigurationGeneration);
}

}  // namespace
}  // namespace tessellon::testing::e2e
