// Application activation: the guards in their order, the echo filter for the
// program's own activations, the in-layout staging decision (a new window the
// window manager focused keeps the focus), the outside branch, the ordering
// passes and automatic switching.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "core/layout_store.h"
#include "core/settings.h"
#include "model/ids.h"
#include "model/settings_domain.h"
#include "overlay/overlay_bars.h"
#include "windows/activation_fixture.h"
#include "windows/staged_activation.h"

namespace tessellon::testing {
namespace {

// Feeds application activations straight to the window layout and judges the outcome by the
// activation log, the activation state and the simulated desktop. The fixture starts with three
// managed applications behind a full-screen Browser that belongs to no slot. Time moves only when
// a test advances the manual queue, so stamps, locks and delayed passes can be met at chosen
// moments. Many tests delete the log file before the step under test, so that line numbers count
// from that step.
class AppActivationTest : public ActivationTest {
 protected:
  // The windows must be open before they can be managed, since the pids and window ids used here
  // are filled in by openTrioBehindBrowser. Slot, pid and window are then tied together by hand,
  // so the tests don't depend on the program finding the windows itself.
  void SetUp() override {
    ActivationTest::SetUp();
    useLayout();
    openTrioBehindBrowser();
    windows().setManagedWindows(0, {named(target(0, editor, editorWindow), "Editor")});
    windows().setManagedWindows(1, {named(target(1, mail, mailWindow), "Mail")});
    windows().setManagedWindows(2, {named(target(2, terminal, terminalWindow), "Terminal")});
    windows().setTargetPIDForTesting(0, editor);
    windows().setTargetPIDForTesting(1, mail);
    windows().setTargetPIDForTesting(2, terminal);
  }
  // Adds the application name, which target() leaves unset; the log's managedTargets list prints
  // it, as in "Mail:" and the pid.
  static ManagedWindowTarget named(ManagedWindowTarget t, const std::string& app) {
    t.appName = app;
    return t;
  }
  WorkspaceNotification activated(int32_t pid) {
    WorkspaceNotification note;
    note.application = workspace().runningApplication(pid);
    return note;
  }
  // Calls the handler directly, so the log lines and state it leaves can be checked at once,
  // before the queue runs any delayed work.
  void activate(int32_t pid) { windows().handleAppActivation(activated(pid)); }
  // Takes a point on the queue's clock, not a delay. The extra microsecond keeps rounding from
  // leaving out work due exactly at t: from 1.0, runTo(1.6) advances by 0.600001.
  void runTo(double t) { queue->advance(t + 1e-6 - queue->now()); }
  const ActivationState& state() const { return manager->windows().activation(); }
  std::string lastLine() const {
    auto lines = activationLogLines();
    return lines.empty() ? std::string() : lines.back();
  }
  // The last log line that starts with `prefix`.
  std::string lineStarting(const std::string& prefix) const {
    // Later matches overwrite earlier ones; an empty result means that no line starts with the
    // prefix, which some tests expect.
    std::string found;
    for (const auto& line : activationLogLines())
      if (line.rfind(prefix, 0) == 0) found = line;
    return found;
  }
  // Builds the line of an activation that passed the guards. A previous pid of -1 stands for no
  // earlier frontmost application, and the bundle part is blank for the simulated applications.
  std::string handledLine(const std::string& app, int32_t pid, int32_t previous, bool inLayout) {
    return "handleAppActivation: app='" + app + "' (pid: " + std::to_string(pid) +
           ", bundle: ) | previousFrontmostPID=" + std::to_string(previous) +
           " | inLayout=" + (inLayout ? "true" : "false");
  }
};

// ---- Guards -------------------------------------------------------------------------

TEST_F(AppActivationTest, EachGuardLogsItsOwnLineAndOnlyTheFirstThatHolds) {
  struct Case {
    bool suspended, sleeping, animating, lock;
    std::string line;
  };
  // Each row drops the guard that answered in the row before and leaves the later ones set, so the
  // expected line proves the order as well as the wording. With all four set, only the suspended
  // layout is logged.
  const std::vector<Case> cases = {
      {true, true, true, true, "handleAppActivation IGNORED: isLayoutSuspended=true"},
      {false, true, true, true, "handleAppActivation IGNORED: isSystemSleeping=true"},
      {false, false, true, true, "handleAppActivation IGNORED: isAnimatingWindowExpansion=true"},
      {false, false, false, true, "handleAppActivation IGNORED: isActivatingGroup=true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::filesystem::remove(tempDir + "/activation.log");
    // Choosing the no-layout id is what suspends the layout; the later rows activate the trio
    // again to undo it.
    manager->layouts().activateLayout(c.suspended ? tessellonNoLayoutID : "trio", "UUID-MAIN");
    windows().setSystemSleepingForTesting(c.sleeping);
    windows().setAnimatingWindowExpansionForTesting(c.animating);
    // Stamps the group activation with the present time, so the lock is fresh and the last row
    // meets it as a lock in force, not an expired one.
    windows().setLastActivationForTesting(mail, queue->now());
    windows().setActivatingGroup(c.lock);
    activate(editor);
    EXPECT_EQ(activationLogLines(), std::vector<std::string>{c.line});
    // An ignored activation must not be remembered as the frontmost application either, or the
    // next one would be judged against it.
    EXPECT_FALSE(state().lastFrontmostAppPID.has_value());
  }
}

TEST_F(AppActivationTest, AGroupLockOlderThanOneAndAHalfSecondsIsClearedAndTheActivationHandled) {
  windows().setLastActivationForTesting(mail, queue->now());
  windows().setActivatingGroup(true);
  // The lock is 1.0 s old here and still holds; at 1.6 s it is past the limit of 1.5 s and gives
  // way.
  runTo(1.0);
  activate(editor);
  EXPECT_EQ(lastLine(), "handleAppActivation IGNORED: isActivatingGroup=true");
  runTo(1.6);
  activate(editor);
  const auto lines = activationLogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1],
            "handleAppActivation: isActivatingGroup lock expired (>1.5s). Auto-clearing.");
  // The previous pid is still -1, because the activation ignored at 1.0 s left no record.
  EXPECT_EQ(lines[2], handledLine("Editor", editor, -1, true));
  EXPECT_EQ(state().lastFrontmostAppPID, editor);
}

TEST_F(AppActivationTest, TheProgramItselfAndSystemProcessesChangeNothing) {
  const int32_t own = sim->launchOwnProcess();
  activate(own);
  EXPECT_TRUE(activationLogLines().empty());

  for (const std::string bundle : {"com.apple.dock", "com.apple.loginwindow"}) {
    WorkspaceNotification note;
    // Filled in by hand instead of looked up by pid, so the test needs no such process on the
    // simulated desktop.
    note.application = RunningApplication{};
    note.application->processIdentifier = 4242;
    note.application->bundleIdentifier = bundle;
    windows().handleAppActivation(note);
    EXPECT_EQ(lastLine(), "handleAppActivation IGNORED: system process '" + bundle + "'");
  }
  // One line for each of the two system processes; the program's own activation added none.
  EXPECT_EQ(activationLogLines().size(), 2u);
  EXPECT_FALSE(state().lastFrontmostAppPID.has_value());
}

TEST_F(AppActivationTest, WithoutAnApplicationNothingIsLoggedOrRecorded) {
  windows().handleAppActivation(WorkspaceNotification{});
  EXPECT_TRUE(activationLogLines().empty());
  EXPECT_FALSE(state().lastFrontmostAppPID.has_value());
}

// ---- Echo filter --------------------------------------------------------------------

TEST_F(AppActivationTest, TheProgramsOwnActivationsAreEchoesForTheirTime) {
  // A staging of Mail with every application: Editor is stamped at once,
  // Mail (the last activated process) 0.09 s later.
  struct Case {
    bool lastActivated;
    // Seconds from the moment the process was stamped to its activation.
    double age;
    bool echo;
  };
  // The process activated last has the shorter echo time: at 1.0 s its activation counts as real
  // while that of another staged process is still an echo. At 0.4 s both are echoes, at 2.0 s
  // neither is.
  const std::vector<Case> cases = {
      {false, 0.4, true}, {true, 0.4, true},   {false, 1.0, true},
      {true, 1.0, false}, {false, 2.0, false}, {true, 2.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lastActivated ? "last activated" : "other") + " at " +
                 std::to_string(c.age));
    // Puts the stamps of the row before well out of reach, as none of the ages tested goes beyond
    // 2 s.
    queue->advance(5);
    const double start = queue->now();
    windows().bringAllTargetWindowsToFront(mail, true);
    const int32_t pid = c.lastActivated ? mail : editor;
    const double stamped = c.lastActivated ? start + 0.09 : start;
    // Takes off the microsecond that runTo adds, so the activation comes at the stated age: a
    // stamp at 5.09 and an age of 0.4 give 5.49.
    runTo(stamped + c.age - 1e-6);
    // A group lock still held would answer before the echo filter and log its own line, so the row
    // would prove nothing about echoes.
    ASSERT_FALSE(state().isActivatingGroup);
    ASSERT_NEAR(state().programmaticActivationTimesByPID.at(pid), stamped, 1e-9);
    std::filesystem::remove(tempDir + "/activation.log");
    activate(pid);
    const std::string name = c.lastActivated ? "Mail" : "Editor";
    const std::string echoLine = "handleAppActivation IGNORED: programmatic staging echo for '" +
                                 name + "' (pid: " + std::to_string(pid) + ")";
    const auto lines = activationLogLines();
    ASSERT_FALSE(lines.empty());
    if (c.echo) {
      EXPECT_EQ(lines, std::vector<std::string>{echoLine});
    } else {
      // Only the start of the first line is compared, since an activation that is handled goes on
      // to log its branch and staging.
      EXPECT_EQ(lines[0].rfind("handleAppActivation: app='" + name + "'", 0), 0u) << lines[0];
    }
    queue->runPending();
    queue->advance(1);
  }
}

