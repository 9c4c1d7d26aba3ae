// Assigning windows to slots on the simulated desktop: the candidate order
// (active window, remembered order, preferred fingerprints, window number),
// sub-slot ids, change detection, the order memory and its key, unhiding a
// slot's application, the outside-application test, and a two-display layout
// with stacked, tiled and custom groups resolved and placed.
#include <gtest/gtest.h>

#include "base/json.h"
#include "core/layout_store.h"
#include "model/named_layout.h"
#include "windows/window_assignment_order.h"
#include "windows/window_identity.h"
#include "windows/window_layout.h"
#include "windows/window_layout_fixture.h"

namespace tessellon {
namespace {

using testing::WindowLayoutTest;

// Keeps the candidates' order, so one comparison with a list of numbers checks membership and
// order together.
std::vector<WindowID> idsOf(const std::vector<AssignmentCandidate>& candidates) {
  std::vector<WindowID> out;
  for (const auto& c : candidates) out.push_back(c.windowID);
  return out;
}

// The first field of a candidate is its position among the eligible windows, 0 to 2 here. The
// element pointers are null, so these cases rest on positions, window numbers and fingerprints
// alone.
TEST(AssignmentOrder, Cases) {
  // Eligible windows 10, 20, 30 in that order, with fingerprints a, b, c.
  const std::vector<AssignmentCandidate> eligible = {
      {0, nullptr, 10, "a"}, {1, nullptr, 20, "b"}, {2, nullptr, 30, "c"}};
  struct Case {
    const char* name;
    std::optional<WindowID> active;
    // The window that led the slot after the previous resolution. It is consulted when no active
    // window is given.
    std::optional<WindowID> previousFirst;
    std::vector<WindowID> remembered;
    std::vector<std::string> preferred;
    std::vector<WindowID> expected;
  };
  // Traced for the third row: active 20 leads, the remembered 30 and 10 follow, giving 20, 30, 10.
  // In the fourth row 20 leads as the previous lead, and 10 and 30 follow by position. The row
  // with active 99 matters most: although 99 is no candidate, its presence still keeps the
  // previous lead 20 from being used, so the result is plain eligible order. Windows that no rule
  // mentions come last, by position.
  const Case cases[] = {
      {"nothing known: eligible order", {}, {}, {}, {}, {10, 20, 30}},
      {"remembered [30, 10]", {}, {}, {30, 10}, {}, {30, 10, 20}},
      {"active 20 before the memory", 20, {}, {30, 10}, {}, {20, 30, 10}},
      {"previous lead 20 stands in for the active", {}, 20, {}, {}, {20, 10, 30}},
      {"the active wins over the previous lead", 30, 20, {}, {}, {30, 10, 20}},
      {"an active window that is not a candidate decides nothing", 99, 20, {}, {}, {10, 20, 30}},
      {"unknown to the memory: the first preferred fingerprint",
       {},
       {},
       {},
       {"c", "b"},
       {30, 20, 10}},
      {"the memory wins over the fingerprints", {}, {}, {20}, {"c"}, {20, 30, 10}},
      {"an unknown fingerprint decides nothing", {}, {}, {}, {"zzz"}, {10, 20, 30}},
  };
  for (const auto& c : cases) {
    auto ordered =
        orderedAssignmentCandidates(eligible, c.active, c.previousFirst, c.remembered, c.preferred);
    EXPECT_EQ(idsOf(ordered), c.expected) << c.name;
  }
  // The input order does not matter, only the positions carried.
  std::vector<AssignmentCandidate> reversed(eligible.rbegin(), eligible.rend());
  EXPECT_EQ(idsOf(orderedAssignmentCandidates(reversed, {}, {}, {}, {})),
            (std::vector<WindowID>{10, 20, 30}));
}

// The active window moves to the front and the others keep their relative order, so 1, 2, 3 with
// active 3 becomes 3, 1, 2 rather than a rotation or a swap.
TEST(AssignmentOrder, RememberedOrderPutsTheActiveWindowFirst) {
  EXPECT_EQ(rememberedWindowOrder({1, 2, 3}, 3), (std::vector<WindowID>{3, 1, 2}));
  EXPECT_EQ(rememberedWindowOrder({1, 2, 3}, 2), (std::vector<WindowID>{2, 1, 3}));
  // A number that is not in the list is not inserted. The result is the same as with no active
  // window, so the memory gains no window that the slot does not hold.
  EXPECT_EQ(rememberedWindowOrder({1, 2, 3}, 9), (std::vector<WindowID>{1, 2, 3}));
  EXPECT_EQ(rememberedWindowOrder({1, 2, 3}, std::nullopt), (std::vector<WindowID>{1, 2, 3}));
}

// Starts from a saved layout "pair", active on the main display, whose slot 0 names Editor and
// slot 1 names Mail. Tests add applications and windows, call resolve() and read the outcome from
// managed(). Slot ids count from 0, while the printed messages count slots from 1.
class WindowAssignmentTest : public WindowLayoutTest {
 protected:
  void SetUp() override {
    // The base set-up goes first, since the lines after it use the settings, the manager and the
    // launch helper, none of which this class creates itself.
    WindowLayoutTest::SetUp();
    suite->set("enableOverlays", false);
    // The layout id "pair" and the display id "UUID-MAIN" set here come back in the order-memory
    // keys that the tests expect, such as "pair:UUID-MAIN:0".
    save({NamedLayout("pair", "Pair", testing::gridNaming({"Editor", "Mail"}))});
    manager->layouts().setActiveLayoutId("pair");
    manager->layouts().activateLayout("pair", "UUID-MAIN");
    // Editor runs from the start but gets no window here. Mail is not launched, so a test that
    // needs it must do so itself.
    editor = launch("Editor");
  }
  WindowLayout& windows() { return manager->windows(); }
  void save(const std::vector<NamedLayout>& layouts) { storeSavedLayouts(layouts); }
  // One slot's window ids and sub-slot ids as resolved.
  std::vector<WindowID> slotWindows(SlotID slot) {
    std::vector<WindowID> out;
    // Uses find rather than at, so a slot that was left out reads as a list of no windows instead
    // of throwing.
    auto it = windows().managed().managedWindowsBySlot.find(slot);
    if (it != windows().managed().managedWindowsBySlot.end())
      for (const auto& t : it->second) out.push_back(t.windowID);
    return out;
  }
  // Unlike slotWindows, this throws std::out_of_range when the slot is not managed, so the test
  // fails there instead of comparing against nothing.
  std::vector<int64_t> subslots(SlotID slot) {
    std::vector<int64_t> out;
    for (const auto& t : windows().managed().managedWindowsBySlot.at(slot))
      out.push_back(t.subslotId);
    return out;
  }
  // Resolves with the runtime slots prepared now, capturing standard output.
  bool resolve(std::string* out = nullptr) {
    // Resolution works on the prepared runtime slots, so a layout saved or a display added since
    // the last call would be missed without this. It runs before the capture starts, which keeps
    // anything it prints out of the compared text.
    windows().prepareRuntimeDisplayContexts();
    ::testing::internal::CaptureStdout();
    // True when the assignment differs from the one the previous resolution left, in its windows
    // or in their order.
    const bool changed = windows().resolveManagedWindows();
    // Called even when the caller wants no text, because it also ends the capture. GoogleTest
    // aborts when a second stdout capture starts while one is still open, and tests call resolve
    // several times.
    const std::string text = ::testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return changed;
  }

