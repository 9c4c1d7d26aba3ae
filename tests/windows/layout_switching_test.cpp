// Choosing and applying layouts on the simulated desktop with the manual
// clock: the 0.08 s debounce, early unhide, "No Layout", a layout no longer
// saved, the Navigator's commit, the application pipeline's choice of the
// application in front, the unminimizing pass and the 0.25 s safety pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "base/json.h"
#include "core/layout_store.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "platform/workspace.h"
#include "windows/window_layout.h"
#include "windows/window_layout_fixture.h"

namespace tessellon {
namespace {

using testing::EditorAndMailTest;

size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class LayoutSwitchingTest : public EditorAndMailTest {
 protected:
  void SetUp() override {
    EditorAndMailTest::SetUp();
    saveLayouts({NamedLayout("pair", "Pair", testing::gridNaming({"Editor", "Mail"})),
                 NamedLayout("swap", "Swap", testing::gridNaming({"Mail", "Editor"}))});
    queue->runPending();
  }
  void saveLayouts(const std::vector<NamedLayout>& layouts) { storeSavedLayouts(layouts); }
};

TEST_F(LayoutSwitchingTest, TwoChoicesWithinTheDebounceApplyTheLastOnceAfterItsDelay) {
  const int menusBefore = menuBuilds;
  ::testing::internal::CaptureStdout();
  windows().selectAndScheduleLayout("pair");
  queue->advance(0.03);
  windows().selectAndScheduleLayout("swap");
  EXPECT_EQ(manager->layouts().getActiveLayoutId(), "swap");
  EXPECT_EQ(menuBuilds - menusBefore, 2);
  EXPECT_TRUE(windows().activation().isActivatingGroup);
  queue->advance(0.079);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(countOf(out, "Executing debounced layout transition"), 0u) << out;

  ::testing::internal::CaptureStdout();
  queue->advance(0.002);
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(countOf(out, "[Tessellon] Executing debounced layout transition for: swap\n"), 1u)
      << out;
  EXPECT_EQ(countOf(out, "Executing debounced layout transition for: pair"), 0u);
  EXPECT_EQ(countOf(out, "[Tessellon] Snapping layout to screen...\n"), 1u);
  EXPECT_EQ(sim->windowFrame(mailWindow), left());
  EXPECT_EQ(sim->windowFrame(editorWindow), right());
  // Nothing else is pending but the safety pass, which finds everything in place.
  queue->advance(1.0);
  EXPECT_EQ(sim->windowFrame(mailWindow), left());
  EXPECT_FALSE(windows().layoutState().isApplyingLayout);
}

TEST_F(LayoutSwitchingTest, EarlyUnhideVisitsTheTopGridThenEachCanvasBeforeTheDelay) {
  sim->hideApplication(mail);
  const int32_t notes = launch("Notes");
  open(notes, Rect{300, 200, 500, 400});
  sim->hideApplication(notes);
  // The top-level grid is the primary canvas's: Mail is looked at twice and
  // unhidden once; a "None" slot, an application not running and one shown
  // (Editor) print nothing.
  const GridConfig primary = testing::gridNaming({"Mail", "None", "Absent", "Editor"});
  NamedLayout spread("spread", "Spread", primary);
  spread.displayLayouts =
      std::vector<DisplayLayout>{DisplayLayout(testing::kA, primary),
                                 DisplayLayout(testing::kB, testing::gridNaming({"Notes"}))};
  saveLayouts({spread});
  ::testing::internal::CaptureStdout();
  windows().selectAndScheduleLayout("spread");
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The running applications are read once, so Mail is reported for both its slots.
  const std::string mailLine =
      "[Tessellon] Early unhide for layout transition: Mail (PID: " + std::to_string(mail) + ")\n";
  EXPECT_EQ(out, mailLine + mailLine +
                     "[Tessellon] Early unhide for layout transition: Notes (PID: " +
                     std::to_string(notes) + ")\n");
  EXPECT_FALSE(sim->isHidden(mail));
  EXPECT_FALSE(sim->isHidden(notes));
}

TEST_F(LayoutSwitchingTest, NoLayoutSuspendsAtOnceAndARealLayoutResumes) {
  windows().selectAndScheduleLayout("pair");
  queue->advance(0.2);  // applied, and its frame corrections done
  ASSERT_FALSE(windows().managed().managedWindowsBySlot.empty());
  sim->moveWindowAsUser(editorWindow, Point{300, 300});
  const Rect moved = *sim->windowFrame(editorWindow);

  ::testing::internal::CaptureStdout();
  windows().selectAndScheduleLayout(tessellonNoLayoutID);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(
      out, "[Tessellon] Layout management suspended. Windows remain in their current positions.\n");
  EXPECT_EQ(suite->stringForKey("activeLayoutId"), tessellonNoLayoutID);
  EXPECT_TRUE(windows().managed().managedWindowsBySlot.empty());
  EXPECT_TRUE(windows().managed().targetPIDs.empty());
  // The pending safety pass went with the rest: nothing moves any more.
  queue->advance(1.0);
  EXPECT_EQ(sim->windowFrame(editorWindow), moved);
  // It holds, although choosing "pair" left the display an entry of its own:
  // what applies the layout anew (a display change, a wake, "Refresh Layout")
  // and a click on a layout application put nothing back.
  EXPECT_TRUE(manager->layouts().isLayoutSuspended());
  EXPECT_FALSE(manager->layouts().activeLayoutID("UUID-MAIN").has_value());
  windows().triggerSnapGrid();
  sim->activateAsUser(mail);
  WorkspaceNotification note;
  note.application = workspace().runningApplication(mail);
  windows().handleAppActivation(note);
  queue->advance(1.0);
  EXPECT_EQ(sim->windowFrame(editorWindow), moved);
  EXPECT_TRUE(windows().managed().managedWindowsBySlot.empty());

  windows().selectAndScheduleLayout("pair");
  queue->advance(0.1);
  EXPECT_EQ(sim->windowFrame(editorWindow), left());
  EXPECT_EQ(windows().managed().targetPIDs.at(0), editor);
}

TEST_F(LayoutSwitchingTest, ALayoutNoLongerSavedIsNotChosenAndTheOneInForceStays) {
  windows().selectAndScheduleLayout("pair");
  queue->advance(1.0);
  ASSERT_EQ(sim->windowFrame(editorWindow), left());
  // Another process takes "swap" off the list; a menu row or a shortcut still names it.
  saveLayouts({NamedLayout("pair", "Pair", testing::gridNaming({"Editor", "Mail"}))});
  const int menusBefore = menuBuilds;

  ::testing::internal::CaptureStdout();
  windows().selectAndScheduleLayout("swap");
  queue->advance(1.0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "[Tessellon] Layout swap is not among the saved layouts; the layout in force stays.\n");
  EXPECT_EQ(manager->layouts().getActiveLayoutId(), "pair");  // the menu marks it still
  EXPECT_EQ(suite->stringForKey("lastActiveLayoutId"), "pair");
  EXPECT_EQ(manager->layouts().activeLayoutAssignments(),
            (std::map<std::string, std::string>{{"UUID-MAIN", "pair"}}));
  EXPECT_EQ(menuBuilds - menusBefore, 1);  // an open menu drops the row
  EXPECT_EQ(sim->windowFrame(editorWindow), left());
  EXPECT_EQ(sim->windowFrame(mailWindow), right());
  // The designer's next save goes to the layout in force, not to a new one
  // under the removed layout's id.
  manager->layouts().saveGridConfig(testing::gridNaming({"Mail", "Editor"}), std::nullopt);
  const std::vector<NamedLayout> stored = manager->layouts().getSavedLayouts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.front().id, "pair");
  EXPECT_EQ(stored.front().config.slots.front().appName, "Mail");
}

TEST_F(LayoutSwitchingTest, CancellingWithNothingPendingOnlyReleasesTheGroupLock) {
  windows().selectAndScheduleLayout("pair");
  queue->advance(0.1);
  queue->advance(1.0);
  const auto managedBefore = windows().managed().managedWindowsBySlot.size();
  ASSERT_GT(managedBefore, 0u);
  // By now the switch has released the lock itself: take it again, as an
  // activation in progress would hold it.
  windows().setActivatingGroup(true);
  windows().cancelPendingTransitionWorkItems();
  EXPECT_FALSE(windows().activation().isActivatingGroup);
  EXPECT_EQ(windows().managed().managedWindowsBySlot.size(), managedBefore);
}

TEST_F(LayoutSwitchingTest, NavigatorCommitStoresTheOrderAndAppliesAtOnce) {
  const uint32_t second = open(editor, Rect{50, 50, 400, 300});
  manager->layouts().activateLayout("pair", "UUID-MAIN");
  std::map<SlotID, std::vector<AppWindowDescriptor>> orders{
      {0,
       {AppWindowDescriptor{second, "Second", "fp-second"},
        AppWindowDescriptor{editorWindow, "First", "fp-first"}}},
      {7, {AppWindowDescriptor{mailWindow, "Mail", "fp-mail"}}},  // no such slot
      {1, {}}};
  windows().applyNavigatorSelection("pair", std::string("UUID-MAIN"), orders);
  // Applied at once, no debounce.
  EXPECT_EQ(windows().managed().activeWindowIDBySlot.at(0), second);
  const std::string key = windows().layoutSlotRuntimeKey(0);
  EXPECT_EQ(windows().managed().preferredWindowIDsByLayoutSlot.at(key),
            (std::vector<WindowID>{second, editorWindow}));
  EXPECT_EQ(windows().managed().preferredWindowFingerprintsByLayoutSlot.at(key),
            (std::vector<std::string>{"fp-second", "fp-first"}));
  ASSERT_FALSE(windows().managed().managedWindowsBySlot.at(0).empty());
  EXPECT_EQ(windows().managed().managedWindowsBySlot.at(0).front().windowID, second);
  EXPECT_EQ(sim->windowFrame(second), left());
  EXPECT_FALSE(windows().layoutState().isApplyingLayout);
  // The designer's display is the main one: the stored slot keeps the order.
  auto saved = manager->layouts().getSavedLayouts();
  auto pair = std::find_if(saved.begin(), saved.end(), [](auto& l) { return l.id == "pair"; });
  ASSERT_NE(pair, saved.end());
  ASSERT_TRUE(pair->config.slots.at(0).windowGroup);
  EXPECT_EQ(pair->config.slots.at(0).windowGroup->preferredWindowFingerprints,
            (std::vector<std::string>{"fp-second", "fp-first"}));
}

// The stored slots of `layoutId`'s canvas on `displayID`, read from the raw
// "savedLayouts" JSON: each slot's id and preferred fingerprints.
std::vector<std::pair<int64_t, std::vector<std::string>>> storedCanvasSlots(
    UserDefaults& suite, const std::string& layoutId, const std::string& displayID) {
  std::vector<std::pair<int64_t, std::vector<std::string>>> out;
  auto text = suite.object("savedLayouts")->dataText();
  if (!text) return out;
  auto parsed = json::parse(*text);
  if (!parsed) return out;
  for (const auto& layout : *parsed) {
    if (layout.at("id") != layoutId || !layout.contains("displayLayouts")) continue;
    for (const auto& canvas : layout.at("displayLayouts")) {
      if (canvas.at("display").at("id") != displayID) continue;
      for (const auto& slot : canvas.at("config").at("slots")) {
        std::vector<std::string> fingerprints;
        if (slot.contains("windowGroup") &&
            slot.at("windowGroup").contains("preferredWindowFingerprints"))
          fingerprints = slot.at("windowGroup").at("preferredWindowFingerprints");
        out.emplace_back(slot.at("id").get<int64_t>(), fingerprints);
      }
    }
  }
  return out;
}

// Main shows "pair" (slots 0 and 1); display B shows "side", whose stored slots
// 0 and 1 run as 2 and 3 there. The designer shows "side" on B.
class RenumberedSlotsTest : public LayoutSwitchingTest {
 protected:
  void SetUp() override {
    LayoutSwitchingTest::SetUp();
    sim->addScreen(testing::simDisplay(2, "UUID-B", "Display B", 1440, 1920, 1080));
    notes = launch("Notes");
    firstNote = open(notes, Rect{1500, 100, 400, 300});
    secondNote = open(notes, Rect{1600, 200, 400, 300});
    const DisplayLayout sideCanvas(testing::kB, testing::gridNaming({"Notes", "None"}));
    saveLayouts({NamedLayout("pair", "Pair", testing::gridNaming({"Editor", "Mail"})),
                 NamedLayout("side", "Side", sideCanvas.config, std::nullopt, std::nullopt,
                             std::vector<DisplayLayout>{sideCanvas})});
    queue->runPending();
    manager->layouts().activateLayout("pair", "UUID-MAIN");
    manager->layouts().activateLayout("side", "UUID-B");
    windows().prepareRuntimeDisplayContexts();
    ASSERT_EQ(windows().runtimeContexts().runtimeSlotIDBySourceKey.at("side:UUID-B:0"), 2);
  }
  int32_t notes = 0;
  uint32_t firstNote = 0, secondNote = 0;
};

TEST_F(RenumberedSlotsTest, NavigatorOrderIsSavedUnderTheStoredSlotId) {
  std::map<SlotID, std::vector<AppWindowDescriptor>> orders{
      {0,
       {AppWindowDescriptor{secondNote, "Second", "fp-second"},
        AppWindowDescriptor{firstNote, "First", "fp-first"}}}};
  windows().applyNavigatorSelection("side", std::string("UUID-B"), orders);

  // At run time the slot is 2 ...
  EXPECT_EQ(windows().managed().activeWindowIDBySlot.at(2), secondNote);
  EXPECT_EQ(
      windows().managed().preferredWindowIDsByLayoutSlot.at(windows().layoutSlotRuntimeKey(2)),
      (std::vector<WindowID>{secondNote, firstNote}));
  // ... but the saved canvas keeps its own ids, and slot 0 holds the order.
  using Slots = std::vector<std::pair<int64_t, std::vector<std::string>>>;
  EXPECT_EQ(storedCanvasSlots(*suite, "side", "UUID-B"),
            (Slots{{0, {"fp-second", "fp-first"}}, {1, {}}}));
}

TEST_F(RenumberedSlotsTest, TheFocusedSlotIsTheFrontmostApplicationsOnWhicheverDisplay) {
  // The designer's grid is one display's canvas; the application in front may
  // hold a slot of the other one.
  const std::pair<int32_t, SlotID> cases[] = {{editor, 0}, {mail, 1}, {notes, 2}};
  for (const auto& [pid, slot] : cases) {
    sim->activateAsUser(pid);
    queue->runPending();
    EXPECT_EQ(windows().focusedSlotId(windows().activeConfig()), slot) << "pid " << pid;
  }
}

TEST_F(RenumberedSlotsTest, CyclingOnTheSecondDisplaySavesTheOrderUnderTheStoredSlotId) {
  sim->activateAsUser(notes);
  queue->runPending();
  const auto step = windows().focusedGroupStep(+1);
  ASSERT_TRUE(step);
  ASSERT_EQ(step->slotId, 2);
  std::vector<std::string> rotated;
  for (const auto& d : step->rotated) rotated.push_back(d.fingerprint);
  ASSERT_EQ(rotated.size(), 2u);

  windows().cycleWindowInFocusedGroup(+1);
  EXPECT_EQ(windows().managed().activeWindowIDBySlot.at(2), step->windowID);
  using Slots = std::vector<std::pair<int64_t, std::vector<std::string>>>;
  EXPECT_EQ(storedCanvasSlots(*suite, "side", "UUID-B"), (Slots{{0, rotated}, {1, {}}}));
}

TEST_F(LayoutSwitchingTest, NavigatorNoLayoutOnOneDisplayKeepsTheOtherDisplaysLayout) {
  sim->addScreen(testing::simDisplay(2, "UUID-B", "Display B", 1440, 1920, 1080));
  queue->runPending();
  manager->layouts().activateLayout("pair", "UUID-MAIN");
  manager->layouts().activateLayout("swap", "UUID-B");
  windows().applyNavigatorSelection(tessellonNoLayoutID, std::string("UUID-B"), {});
  EXPECT_EQ(windows().managed().targetPIDs.size(), 2u);
  EXPECT_EQ(sim->windowFrame(editorWindow), left());

  ::testing::internal::CaptureStdout();
  windows().applyNavigatorSelection(tessellonNoLayoutID, std::string("UUID-MAIN"), {});
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Layout management suspended."), std::string::npos) << out;
  EXPECT_TRUE(windows().managed().targetPIDs.empty());
}

TEST_F(LayoutSwitchingTest, NavigatorNoLayoutWithoutADisplayIsTheNoLayoutChoice) {
  windows().applyNavigatorSelection(tessellonNoLayoutID, std::nullopt, {});
  EXPECT_EQ(suite->stringForKey("activeLayoutId"), tessellonNoLayoutID);
  EXPECT_FALSE(windows().layoutState().preferredActivationDisplayID.has_value());
}

// ---- The application pipeline ------------------------------------------------------

class LayoutPipelineTest : public LayoutSwitchingTest {
 protected:
  void SetUp() override {
    LayoutSwitchingTest::SetUp();
    manager->layouts().activateLayout("pair", "UUID-MAIN");
  }
};

TEST_F(LayoutPipelineTest, WithoutAccessibilityTrustOnlyTheTwoLinesArePrinted) {
  sim->setAccessibilityTrusted(false);
  ::testing::internal::CaptureStdout();
  windows().triggerSnapGrid();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "[Tessellon] Snapping layout to screen...\n"
            "[Tessellon] Accessibility permission required. Opening guided setup.\n");
  EXPECT_TRUE(windows().managed().targetPIDs.empty());
  EXPECT_NE(sim->windowFrame(editorWindow), left());
}