// ---- In-layout branch -----------------------------------------------------------------

TEST_F(AppActivationTest, SwitchingWithinTheLayoutStagesTheNewApplication) {
  activate(editor);  // from outside: staged with every application
  // Staging Editor with the whole layout stamped Mail too. After 1 s Mail's activation could still
  // pass for an echo; after 2 s it is handled.
  queue->advance(2);
  sim->clearCalls();
  std::filesystem::remove(tempDir + "/activation.log");
  // The last staged application is one of the layout's: only Mail comes forward.
  activate(mail);
  const std::string targets = "managedTargets=[\"Editor:" + std::to_string(editor) +
                              "\", \"Mail:" + std::to_string(mail) +
                              "\", \"Terminal:" + std::to_string(terminal) +
                              "\"] | uniquePIDs=" + bracketedPIDList({editor, mail, terminal});
  auto lines = activationLogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], handledLine("Mail", mail, editor, true));
  EXPECT_EQ(lines[1], "inLayout branch: " + targets +
                          " | wasExternalTransition=false | isUserInitiated=true"
                          " | shouldActivateAll=false | isAnchorAppsEnabled=true");
  EXPECT_EQ(lines[2], "bringAllTargetWindowsToFront: activePID=" + std::to_string(mail) +
                          " | activateAllManagedApps=false | uniquePIDs=" +
                          bracketedPIDList({editor, mail, terminal}));
  EXPECT_EQ(state().lastActivatedPID, mail);
  EXPECT_FALSE(state().isActivatingGroup);

  // The system last brought forward something outside the layout: all of it comes.
  queue->advance(2);
  // Replaces the last activated process by one outside the layout, while the last frontmost
  // application is still Mail. So wasExternalTransition stays false and yet shouldActivateAll
  // turns true: the two answers come from different records.
  windows().setLastActivationForTesting(browser, queue->now() - 2);
  std::filesystem::remove(tempDir + "/activation.log");
  activate(terminal);
  lines = activationLogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "inLayout branch: " + targets +
                          " | wasExternalTransition=false | isUserInitiated=true"
                          " | shouldActivateAll=true | isAnchorAppsEnabled=true");
  EXPECT_EQ(lines[2], "bringAllTargetWindowsToFront: activePID=" + std::to_string(terminal) +
                          " | activateAllManagedApps=true | uniquePIDs=" +
                          bracketedPIDList({editor, mail, terminal}));
  // The staging keeps the lock until its own release.
  EXPECT_TRUE(state().isActivatingGroup);
  // Staging all the applications works in delayed steps under the lock; 0.29 s later it must be
  // free again.
  runTo(queue->now() + 0.29);
  EXPECT_FALSE(state().isActivatingGroup);
}

