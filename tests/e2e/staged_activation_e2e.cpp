// The staged activation of a layout's applications against real clients: the
// window layout, on the X11 backend, brings every managed window in front of
// a window outside the layout, the active application's last and on top, as
// the server stacks the frames.
#include <algorithm>
#include <string>
#include <vector>

#include "core/tessellon_manager.h"
#include "model/settings_domain.h"
#include "platform/platform.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"
#include "support/window_layout_e2e_fixture.h"
#include "temporary_home.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class StagedActivationE2E : public WindowLayoutE2ETest {
 protected:
  // The client's one window as the layout manages it in `slot`.
  ManagedWindowTarget managed(SlotID slot, const TestClient& client) {
    ManagedWindowTarget t;
    auto windows = access->applicationElement(client.pid())->readElements(ax::kWindows);
    EXPECT_TRUE(windows.ok() && windows.value->size() == 1u);
    if (!windows.ok() || windows.value->empty()) return t;
    t.window = windows.value->front();
    t.windowID = client.window(0);
    t.key = OverlayTargetKey{slot, t.windowID};
    t.slotId = slot;
    t.pid = client.pid();
    return t;
  }
};

TEST_F(StagedActivationE2E, TheLayoutsWindowsEndInFrontTheActiveOneOnTop) {
  auto editor = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--size", "500x600", "--pos", "0,50"});
  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,Mail", "--size", "500x600", "--pos", "600,50"});
  auto terminal = launchTracked(*desktop, {"--window", "--class", "terminal,Terminal", "--size",
                                           "500x600", "--pos", "1200,50"});
  // Outside the layout, over all three, and the active window.
  auto outside = launchTracked(
      *desktop, {"--window", "--class", "browser,Browser", "--size", "1800x800", "--pos", "0,0"});
  ASSERT_TRUE(editor && mail && terminal && outside);
  const std::vector<uint32_t> all = {editor->window(0), mail->window(0), terminal->window(0),
                                     outside->window(0)};
  ASSERT_TRUE(
      waitFor([&] { return topDown(all).front() == outside->window(0) && isFrontmost(*outside); }));

  WindowLayout& layout = manager->windows();
  layout.setManagedWindows(0, {managed(0, *editor)});
  layout.setManagedWindows(1, {managed(1, *mail)});
  layout.setManagedWindows(2, {managed(2, *terminal)});
  layout.bringAllTargetWindowsToFront(mail->pid(), true);
  EXPECT_TRUE(layout.activation().isActivatingGroup);

  // The staging's steps run as the clock passes; the lock falls with the last.
  EXPECT_TRUE(waitFor([&] { return !layout.activation().isActivatingGroup; }, 5));
  const std::vector<uint32_t> expected = {mail->window(0), terminal->window(0), editor->window(0),
                                          outside->window(0)};
  EXPECT_TRUE(waitFor([&] { return topDown(all) == expected; }, 5));
  EXPECT_EQ(topDown(all), expected);
  EXPECT_TRUE(waitFor([&] { return isFrontmost(*mail); }));
}

TEST_F(StagedActivationE2E, TheActiveApplicationKeepsTheFocusOnTheWindowTheUserChose) {
  // Two windows of the editor, both shown in its tiled slot; the user
  // activates the first, and the staging must leave the focus there.
  auto editor = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--size", "400x500", "--pos", "0,50",
                 "--window", "--class", "editor,Editor", "--size", "400x500", "--pos", "450,50"});
  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,Mail", "--size", "400x500", "--pos", "900,50"});
  ASSERT_TRUE(editor && mail);
  ASSERT_EQ(editor->windows().size(), 2u);
  const uint32_t chosen = editor->window(0), other = editor->window(1);
  auto list = screens->screens();
  ASSERT_FALSE(list.empty());
  GridConfig grid{2, 1, {}};
  grid.slots = {WindowSlot(0, "Editor", 0, 1, 0, 1, WindowGroupConfiguration(AppWindowMode::tile)),
                WindowSlot(1, "Mail", 1, 1, 0, 1)};
  activateLayoutOn(list[0], "Pair", grid);
  WindowLayout& layout = manager->windows();
  layout.prepareRuntimeDisplayContexts();

  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "every application staged" : "the active one only");
    // The chosen window first, so that raising in target order alone would
    // leave the focus on the other one.
    std::vector<ManagedWindowTarget> targets;
    auto listed = access->applicationElement(editor->pid())->readElements(ax::kWindows);
    ASSERT_TRUE(listed.ok());
    for (const AXElementRef& window : *listed.value) {
      ManagedWindowTarget t;
      t.window = window;
      t.windowID = window->windowNumber().value_or(0);
      t.key = OverlayTargetKey{0, t.windowID};
      t.pid = editor->pid();
      targets.push_back(t);
    }
    std::sort(targets.begin(), targets.end(), [&](const auto& a, const auto& b) {
      return (a.windowID == chosen) > (b.windowID == chosen);
    });
    ASSERT_EQ(targets.size(), 2u);
    ASSERT_EQ(targets.front().windowID, chosen);
    layout.setManagedWindows(0, targets);
    layout.setManagedWindows(1, {managed(1, *mail)});

    ASSERT_EQ(session->run({"xdotool", "windowactivate", std::to_string(mail->window(0))}), 0);
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == mail->window(0); }));
    ASSERT_EQ(session->run({"xdotool", "windowactivate", std::to_string(chosen)}), 0);
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == chosen; }));

    layout.bringAllTargetWindowsToFront(editor->pid(), all);
    EXPECT_TRUE(waitFor([&] { return !layout.activation().isActivatingGroup; }, 5));
    // Every request the staging sent has reached the window manager.
    EXPECT_TRUE(waitForQuiet(0.5));
    EXPECT_EQ(desktop->activeWindow(), chosen);
    EXPECT_EQ(topDown({chosen, other, mail->window(0)}).front(), chosen);
  }
}

