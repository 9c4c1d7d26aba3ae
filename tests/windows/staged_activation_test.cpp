// The staged activation on the simulated desktop and the manual clock: which
// applications come forward when, in what order the windows end, the group
// lock, cancelling, suspension, the designer guard and the log lines; the
// surfacing check; and the pure background order, schedule and cover test.
#include "windows/staged_activation.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "windows/activation_fixture.h"

namespace tessellon {
namespace {

using testing::ActivationTest;

// A target with nothing but its pid set, which is enough here because these rows differ only in
// which application owns each managed window.
ManagedWindowTarget ofPid(Pid pid) {
  ManagedWindowTarget t;
  t.pid = pid;
  return t;
}

// Each row states one ordering rule. In the second row, slot 0 is named "None" and is skipped
// although it has pid 10, slot 1 has no pid, slot 2 maps to 0 and slot 3 is the active 13, which
// leaves only 14. In the third row both slots give 10, so it counts once; of the window owners
// only 20 is new, since 10 is already in and 13 is active.
TEST(StagedBackgroundPIDs, SlotsByIdThenManagedWindowsEachOnceNeverTheActiveOne) {
  struct Case {
    const char* name;
    std::vector<StagedSlot> slots;
    // Two fields differ only in the case of their last letters: targetPIDs maps a slot to its
    // application, while targetPids lists the owners of the managed windows, repeats included.
    std::map<SlotID, Pid> targetPIDs;
    std::vector<Pid> targetPids;
    Pid active;
    std::vector<Pid> expected;
  };
  const std::vector<Case> cases = {
      {"slots by ascending id",
       {{2, "C"}, {0, "A"}, {1, "B"}},
       {{0, 10}, {1, 11}, {2, 12}},
       {},
       99,
       {10, 11, 12}},
      {"None, absent, zero and the active one add nothing",
       {{0, "None"}, {1, "B"}, {2, "C"}, {3, "D"}, {4, "E"}},
       {{0, 10}, {2, 0}, {3, 13}, {4, 14}},
       {},
       13,
       {14}},
      {"managed windows' applications after the slots, once",
       {{0, "A"}, {1, "B"}},
       {{0, 10}, {1, 10}},
       {20, 10, 13, 20, 13},
       13,
       {10, 20}},
      {"nothing but the active one", {{0, "A"}}, {{0, 5}}, {5, 5}, 5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ManagedWindowTarget> targets;
    for (Pid pid : c.targetPids) targets.push_back(ofPid(pid));
    EXPECT_EQ(stagedBackgroundPIDs(c.slots, c.targetPIDs, targets, c.active), c.expected);
  }
}

// With n background applications the active one comes at n * 0.045 s, the surfacing check 0.08 s
// after it and the release another 0.12 s later. For two that gives 0.09, 0.17 and 0.29.
TEST(StagedActivationSchedule, StepsEvery45MsThenCheckAndRelease) {
  struct Expected {
    StageKind kind;
    double delay;
    Pid pid;
  };
  // The ASSERT on the sizes leaves only this lambda, so a wrong step count stops the indexing
  // below but the next schedule is still checked.
  auto check = [](const std::vector<StageStep>& steps, const std::vector<Expected>& expected) {
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].kind, expected[i].kind) << i;
      // The delays are floating-point sums of steps such as 0.045, so they are compared with a
      // tolerance.
      EXPECT_NEAR(steps[i].delay, expected[i].delay, 1e-9) << i;
      EXPECT_EQ(steps[i].pid, expected[i].pid) << i;
    }
  };
  // With nothing in the background there is no active step, since the active application is
  // brought forward in the call itself; a single settle step at 0.12 s then ends the staging.
  // Steps that name no background application carry pid 0.
  check(stagedActivationSchedule({}), {{StageKind::settle, 0.12, 0}});
  check(stagedActivationSchedule({7}), {{StageKind::background, 0, 7},
                                        {StageKind::active, 0.045, 0},
                                        {StageKind::surfacing, 0.125, 0},
                                        {StageKind::release, 0.245, 0}});
  check(stagedActivationSchedule({7, 8}), {{StageKind::background, 0, 7},
                                           {StageKind::background, 0.045, 8},
                                           {StageKind::active, 0.09, 0},
                                           {StageKind::surfacing, 0.17, 0},
                                           {StageKind::release, 0.29, 0}});
}