TEST_F(AppActivationTest, TheLastStagedApplicationAgainWithinHalfASecondIsNotStagedAgain) {
  activate(mail);  // the first activation comes from outside: staged
  queue->runPending();
  queue->advance(1);
  // Mail was staged last just now (its own activation stamp is long gone).
  windows().setLastActivationForTesting(mail, queue->now());
  std::filesystem::remove(tempDir + "/activation.log");
  queue->advance(0.4);
  activate(mail);
  EXPECT_EQ(activationLogLines().size(), 2u);  // handled and branch lines, no staging
  // Leaving out the staging does not leave out the ordering: both passes are still scheduled for
  // the overlays.
  EXPECT_EQ(manager->bars().state().overlayOrderingWorkItems.size(), 2u);
  EXPECT_FALSE(state().isActivatingGroup);

  // After 0.5 s the same application is staged again.
  queue->runPending();
  windows().setLastActivationForTesting(mail, queue->now());
  queue->advance(0.6);
  activate(mail);
  EXPECT_NE(lastLine().find("bringAllTargetWindowsToFront"), std::string::npos) << lastLine();
}

TEST_F(AppActivationTest, ComingFromOutsideByAClickStagesEveryApplication) {
  // The user worked in Editor, staged last, then went to Browser, and clicks
  // back into Editor: every application of the layout comes along.
  windows().setLastActivationForTesting(editor, queue->now());
  // Records Browser as the frontmost application, which makes the later activation of Editor a
  // transition from outside.
  activate(browser);
  queue->advance(3);
  ScopedSettingsDomain standard(UserDefaults::standard());
  // The key press stands for the user's input. At 1.0 s old it still makes the activation the
  // user's own; the next test shows that 2.0 s is too old.
  sim->pressKey(0);
  queue->advance(1.0);
  activate(editor);
  EXPECT_EQ(lineStarting("handleAppActivation: background"), "");
  const std::string branch = lineStarting("inLayout branch:");
  EXPECT_NE(
      branch.find("wasExternalTransition=true | isUserInitiated=true | shouldActivateAll=true"),
      std::string::npos)
      << branch;
  EXPECT_NE(lastLine().find("bringAllTargetWindowsToFront staging"), std::string::npos);
}