TEST_F(LayoutPipelineTest, SuspendedLayoutPrintsOnlyTheSuspensionLine) {
  manager->layouts().activateLayout(tessellonNoLayoutID, "UUID-MAIN");
  ::testing::internal::CaptureStdout();
  windows().triggerSnapGrid();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(
      out, "[Tessellon] Layout management suspended. Windows remain in their current positions.\n");
}

TEST_F(LayoutPipelineTest, NoLayoutOnAnyDisplaySchedulesNothing) {
  saveLayouts({});
  const int menusBefore = menuBuilds;
  windows().triggerSnapGrid();
  EXPECT_EQ(menuBuilds - menusBefore, 1);
  EXPECT_TRUE(windows().layoutState().layoutTransitionWorkItems.empty());
}

TEST_F(LayoutPipelineTest, AMinimizedWindowIsRestoredBeforePlacement) {
  sim->setMinimized(editorWindow, true);
  ::testing::internal::CaptureStdout();
  windows().triggerSnapGrid();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Tessellon] Unminimizing Editor window in slot 1 before snap\n"),
            std::string::npos)
      << out;
  EXPECT_FALSE(sim->isMinimized(editorWindow));
  EXPECT_EQ(sim->windowFrame(editorWindow), left());
}

struct ChoiceCase {
  const char* name;
  std::optional<std::string> preferredDisplay;
  bool mailFrontmost;
  bool outsiderFrontmost;
  const char* expected;  // "Editor" or "Mail"
};