// One entry of a window list. The lists below run front to back, so an entry lies in front of
// those after it; layer 0 is the only layer the check looks at here.
WindowInfo listed(uint32_t number, Pid owner, Rect bounds, int layer = 0) {
  WindowInfo info;
  info.windowNumber = number;
  info.ownerPid = owner;
  info.layer = layer;
  info.bounds = bounds;
  return info;
}

// The rows fix the limits from both sides. A cover at x 350 shares a strip 50 wide and 400 high
// with the managed window and does not block, while one at 349, 349 shares 51 by 51 and does.
// Windows only 100 points wide or high are left out whatever they overlap.
TEST(BlockedManagedPIDs, OnlyAnOutsideWindowInFrontWithABigOverlapBlocks) {
  const Rect managed{0, 0, 400, 400};
  struct Case {
    const char* name;
    std::vector<WindowInfo> list;
    // An empty set does not mean that nothing is tested: then every window of a managed
    // application counts, as the last row shows.
    std::set<WindowID> managedIDs;
    std::set<Pid> blocked;
  };
  const std::vector<Case> cases = {
      {"outside window in front",
       {listed(9, 50, {300, 300, 200, 200}), listed(1, 10, managed)},
       {1},
       {10}},
      {"outside window behind", {listed(1, 10, managed), listed(9, 50, {0, 0, 400, 400})}, {1}, {}},
      {"overlap of exactly 50 wide",
       {listed(9, 50, {350, 0, 200, 400}), listed(1, 10, managed)},
       {1},
       {}},
      {"overlap of 51 by 51",
       {listed(9, 50, {349, 349, 200, 200}), listed(1, 10, managed)},
       {1},
       {10}},
      {"a cover of 100 points is too small",
       {listed(9, 50, {0, 0, 100, 400}), listed(1, 10, managed)},
       {1},
       {}},
      {"a managed window of 100 points takes no part",
       {listed(9, 50, {0, 0, 400, 400}), listed(1, 10, {0, 0, 400, 100})},
       {1},
       {}},
      {"other layers take no part",
       {listed(9, 50, {0, 0, 400, 400}, 3), listed(1, 10, managed)},
       {1},
       {}},
      {"our own windows take no part",
       {listed(9, 77, {0, 0, 400, 400}), listed(1, 10, managed)},
       {1},
       {}},
      {"unmanaged windows of a managed application neither cover nor are tested",
       {listed(5, 11, {0, 0, 400, 400}), listed(6, 10, managed), listed(1, 10, managed)},
       {1},
       {}},
      {"without managed windows every window of a managed application is tested",
       {listed(9, 50, {0, 0, 400, 400}), listed(6, 11, managed)},
       {},
       {11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacingInputs in;
    in.windowList = c.list;
    // The pids in the rows depend on these values: 10 and 11 are managed, 77 is our own process
    // and 50 is an outsider. That is why window 5 of pid 11 covers nothing, although it lies in
    // front.
    in.managedPIDs = {10, 11};
    in.managedWindowIDs = c.managedIDs;
    in.ownPID = 77;
    EXPECT_EQ(blockedManagedPIDs(in), c.blocked);
  }
  // The managed window's own frame is compared, not the list's bounds.
  SurfacingInputs in;
  // By the list, the cover spans x 0 to 400 and the managed window 1000 to 1400, so they do not
  // touch. By the frame given below, the managed window starts at 100, 100 and shares 300 by 300
  // with the cover, so 10 is blocked only if the frame wins.
  in.windowList = {listed(9, 50, {0, 0, 400, 400}), listed(1, 10, {1000, 0, 400, 400})};
  in.managedPIDs = {10};
  in.managedWindowIDs = {1};
  in.managedFrames = {{1, Rect{100, 100, 400, 400}}};
  EXPECT_EQ(blockedManagedPIDs(in), (std::set<Pid>{10}));
}

// The pids keep the order they are given in, 3, 1, 2 and not sorted, so the log lines built with
// this show the staging order.
TEST(BracketedPIDList, BracketsAndCommas) {
  EXPECT_EQ(bracketedPIDList({}), "[]");
  EXPECT_EQ(bracketedPIDList({42}), "[42]");
  EXPECT_EQ(bracketedPIDList({3, 1, 2}), "[3, 1, 2]");
}

// ---- On the simulated desktop ----------------------------------------------------

class StagedActivationTest : public ActivationTest {
 protected:
  // Overriding SetUp replaces the base version, so it has to be called here, before anything uses
  // the fixture.
  void SetUp() override {
    ActivationTest::SetUp();
    useLayout();
    // Something outside the layout is in front of everything at first.
    openTrioBehindBrowser();
  }
  // Gives each slot both a managed window and a target pid. Slots are read by ascending id, so the
  // applications always come out as editor, mail, terminal, and the tests below expect that order
  // with the active one taken out.
  void manageAll() {
    windows().setManagedWindows(0, {target(0, editor, editorWindow)});
    windows().setManagedWindows(1, {target(1, mail, mailWindow)});
    windows().setManagedWindows(2, {target(2, terminal, terminalWindow)});
    windows().setTargetPIDForTesting(0, editor);
    windows().setTargetPIDForTesting(1, mail);
    windows().setTargetPIDForTesting(2, terminal);
  }
  // Editor, Mail and Terminal in a row, the editor's slot grouped as `mode`;
  // answers a second editor window opened at `frame`.
  uint32_t useEditorGroup(AppWindowMode mode, Rect frame) {
    GridConfig grid = testing::gridNaming({"Editor", "Mail", "Terminal"});
    grid.slots[0].windowGroup = WindowGroupConfiguration(mode);
    useLayout(grid);
    return openTitled(editor, "notes", frame);
  }
  // The editor's window and `second` in the first slot, Mail's in the second.
  void manageEditorPairAndMail(uint32_t second) {
    // The order matters: editorWindow is first in the slot and `second` last, so raising them in
    // turn with focus would leave the focus on `second` unless it is put back.
    windows().setManagedWindows(0, {target(0, editor, editorWindow), target(0, editor, second)});
    windows().setManagedWindows(1, {target(1, mail, mailWindow)});
    windows().setTargetPIDForTesting(0, editor);
    windows().setTargetPIDForTesting(1, mail);
  }
  // Runs the clock to just past `t` seconds after the start.
  void runTo(double t) { queue->advance(t + 1e-6 - queue->now()); }
  // The group lock as the activation state holds it: set within the staging call and cleared by
  // the last scheduled step.
  bool locked() const { return windows_().activation().isActivatingGroup; }
  const WindowLayout& windows_() const { return manager->windows(); }
  // Formats expected pids with the same function the log lines use; its output is pinned on its
  // own in the BracketedPIDList test.
  std::string list(std::vector<Pid> pids) { return bracketedPIDList(pids); }
};

// With mail active, the background is editor and terminal: editor at 0, terminal at 0.045, mail at
// 0.09, the check at 0.17 and the release at 0.29. The clock is stopped just before and just after
// the edges of interest.
TEST_F(StagedActivationTest, OthersFirstEvery45MsTheActiveOneLastThenCheckAndRelease) {
  manageAll();
  // Drops the calls made by the set-up, so that activations() lists only what the staging does.
  sim->clearCalls();
  const double start = queue->now();
  windows().bringAllTargetWindowsToFront(mail, true);

  EXPECT_EQ(activationLogLines(),
            (std::vector<std::string>{
                "bringAllTargetWindowsToFront: activePID=" + std::to_string(mail) +
                    " | activateAllManagedApps=true | uniquePIDs=" + list({editor, mail, terminal}),
                "bringAllTargetWindowsToFront staging: backgroundPIDs=" + list({editor, terminal}),
            }));
  EXPECT_TRUE(locked());
  // The active application is recorded in the call, although its own activation is still 0.09 s
  // away.
  EXPECT_EQ(windows_().activation().lastActivatedPID, mail);
  // The first background application inside the call.
  EXPECT_EQ(activations(), (std::vector<int32_t>{editor}));
  // The manual clock does not move during the call, so the stamp equals the start exactly.
  EXPECT_EQ(windows_().activation().programmaticActivationTimesByPID.at(editor), start);

  runTo(0.044);
  EXPECT_EQ(activations(), (std::vector<int32_t>{editor}));
  runTo(0.045);
  EXPECT_EQ(activations(), (std::vector<int32_t>{editor, terminal}));
  runTo(0.089);
  EXPECT_EQ(activations().size(), 2u);
  runTo(0.09);
  EXPECT_EQ(activations(), (std::vector<int32_t>{editor, terminal, mail}));
  EXPECT_EQ(sim->frontmostPid(), mail);
  // The times here are read straight off the queue's clock, so the test counts on that clock
  // having started at about zero.
  EXPECT_NEAR(windows_().activation().programmaticActivationTimesByPID.at(mail), 0.09, 1e-3);

  // Front to back: the active application's window, then the others in
  // reverse order of activation, then what was in front before.
  const auto stack = sim->stackingOrder();
  // Needed before the line below, which takes iterators up to the fourth element.
  ASSERT_GE(stack.size(), 4u);
  EXPECT_EQ((std::vector<uint32_t>(stack.begin(), stack.begin() + 4)),
            (std::vector<uint32_t>{mailWindow, terminalWindow, editorWindow, browserWindow}));

  runTo(0.289);
  EXPECT_TRUE(locked());
  runTo(0.29);
  EXPECT_FALSE(locked());
  // Only the second ordering pass after the active one is left (0.09 + 0.22).
  EXPECT_EQ(queue->pendingCount(), 1u);
  runTo(0.31);
  EXPECT_EQ(queue->pendingCount(), 0u);
  EXPECT_EQ(activations().size(), 3u);  // the check found nothing to reassert
}

TEST_F(StagedActivationTest, WithoutBackgroundApplicationsTheActiveOneComesAtOnce) {
  windows().setManagedWindows(0, {target(0, editor, editorWindow)});
  windows().setTargetPIDForTesting(0, editor);
  sim->clearCalls();
  windows().bringAllTargetWindowsToFront(editor, true);
  EXPECT_EQ(activations(), (std::vector<int32_t>{editor}));
  EXPECT_EQ(sim->frontmostPid(), editor);
  EXPECT_EQ(activationLogLines().back(), "bringAllTargetWindowsToFront staging: backgroundPIDs=[]");
  // The settle step is due at 0.12 s. Until then the lock stays on, although the only activation
  // is already done.
  runTo(0.119);
  EXPECT_TRUE(locked());
  runTo(0.12);
  EXPECT_FALSE(locked());
}

TEST_F(StagedActivationTest, ABackgroundApplicationWithoutManagedWindowsHasItsFirstWindowRaised) {
  windows().setManagedWindows(0, {target(0, editor, editorWindow)});
  windows().setTargetPIDForTesting(0, editor);
  windows().setTargetPIDForTesting(2, terminal);  // named, no window assigned
  const uint32_t second = openTitled(terminal, "second");
  // Lets the work queued by opening the window run before the calls are cleared, so that none of
  // it is taken for the staging's.
  queue->runPending();
  sim->clearCalls();
  // The clock is not moved afterwards: terminal is the only background application, so its turn
  // comes inside the call.
  windows().bringAllTargetWindowsToFront(editor, true);
  // Raised with focus: the lower-numbered eligible window.
  bool raised = false;
  for (const auto& call : sim->callsNamed("ax", "action")) {
    if (call.detail == "AXRaise window " + std::to_string(terminalWindow)) raised = true;
    EXPECT_NE(call.detail, "AXRaise window " + std::to_string(second));
  }
  EXPECT_TRUE(raised);
}

// The first staging would still bring terminal at 0.045 and mail at 0.09. The second, started at
// 0.01, brings mail at once, terminal 0.045 s later and editor 0.09 s later. Any step left over
// from the first would show up as an extra activation in the list.
TEST_F(StagedActivationTest, ALaterStagingCancelsTheEarliersPendingSteps) {
  manageAll();
  windows().bringAllTargetWindowsToFront(mail, true);  // editor now, terminal, mail later
  runTo(0.01);
  sim->clearCalls();
  windows().bringAllTargetWindowsToFront(editor, true);  // mail now, terminal at +0.045
  const double second = queue->now();
  // The second staging releases the lock 0.29 s after its start, so 0.3 s sees all of it through.
  runTo(second + 0.3);
  EXPECT_EQ(activations(), (std::vector<int32_t>{mail, terminal, editor}));
  EXPECT_EQ(sim->frontmostPid(), editor);
  EXPECT_FALSE(locked());
  // Terminal, the active one, the check and the release make four; the first background
  // application runs in the call and needs no item. Items that have run stay in the container, so
  // this counts what was scheduled, not what is pending.
  EXPECT_EQ(windows_().layoutState().layoutActivationWorkItems.size(), 4u);  // the second staging's
}

// Switching to no layout suspends the staging midway. The steps still to come must not activate
// anything, but the release has to run all the same, or the group lock would stay set.
TEST_F(StagedActivationTest, AfterASuspensionOnlyTheReleaseRuns) {
  manageAll();
  windows().bringAllTargetWindowsToFront(mail, true);
  manager->layouts().activateLayout(tessellonNoLayoutID, "UUID-MAIN");
  // Editor was already activated inside the call, so its record is cleared and only later steps
  // can show.
  sim->clearCalls();
  runTo(0.3);
  EXPECT_TRUE(activations().empty());
  EXPECT_FALSE(locked());
}

TEST_F(StagedActivationTest, WithoutStagingOnlyTheActiveOneIsActivatedAndNothingIsScheduled) {
  manageAll();
  // Hidden on purpose: even when only the active application is activated, the other managed ones
  // are still unhidden.
  sim->hideApplication(terminal);
  queue->runPending();
  sim->clearCalls();
  windows().bringAllTargetWindowsToFront(editor, false);
  EXPECT_EQ(activations(), (std::vector<int32_t>{editor}));
  EXPECT_EQ(sim->callsNamed("workspace", "unhide").size(), 1u);
  EXPECT_FALSE(sim->isHidden(terminal));
  EXPECT_FALSE(locked());
  // With no work items there is also nothing that could release a lock later, which is why the
  // lock must not be set on this path.
  EXPECT_TRUE(windows_().layoutState().layoutActivationWorkItems.empty());
  EXPECT_EQ(activationLogLines().back(),
            "bringAllTargetWindowsToFront: activePID=" + std::to_string(editor) +
                " | activateAllManagedApps=false | uniquePIDs=" + list({editor, mail, terminal}));

  // An active application outside the managed windows is not activated.
  sim->clearCalls();
  windows().bringAllTargetWindowsToFront(browser, false);
  EXPECT_TRUE(activations().empty());
}

TEST_F(StagedActivationTest, TheActiveApplicationKeepsTheFocusOnTheWindowItHadFocused) {
  // Two windows of the editor side by side in its slot; the user clicks the
  // first of them, so the staging must not leave the focus on the second.
  const uint32_t second = useEditorGroup(AppWindowMode::tile, Rect{240, 0, 240, 875});
  queue->runPending();
  // Both paths raise the editor's windows, one directly and one through the staged active step, so
  // each must put the focus back.
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "every application staged" : "the active one only");
    manageEditorPairAndMail(second);
    sim->focusWindow(editorWindow);
    queue->runPending();
    windows().bringAllTargetWindowsToFront(editor, all);
    // With mail as the only background application the release comes at 0.245 s and the second
    // ordering pass at about 0.265 s, so half a second covers both.
    runTo(queue->now() + 0.5);
    EXPECT_EQ(sim->frontmostPid(), editor);
    EXPECT_EQ(sim->focusedWindow(editor), std::optional<uint32_t>(editorWindow));
    // Both of its windows were still raised.
    const auto stack = sim->stackingOrder();
    ASSERT_GE(stack.size(), 2u);
    // Both editor windows must be the top two; which of them is first is checked separately below.
    EXPECT_EQ((std::set<uint32_t>{stack[0], stack[1]}), (std::set<uint32_t>{editorWindow, second}));
    EXPECT_EQ(stack[0], editorWindow);
  }
}