TEST_F(AppActivationTest, ComingFromOutsideWithoutInputIsABackgroundActivation) {
  activate(browser);
  queue->advance(3);
  ScopedSettingsDomain standard(UserDefaults::standard());
  sim->pressKey(0);
  queue->advance(2.0);
  std::filesystem::remove(tempDir + "/activation.log");
  activate(editor);
  const auto lines = activationLogLines();
  // The handled line, the background line, the branch line and one staging line. Editor itself is
  // still staged; only its companions are left where they are.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].rfind("handleAppActivation: background activation without user interaction "
                           "(eventAge=2.",
                           0),
            0u)
      << lines[1];
  EXPECT_NE(lines[1].find("s). Suppressing companion app staging."), std::string::npos);
  EXPECT_NE(lines[2].find("isUserInitiated=false | shouldActivateAll=false"), std::string::npos);
  EXPECT_NE(lines[3].find("activateAllManagedApps=false"), std::string::npos);
  EXPECT_FALSE(state().isActivatingGroup);
}

TEST_F(AppActivationTest, AHiddenCompanionIsShownWithTheLayout) {
  sim->hideApplication(terminal);
  // Lets the news of the hiding reach the program before the activation that must undo it.
  queue->runPending();
  ::testing::internal::CaptureStdout();
  // No layout application was staged before, so this counts as coming from outside and the
  // companions are brought along, Terminal among them. The message goes to standard output, not to
  // the activation log, hence the capture.
  activate(editor);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(
      out.find("[Tessellon] Unhiding companion app for in-layout activation: Terminal (PID: " +
               std::to_string(terminal) + ")"),
      std::string::npos)
      << out;
  EXPECT_FALSE(workspace().runningApplication(terminal)->isHidden);
}

