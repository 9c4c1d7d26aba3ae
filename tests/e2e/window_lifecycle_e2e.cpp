// Client windows that come and go as real applications make them, on a real
// X server with a saved layout in force (told of activations as the program
// is): a window replaced by another, a main window withdrawn to the tray and
// shown again, a window named only once it shows, a window minimized while
// its slot is tiled anew, a client that opens and closes windows in a burst,
// and a window id handed out again. The slot takes each window (or lets it
// go), the window ends in its slot, and nothing gone stays managed.
#include <algorithm>
#include <string>
#include <vector>

#include "core/overlay_settings.h"
#include "core/tessellon_manager.h"
#include "frames.h"
#include "platform/platform.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/slot_geometry.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class WindowLifecycleE2E : public WindowLayoutE2ETest {
 protected:
  void SetUp() override {
    WindowLayoutE2ETest::SetUp();
    if (HasFatalFailure()) return;
    suite->set("enableOverlays", false);  // a window's frame is its slot
  }

  // The windows the slot holds.
  std::vector<WindowID> slotWindows(SlotID slot) {
    std::vector<WindowID> ids;
    const auto& managed = manager->windows().managed().managedWindowsBySlot;
    if (auto it = managed.find(slot); it != managed.end())
      for (const auto& target : it->second) ids.push_back(target.windowID);
    return ids;
  }
  bool slotHolds(SlotID slot, WindowID window) {
    const auto ids = slotWindows(slot);
    return std::find(ids.begin(), ids.end(), window) != ids.end();
  }
  // Every window any slot holds.
  std::vector<WindowID> allManaged() {
    std::vector<WindowID> ids;
    for (const auto& [slot, targets] : manager->windows().managed().managedWindowsBySlot)
      for (const auto& target : targets) ids.push_back(target.windowID);
    return ids;
  }

  // Where each window of the slot should be (root coordinates), in the order
  // the slot holds them.
  ExpectedFrames slotFrames(SlotID slot) {
    WindowLayout& windows = manager->windows();
    ExpectedFrames expected;
    const auto& managed = windows.managed().managedWindowsBySlot;
    auto targets = managed.find(slot);
    if (targets == managed.end()) return expected;
    const double reserved = getOverlayReservedHeight(OverlaySettings::current());
    const double primaryTop = screens->screens()[0].frame.maxY();
    for (const RuntimeSlot& runtime : windows.runtimeSlots()) {
      if (runtime.slot.id != slot) continue;
      const auto frames = subslotFrames(runtime.slot, static_cast<int64_t>(targets->second.size()),
                                        runtime.visibleFrame, windows.runtimeContexts());
      for (size_t i = 0; i < targets->second.size(); ++i)
        expected.emplace_back(targets->second[i].windowID,
                              rootRect(windowFrame(frames[i], reserved), primaryTop));
    }
    return expected;
  }
  // Waits until the slot holds exactly `windows` (in any order), each in its
  // place, and the corrections are done.
  bool waitForSlot(SlotID slot, std::vector<WindowID> windows, double seconds = 15) {
    std::sort(windows.begin(), windows.end());
    return waitFor(
        [&] {
          auto held = slotWindows(slot);
          std::sort(held.begin(), held.end());
          if (held != windows) return false;
          const ExpectedFrames expected = slotFrames(slot);
          return framesAre(*session, expected) &&
                 manager->windows().motion().frameCorrectionWorkItems.empty();
        },
        seconds);
  }
  // A layout of two columns, `left` and `right`, applied on the primary
  // screen with what the workspace has told so far.
  void applyColumns(const std::string& name, WindowSlot left, WindowSlot right) {
    const std::vector<ScreenInfo> list = screens->screens();
    ASSERT_FALSE(list.empty());
    GridConfig grid{2, 1, {}};
    grid.slots = {std::move(left), std::move(right)};
    applyLayoutOn(list[0], name, grid);
    deliverWorkspaceNotices();
  }
  std::string describeSlot(SlotID slot) {
    std::string text = "slot " + std::to_string(slot) + " holds";
    for (WindowID id : slotWindows(slot)) text += " " + std::to_string(id);
    return text + "\n" + describeFrames(*session, slotFrames(slot));
  }
};

