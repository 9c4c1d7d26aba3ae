// Workspace, sleep and display changes on the simulated desktop with the
// manual clock: the three display passes per notification and their
// fingerprints, sleep and the single wake recovery 0.6 s after the last wake.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/json.h"
#include "core/layout_store.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "navigator/navigator.h"
#include "platform/sim/sim_screens.h"
#include "platform/workspace.h"
#include "windows/window_layout.h"
#include "windows/window_layout_fixture.h"

namespace tessellon {
namespace {

using testing::EditorAndMailTest;
using testing::simDisplay;

// Overlapping matches count too, because each search resumes one character after the last hit:
// "aa" is found twice in "aaa".
size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const char kSnapping[] = "[Tessellon] Snapping layout to screen...\n";
const char kTopology[] =
    "[Tessellon] Display topology changed; scheduling one full layout activation.\n";
const char kGeometry[] =
    "[Tessellon] Display geometry changed; refreshing positions without reapplying layout.\n";
// This text does not contain the word "Display", unlike the two change lines above, so counting
// "Display" finds a topology or geometry line but not this one.
const char kUnchanged[] = "[Tessellon] Ignoring unchanged screen-parameter notification.\n";

// Starts each test from a settled layout: "pair" is active on the main display, both windows are
// placed and the current screens are the baseline. Queued work runs as the test moves the clock,
// so pass times can be pinned to a hundredth of a second.
class DisplayChangesTest : public EditorAndMailTest {
 protected:
  void SetUp() override {
    EditorAndMailTest::SetUp();
    const std::vector<NamedLayout> layouts{
        NamedLayout("pair", "Pair", testing::gridNaming({"Editor", "Mail"}))};
    storeSavedLayouts(layouts);
    manager->layouts().activateLayout("pair", "UUID-MAIN");
    // Display changes reach the layout as the running program routes them.
    token = workspace().addObserver(WorkspaceEvent::screenParametersDidChange,
                                    [this](const WorkspaceNotification& note) {
                                      windows().handleScreenConfigurationChange(note);
                                    });
    queue->runPending();
    // The first notification of a test is judged against this baseline, so it must be taken before
    // the test touches the screens.
    windows().storeScreenConfigurationBaseline();
    windows().triggerSnapGrid();
    queue->advance(1.0);
    EXPECT_EQ(sim->windowFrame(editorWindow), left());
  }
  void TearDown() override {
    // The observer captures this, so it must be gone before the fixture is destroyed. A test that
    // removes it early sets the token to 0, which skips this call.
    if (token) workspace().removeObserver(token);
    EditorAndMailTest::TearDown();
  }
  // The main display with a panel of `panel` points along its bottom edge.
  ScreenInfo mainWithPanel(double panel) const {
    ScreenInfo main = simDisplay(1, "UUID-MAIN", "Main Display", 0);
    // Raising the origin and cutting the height by the same amount keeps the top edge still. A
    // panel of 100 leaves the windows at y 100 and 776 high; a panel of 0 gives back the plain
    // display.
    main.visibleFrame.origin.y += panel;
    main.visibleFrame.size.height -= panel;
    return main;
  }
  // Runs the clock for `seconds` and returns what was printed meanwhile.
  std::string advance(double seconds) {
    ::testing::internal::CaptureStdout();
    // Each call opens and closes its own capture, so it returns just the text of that interval;
    // tests that need a longer stretch join the pieces.
    queue->advance(seconds);
    return ::testing::internal::GetCapturedStdout();
  }

