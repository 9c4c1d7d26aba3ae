// Switching between two saved layouts through the window layout on a real X
// server: the debounced switch applies each layout once, re-arranging real
// clients into its slots, and the staged activation leaves the layout's
// windows in front of an outside window in the order the staging gives (the
// other applications by slot, the chosen one last and on top).
#include <algorithm>

#include "app/shell.h"
#include "base/json.h"
#include "base/log.h"
#include "core/layout_store.h"
#include "core/settings.h"
#include "core/tessellon_manager.h"
#include "frames.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "platform/platform.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"
#include "support/temporary_home.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class LayoutSwitchingE2E : public WindowLayoutE2ETest {
 protected:
  void SetUp() override {
    WindowLayoutE2ETest::SetUp();
    if (HasFatalFailure()) return;
    suite->set("enableOverlays", false);  // windows fill their slots
  }
  // A window of the class `wmClass` ("editor,Editor") of `size` at `pos`.
  std::unique_ptr<TestClient> launchAt(const std::string& wmClass, const std::string& pos,
                                       const std::string& size = "400x300") {
    return launchTracked(*desktop, {"--window", "--class", wmClass, "--size", size, "--pos", pos});
  }
};

TEST_F(LayoutSwitchingE2E, SwitchingLayoutsReArrangesClientsAndStagesThemInFront) {
  auto editor = launchAt("editor,Editor", "30,40");
  auto mail = launchAt("mail,Mail", "60,80");
  auto terminal = launchAt("terminal,Terminal", "90,120");
  // Outside the layout, over everything, and the active window.
  auto outside = launchAt("browser,Browser", "0,0", "1800x900");
  ASSERT_TRUE(editor && mail && terminal && outside);
  const std::vector<uint32_t> all = {editor->window(0), mail->window(0), terminal->window(0),
                                     outside->window(0)};
  ASSERT_TRUE(
      waitFor([&] { return topDown(all).front() == outside->window(0) && isFrontmost(*outside); }));

  // Two three-column layouts on LEFT, the applications in opposite order.
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_EQ(list.size(), 2u);
  const TessellonDisplayDescriptor left = screenDisplayDescriptor(list[0]);
  auto layoutOf = [&](const std::string& id, std::vector<std::string> apps) {
    GridConfig grid{3, 1, {}};
    for (size_t i = 0; i < apps.size(); ++i)
      grid.slots.emplace_back(static_cast<int64_t>(i), apps[i], static_cast<int64_t>(i), 1, 0, 1);
    return NamedLayout(id, id, grid, std::nullopt, std::nullopt,
                       std::vector<DisplayLayout>{DisplayLayout(left, grid)});
  };
  storeSavedLayouts({layoutOf("forward", {"Editor", "Mail", "Terminal"}),
                     layoutOf("backward", {"Terminal", "Mail", "Editor"})});
  ASSERT_EQ(manager->layouts().getSavedLayouts().size(), 2u);

  // Root coordinates of the three columns of LEFT's visible frame (less a
  // taskbar where the window manager has one).
  const Rect visible = list[0].visibleFrame;
  const int top = static_cast<int>(list[0].frame.maxY() - visible.maxY());
  const int height = static_cast<int>(visible.height());
  const XRect column0{0, top, 640, height}, column1{640, top, 640, height},
      column2{1280, top, 640, height};
  WindowLayout& windows = manager->windows();
  auto arrangedAs = [&](const std::vector<std::pair<const TestClient*, XRect>>& wanted) {
    return waitFor(
        [&] {
          for (const auto& [client, rect] : wanted)
            if (session->outerFrame(client->window(0)) != rect) return false;
          return !windows.activation().isActivatingGroup &&
                 windows.motion().frameCorrectionWorkItems.empty();
        },
        10);
  };

  // The same choice twice within the debounce: applied once.
  windows.selectAndScheduleLayout("forward");
  windows.selectAndScheduleLayout("forward");
  EXPECT_TRUE(arrangedAs({{&*editor, column0}, {&*mail, column1}, {&*terminal, column2}}));
  // Under load the window manager can lag several of the staging's requests
  // behind and pass through the order looked for on the way, so the order is
  // judged once it has caught up.
  ASSERT_TRUE(waitForQuiet(1.0));
  // The frontmost application was outside the layout: the first slot's comes
  // forward last, after the others in slot order.
  EXPECT_TRUE(waitFor([&] {
    return topDown(all) == std::vector<uint32_t>{editor->window(0), terminal->window(0),
                                                 mail->window(0), outside->window(0)};
  }));

  // The next switch starts from the frontmost application, which the
  // staging's last activation makes Editor.
  ASSERT_TRUE(waitFor([&] { return isFrontmost(*editor); }));

  windows.selectAndScheduleLayout("backward");
  EXPECT_TRUE(arrangedAs({{&*terminal, column0}, {&*mail, column1}, {&*editor, column2}}));
  ASSERT_TRUE(waitForQuiet(1.0));
  // Now Editor, a managed application, is frontmost and stays the one on top.
  EXPECT_TRUE(waitFor([&] {
    return topDown(all) == std::vector<uint32_t>{editor->window(0), mail->window(0),
                                                 terminal->window(0), outside->window(0)};
  }));
  EXPECT_TRUE(waitFor([&] { return isFrontmost(*editor); }));
}