// A window that Mail opens in the background, which the window manager then
// focuses and announces as Mail's activation (as X11 window managers do; the
// simulated desktop only makes it Mail's focused window), while the user
// works in Editor (the layout's, staged last) or in the outside Browser.
struct NewWindowCase {
  const char* name;
  AppWindowMode mode;  // of Mail's slot
  // True when the user was in Browser, false when in Editor, before the new window appears.
  bool fromOutside;
};
// GoogleTest finds this by its name and argument types and prints the case's name in failure
// messages instead of its raw bytes.
void PrintTo(const NewWindowCase& c, std::ostream* out) { *out << c.name; }

class NewWindowActivationTest : public AppActivationTest,
                                public ::testing::WithParamInterface<NewWindowCase> {};

TEST_P(NewWindowActivationTest, TheNewWindowKeepsTheFocusAndLeadsItsSlot) {
  const NewWindowCase& c = GetParam();
  GridConfig grid = gridNaming({"Editor", "Mail", "Terminal"});
  grid.slots[1].windowGroup = WindowGroupConfiguration(c.mode);
  // Replaces the layout set up by the fixture; the managed windows are then resolved afresh from
  // the open ones, so the entries made by hand play no part.
  useLayout(grid);
  ::testing::internal::CaptureStdout();
  windows().resolveManagedWindows();
  windows().setupAXObservers();
  const int32_t front = c.fromOutside ? browser : editor;
  sim->focusWindow(c.fromOutside ? browserWindow : editorWindow);
  queue->runPending();
  activate(front);
  // Waits out the stamps and the lock left by this first activation, so that Mail's own activation
  // below is not taken for an echo of it.
  runTo(queue->now() + 2);
  ASSERT_EQ(sim->frontmostPid(), front);

  // The desktop activates the new window, as a window manager does; the
  // activation is handed to the layout.
  const uint32_t draft = openTitled(mail, "draft", Rect{600, 300, 400, 300});
  queue->runPending();
  ASSERT_EQ(sim->frontmostPid(), mail);
  activate(mail);
  runTo(queue->now() + 1);
  ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(sim->frontmostPid(), mail);
  EXPECT_EQ(sim->focusedWindow(mail), draft);
  const auto& slot = windows().managed().managedWindowsBySlot.at(1);
  std::vector<WindowID> held;
  for (const auto& t : slot) held.push_back(t.windowID);
  // The order within the slot is not under test. Sorting lets the set be compared, with Mail's
  // first window ahead because it was opened earlier and has the lower id.
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<WindowID>{mailWindow, draft}));
  // Placed in Mail's slot, the middle third of the visible frame.
  const std::optional<Rect> frame = sim->windowFrame(draft);
  ASSERT_TRUE(frame);
  // A third of 1440 is 480, so the middle slot runs from 480 to 960; one point of slack is allowed
  // on either side.
  EXPECT_GE(frame->minX(), 479);
  EXPECT_LE(frame->maxX(), 961);
  if (c.mode == AppWindowMode::stack) {
    EXPECT_EQ(windows().managed().activeWindowIDBySlot.at(1), draft);
    const auto order = sim->stackingOrder();
    const auto at = [&](uint32_t id) {
      // Counts the windows in front of this one, so the smaller number is nearer to the user.
      return std::distance(order.begin(), std::find(order.begin(), order.end(), id));
    };
    EXPECT_LT(at(draft), at(mailWindow));  // front to back
  }
}

// Crosses the two window modes with the two places the user may come from. The case name becomes
// part of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    InLayout, NewWindowActivationTest,
    ::testing::Values(NewWindowCase{"StackedFromTheLayout", AppWindowMode::stack, false},
                      NewWindowCase{"StackedFromOutside", AppWindowMode::stack, true},
                      NewWindowCase{"TiledFromTheLayout", AppWindowMode::tile, false},
                      NewWindowCase{"TiledFromOutside", AppWindowMode::tile, true}),
    [](const ::testing::TestParamInfo<NewWindowCase>& info) { return info.param.name; });

// ---- Outside branch --------------------------------------------------------------------