  int token = 0;
};

TEST_F(DisplayChangesTest, ABurstOfNotificationsAppliesTheLayoutOnceAfterTheLastOne) {
  sim->addScreen(simDisplay(2, "UUID-SIDE", "Side Display", 1440));
  std::string out = advance(0.3);
  sim->simScreens().updateScreen(mainWithPanel(50));
  out += advance(0.3);
  sim->simScreens().updateScreen(mainWithPanel(100));
  // The earlier notifications' passes never act; the last one's first pass is due at 0.45 s.
  out += advance(0.44);
  EXPECT_EQ(countOf(out, "Display"), 0u) << out;
  EXPECT_EQ(countOf(out, kSnapping), 0u) << out;

  out = advance(0.02);
  EXPECT_EQ(countOf(out, kTopology), 1u) << out;
  EXPECT_EQ(countOf(out, kSnapping), 1u) << out;
  EXPECT_EQ(manager->navigator().calls().back(), "refreshAfterScreenConfigurationChange");

  // The later passes of the generation only follow the frames.
  out = advance(3.0);
  EXPECT_EQ(countOf(out, kSnapping), 0u) << out;
  EXPECT_EQ(countOf(out, "Display"), 0u) << out;
  EXPECT_EQ(sim->windowFrame(editorWindow), (Rect{0, 100, 720, 776}));
  EXPECT_EQ(windows().windowEvents().screenTopologyTriggeredGeneration,
            windows().windowEvents().screenConfigurationGeneration);
}

TEST_F(DisplayChangesTest, AGeometryOnlyChangeRePlacesTheWindowsInTheNewVisibleFrames) {
  sim->simScreens().updateScreen(mainWithPanel(100));
  std::string out = advance(0.46);
  EXPECT_EQ(countOf(out, kGeometry), 1u) << out;
  EXPECT_EQ(countOf(out, kSnapping), 0u) << out;
  // The assignment is unchanged, yet both windows follow the smaller visible frame.
  EXPECT_EQ(sim->windowFrame(editorWindow), (Rect{0, 100, 720, 776}));
  EXPECT_EQ(sim->windowFrame(mailWindow), (Rect{720, 100, 720, 776}));
  out = advance(0.7);
  EXPECT_EQ(out, "");
  // At 2.26 s the last pass has run as well. It reports an unchanged state even though the first
  // pass of the same notification did find a change.
  out = advance(1.1);
  EXPECT_EQ(out, kUnchanged);
  EXPECT_EQ(sim->windowFrame(editorWindow), (Rect{0, 100, 720, 776}));
}

TEST_F(DisplayChangesTest, AGeometryChangeAfterTheTopologyChangeIsFollowedByTheLaterPasses) {
  sim->addScreen(simDisplay(2, "UUID-SIDE", "Side Display", 1440));
  std::string out = advance(0.46);
  EXPECT_EQ(countOf(out, kSnapping), 1u) << out;
  queue->advance(0.3);  // the application's safety pass is over too
  EXPECT_EQ(sim->windowFrame(editorWindow), left());
  // A panel appears before the second pass and its notice never comes (the
  // system coalesced it with the first): the later passes must follow it.
  workspace().removeObserver(token);
  token = 0;
  sim->simScreens().updateScreen(mainWithPanel(100));
  // From 0.76 s this reaches 1.16 s. With the observer gone, the move to y 100 cannot come from a
  // new notification, just from a pass that the first one scheduled.
  out = advance(0.4);  // the second pass, at 1.15 s
  EXPECT_EQ(countOf(out, kSnapping), 0u) << out;
  EXPECT_EQ(sim->windowFrame(editorWindow), (Rect{0, 100, 720, 776}));
  EXPECT_EQ(sim->windowFrame(mailWindow), (Rect{720, 100, 720, 776}));
}

TEST_F(DisplayChangesTest, AnUnchangedNotificationOnlyPrintsTheIgnoringLineOnTheLastPass) {
  sim->simScreens().updateScreen(simDisplay(1, "UUID-MAIN", "Main Display", 0));
  std::string out = advance(2.2);
  EXPECT_EQ(out, "");
  out = advance(0.1);
  EXPECT_EQ(out, kUnchanged);
  EXPECT_TRUE(manager->navigator().calls().empty());
}

TEST_F(DisplayChangesTest, WithoutAccessOnlyTheLastPassAsksForIt) {
  sim->setAccessibilityTrusted(false);
  sim->addScreen(simDisplay(2, "UUID-SIDE", "Side Display", 1440));
  std::string out = advance(2.2);
  EXPECT_EQ(out, kTopology);
  out = advance(0.1);
  EXPECT_EQ(countOf(out,
                    "[Tessellon] Display topology changed, but Accessibility access is "
                    "unavailable.\n"),
            1u)
      << out;
  EXPECT_EQ(countOf(out, kSnapping), 0u) << out;
}

TEST_F(DisplayChangesTest, SystemSleepDropsPendingDisplayAndLayoutWorkScreenSleepKeepsIt) {
  sim->simScreens().updateScreen(mainWithPanel(100));
  // Screen sleep sets isSystemSleeping, yet the pass due at 0.45 s still runs. The flag alone
  // therefore does not hold back display work; the system sleep further down is what drops the
  // waiting items.
  windows().handleScreensDidSleep({});
  EXPECT_TRUE(windows().activation().isSystemSleeping);
  std::string out = advance(0.5);
  EXPECT_EQ(countOf(out, kGeometry), 1u) << out;

  sim->simScreens().updateScreen(mainWithPanel(0));
  queue->runPending();  // the notification arrives
  // Three items, one for each pass of the new notification: the passes still waiting from the
  // first one have left the list. Without this check the empty list at the end would prove
  // nothing.
  ASSERT_EQ(windows().windowEvents().screenConfigurationWorkItems.size(), 3u);
  // A layout chosen just before is not applied while the system sleeps either.
  windows().selectAndScheduleLayout("pair");
  windows().handleSystemWillSleep({});
  EXPECT_FALSE(windows().activation().isActivatingGroup);
  out = advance(3.0);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(windows().windowEvents().screenConfigurationWorkItems.empty());
  // The panel is already gone, but the editor keeps the frame for a panel of 100, which shows that
  // the second change never reached the windows.
  EXPECT_EQ(sim->windowFrame(editorWindow), (Rect{0, 100, 720, 776}));
}

// ---- Sleep and wake ---------------------------------------------------------------------

TEST_F(DisplayChangesTest, WakeRestoresTheLayoutOnce0Point6SecondsAfterTheLastWakeNotification) {
  windows().handleSystemWillSleep({});
  windows().handleScreensDidSleep({});
  windows().handleSessionDidResignActive({});
  // Moving the window during sleep gives the recovery something to repair; otherwise the frame
  // would equal left() before and after.
  sim->moveWindowAsUser(editorWindow, Point{400, 400});
  windows().handleSystemDidWake({});
  EXPECT_FALSE(windows().activation().isSystemSleeping);
  std::string out = advance(0.3);
  windows().handleScreensDidWake({});
  out += advance(0.3);
  windows().handleSessionDidBecomeActive({});
  // The wakes come at 0, 0.3 and 0.6 s, so the clock now reads 1.19 s. Recoveries counted from the
  // first two would have run at 0.6 and 0.9 s; the one from the last is due at 1.2 s.
  out += advance(0.59);
  EXPECT_EQ(countOf(out, kSnapping), 0u) << out;
  EXPECT_NE(sim->windowFrame(editorWindow), left());

  out = advance(0.02);
  EXPECT_EQ(countOf(out, kSnapping), 1u) << out;
  out += advance(2.0);
  EXPECT_EQ(countOf(out, kSnapping), 1u) << out;
  EXPECT_EQ(sim->windowFrame(editorWindow), left());
  std::vector<std::string> log;
  // A backward search from index 0 tests for a prefix. With other entries filtered out, the
  // comparison fixes the order of the handlers and shows a single recovery after three wakes.
  for (const auto& line : activationLogMessages())
    if (line.rfind("handle", 0) == 0 || line.rfind("scheduleWakeRecovery", 0) == 0)
      log.push_back(line);
  const std::vector<std::string> expected{
      "handleSystemWillSleep: system entering sleep",
      "handleScreensDidSleep: screens entering sleep",
      "handleSessionDidResignActive: session locked / resigned active",
      "handleSystemDidWake: system woke from sleep",
      "handleScreensDidWake: screens woke from sleep",
      "handleSessionDidBecomeActive: session unlocked / became active",
      "scheduleWakeRecovery: settling layout after wake"};
  EXPECT_EQ(log, expected);
}

TEST_F(DisplayChangesTest, SleepingAgainBeforeTheRecoveryRunsCancelsIt) {
  windows().handleSystemWillSleep({});
  windows().handleSystemDidWake({});
  queue->advance(0.3);
  // The recovery was due at 0.6 s. Screen sleep at 0.3 s cancels it without any system sleep.
  windows().handleScreensDidSleep({});
  const std::string out = advance(2.0);
  EXPECT_EQ(countOf(out, kSnapping), 0u) << out;
  EXPECT_TRUE(windows().activation().isSystemSleeping);
}

TEST_F(DisplayChangesTest, WakingWithAnOutsideApplicationInFrontLeavesItThere) {
  const int32_t outsider = launch("Outsider");
  open(outsider, Rect{0, 0, 300, 300});
  sim->activateAsUser(outsider);
  windows().handleSystemWillSleep({});
  windows().handleSystemDidWake({});
  std::string out;
  {
    // The check applies only to the user's real settings.
    ScopedSettingsDomain standard(UserDefaults::standard());
    // The recovery runs at 0.6 s and needs the standard domain at that moment, so the clock has to
    // move inside this scope and not after it.
    out = advance(1.0);
  }
  EXPECT_EQ(countOf(out, kSnapping), 0u) << out;
  EXPECT_EQ(sim->frontmostPid(), outsider);
  const auto log = activationLogMessages();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "scheduleWakeRecovery: user focused on unmanaged app (pid: " +
                          std::to_string(outsider) + ") after wake; refreshing layout in place"),
            log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "scheduleWakeRecovery: settling layout after wake"),
            log.end());
}

}  // namespace
}  // namespace tessellon