TEST_F(StagedActivationTest, AStackedGroupShowsTheWindowItsApplicationHasFocused) {
  // Two windows of the editor stacked in its slot: the group last showed the
  // first, but the editor has the second focused when the staging starts,
  // before any notice of that has come in.
  const uint32_t second = useEditorGroup(AppWindowMode::stack, Rect{0, 0, 480, 875});
  queue->runPending();
  manageEditorPairAndMail(second);
  windows().setActiveWindowID(0, editorWindow);
  // The queue is not run after this, so the group's record still names editorWindow and only the
  // application's real focus can say otherwise.
  sim->focusWindow(second);
  windows().bringAllTargetWindowsToFront(editor, true);
  runTo(queue->now() + 0.5);
  // The record itself has to follow the focus; were it left as it was, the group would go on
  // naming editorWindow while `second` is shown.
  EXPECT_EQ(windows().managed().activeWindowIDBySlot.at(0), second);
  EXPECT_EQ(sim->focusedWindow(editor), std::optional<uint32_t>(second));
  EXPECT_EQ(sim->stackingOrder().front(), second);
}

TEST_F(StagedActivationTest, TheFocusedWindowKeepsTheFocusAfterTheSnapAndItsSafetyPass) {
  // The snap's staging and the safety pass a moment later both raise the
  // active application's windows with focus; the window the user works in,
  // first in the slot's order, must end focused.
  const uint32_t second = useEditorGroup(AppWindowMode::tile, Rect{240, 0, 240, 875});
  sim->focusWindow(editorWindow);
  queue->runPending();
  ::testing::internal::CaptureStdout();
  windows().triggerSnapGrid();
  runTo(queue->now() + 1.0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Makes sure the safety pass really ran within the second. Without it the focus checks below
  // could pass on the staging alone.
  ASSERT_NE(out.find("Executing transition safety pass"), std::string::npos) << out;
  const auto slot = windows().managed().managedWindowsBySlot.find(0);
  ASSERT_NE(slot, windows().managed().managedWindowsBySlot.end());
  ASSERT_EQ(slot->second.size(), 2u);
  // States the condition that gives the test its point: the focused window is raised first, so the
  // one raised after it would take the focus if nothing restored it.
  EXPECT_EQ(slot->second.front().windowID, editorWindow);
  EXPECT_EQ(sim->frontmostPid(), editor);
  EXPECT_EQ(sim->focusedWindow(editor), std::optional<uint32_t>(editorWindow));
  EXPECT_NE(sim->focusedWindow(editor), std::optional<uint32_t>(second));
}

TEST_F(StagedActivationTest, SurfacingLeavesTheFocusOnTheWindowTheActiveApplicationHadFocused) {
  // An outside window over Mail's: the surfacing raises the editor's two
  // windows again, and the one it had focused (first in the slot) keeps it.
  const uint32_t second = useEditorGroup(AppWindowMode::tile, Rect{240, 0, 240, 875});
  const uint32_t popup = openTitled(browser, "popup", Rect{500, 300, 300, 300});
  manageEditorPairAndMail(second);
  // These four calls build the stack from the back: mail, the popup over it, then the editor's
  // windows with editorWindow focused last. The editor ends frontmost, which the check needs in
  // order to act.
  sim->activateAsUser(mail);
  sim->focusWindow(popup);
  sim->focusWindow(second);
  sim->focusWindow(editorWindow);
  queue->runPending();
  sim->clearCalls();
  windows().ensureManagedWindowsSurfaced({}, editor);
  // Mail is brought back because it is covered. The editor is not covered, but it is activated
  // again last so that it stays in front of what was just raised.
  EXPECT_EQ(activations(), (std::vector<int32_t>{mail, editor}));
  EXPECT_EQ(sim->frontmostPid(), editor);
  EXPECT_EQ(sim->focusedWindow(editor), std::optional<uint32_t>(editorWindow));
}

TEST_F(StagedActivationTest, TheDesignerBeingKeyOnlyLogsTheSkip) {
  manageAll();
  // The guard is a callback asked at the time of the staging, so a test can switch it on after the
  // windows are managed.
  windows().setDesignerWindowIsKey([] { return true; });
  sim->clearCalls();
  ::testing::internal::CaptureStdout();
  windows().bringAllTargetWindowsToFront(mail, true);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The console line and the activation log word the skip differently, so each is compared in
  // full.
  EXPECT_EQ(
      out,
      "[Tessellon] Skipping bringAllTargetWindowsToFront because Layout Designer is active.\n");
  EXPECT_EQ(activationLogLines(),
            (std::vector<std::string>{
                "bringAllTargetWindowsToFront SKIPPED: Layout Designer is active"}));
  EXPECT_TRUE(activations().empty());
  // The skip comes before the lock is taken; as nothing is scheduled, no later step would clear
  // it.
  EXPECT_FALSE(locked());
}

TEST_F(StagedActivationTest, SurfacingReactivatesCoveredApplicationsTheActiveOneLast) {
  manageAll();
  // The browser's small window lies over the mail window; the editor is in front.
  const uint32_t popup = openTitled(browser, "popup", Rect{500, 300, 300, 300});
  // From front to back this leaves editor, popup, terminal, mail. The popup lies over the mail
  // window only, so mail alone is reported, and the editor must come last or the check would find
  // the browser frontmost and stand down.
  sim->activateAsUser(mail);
  sim->activateAsUser(terminal);
  sim->focusWindow(popup);
  sim->activateAsUser(editor);
  queue->runPending();
  sim->clearCalls();

  ::testing::internal::CaptureStdout();
  windows().ensureManagedWindowsSurfaced({}, editor);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string pids = list({mail});
  EXPECT_EQ(out, "[Tessellon] Detected blocked managed application(s) behind unmanaged windows: " +
                     pids + ". Reasserting...\n");
  EXPECT_EQ(activationLogLines().back(),
            "ensureManagedWindowsSurfaced: detected blocked managed application(s) behind "
            "unmanaged windows: " +
                pids + ". Reasserting...");
  EXPECT_EQ(activations(), (std::vector<int32_t>{mail, editor}));
  EXPECT_EQ(sim->frontmostPid(), editor);
  const auto stack = sim->stackingOrder();
  // Position in the front-to-back order, so a smaller number is nearer the front.
  auto at = [&](uint32_t w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
  EXPECT_LT(at(mailWindow), at(popup));
  EXPECT_LT(at(editorWindow), at(mailWindow));
}

TEST_F(StagedActivationTest, SurfacingStandsDownWhileAnOutsideApplicationIsFrontmost) {
  manageAll();
  sim->clearCalls();
  windows().ensureManagedWindowsSurfaced({}, editor);  // the browser is frontmost and covers all
  EXPECT_TRUE(activations().empty());
  // Unlike the designer guard, this way out leaves no log line.
  EXPECT_TRUE(activationLogLines().empty());
}

TEST_F(StagedActivationTest, ActivatingAnApplicationUnhidesYieldsActivatesAndMakesItFrontmost) {
  sim->hideApplication(mail);
  queue->runPending();
  sim->clearCalls();
  auto app = workspace().runningApplication(mail);
  // Ends the test here if the application is not found, before the pointer is dereferenced below.
  ASSERT_TRUE(app);
  windows().activateRunningApplication(*app, true);
  std::vector<std::string> calls;
  // Keeps only calls that change something: the lookups of running applications are dropped, and
  // of the accessibility calls only the attribute writes stay. What remains is compared as one
  // sequence, so the order is tested as well as the calls.
  for (const auto& call : sim->calls()) {
    if (call.api == "workspace" && call.name != "runningApplication" &&
        call.name != "runningApplications")
      calls.push_back(call.name + " " + call.detail);
    if (call.api == "ax" && call.name == "set") calls.push_back(call.detail);
  }
  const std::string m = std::to_string(mail);
  EXPECT_EQ(calls, (std::vector<std::string>{"unhide " + m, "yieldActivation " + m,
                                             "activate " + m + " allWindows ignoringOtherApps",
                                             "AXFrontmost application " + m + " = true"}));
  EXPECT_EQ(sim->frontmostPid(), mail);
}

// A click on the bar is done within the call: the clock is never moved, yet the window is in front
// and the lock is off again. The time of the activation is recorded, but no stamp per application
// is left, unlike in a staging.
TEST_F(StagedActivationTest, ABarClickActivatesAndRaisesUnderTheLockWithoutAStamp) {
  windows().activateOverlayTarget(terminal, window(terminalWindow));
  EXPECT_EQ(sim->frontmostPid(), terminal);
  EXPECT_EQ(sim->stackingOrder().front(), terminalWindow);
  EXPECT_FALSE(locked());
  EXPECT_EQ(windows_().activation().lastActivationTime, queue->now());
  EXPECT_TRUE(windows_().activation().programmaticActivationTimesByPID.empty());
}

// Zero and negative pids are dropped before any request is sent. The valid pid afterwards shows
// that the empty list comes from that filter and not from a request that never works.
TEST_F(StagedActivationTest, TheActivationRequestGoesOnlyToRealProcesses) {
  sim->clearCalls();
  windows().sendAppleEventActivate(0);
  windows().sendAppleEventActivate(-1);
  EXPECT_TRUE(sim->callsNamed("workspace", "sendActivateRequest").empty());
  windows().sendAppleEventActivate(mail);
  // The count has to be asserted first, since the next line reads element 0.
  ASSERT_EQ(sim->callsNamed("workspace", "sendActivateRequest").size(), 1u);
  EXPECT_EQ(sim->callsNamed("workspace", "sendActivateRequest")[0].detail, std::to_string(mail));
}

}  // namespace
}  // namespace tessellon