  // Process id of Editor, which slot 0 names.
  int32_t editor = 0;
};

TEST_F(WindowAssignmentTest, ResolvedTargetsCarryTheSlotTheirIdentityAndTitles) {
  const int32_t mail = launch("Mail");
  SimWindowSpec spec;
  spec.title = "Inbox";
  spec.frame = Rect{10, 10, 300, 300};
  const uint32_t inbox = sim->openWindow(mail, spec);
  const uint32_t doc = open(editor, Rect{100, 100, 400, 300});
  sim->setTitle(doc, "Notes.txt");
  // Lets the queued work from opening and retitling the windows finish before the resolution reads
  // them.
  queue->runPending();

  std::string out;
  // Nothing was managed before, so the first assignment counts as a change.
  EXPECT_TRUE(resolve(&out));
  // Mail's window was opened first, yet Editor is reported first: the lines follow the slots, not
  // the order of opening.
  EXPECT_EQ(out,
            "[Tessellon] Resolved 1 window(s) for Editor in slot 1\n"
            "[Tessellon] Resolved 1 window(s) for Mail in slot 2\n");
  const auto& managed = windows().managed();
  EXPECT_EQ(managed.targetPIDs, (std::map<SlotID, Pid>{{0, editor}, {1, mail}}));
  ASSERT_EQ(managed.managedWindowsBySlot.at(1).size(), 1u);
  const ManagedWindowTarget& t = managed.managedWindowsBySlot.at(1).front();
  // The overlay key pairs the slot id with the window number.
  EXPECT_EQ(t.key, (OverlayTargetKey{1, inbox}));
  EXPECT_EQ(t.slotId, 1);
  EXPECT_EQ(t.subslotId, 0);
  EXPECT_EQ(t.pid, mail);
  EXPECT_EQ(t.appName, "Mail");
  EXPECT_EQ(t.windowID, inbox);
  EXPECT_EQ(t.title, "Inbox");
  // The per-slot window table holds the same element as the slot's single target.
  EXPECT_EQ(managed.targetWindows.at(1), t.window);
  EXPECT_EQ(managed.managedWindowsBySlot.at(0).front().title, "Notes.txt");
  // Resolving writes the order memory by itself, with no call to rememberCurrentWindowOrder. The
  // key is made of layout, display and slot id, the last counted from 0.
  EXPECT_EQ(managed.preferredWindowIDsByLayoutSlot.at("pair:UUID-MAIN:1"),
            (std::vector<WindowID>{inbox}));

  const auto log = activationLogMessages();
  // One line for the slots found, one for each of the two slots, and one for the final tables. The
  // first and last lines show slot ids from 0, the two between count slots from 1.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "resolveManagedWindows: runtimeSlots count=2 | slots=[0:Editor, 1:Mail]");
  EXPECT_EQ(log[1], "resolveManagedWindows: resolved 1 window(s) for 'Editor' (pid: " +
                        std::to_string(editor) + ", wid: " + std::to_string(doc) + ") in slot 1");
  EXPECT_EQ(log[2], "resolveManagedWindows: resolved 1 window(s) for 'Mail' (pid: " +
                        std::to_string(mail) + ", wid: " + std::to_string(inbox) + ") in slot 2");
  EXPECT_EQ(log[3], "resolveManagedWindows completed: targetPIDs=[0: " + std::to_string(editor) +
                        ", 1: " + std::to_string(mail) + "] | managedWindows=[0: [" +
                        std::to_string(doc) + "], 1: [" + std::to_string(inbox) + "]]");
}

TEST_F(WindowAssignmentTest, SlotsWithoutARunningApplicationOrAWindowAreReportedAndLeftOut) {
  // Mail does not run; Editor runs with only a dialog.
  SimWindowSpec dialog;
  // Editor does own a window, but the dialog subrole keeps it from being a candidate.
  dialog.subrole = std::string(ax::kSubroleDialog);
  sim->openWindow(editor, dialog);
  queue->runPending();
  std::string out;
  EXPECT_FALSE(resolve(&out));  // nothing before, nothing now
  EXPECT_EQ(out,
            "[Tessellon] Could not apply slot 1: Editor has no accessible standard window.\n"
            "[Tessellon] Could not apply slot 2: Mail is not running.\n");
  // A slot that fails leaves no entry at all, not an empty one. That holds for the process table
  // as well: Editor is running, yet its id is not recorded, because it has no usable window.
  EXPECT_TRUE(windows().managed().managedWindowsBySlot.empty());
  EXPECT_TRUE(windows().managed().targetPIDs.empty());
  EXPECT_TRUE(windows().managed().targetWindows.empty());
  const auto log = activationLogMessages();
  ASSERT_EQ(log.size(), 4u);
  // The two failures stay distinguishable: for Editor the process was found and the candidates
  // were none, for Mail no process was found.
  EXPECT_EQ(log[1], "resolveManagedWindows: candidates EMPTY for 'Editor' (pid: " +
                        std::to_string(editor) + ") in slot 1");
  EXPECT_EQ(log[2], "resolveManagedWindows: could not find PID for slot 2 'Mail'");
  EXPECT_EQ(log[3], "resolveManagedWindows completed: targetPIDs=[] | managedWindows=[]");
}

TEST_F(WindowAssignmentTest, TwoSlotsNamingOneApplicationTheLowerTakesEveryWindow) {
  // The same grid on a second display: Editor is named by slots 0 and 2.
  sim->addScreen(testing::simDisplay(2, "UUID-B", "Display B", 1440));
  queue->runPending();
  // The grid has two slots, so activating it on a second display adds runtime slots 2 and 3, which
  // name Editor and Mail again.
  manager->layouts().activateLayout("pair", "UUID-B");
  const uint32_t a = open(editor, Rect{0, 0, 300, 300});
  const uint32_t b = open(editor, Rect{0, 0, 300, 300});
  const uint32_t m = open(launch("Mail"), Rect{0, 0, 300, 300});
  std::string out;
  resolve(&out);
  ASSERT_EQ(windows().runtimeSlots().size(), 4u);
  ASSERT_EQ(windows().runtimeSlot(2)->appName, "Editor");
  // With no active window and nothing remembered, the windows come in number order, a before b.
  EXPECT_EQ(slotWindows(0), (std::vector<WindowID>{a, b}));
  EXPECT_EQ(slotWindows(1), (std::vector<WindowID>{m}));
  // Slots are served from the lowest id up, and a window already taken is not offered again. Slots
  // 2 and 3 therefore find nothing, even though their applications do have windows, and get the
  // same message as an application without any.
  EXPECT_EQ(windows().managed().managedWindowsBySlot.count(2), 0u);
  EXPECT_EQ(windows().managed().managedWindowsBySlot.count(3), 0u);
  EXPECT_EQ(out,
            "[Tessellon] Resolved 2 window(s) for Editor in slot 1\n"
            "[Tessellon] Resolved 1 window(s) for Mail in slot 2\n"
            "[Tessellon] Could not apply slot 3: Editor has no accessible standard window.\n"
            "[Tessellon] Could not apply slot 4: Mail has no accessible standard window.\n");
}

TEST_F(WindowAssignmentTest, AWindowWhoseFrameCannotBeReadIsLeftOut) {
  // The lower-numbered window answers no position: it is no candidate, and
  // the slot takes the other one.
  const uint32_t unreadable = open(editor, Rect{0, 0, 300, 300});
  const uint32_t readable = open(editor, Rect{0, 0, 400, 300});
  // Checks the premise: the unreadable window has the lower number and would otherwise lead the
  // slot, so its absence can only come from the failed read.
  ASSERT_LT(unreadable, readable);
  // Only the position read fails here; the second half of the test fails the size read instead.
  // Either one is enough to rule a window out.
  sim->overrideAttribute(editor, unreadable, ax::kPosition, AXError::cannotComplete);
  queue->runPending();
  EXPECT_TRUE(resolve());
  EXPECT_EQ(slotWindows(0), (std::vector<WindowID>{readable}));

  // With no readable window left the slot is reported like one without windows.
  sim->overrideAttribute(editor, readable, ax::kSize, AXError::cannotComplete);
  std::string out;
  // Going from one window to none is a change too, so the result is true although the slot could
  // not be filled.
  EXPECT_TRUE(resolve(&out));
  EXPECT_TRUE(slotWindows(0).empty());
  EXPECT_NE(out.find("Could not apply slot 1: Editor has no accessible standard window."),
            std::string::npos)
      << out;
}

TEST_F(WindowAssignmentTest, SubslotIdsFollowTheGroup) {
  // Two sub-slots side by side, with ids 7 and 9 that cannot be mistaken for the indexes 0 and 1.
  WindowGroupConfiguration custom(AppWindowMode::custom, AppWindowArrangement::automatic, 2, 1,
                                  WindowOverflowBehavior::stack, false,
                                  {WindowSubslot(7, 0, 1, 0, 1), WindowSubslot(9, 1, 1, 0, 1)});
  // The same custom mode with its sub-slot list cleared, to reach the fallback to plain indexes.
  WindowGroupConfiguration bare = custom;
  bare.subslots.clear();
  struct Case {
    const char* name;
    std::optional<WindowGroupConfiguration> group;
    std::vector<int64_t> expected;
  };
  // Three windows meet two sub-slots in the first row: the first window gets 7, the second 9, and
  // the third, with none left, shares the last one, giving 7, 9, 9. In the other rows the id is
  // simply the window's index within the slot.
  const Case cases[] = {
      {"custom with sub-slots 7 and 9", custom, {7, 9, 9}},
      {"custom without sub-slots", bare, {0, 1, 2}},
      {"stack", WindowGroupConfiguration::stack(), {0, 1, 2}},
      {"tile", WindowGroupConfiguration(AppWindowMode::tile), {0, 1, 2}},
      {"no group", std::nullopt, {0, 1, 2}},
  };
  // Opened once for the whole table, so the rows differ in the group settings alone.
  for (int i = 0; i < 3; ++i) open(editor, Rect{0, 0, 300, 300});
  for (const auto& c : cases) {
    GridConfig grid = testing::gridNaming({"Editor"});
    grid.slots[0].windowGroup = c.group;
    // Saved under the id that is already active. The next resolve prepares the runtime slots again
    // and so picks up the new group without another activation.
    save({NamedLayout("pair", "Pair", grid)});
    resolve();
    EXPECT_EQ(subslots(0), c.expected) << c.name;
  }
}

TEST_F(WindowAssignmentTest, ChangeIsReportedForNewWindowsAndForANewOrder) {
  const uint32_t a = open(editor, Rect{0, 0, 300, 300});
  const uint32_t b = open(editor, Rect{0, 0, 300, 300});
  EXPECT_TRUE(resolve());
  EXPECT_EQ(slotWindows(0), (std::vector<WindowID>{a, b}));
  // Nothing happened in between, so a repeated resolution must answer false. Otherwise each
  // refresh would move windows again.
  EXPECT_FALSE(resolve());
  // Touches only which window is active. The set stays a and b, so the change reported next can
  // come only from comparing the order.
  windows().setActiveWindowID(0, b);
  EXPECT_TRUE(resolve());  // same windows, new order
  EXPECT_EQ(slotWindows(0), (std::vector<WindowID>{b, a}));
  EXPECT_FALSE(resolve());
  sim->closeWindow(a);
  queue->runPending();
  // The closed window drops out of the slot, and the shorter list counts as a change.
  EXPECT_TRUE(resolve());
  EXPECT_EQ(slotWindows(0), (std::vector<WindowID>{b}));
}

TEST_F(WindowAssignmentTest, ThePreviousLeadStaysFirstAndTheMemoryRestoresTheOrder) {
  const uint32_t a = open(editor, Rect{0, 0, 300, 300});
  const uint32_t b = open(editor, Rect{0, 0, 300, 300});
  const uint32_t c = open(editor, Rect{0, 0, 300, 300});
  // Comes before the key is asked for, because a slot missing from the runtime tables gets a
  // "legacy" key, and the memory stored under it would not be the one this slot reads.
  windows().prepareRuntimeDisplayContexts();
  const std::string key = windows().layoutSlotRuntimeKey(0);
  EXPECT_EQ(key, "pair:UUID-MAIN:0");
  // No lead exists yet, so the memory decides alone: c, a, and then b, which it does not mention.
  windows().setPreferredWindowIDs(key, {c, a});
  resolve();
  EXPECT_EQ(slotWindows(0), (std::vector<WindowID>{c, a, b}));
  // With no active window the lead of the last resolution keeps its place,
  // whatever the memory says meanwhile.
  windows().setPreferredWindowIDs(key, {b, a});
  resolve();
  // c leads because it led the last resolution, then b and a follow from the memory. The memory
  // alone would have given b, a, c.
  EXPECT_EQ(slotWindows(0), (std::vector<WindowID>{c, b, a}));
}

TEST_F(WindowAssignmentTest, RememberingTheOrderPutsTheActiveFirstExceptWhileApplying) {
  const uint32_t a = open(editor, Rect{0, 0, 300, 300});
  const uint32_t b = open(editor, Rect{0, 0, 300, 300});
  resolve();
  const std::string key = windows().layoutSlotRuntimeKey(0);
  // A number that belongs to no window of this test, so that it is plain whether the next calls
  // overwrite the memory.
  windows().setPreferredWindowIDs(key, {67890});
  windows().setActiveWindowID(0, b);
  // While a layout is being applied the remember call returns without writing, so the marker
  // survives. An order seen halfway through placing windows does not replace the remembered one.
  windows().setApplyingLayout(true);
  windows().rememberCurrentWindowOrder();
  EXPECT_EQ(windows().managed().preferredWindowIDsByLayoutSlot.at(key),
            (std::vector<WindowID>{67890}));
  windows().setApplyingLayout(false);
  // The managed list is still a, b, since nothing was resolved after b became active. Moving b to
  // the front gives the b, a that is stored.
  windows().rememberCurrentWindowOrder();
  EXPECT_EQ(windows().managed().preferredWindowIDsByLayoutSlot.at(key),
            (std::vector<WindowID>{b, a}));
}

TEST_F(WindowAssignmentTest, TheKeyOfASlotTheRuntimeTablesDoNotKnow) {
  windows().prepareRuntimeDisplayContexts();
  EXPECT_EQ(windows().layoutSlotRuntimeKey(1), "pair:UUID-MAIN:1");
  // Slot 42 belongs to no display, so the key takes the active layout id and the word "legacy" in
  // place of the display.
  EXPECT_EQ(windows().layoutSlotRuntimeKey(42), "pair:legacy:42");
  // The runtime tables are not prepared again after this. The fallback key follows the new id at
  // once, while slot 1 keeps the layout it was prepared with.
  manager->layouts().setActiveLayoutId("other");
  EXPECT_EQ(windows().layoutSlotRuntimeKey(42), "other:legacy:42");
  EXPECT_EQ(windows().layoutSlotRuntimeKey(1), "pair:UUID-MAIN:1");  // the slot's own layout
}

TEST_F(WindowAssignmentTest, AHiddenSlotApplicationIsShownUnlessAnOutsideOneIsInFront) {
  const int32_t mail = launch("Mail");
  const int32_t browser = launch("Browser");
  open(editor, Rect{0, 0, 300, 300});
  open(mail, Rect{0, 0, 300, 300});
  open(browser, Rect{0, 0, 300, 300});
  windows().prepareRuntimeDisplayContexts();
  sim->activateAsUser(browser);
  sim->hideApplication(editor);
  queue->runPending();
  // Both conditions must hold before the check means anything: Editor hidden, and an application
  // that no slot names in front.
  ASSERT_TRUE(sim->isHidden(editor));
  ASSERT_EQ(sim->frontmostPid(), browser);

  // The settings of the user in force: the outside application counts.
  ScopedSettingsDomain standard(UserDefaults::standard());
  EXPECT_TRUE(windows().isUnmanagedExternalAppFrontmost());
  // Called directly instead of through the helper, as the runtime slots were prepared above and
  // the output is not compared.
  windows().resolveManagedWindows();
  // Drains the queue first, so that an unhide still waiting there would show up in the check.
  queue->runPending();
  EXPECT_TRUE(sim->isHidden(editor));

  // Mail belongs to slot 1, so with it in front no outside application is being covered, and the
  // next resolution shows Editor again.
  sim->activateAsUser(mail);
  queue->runPending();
  EXPECT_FALSE(windows().isUnmanagedExternalAppFrontmost());
  windows().resolveManagedWindows();
  queue->runPending();
  EXPECT_FALSE(sim->isHidden(editor));
}

TEST_F(WindowAssignmentTest, UnderAScratchDomainAHiddenApplicationIsAlwaysShown) {
  const int32_t browser = launch("Browser");
  open(editor, Rect{0, 0, 300, 300});
  open(browser, Rect{0, 0, 300, 300});
  sim->activateAsUser(browser);
  sim->hideApplication(editor);
  queue->runPending();
  // The desktop is as in the test before, with Editor hidden and Browser in front, but the
  // standard settings domain is not in force. Browser then does not count as outside, and
  // resolving shows Editor.
  EXPECT_FALSE(windows().isUnmanagedExternalAppFrontmost());
  resolve();
  queue->runPending();
  EXPECT_FALSE(sim->isHidden(editor));
}

TEST_F(WindowAssignmentTest, OutsideApplicationTestFromItsInputs) {
  // Gives the simulated desktop a process that stands for this program, so that its id can be
  // tried in the table.
  const int32_t own = sim->launchOwnProcess();
  queue->runPending();
  const std::set<Pid> layout = {100, 200};
  struct Case {
    const char* name;
    Pid pid;
    bool editorVisible;
    bool applying;
    bool activating;
    bool expected;
  };
  // The first row is the one that answers yes, and each later row changes a single input of it, so
  // every condition is shown to be enough on its own to turn the answer to no. The yes comes
  // without the standard settings domain, so this overload does not depend on which domain is in
  // force.
  const Case cases[] = {
      {"outside the layout", 300, false, false, false, true},
      {"a layout process", 100, false, false, false, false},
      {"our own process", own, false, false, false, false},
      {"no process", 0, false, false, false, false},
      {"a negative id", -1, false, false, false, false},
      {"the designer visible", 300, true, false, false, false},
      {"a layout being applied", 300, false, true, false, false},
      {"a group being activated", 300, false, false, true, false},
  };
  for (const auto& c : cases) {
    // Both flags are state of the window layout and outlive a row, so each row sets them
    // explicitly, false included.
    windows().setApplyingLayout(c.applying);
    windows().setActivatingGroup(c.activating);
    EXPECT_EQ(windows().isUnmanagedExternalAppFrontmost(c.pid, layout, c.editorVisible), c.expected)
        << c.name;
  }
}

TEST_F(WindowAssignmentTest, LayoutProcessesCountRunningSlotApplicationsBeforeTheyAreManaged) {
  const int32_t mail = launch("Mail");
  const int32_t browser = launch("Browser");
  // Running (as on X11, with a window each), though no pass has managed them yet.
  for (int32_t pid : {editor, mail, browser}) open(pid, Rect{100, 100, 300, 300});
  windows().prepareRuntimeDisplayContexts();
  ASSERT_TRUE(windows().managed().managedWindowsBySlot.empty());
  // The ids are found by matching running applications to the names in the slots, since nothing is
  // managed yet. Browser runs as well but no slot names it, so it is left out.
  EXPECT_EQ(windows().currentLayoutPIDs(), (std::set<Pid>{editor, mail}));
  sim->quitApplication(mail);
  queue->runPending();
  EXPECT_EQ(windows().currentLayoutPIDs(), (std::set<Pid>{editor}));
}

TEST_F(WindowAssignmentTest, SnappingWithNoActiveLayoutMovesNothing) {
  const uint32_t a = open(editor, Rect{100, 100, 300, 300});
  resolve();
  // Points the main display at a layout id that was never saved, after an ordinary resolution has
  // already assigned the window.
  suite->set("activeLayoutIDsByDisplay",
             DefaultsValue(DefaultsDictionary{{"UUID-MAIN", DefaultsValue("gone")}}));
  // From here on the recorded calls belong to the snap alone.
  sim->clearCalls();
  windows().snapLayoutToScreen();
  queue->advance(1);
  // The snap prepared the display contexts again: the layout from the earlier resolve is gone, and
  // so no slot is left to place a window in.
  EXPECT_TRUE(windows().runtimeContexts().activeDisplayLayouts.empty());
  EXPECT_TRUE(frameWrites(a).empty());
  EXPECT_EQ(sim->windowFrame(a), (Rect{100, 100, 300, 300}));
}

TEST_F(WindowAssignmentTest, RefreshPlacesOnlyWhenTheAssignmentChanged) {
  const uint32_t a = open(editor, Rect{100, 100, 300, 300});
  windows().refreshManagedWindowsIfNeeded();
  queue->advance(1);
  // The left half of the usable area: 1440 / 2 = 720 wide and the full 876 high.
  EXPECT_EQ(sim->windowFrame(a), (Rect{0, 0, 720, 876}));
  // Moved by the user, but the assignment is the same: left where it is.
  sim->moveWindowAsUser(a, Point{200, 200});
  queue->runPending();
  sim->clearCalls();
  windows().refreshManagedWindowsIfNeeded();
  queue->advance(1);
  // Checks the recorded writes and not just the frame, so even a write of the same position would
  // fail the test.
  EXPECT_TRUE(frameWrites(a).empty());
  // A second window changes the assignment: both are placed.
  const uint32_t b = open(editor, Rect{100, 100, 300, 300});
  windows().refreshManagedWindowsIfNeeded();
  queue->advance(1);
  // The first window goes back too, although only the second one is new: a changed assignment
  // places the whole layout. Both get the same rectangle, as the slot does not divide its area.
  EXPECT_EQ(sim->windowFrame(a), (Rect{0, 0, 720, 876}));
  EXPECT_EQ(sim->windowFrame(b), (Rect{0, 0, 720, 876}));
}

TEST_F(WindowAssignmentTest, ATwoDisplayLayoutWithStackedTiledAndCustomGroupsIsPlaced) {
  // The second display starts at x = 1440, directly to the right of the main one, and measures
  // 1920 x 1080.
  sim->addScreen(testing::simDisplay(2, "UUID-B", "Display B", 1440, 1920, 1080));
  queue->runPending();
  GridConfig main{2, 1, {}};
  main.slots = {WindowSlot(0, "Editor", 0, 1, 0, 1, WindowGroupConfiguration::stack()),
                WindowSlot(1, "Mail", 1, 1, 0, 1, WindowGroupConfiguration(AppWindowMode::tile))};
  GridConfig side{1, 1, {}};
  side.slots = {WindowSlot(
      2, "Notes", 0, 1, 0, 1,
      WindowGroupConfiguration(AppWindowMode::custom, AppWindowArrangement::automatic, 2, 1,
                               WindowOverflowBehavior::stack, false,
                               {WindowSubslot(7, 0, 1, 0, 1), WindowSubslot(9, 1, 1, 0, 1)}))};
  NamedLayout duo(
      "duo", "Duo", main, std::nullopt, std::nullopt,
      std::vector<DisplayLayout>{DisplayLayout({"UUID-MAIN", "Main Display", 1440, 900}, main),
                                 DisplayLayout({"UUID-B", "Display B", 1920, 1080}, side)});
  save({duo});
  // One layout carries a grid for each display, and it is activated on both. The slots 0 and 1 of
  // the main display and slot 2 of the other are then resolved in a single pass.
  manager->layouts().activateLayout("duo", "UUID-MAIN");
  manager->layouts().activateLayout("duo", "UUID-B");

  const int32_t mail = launch("Mail");
  const int32_t notes = launch("Notes");
  std::vector<uint32_t> editors, mails, noteWindows;
  // The starting frames are staggered and lie away from the final places, so a window that was
  // never moved cannot pass by chance.
  for (int i = 0; i < 3; ++i) editors.push_back(open(editor, Rect{50.0 * i, 50, 400, 300}));
  for (int i = 0; i < 2; ++i) mails.push_back(open(mail, Rect{60.0 * i, 60, 400, 300}));
  for (int i = 0; i < 3; ++i) noteWindows.push_back(open(notes, Rect{70.0 * i, 70, 400, 300}));

  std::string out;
  EXPECT_TRUE(resolve(&out));
  EXPECT_EQ(out,
            "[Tessellon] Resolved 3 window(s) for Editor in slot 1\n"
            "[Tessellon] Resolved 2 window(s) for Mail in slot 2\n"
            "[Tessellon] Resolved 3 window(s) for Notes in slot 3\n");
  // Sub-slots are already decided when resolving, before anything is placed: the third Notes
  // window shares 9.
  EXPECT_EQ(subslots(2), (std::vector<int64_t>{7, 9, 9}));
  windows().snapLayoutToScreen();
  queue->advance(1);

  // Main: 1440 x 876 halves; the stack fills the left, the tiles split the
  // portrait right half top and bottom. B: 1920 x 1056, two custom halves,
  // the third window sharing the last one.
  for (uint32_t id : editors) EXPECT_EQ(sim->windowFrame(id), (Rect{0, 0, 720, 876})) << id;
  // y grows upwards, so the first tile, at y = 438, is the upper half. The slot is 720 wide and
  // 876 high, taller than wide, so it is split into rows of 876 / 2 = 438.
  EXPECT_EQ(sim->windowFrame(mails[0]), (Rect{720, 438, 720, 438}));
  EXPECT_EQ(sim->windowFrame(mails[1]), (Rect{720, 0, 720, 438}));
  EXPECT_EQ(sim->windowFrame(noteWindows[0]), (Rect{1440, 0, 960, 1056}));
  // The second half starts at 1440 + 1920 / 2 = 2400. The third window has the same sub-slot id
  // and so the same rectangle.
  EXPECT_EQ(sim->windowFrame(noteWindows[1]), (Rect{2400, 0, 960, 1056}));
  EXPECT_EQ(sim->windowFrame(noteWindows[2]), (Rect{2400, 0, 960, 1056}));
}

}  // namespace
}  // namespace tessellon