TEST_F(AppActivationTest, AnOutsideApplicationDropsThePendingWorkAndLeavesTheLayoutAlone) {
  windows().scheduleOverlayOrderingPasses(editor);
  // A copy, because the handler empties the manager's own list; the items kept here can still be
  // asked afterwards whether they were cancelled.
  const auto passes = manager->bars().state().overlayOrderingWorkItems;
  // Placing Mail's window leaves frame corrections waiting in the queue, which gives the handler
  // something to cancel.
  windows().positionManagedWindows(*windows().runtimeSlot(1), *windows().runtimeVisibleFrame(1));
  ASSERT_FALSE(windows().motion().frameCorrectionWorkItems.empty());
  const auto corrections = windows().motion().frameCorrectionWorkItems;
  windows().setLastActivationForTesting(mail, queue->now() - 2);  // a stale lock
  // At 2 s the lock is past its limit of 1.5 s, so the activation clears it and goes on to the
  // outside branch instead of being ignored.
  windows().setActivatingGroup(true);
  sim->clearCalls();
  activate(browser);
  EXPECT_EQ(lastLine(), "unmanaged external app: 'Browser' (pid: " + std::to_string(browser) +
                            ") - refreshing overlays");
  EXPECT_FALSE(state().isActivatingGroup);
  EXPECT_EQ(state().lastFrontmostAppPID, browser);
  for (const auto& item : passes) EXPECT_TRUE(item->isCancelled());
  for (const auto& [key, item] : corrections) EXPECT_TRUE(item->isCancelled());
  EXPECT_TRUE(manager->bars().state().overlayOrderingWorkItems.empty());
  EXPECT_TRUE(windows().motion().frameCorrectionWorkItems.empty());
  EXPECT_TRUE(windows().motion().frameCorrectionGenerationByKey.empty());
  // Runs what is still due: a correction or staging that had escaped cancelling would show up as a
  // frame write or an activation since clearCalls.
  queue->runPending();
  EXPECT_TRUE(frameWrites(mailWindow).empty());
  EXPECT_TRUE(activations().empty());
}

// ---- Ordering passes ---------------------------------------------------------------------

TEST_F(AppActivationTest, ASecondSchedulingReplacesThePendingPasses) {
  windows().scheduleOverlayOrderingPasses(editor);
  const auto first = manager->bars().state().overlayOrderingWorkItems;
  ASSERT_EQ(first.size(), 2u);
  // Still before the first pass at 0.08 s, so the second call meets both items of the first one
  // waiting.
  queue->advance(0.05);
  windows().scheduleOverlayOrderingPasses(mail);
  const auto second = manager->bars().state().overlayOrderingWorkItems;
  ASSERT_EQ(second.size(), 2u);
  for (const auto& item : first) EXPECT_TRUE(item->isCancelled());
  for (const auto& item : second) EXPECT_FALSE(item->isCancelled());
}

TEST_F(AppActivationTest, APassRecordsTheActivatedApplicationsStackWindow) {
  // Mail's slot stacks two windows; the second one is focused.
  GridConfig grid = gridNaming({"Editor", "Mail", "Terminal"});
  grid.slots[1].windowGroup = WindowGroupConfiguration(AppWindowMode::stack);
  useLayout(grid);
  const uint32_t draft = openTitled(mail, "draft", Rect{480, 0, 480, 875});
  windows().setManagedWindows(
      1, {named(target(1, mail, mailWindow), "Mail"), named(target(1, mail, draft), "Mail")});
  // Starts from the window that is not focused, so the change to the draft can only come from the
  // pass.
  windows().setActiveWindowID(1, mailWindow);
  windows().scheduleOverlayOrderingPasses(mail);
  // The pass is due 0.08 s after scheduling: one millisecond earlier the old window must still be
  // the active one.
  runTo(0.079);
  EXPECT_EQ(windows().managed().activeWindowIDBySlot.at(1), mailWindow);
  runTo(0.08);
  EXPECT_EQ(windows().managed().activeWindowIDBySlot.at(1), draft);
}

// ---- Automatic switching -------------------------------------------------------------------