// An application replaces its window (a sign-in window closes as its main
// window opens, asking not to be focused): the slot takes the new window and
// it ends in its place.
TEST_F(WindowLifecycleE2E, AWindowThatReplacesItsSlotsLastWindowIsPlacedInTheSlot) {
  auto mail = launchTracked(
      *desktop, {"--window",   "--class", "mail,Mail",   "--title",  "Sign in", "--size",
                 "400x300",    "--pos",   "700,300",     "--window", "--class", "mail,Mail",
                 "--title",    "Inbox",   "--size",      "500x400",  "--pos",   "600,200",
                 "--unmapped", "1",       "--user-time", "0"});
  ASSERT_TRUE(mail);
  ASSERT_NO_FATAL_FAILURE(
      applyColumns("Mail", WindowSlot(0, "Mail", 0, 1, 0, 1), WindowSlot(1, "None", 1, 1, 0, 1)));
  ASSERT_TRUE(waitForSlot(0, {mail->window(0)})) << describeSlot(0);

  ASSERT_TRUE(mail->command("destroy 0"));
  ASSERT_TRUE(mail->command("map 1"));
  // The layout finds the new window in its pass after a window closed (0.35 s
  // later), unless the window manager is slower to show it than that: on a
  // loaded machine it can be. So the program's queue waits until the window
  // manager has shown it, and the pass then takes it whatever the pace.
  ASSERT_TRUE(session->waitUntil(
      [&] { return desktop->isClient(mail->window(1)) && !desktop->isClient(mail->window(0)); }, 15,
      [&] { x->dispatchPending(); }));
  EXPECT_TRUE(waitForSlot(0, {mail->window(1)})) << describeSlot(0);
}

// A close-to-tray application withdraws its main window (unmapped, it leaves
// the client list) and shows it again later: the slot lets it go and takes it
// back, in its place.
TEST_F(WindowLifecycleE2E, AWindowWithdrawnToTheTrayAndShownAgainReturnsToItsSlot) {
  auto editor = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--size", "500x600", "--pos", "0,50"});
  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,Mail", "--size", "400x300", "--pos", "700,300"});
  ASSERT_TRUE(editor && mail);
  ASSERT_NO_FATAL_FAILURE(
      applyColumns("Pair", WindowSlot(0, "Editor", 0, 1, 0, 1), WindowSlot(1, "Mail", 1, 1, 0, 1)));
  const uint32_t main = mail->window(0);
  ASSERT_TRUE(waitForSlot(1, {main})) << describeSlot(1);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // What the layout does with the window manager's first activations is
    // done, and its own activations are past being taken for their echoes:
    // the window manager's focusing the window shown again is the user's.
    ASSERT_TRUE(waitForQuiet(0.5));
    ASSERT_TRUE(waitForActivationsToSettle());
    ASSERT_TRUE(mail->command("unmap 0"));
    EXPECT_TRUE(waitFor([&] { return !desktop->isClient(main) && slotWindows(1).empty(); }))
        << describeSlot(1);
    // The focus went to the editor meanwhile, and the layout came forward
    // with it; the user shows the window again a moment later.
    ASSERT_TRUE(waitForQuiet(0.5));
    ASSERT_TRUE(waitForActivationsToSettle());
    EXPECT_TRUE(slotWindows(1).empty());
    ASSERT_TRUE(mail->command("map 0"));
    EXPECT_TRUE(waitForSlot(1, {main})) << describeSlot(1);
  }
}

// An application that names its window (WM_CLASS) only once the window
// shows, as some do: its slot takes the window once it is named.
TEST_F(WindowLifecycleE2E, AWindowNamedOnlyAfterItShowsJoinsItsSlot) {
  auto editor = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--size", "500x600", "--pos", "0,50"});
  ASSERT_TRUE(editor);
  ASSERT_NO_FATAL_FAILURE(
      applyColumns("Pair", WindowSlot(0, "Editor", 0, 1, 0, 1), WindowSlot(1, "Mail", 1, 1, 0, 1)));
  ASSERT_TRUE(waitForSlot(0, {editor->window(0)})) << describeSlot(0);

  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,none", "--size", "400x300", "--pos", "700,300"});
  ASSERT_TRUE(mail);
  ASSERT_TRUE(waitForQuiet(0.5));
  ASSERT_TRUE(mail->command("class 0 mail,Mail"));
  EXPECT_TRUE(waitForSlot(1, {mail->window(0)})) << describeSlot(1);
}

// The user minimizes one of a tiled slot's windows; the application opens
// another meanwhile, and the slot is tiled anew. Restored, the minimized
// window is in its new tile.
TEST_F(WindowLifecycleE2E, AWindowMinimizedWhileItsSlotIsTiledAnewIsInItsTileWhenRestored) {
  auto mail = launchTracked(
      *desktop, {"--window", "--class",  "mail,Mail", "--size",     "400x300",   "--pos",
                 "700,300",  "--window", "--class",   "mail,Mail",  "--size",    "300x200",
                 "--pos",    "800,400",  "--window",  "--class",    "mail,Mail", "--size",
                 "300x200",  "--pos",    "900,500",   "--unmapped", "1"});
  ASSERT_TRUE(mail);
  ASSERT_NO_FATAL_FAILURE(applyColumns(
      "Mail", WindowSlot(0, "Mail", 0, 1, 0, 1, WindowGroupConfiguration(AppWindowMode::tile)),
      WindowSlot(1, "None", 1, 1, 0, 1)));
  ASSERT_TRUE(waitForSlot(0, {mail->window(0), mail->window(1)})) << describeSlot(0);

  const uint32_t minimized = mail->window(1);
  EXPECT_EQ(session->run({"xdotool", "windowminimize", std::to_string(minimized)}), 0);
  ASSERT_TRUE(waitFor([&] { return desktop->isMinimized(minimized); }));
  ASSERT_TRUE(waitForQuiet(0.3));
  ASSERT_TRUE(mail->command("map 2"));
  ASSERT_TRUE(waitFor([&] { return slotWindows(0).size() == 3; })) << describeSlot(0);
  ASSERT_TRUE(waitForQuiet(0.5));

  EXPECT_EQ(session->run({"xdotool", "windowactivate", std::to_string(minimized)}), 0);
  ASSERT_TRUE(waitFor([&] { return !desktop->isMinimized(minimized); }));
  EXPECT_TRUE(waitForSlot(0, {mail->window(0), minimized, mail->window(2)})) << describeSlot(0);
}

