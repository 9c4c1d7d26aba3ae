// The managed-window lists (all, shown, outside the layout), the focused slot
// and one step through a window group, on the simulated desktop.
#include "windows/managed_targets.h"

#include <gtest/gtest.h>

#include "model/ids.h"
#include "windows/activation_fixture.h"

namespace tessellon {
namespace {

using testing::ActivationTest;

// Stores the slot and window id twice, in the key and in the fields beside it, and the two must
// agree. The other members keep their defaults, so these targets suit tests that compare ids only.
ManagedWindowTarget plain(SlotID slot, WindowID id) {
  ManagedWindowTarget t;
  t.key = OverlayTargetKey{slot, id};
  t.slotId = slot;
  t.windowID = id;
  return t;
}

// Keeps the order of the targets, so a comparison through it checks the sequence as well as the
// membership.
std::vector<WindowID> ids(const std::vector<ManagedWindowTarget>& targets) {
  std::vector<WindowID> out;
  for (const auto& t : targets) out.push_back(t.windowID);
  return out;
}

TEST(ShownManagedTargets, StackedSlotsShowTheirActiveWindowAndRecordIt) {
  struct Case {
    const char* name;
    std::map<SlotID, WindowID> recorded;
    bool stacked;
    std::vector<WindowID> shown;
    std::map<SlotID, WindowID> recordedAfter;
  };
  // In the first row 11 is still among slot 3's windows and stays chosen; 99 is not, so the first
  // window, 10, replaces it in the record. Slot 1 starts without a record in each row and gains 21
  // when stacked. The tiled row keeps its stale 99, because tiling neither reads nor repairs the
  // record.
  const std::vector<Case> cases = {
      {"recorded window shown", {{3, 11}}, true, {21, 11}, {{1, 21}, {3, 11}}},
      {"recorded window gone: the first", {{3, 99}}, true, {21, 10}, {{1, 21}, {3, 10}}},
      {"nothing recorded: the first", {}, true, {21, 10}, {{1, 21}, {3, 10}}},
      {"tiled: every window, nothing recorded", {{3, 99}}, false, {21, 10, 11}, {{3, 99}}},
  };
  // The map orders slots by id, which is why 21 from slot 1 comes before slot 3's windows. Slot 5
  // is empty: it adds no window and, even when stacked, no entry in the record.
  const std::map<SlotID, std::vector<ManagedWindowTarget>> bySlot = {
      {3, {plain(3, 10), plain(3, 11)}}, {1, {plain(1, 21)}}, {5, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The function updates the map it is given, so each case works on a copy and the table stays
    // as written.
    std::map<SlotID, WindowID> recorded = c.recorded;
    auto shown = shownManagedTargets(
        bySlot, [&](SlotID) { return c.stacked; }, recorded);
    EXPECT_EQ(ids(shown), c.shown);
    EXPECT_EQ(recorded, c.recordedAfter);
  }
}

TEST(CycledWindowOrder, StepsWrapAndKeepTheCyclicOrder) {
  const std::vector<AppWindowDescriptor> windows = {
      {100, "w0", ""}, {101, "w1", ""}, {102, "w2", ""}};
  struct Case {
    std::optional<WindowID> current;
    int step;
    size_t next;
    std::vector<WindowID> rotated;
  };
  // The step is taken from the current index and wrapped into 0 to 2: 102 is index 2, and 2 + 1
  // wraps to 0; from index 0, a step of -1 gives 2 and +4 gives 1. The rotated list starts with
  // the chosen window and goes on in the old order, so its first id is the window at the next
  // index.
  const std::vector<Case> cases = {
      {102, +1, 0, {100, 101, 102}},  // from the last to the first
      {100, -1, 2, {102, 100, 101}},  // from the first to the last
      {101, +1, 2, {102, 100, 101}},
      {std::nullopt, +1, 1, {101, 102, 100}},  // no current window counts as the first
      {555, -1, 2, {102, 100, 101}},           // an unknown one too
      {100, +4, 1, {101, 102, 100}},
  };
  for (const auto& c : cases) {
    GroupCycle cycle = cycledWindowOrder(windows, c.current, c.step);
    EXPECT_EQ(cycle.nextIndex, c.next);
    std::vector<WindowID> rotated;
    for (const auto& d : cycle.rotated) rotated.push_back(d.windowID);
    EXPECT_EQ(rotated, c.rotated);
  }
}

class ManagedTargetsTest : public ActivationTest {};

TEST_F(ManagedTargetsTest, AllTargetsGoBySlotIdThenAssignmentOrder) {
  // Slot 3 is filled before slot 1 on purpose: the result must follow the slot ids, not the order
  // of the calls.
  windows().setManagedWindows(3, {plain(3, 30), plain(3, 31)});
  windows().setManagedWindows(1, {plain(1, 10)});
  EXPECT_EQ(ids(windows().allManagedWindowTargets()), (std::vector<WindowID>{10, 30, 31}));
}

TEST_F(ManagedTargetsTest, ShownTargetsFollowEachSlotsGroupMode) {
  // Slot 0 keeps its default group mode, which the expected list shows to act as stacked: only
  // window 1 of its two appears. Slot 1 tiles and shows both 3 and 4, while slot 2 shows only 5.
  GridConfig grid = testing::gridNaming({"Editor", "Mail", "Terminal"});
  grid.slots[1].windowGroup = WindowGroupConfiguration(AppWindowMode::tile);
  grid.slots[2].windowGroup = WindowGroupConfiguration(AppWindowMode::single);
  useLayout(grid);
  windows().setManagedWindows(0, {plain(0, 1), plain(0, 2)});
  windows().setManagedWindows(1, {plain(1, 3), plain(1, 4)});
  windows().setManagedWindows(2, {plain(2, 5), plain(2, 6)});
  windows().setManagedWindows(7, {plain(7, 8), plain(7, 9)});  // in no grid: stacked

  // This call also fills the record checked below, so it has to come first. Tiled slot 1 gets no
  // entry there.
  EXPECT_EQ(ids(windows().activeManagedTargets()), (std::vector<WindowID>{1, 3, 4, 5, 8}));
  const auto& recorded = windows().managed().activeWindowIDBySlot;
  EXPECT_EQ(recorded, (std::map<SlotID, WindowID>{{0, 1}, {2, 5}, {7, 8}}));
}

TEST_F(ManagedTargetsTest, OutsideTargetsLeaveOutTheProgramHiddenAccessoryAndSystemApps) {
  useLayout();
  const int32_t own = sim->launchOwnProcess();
  const int32_t notes = launch("Notes");
  // Both windows bear one title so that the numbering of equal titles can be checked below.
  const uint32_t n1 = openTitled(notes, "Draft");
  const uint32_t n2 = openTitled(notes, "Draft");
  const int32_t viewer = launch("Viewer");
  const uint32_t v1 = openTitled(viewer, "Photo");

  SimAppSpec accessory;
  accessory.name = "Helper";
  accessory.activationPolicy = ActivationPolicy::accessory;
  openTitled(sim->launchApplication(accessory), "Helper");
  const int32_t hidden = launch("Hidden");
  openTitled(hidden, "Secret");
  sim->hideApplication(hidden);
  SimAppSpec dock;
  dock.name = "Dock";
  dock.bundleIdentifier = "com.apple.dock";
  openTitled(sim->launchApplication(dock), "Dock");
  SimAppSpec nameless;
  nameless.name = "";
  openTitled(sim->launchApplication(nameless), "Untitled");
  // The list has one entry per window, so an application without windows adds nothing to it.
  launch("Windowless");
  openTitled(own, "Panel");
  queue->runPending();

  const auto outside = windows().unmanagedOpenAppWindowTargets();
  // A fatal check, since the lines below index the first three entries.
  ASSERT_EQ(outside.size(), 3u);
  EXPECT_EQ(ids(outside), (std::vector<WindowID>{n1, n2, v1}));
  // A slot id of -1 marks a window that belongs to no slot, in the key as well as in the field.
  for (const auto& t : outside) {
    EXPECT_EQ(t.slotId, -1);
    EXPECT_EQ(t.key.slotId, -1);
    EXPECT_EQ(t.key.windowID, t.windowID);
    EXPECT_EQ(t.subslotId, 0);
  }
  EXPECT_EQ(outside[0].pid, notes);
  EXPECT_EQ(outside[0].appName, "Notes");
  // Two windows of one title are numbered; a lone window keeps its title.
  EXPECT_EQ(outside[0].title, "Draft 1");
  EXPECT_EQ(outside[1].title, "Draft 2");
  EXPECT_EQ(outside[2].title, "Photo");

  // The same windows are still open; with no layout active on the display, the list is empty all
  // the same.
  manager->layouts().activateLayout(tessellonNoLayoutID, "UUID-MAIN");
  EXPECT_TRUE(windows().unmanagedOpenAppWindowTargets().empty());
}

TEST_F(ManagedTargetsTest, FocusedSlotIsTheFrontmostApplicationsElseTheFirstNamedOne) {
  // Slot 0 is named "None", which counts as naming no application, so the first named slot is
  // Mail's slot 1.
  useLayout(testing::gridNaming({"None", "Mail", "Terminal"}));
  const int32_t mail = launch("Mail");
  openTitled(mail, "Inbox");
  const int32_t terminal = launch("Terminal");
  openTitled(terminal, "zsh");
  const int32_t other = launch("Other");
  openTitled(other, "Other");
  queue->runPending();

  sim->activateAsUser(terminal);
  EXPECT_EQ(windows().focusedSlotId(windows().activeConfig()), 2);
  // An application in no slot: the first slot that names one.
  sim->activateAsUser(other);
  EXPECT_EQ(windows().focusedSlotId(windows().activeConfig()), 1);
}

TEST_F(ManagedTargetsTest, FocusedSlotFallsBackToTheGivenGrid) {
  // No layout on the display: no runtime slots, no frontmost application.
  const GridConfig grid = testing::gridNaming({"None", "None", "Terminal"});
  // Slots 0 and 1 hold "None" and are passed over, which leaves slot 2. A grid of nothing but
  // "None" has no focused slot.
  EXPECT_EQ(windows().focusedSlotId(grid), 2);
  EXPECT_EQ(windows().focusedSlotId(testing::gridNaming({"None"})), std::nullopt);
}

TEST_F(ManagedTargetsTest, AStepChoosesTheNextWindowAndRotatesTheGroup) {
  useLayout();
  const int32_t editor = launch("Editor");
  const uint32_t w0 = openTitled(editor, "one.txt");
  const uint32_t w1 = openTitled(editor, "two.txt");
  const uint32_t w2 = openTitled(editor, "three.txt");
  queue->runPending();
  sim->activateAsUser(editor);
  // Only w0 and w1 are managed. The third window stays open outside the slot, so that the later
  // step can show it is still part of the group.
  windows().setManagedWindows(0, {target(0, editor, w0), target(0, editor, w1)});

  // No active window recorded: the first managed window is the current one.
  auto step = windows().focusedGroupStep(+1);
  ASSERT_TRUE(step);
  EXPECT_EQ(step->slotId, 0);
  EXPECT_EQ(step->windowID, w1);

  windows().setManagedWindows(0, {target(0, editor, w1)});
  // Without this call no active window would be recorded.
  windows().activeManagedTargets();  // records w1 as the slot's active window
  step = windows().focusedGroupStep(+1);
  ASSERT_TRUE(step);
  // The step runs over the application's open windows, not just the managed ones: w1 is at index
  // 1, so +1 reaches w2, which the slot does not hold. The rotation then starts there and wraps
  // round to w0 and w1.
  EXPECT_EQ(step->windowID, w2);
  std::vector<WindowID> rotated;
  for (const auto& d : step->rotated) rotated.push_back(d.windowID);
  EXPECT_EQ(rotated, (std::vector<WindowID>{w2, w0, w1}));
  EXPECT_EQ(step->layoutId, "trio");
  EXPECT_EQ(step->displayID, "UUID-MAIN");

  sim->closeWindow(w0);
  sim->closeWindow(w2);
  queue->runPending();
  EXPECT_FALSE(windows().focusedGroupStep(+1));  // a single window: nothing to cycle
}

}  // namespace
}  // namespace tessellon