TEST_F(AppActivationTest, AnOutsideApplicationWithItsOwnLayoutSwitchesToIt) {
  NamedLayout trio("trio", "Trio", gridNaming({"Editor", "Mail", "Terminal"}));
  NamedLayout web("web", "browser", gridNaming({"None", "Browser"}));
  storeSavedLayouts(std::vector<NamedLayout>{trio, web});
  suite->set("autoSwitchLayoutOnActivation", true);
  ::testing::internal::CaptureStdout();
  activate(browser);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(lastLine(),
            "matchingSavedLayout matched: 'browser' (web) | currentDisplayLayoutID=trio | "
            "inLayout=false");
  EXPECT_NE(out.find("[Tessellon] Activated app 'Browser' matches saved layout 'browser' (web). "
                     "Auto-switching layout."),
            std::string::npos)
      << out;
  EXPECT_EQ(manager->layouts().activeLayoutID("UUID-MAIN"), "web");
  EXPECT_EQ(state().lastActivatedPID, browser);
  // The switch also takes the group lock and records Browser as last activated, so activations
  // that follow from the switch are not read as new choices.
  EXPECT_TRUE(state().isActivatingGroup);

  // Switched off, the same activation only leaves the layout alone.
  suite->set("autoSwitchLayoutOnActivation", false);
  manager->layouts().activateLayout("trio", "UUID-MAIN");
  windows().prepareRuntimeDisplayContexts();
  // Lets the lock of the switch run out, or the second activation would be ignored before it
  // reached the outside branch.
  queue->advance(2);
  activate(browser);
  EXPECT_EQ(lastLine().rfind("unmanaged external app: 'Browser'", 0), 0u) << lastLine();
  EXPECT_EQ(manager->layouts().activeLayoutID("UUID-MAIN"), "trio");
}

// Under a window manager whose focus follows the pointer, our own frame write
// can put another application's window under the pointer, and that window
// takes the focus: no choice of the user's, so no automatic switch. Input
// since the write, or a pointer that moved within the last second, makes it one.
TEST_F(AppActivationTest, AFocusFollowingOurOwnMoveSwitchesOnlyAfterTheUsersInput) {
  NamedLayout trio("trio", "Trio", gridNaming({"Editor", "Mail", "Terminal"}));
  NamedLayout web("web", "browser", gridNaming({"None", "Browser"}));
  ScopedSettingsDomain standard(UserDefaults::standard());
  storeSavedLayouts(std::vector<NamedLayout>{trio, web});
  // The standard domain is in force in this test, while storeSavedLayouts writes to the fixture's
  // suite, so the list has to be copied across.
  UserDefaults::standard()->set("savedLayouts", *suite->object("savedLayouts"));
  UserDefaults::standard()->set("autoSwitchLayoutOnActivation", true);
  struct Case {
    const char* name;
    std::function<void()> input;
    bool switches;
  };
  const Case cases[] = {
      {"the pointer still, nothing pressed", [] {}, false},
      {"the pointer moved since",
       [&] {
         sim->moveMouse(Point{1000, 400});
       },
       true},
      {"a key pressed since", [&] { sim->pressKey(0); }, true},
  };
  double width = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager->layouts().activateLayout("trio", "UUID-MAIN");
    windows().prepareRuntimeDisplayContexts();
    queue->advance(2);  // earlier input is older than a second
    // Gives each row a new frame to write: 420, 440, then 460 wide.
    width += 20;
    windows().setWindowFrame(window(mailWindow), 480, 0, width, 875);
    // The rule under test compares input with this stamp, so the write must have been recorded as
    // the program's own, at the present time.
    ASSERT_EQ(windows().motion().lastProgrammaticFrameSetTime, queue->now());
    queue->advance(0.2);
    // The input falls 0.2 s after the write and 0.2 s before the activation, so it is both later
    // than the write and less than a second old.
    c.input();
    queue->advance(0.2);
    activate(browser);
    EXPECT_EQ(manager->layouts().activeLayoutID("UUID-MAIN") == std::optional<std::string>("web"),
              c.switches);
    // The log names the still pointer just when no switch happens, so an empty result must go with
    // a switch.
    EXPECT_EQ(lineStarting("handleAppActivation: 'Browser' took the focus under the still pointer")
                  .empty(),
              c.switches);
    // Drops delayed work of this row's layout change, which would otherwise run during the next
    // row's waits.
    windows().cancelPendingTransitionWorkItems();
    std::filesystem::remove(tempDir + "/activation.log");
  }
}

}  // namespace
}  // namespace tessellon::testing