// A client opens and closes windows in a burst (a splash, a chooser, a
// progress window each a moment on screen), over and over: when it is done
// the backend has no window left on the way, tracks only what is there, and
// the slot holds only the window that stayed.
TEST_F(WindowLifecycleE2E, ABurstOfWindowsOpenedAndClosedLeavesNothingBehind) {
  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,Mail", "--size", "400x300", "--pos", "700,300"});
  ASSERT_TRUE(mail);
  ASSERT_NO_FATAL_FAILURE(applyColumns(
      "Mail", WindowSlot(0, "Mail", 0, 1, 0, 1, WindowGroupConfiguration(AppWindowMode::tile)),
      WindowSlot(1, "None", 1, 1, 0, 1)));
  ASSERT_TRUE(waitForSlot(0, {mail->window(0)})) << describeSlot(0);
  const size_t clients = desktop->readyClients();
  const size_t applications = work->runningApplications().size();

  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(mail->command("churn 60"));
    pump();
  }
  ASSERT_TRUE(waitFor([&] {
    return desktop->windowsBeingTracked() == 0 && x->pendingReplies() == 0 &&
           desktop->readyClients() == clients;
  })) << desktop->windowsBeingTracked()
      << " on the way, " << x->pendingReplies() << " replies awaited, " << desktop->readyClients()
      << " clients";
  ASSERT_TRUE(waitForQuiet(1.0));
  EXPECT_EQ(desktop->readyClients(), clients);
  EXPECT_EQ(work->runningApplications().size(), applications);
  EXPECT_EQ(allManaged(), std::vector<WindowID>{mail->window(0)});
  EXPECT_TRUE(waitForSlot(0, {mail->window(0)})) << describeSlot(0);
}

// An application quits and another client starts at once: the X server
// hands the new client the gone one's ids, so its first window has the id of
// the window the slot held. The slot holds it only when it is the slot's
// application again.
TEST_F(WindowLifecycleE2E, AWindowIdHandedOutAgainIsTheSlotsOnlyForItsApplication) {
  struct Case {
    const char* name;
    const char* cls;
    bool joins;
  };
  for (const Case& c : {Case{"the application restarted", "mail,Mail", true},
                        Case{"another application", "browser,Browser", false}}) {
    SCOPED_TRACE(c.name);
    auto mail = launchTracked(
        *desktop, {"--window", "--class", "mail,Mail", "--size", "400x300", "--pos", "700,300"});
    ASSERT_TRUE(mail);
    ASSERT_NO_FATAL_FAILURE(
        applyColumns("Mail", WindowSlot(0, "Mail", 0, 1, 0, 1), WindowSlot(1, "None", 1, 1, 0, 1)));
    const uint32_t window = mail->window(0);
    ASSERT_TRUE(waitForSlot(0, {window})) << describeSlot(0);

    mail->quit();
    auto next =
        session->launch({"--window", "--class", c.cls, "--size", "400x300", "--pos", "700,300"});
    ASSERT_TRUE(next);
    ASSERT_EQ(next->window(0), window) << "the server gave the new client other ids";
    ASSERT_TRUE(waitFor(
        [&] { return desktop->isClient(window) && desktop->pidOf(window) == next->pid(); }));
    ASSERT_TRUE(waitForQuiet(1.0));
    // The window manager focused the new window: its application is the
    // active one, though the active window's id is the same.
    EXPECT_TRUE(waitFor([&] { return isFrontmost(*next); }));
    if (c.joins) {
      EXPECT_TRUE(waitForSlot(0, {window})) << describeSlot(0);
      EXPECT_EQ(manager->windows().managed().targetPIDs.at(0), next->pid());
    } else {
      EXPECT_TRUE(allManaged().empty()) << describeSlot(0);
    }
    next->quit();
    ASSERT_TRUE(waitFor([&] { return !desktop->isClient(window); }));
  }
}

}  // namespace
}  // namespace tessellon::testing::e2e