TEST_F(LayoutSwitchingE2E, NoLayoutAfterALayoutLeavesTheWindowsWhereTheUserPutsThem) {
  auto editor = launchAt("editor,Editor", "30,40");
  auto mail = launchAt("mail,Mail", "60,80");
  ASSERT_TRUE(editor && mail);
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  storeEditorAndMailPair(list[0]);
  WindowLayout& windows = manager->windows();
  ASSERT_TRUE(chooseLayoutAndSettle("pair", editor->window(0)));
  deliverWorkspaceNotices();

  windows.selectAndScheduleLayout(tessellonNoLayoutID);
  EXPECT_TRUE(manager->layouts().isLayoutSuspended());
  // The user moves the editor sideways, out of its slot.
  ASSERT_EQ(session->run({"xdotool", "windowmove", std::to_string(editor->window(0)), "700", "y"}),
            0);
  std::optional<XRect> moved;
  ASSERT_TRUE(waitFor([&] {
    moved = session->outerFrame(editor->window(0));
    return moved && moved->x >= 690;
  }));
  ASSERT_TRUE(waitForQuiet(0.5));
  moved = session->outerFrame(editor->window(0));

  // "Refresh Layout" (what a display change or a wake does too), then a click
  // on the other application of the layout.
  windows.triggerSnapGrid();
  EXPECT_EQ(session->run({"xdotool", "windowactivate", std::to_string(mail->window(0))}), 0);
  ASSERT_TRUE(waitFor([&] { return isFrontmost(*mail); }));
  ASSERT_TRUE(waitForQuiet(1.0));
  EXPECT_EQ(session->outerFrame(editor->window(0)), moved);
  EXPECT_TRUE(windows.managed().managedWindowsBySlot.empty());
}

// Layout Memory switched on between a layout key and the switch it
// schedules: the lines on screen are still the old layout's, and the chosen
// layout keeps its own, on screen and as stored.
TEST_F(LayoutSwitchingE2E, LayoutMemoryOnWhileASwitchIsPendingKeepsTheChosenLayoutsLines) {
  auto editor = launchAt("editor,Editor", "30,40");
  auto mail = launchAt("mail,Mail", "60,80");
  ASSERT_TRUE(editor && mail);
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  const GridConfig grid = editorAndMailColumns();
  const TessellonDisplayDescriptor left = screenDisplayDescriptor(list[0]);
  storeSavedLayouts({NamedLayout("narrow", "Narrow", grid, std::nullopt, std::nullopt,
                                 std::vector<DisplayLayout>{DisplayLayout{left, grid, {{0.25}}}}),
                     NamedLayout("wide", "Wide", grid, std::nullopt, std::nullopt,
                                 std::vector<DisplayLayout>{DisplayLayout{left, grid, {{0.75}}}})});
  ASSERT_FALSE(manager->settings().isLayoutMemoryEnabled());
  WindowLayout& windows = manager->windows();
  // The editor's slot ends at the line, at `fraction` of the monitor's width.
  auto editorEndsAt = [&](double fraction) {
    const Rect visible = screens->screens().at(0).visibleFrame;
    const auto frame = session->outerFrame(editor->window(0));
    return frame && frame->x == static_cast<int>(visible.minX()) &&
           frame->width == static_cast<int>(visible.width() * fraction);
  };
  auto settled = [&] {
    return !windows.activation().isActivatingGroup &&
           windows.motion().frameCorrectionWorkItems.empty();
  };
  windows.selectAndScheduleLayout("narrow");
  ASSERT_TRUE(waitFor([&] { return editorEndsAt(0.25) && settled(); }, 10));
  ASSERT_TRUE(waitForQuiet(0.5));

  windows.selectAndScheduleLayout("wide");
  manager->shell().toggleLayoutMemoryPreference();
  ASSERT_TRUE(manager->settings().isLayoutMemoryEnabled());
  EXPECT_TRUE(waitFor([&] { return editorEndsAt(0.75) && settled(); }, 10))
      << describeRect(session->outerFrame(editor->window(0)).value_or(XRect{}));
  ASSERT_TRUE(waitForQuiet(0.5));
  EXPECT_TRUE(editorEndsAt(0.75));
  std::map<std::string, std::optional<std::vector<double>>> stored;
  for (const NamedLayout& layout : manager->layouts().getSavedLayouts())
    if (layout.displayLayouts && !layout.displayLayouts->empty())
      stored[layout.id] = layout.displayLayouts->front().normalizedDividerX;
  EXPECT_EQ(stored["wide"], (std::vector<double>{0.75}));
  EXPECT_EQ(stored["narrow"], (std::vector<double>{0.25}));
}

}  // namespace
}  // namespace tessellon::testing::e2e