TEST_F(StagedActivationE2E, TheUsersWindowKeepsTheFocusAfterTheSnapAndItsSafetyPass) {
  // Two editor windows in its tiled slot, the one the user works in first in
  // the slot's order: the snap's staging and the safety pass after it must
  // leave the window manager's focus there.
  auto editor = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--size", "400x500", "--pos", "0,50",
                 "--window", "--class", "editor,Editor", "--size", "400x500", "--pos", "450,50"});
  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,Mail", "--size", "400x500", "--pos", "900,50"});
  ASSERT_TRUE(editor && mail);
  ASSERT_EQ(editor->windows().size(), 2u);
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  GridConfig grid{2, 1, {}};
  grid.slots = {WindowSlot(0, "Editor", 0, 1, 0, 1, WindowGroupConfiguration(AppWindowMode::tile)),
                WindowSlot(1, "Mail", 1, 1, 0, 1)};
  WindowLayout& layout = applyLayoutOn(list[0], "Pair", grid);
  const auto& managed = layout.managed().managedWindowsBySlot;
  ASSERT_EQ(managed.count(0), 1u);
  ASSERT_EQ(managed.at(0).size(), 2u);
  const uint32_t chosen = managed.at(0).front().windowID;
  const uint32_t other = managed.at(0).back().windowID;
  ASSERT_EQ(session->run({"xdotool", "windowactivate", std::to_string(chosen)}), 0);
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == chosen; }));
  ASSERT_TRUE(waitForQuiet(0.3));

  ::testing::internal::CaptureStdout();
  layout.triggerSnapGrid();
  // Past the safety pass, due 0.25 s after the snap, and every request it
  // sent has reached the window manager.
  const double safetyPassDone = queue->now() + 0.6;
  EXPECT_TRUE(waitFor([&] { return queue->now() > safetyPassDone; }));
  EXPECT_TRUE(waitForActivationsToSettle());
  EXPECT_TRUE(waitForQuiet(0.5));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Executing transition safety pass"), std::string::npos) << out;
  ASSERT_EQ(managed.at(0).front().windowID, chosen);
  EXPECT_EQ(desktop->activeWindow(), chosen);
  EXPECT_EQ(topDown({chosen, other, mail->window(0)}).front(), chosen);
}

// A window that takes no focus, or one offered the focus (WM_TAKE_FOCUS) that
// never takes it, is never named active: what the staging asked after it must
// not wait on it against the user's next choice.
TEST_F(StagedActivationE2E, AWindowThatNeverTakesTheFocusLeavesTheUsersNextChoiceAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> focusModel;  // the background application's
  };
  const Case cases[] = {
      {"no input", {"--input", "0"}},
      {"offered the focus, never takes it", {"--input", "0", "--take-focus", "never"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--window", "--class", "editor,Editor", "--size",
                                     "500x600",  "--pos",   "0,50"};
    args.insert(args.end(), c.focusModel.begin(), c.focusModel.end());
    auto editor = launchTracked(*desktop, args);
    auto mail = launchTracked(
        *desktop, {"--window", "--class", "mail,Mail", "--size", "500x600", "--pos", "600,50"});
    auto outside = launchTracked(*desktop, {"--window", "--class", "browser,Browser", "--size",
                                            "600x300", "--pos", "1200,600"});
    ASSERT_TRUE(editor && mail && outside);
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == outside->window(0); }));
    ASSERT_TRUE(waitForQuiet(0.3));

    // The layout comes forward with Mail active, the editor staged behind it.
    WindowLayout& layout = manager->windows();
    layout.setManagedWindows(0, {managed(0, *editor)});
    layout.setManagedWindows(1, {managed(1, *mail)});
    layout.bringAllTargetWindowsToFront(mail->pid(), true);
    EXPECT_TRUE(waitFor([&] { return !layout.activation().isActivatingGroup; }, 5));
    EXPECT_TRUE(waitForQuiet(0.3));
    EXPECT_EQ(desktop->activeWindow(), mail->window(0));

    // Then the user clicks the window outside the layout: it keeps the focus.
    ASSERT_TRUE(session->clickIn(outside->window(0)));
    EXPECT_TRUE(waitFor([&] { return desktop->activeWindow() == outside->window(0); }, 3));
    EXPECT_TRUE(waitForQuiet(0.5));
    EXPECT_EQ(desktop->activeWindow(), outside->window(0));

    layout.setManagedWindows(0, {});
    layout.setManagedWindows(1, {});
    for (auto* client : {editor.get(), mail.get(), outside.get()}) client->quit();
    EXPECT_TRUE(waitForQuiet(0.5));
  }
}

}  // namespace
}  // namespace tessellon::testing::e2e