class BringForwardChoiceTest : public LayoutPipelineTest,
                               public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(BringForwardChoiceTest, TheFirstRuleThatGivesAProcessWins) {
  const ChoiceCase& c = GetParam();
  if (c.mailFrontmost) sim->activateAsUser(mail);
  if (c.outsiderFrontmost) {
    const int32_t outsider = launch("Outsider");
    open(outsider, Rect{0, 0, 300, 300});
    sim->activateAsUser(outsider);
  }
  queue->runPending();
  windows().prepareRuntimeDisplayContexts();
  windows().resolveManagedWindows();
  if (c.preferredDisplay) {
    // The Navigator committed on the main display: its lowest slot decides.
    std::map<SlotID, std::vector<AppWindowDescriptor>> none;
    windows().applyNavigatorSelection("pair", c.preferredDisplay, none);
    queue->advance(1.0);  // the staged activation brings the chosen one last
    EXPECT_EQ(sim->frontmostPid(), editor);
    return;
  }
  const Pid expected = std::string(c.expected) == "Editor" ? editor : mail;
  EXPECT_EQ(windows().chooseApplicationToBringForward(workspace().runningApplications()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BringForwardChoiceTest,
    ::testing::Values(ChoiceCase{"PreferredDisplayLowestSlot", "UUID-MAIN", true, false, "Editor"},
                      ChoiceCase{"FrontmostManagedStays", std::nullopt, true, false, "Mail"},
                      ChoiceCase{"OutsiderGivesFirstManagedSlot", std::nullopt, false, true,
                                 "Editor"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayoutPipelineTest, WithoutManagedSlotsARunningSlotApplicationWithWindowsIsChosen) {
  saveLayouts({NamedLayout("pair", "Pair", testing::gridNaming({"Absent", "Mail"}))});
  windows().prepareRuntimeDisplayContexts();  // nothing resolved: targetPIDs empty
  EXPECT_EQ(windows().chooseApplicationToBringForward(workspace().runningApplications()), mail);
  saveLayouts({NamedLayout("pair", "Pair", testing::gridNaming({"Absent"}))});
  windows().prepareRuntimeDisplayContexts();
  EXPECT_EQ(windows().chooseApplicationToBringForward(workspace().runningApplications()),
            std::nullopt);
  windows().triggerSnapGrid();
  EXPECT_FALSE(windows().activation().isActivatingGroup);
}

TEST_F(LayoutPipelineTest, SafetyPassRePlacesAWindowThatMovedBack) {
  windows().triggerSnapGrid();
  queue->advance(0.2);  // frame corrections done; the safety pass is due at 0.25 s
  sim->moveWindowAsUser(editorWindow, Point{400, 400});
  ::testing::internal::CaptureStdout();
  queue->advance(0.1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Tessellon] Executing transition safety pass...\n"), std::string::npos);
  EXPECT_EQ(sim->windowFrame(editorWindow), left());
  EXPECT_FALSE(windows().activation().isSyncing);
}

TEST_F(LayoutPipelineTest, SafetyPassStandsDownWhenTheUserTurnedToAnOutsideApplication) {
  windows().triggerSnapGrid();
  queue->advance(0.1);
  const int32_t outsider = launch("Outsider");
  open(outsider, Rect{0, 0, 300, 300});
  sim->activateAsUser(outsider);
  windows().cancelPendingTransitionWorkItems();  // the staging is over
  windows().scheduleTransitionSafetyPasses(editor);
  sim->moveWindowAsUser(editorWindow, Point{400, 400});
  const Rect moved = *sim->windowFrame(editorWindow);
  {
    // The skip applies only to the user's real settings, so put the standard domain back.
    ScopedSettingsDomain standard(UserDefaults::standard());
    queue->advance(0.3);
  }
  EXPECT_EQ(sim->windowFrame(editorWindow), moved);
  const auto log = activationLogMessages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(),
            "executeTransitionSafetyPass SKIPPED: user focused on unmanaged app "
            "(pid: " +
                std::to_string(outsider) + ")");
}

TEST_F(LayoutPipelineTest, OnlyTheLaterApplicationsSafetyPassRuns) {
  windows().triggerSnapGrid();
  queue->advance(0.1);
  ::testing::internal::CaptureStdout();
  windows().triggerSnapGrid();
  queue->advance(1.0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(countOf(out, "Executing transition safety pass"), 1u) << out;
}

TEST_F(LayoutPipelineTest, ASafetyPassDueWhileSyncingDoesNothing) {
  windows().triggerSnapGrid();
  queue->advance(0.2);  // frame corrections done; the safety pass is due at 0.25 s
  sim->moveWindowAsUser(editorWindow, Point{400, 400});
  const Rect moved = *sim->windowFrame(editorWindow);
  windows().setSyncingForTesting(true);
  queue->advance(1.0);
  windows().setSyncingForTesting(false);
  queue->advance(1.0);
  EXPECT_EQ(sim->windowFrame(editorWindow), moved);
}

}  // namespace
}  // namespace tessellon
