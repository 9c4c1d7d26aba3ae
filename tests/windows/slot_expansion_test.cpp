// Expanding a slot's window over its display and contracting it back on the
// simulated desktop: the round trip through the transition's steps to the
// exact rectangle, the expansion map and its queries, the hot keys' cases,
// a second slot of the same display, two displays (where one press of a key
// acts once whichever input paths carry it, and an expansion follows its
// slot when they are renumbered), the setting turned off,
// a layout switch while a transition runs, and what contraction re-places.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/shell.h"
#include "core/layout_store.h"
#include "model/window_group.h"
#include "overlay/overlay_bars.h"
#include "platform/defaults/user_defaults.h"
#include "platform/keys.h"
#include "windows/activation_fixture.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

class SlotExpansionTest : public testing::ActivationTest {
 protected:
  // Editor, Mail and Terminal in their slots, Editor in front.
  void SetUp() override {
    ActivationTest::SetUp();
    useLayout();
    openTrioBehindBrowser();
    manageTrio();
    sim->focusWindow(editorWindow);
    queue->advance(1);
    sim->clearCalls();
  }
  void manageTrio() {
    windows().setManagedWindows(0, {target(0, editor, editorWindow)});
    windows().setManagedWindows(1, {target(1, mail, mailWindow)});
    windows().setManagedWindows(2, {target(2, terminal, terminalWindow)});
    placeAll();
  }
  void placeAll() {
    for (const auto& runtime : windows().runtimeSlots())
      windows().positionManagedWindows(runtime.slot, runtime.visibleFrame);
    queue->advance(1);
  }
  Rect visible() { return *windows().runtimeVisibleFrame(0); }
  Rect slotRect(int column) {
    const Rect v = visible();
    return Rect{v.minX() + 480 * column, v.minY(), 480, v.height()};
  }
  std::optional<Rect> frameOf(uint32_t id) const { return sim->windowFrame(id); }
  const std::map<std::string, SlotID>& expandedMap() {
    return windows().motion().expandedSlotIDByDisplayID;
  }
  // A second display, UUID-B, whose layout "solo" holds Notes's window in
  // slot 3, the left half; returns that window.
  uint32_t addSecondDisplayWithNotes() {
    sim->addScreen(testing::simDisplay(2, "UUID-B", "Display B", 1440, 1920, 1080));
    queue->runPending();
    NamedLayout trio("trio", "Trio", testing::gridNaming({"Editor", "Mail", "Terminal"}));
    NamedLayout solo("solo", "Solo", testing::gridNaming({"Notes", "None"}));
    storeSavedLayouts(std::vector<NamedLayout>{trio, solo});
    manager->layouts().activateLayout("solo", "UUID-B");
    windows().prepareRuntimeDisplayContexts();
    const int32_t notes = launch("Notes");
    const uint32_t notesWindow = openTitled(notes, "todo", Rect{1500, 100, 600, 400});
    windows().setManagedWindows(3, {target(3, notes, notesWindow)});
    manageTrio();
    return notesWindow;
  }
};

TEST_F(SlotExpansionTest, ExpandingAndContractingRunsItsStepsAndReturnsToTheExactRectangle) {
  const Rect original = *frameOf(editorWindow);
  ASSERT_EQ(original, slotRect(0));
  ScopedSettingsDomain standard(UserDefaults::standard());
  UserDefaults::standard()->set("enableOverlays", false);

  windows().expandSlotWindow(0);
  EXPECT_EQ(expandedMap(), (std::map<std::string, SlotID>{{"UUID-MAIN", 0}}));
  EXPECT_TRUE(windows().isSlotExpanded(0));
  EXPECT_EQ(windows().expandedSlotID(2), 0);
  // The first step has run; the window is on its way, not there yet.
  const Rect firstStep = *frameOf(editorWindow);
  EXPECT_NE(firstStep, original);
  EXPECT_NE(firstStep, visible());
  EXPECT_TRUE(windows().motion().isAnimatingWindowExpansion);
  queue->advance(0.2);
  EXPECT_EQ(frameOf(editorWindow), visible());
  EXPECT_FALSE(windows().motion().isAnimatingWindowExpansion);
  // Its neighbours stay where they were.
  EXPECT_EQ(frameOf(mailWindow), slotRect(1));

  windows().toggleSlotExpansion(0);
  EXPECT_TRUE(expandedMap().empty());
  EXPECT_NE(frameOf(editorWindow), original);
  EXPECT_NE(frameOf(editorWindow), visible());
  queue->advance(1);  // the steps and the frame correction after them
  EXPECT_EQ(frameOf(editorWindow), original);
  EXPECT_FALSE(windows().isSlotExpanded(0));
}

TEST_F(SlotExpansionTest, ExpansionMarksTheActivationAndRaiseAsItsOwn) {
  sim->focusWindow(mailWindow);
  queue->runPending();
  windows().expandSlotWindow(0);
  EXPECT_EQ(frameOf(editorWindow), visible());
  EXPECT_EQ(sim->frontmostPid(), editor);
  EXPECT_EQ(windows().activation().lastActivatedPID, editor);
  EXPECT_EQ(windows().activation().lastFrontmostAppPID, editor);
  EXPECT_EQ(windows().activation().programmaticActivationTimesByPID.at(editor), queue->now());
  EXPECT_EQ(sim->stackingOrder().front(), editorWindow);
}

TEST_F(SlotExpansionTest, TheExpandAndContractKeysActOnTheFocusedSlot) {
  struct Case {
    const char* name;
    std::function<void()> before;
    std::function<void(WindowLayout&)> act;
    std::map<std::string, SlotID> expandedAfter;
    Rect editorAfter;  // 0 wide: Editor's slot rectangle
  };
  const Rect none{0, 0, 0, 0};
  const Rect moved{200, 150, 900, 600};
  const std::vector<Case> cases{
      {"expand the focused slot",
       [] {},
       [](WindowLayout& w) { w.expandFocusedOrActiveSlotWindow(); },
       {{"UUID-MAIN", 0}},
       visible()},
      {"expand twice does not contract",
       [this] { windows().expandSlotWindow(0); },
       [](WindowLayout& w) { w.expandFocusedOrActiveSlotWindow(); },
       {{"UUID-MAIN", 0}},
       visible()},
      {"expand again leaves the expanded window where the user put it",
       [this, moved] {
         windows().expandSlotWindow(0);
         queue->advance(1);
         sim->resizeWindowAsUser(editorWindow, moved);
       },
       [](WindowLayout& w) { w.expandFocusedOrActiveSlotWindow(); },
       {{"UUID-MAIN", 0}},
       moved},
      {"contract the focused slot's display",
       [this] { windows().expandSlotWindow(0); },
       [](WindowLayout& w) { w.contractActiveExpandedWindow(); },
       {},
       none},
      {"contract with the focus elsewhere takes the map's first",
       [this] {
         windows().expandSlotWindow(0);
         sim->focusWindow(browserWindow);
       },
       [](WindowLayout& w) { w.contractActiveExpandedWindow(); },
       {},
       none},
      {"contract with nothing expanded",
       [] {},
       [](WindowLayout& w) { w.contractActiveExpandedWindow(); },
       {},
       none},
      {"expansion turned off",
       [this] { suite->set("enableWindowExpandToFullLayout", false); },
       [](WindowLayout& w) {
         w.expandFocusedOrActiveSlotWindow();
         w.toggleSlotExpansion(0);
         w.expandSlotWindow(1);
       },
       {},
       none},
      {"layout management suspended",
       [this] { manager->layouts().activateLayout(tessellonNoLayoutID, "UUID-MAIN"); },
       [](WindowLayout& w) {
         w.expandFocusedOrActiveSlotWindow();
         w.toggleSlotExpansion(0);
       },
       {},
       none},
      {"a negative slot", [] {}, [](WindowLayout& w) { w.expandSlotWindow(-1); }, {}, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    suite->set("enableWindowExpandToFullLayout", true);
    manager->layouts().activateLayout("trio", "UUID-MAIN");
    windows().restoreAllExpandedWindows();
    sim->focusWindow(editorWindow);
    queue->advance(1);
    c.before();
    queue->advance(1);
    c.act(windows());
    queue->advance(1);
    EXPECT_EQ(expandedMap(), c.expandedAfter);
    EXPECT_EQ(frameOf(editorWindow), c.editorAfter.width() == 0 ? slotRect(0) : c.editorAfter);
    EXPECT_EQ(frameOf(mailWindow), slotRect(1));
  }
}

TEST_F(SlotExpansionTest, ASlotWithoutAWindowStaysMarkedAndItsWindowArrivesExpanded) {
  windows().setManagedWindows(1, {});
  windows().expandSlotWindow(1);
  EXPECT_EQ(expandedMap(), (std::map<std::string, SlotID>{{"UUID-MAIN", 1}}));
  // The resolution found Mail's window, which is placed on the expanded frame.
  windows().setManagedWindows(1, {target(1, mail, mailWindow)});
  placeAll();
  EXPECT_EQ(frameOf(mailWindow), visible());

  // Contraction with no window clears the mark and moves nothing.
  windows().setManagedWindows(1, {});
  sim->clearCalls();
  windows().contractSlotWindow(1);
  EXPECT_TRUE(expandedMap().empty());
  EXPECT_TRUE(frameWrites(mailWindow).empty());
}

TEST_F(SlotExpansionTest, ExpandingAnotherSlotOfTheDisplayPutsTheFirstBackAtOnce) {
  windows().expandSlotWindow(0);
  queue->advance(1);
  ASSERT_EQ(frameOf(editorWindow), visible());
  windows().expandSlotWindow(2);
  EXPECT_EQ(expandedMap(), (std::map<std::string, SlotID>{{"UUID-MAIN", 2}}));
  EXPECT_FALSE(windows().isSlotExpanded(0));
  EXPECT_EQ(frameOf(editorWindow), slotRect(0));
  EXPECT_EQ(frameOf(terminalWindow), visible());
}

TEST_F(SlotExpansionTest, TwoDisplaysEachKeepTheirOwnExpansion) {
  const uint32_t notesWindow = addSecondDisplayWithNotes();

  windows().expandSlotWindow(0);
  windows().expandSlotWindow(3);
  queue->advance(1);
  const std::map<std::string, SlotID> both{{"UUID-MAIN", 0}, {"UUID-B", 3}};
  EXPECT_EQ(expandedMap(), both);
  EXPECT_EQ(frameOf(notesWindow), windows().runtimeVisibleFrame(3));
  EXPECT_EQ(windows().expandedSlotID(1), 0);
  windows().contractSlotWindow(0);
  queue->advance(1);
  EXPECT_EQ(expandedMap(), (std::map<std::string, SlotID>{{"UUID-B", 3}}));
  EXPECT_EQ(frameOf(editorWindow), slotRect(0));
  EXPECT_EQ(frameOf(notesWindow), windows().runtimeVisibleFrame(3));
}

// Runtime slot ids are renumbered when a display goes: an expansion follows
// its slot to its new id, and ends with a slot that is gone. A stale id would
// name no slot, or another one, and keep the display counted as expanded
// (sticky resizing off there) for good.
TEST_F(SlotExpansionTest, AnExpansionFollowsItsSlotWhenTheDisplaysAreRenumbered) {
  const uint32_t notesWindow = addSecondDisplayWithNotes();
  windows().expandSlotWindow(1);
  windows().expandSlotWindow(3);
  queue->advance(1);
  ASSERT_EQ(expandedMap(), (std::map<std::string, SlotID>{{"UUID-MAIN", 1}, {"UUID-B", 3}}));

  sim->removeScreen(1);
  queue->runPending();
  windows().prepareRuntimeDisplayContexts();
  ASSERT_EQ(windows().runtimeDisplayID(0), "UUID-B");
  EXPECT_EQ(expandedMap(), (std::map<std::string, SlotID>{{"UUID-B", 0}}));
  EXPECT_TRUE(windows().isSlotExpanded(0));
  EXPECT_FALSE(windows().isSlotExpanded(1));
  EXPECT_EQ(windows().expandedSlotID(1), 0);

  // Placed again, Notes's window keeps the display it was expanded over.
  windows().resolveManagedWindows();
  placeAll();
  EXPECT_EQ(frameOf(notesWindow), windows().runtimeVisibleFrame(0));
}

TEST_F(SlotExpansionTest, OnePressOfAnExpansionKeyActsOnceOverEveryPathThatCarriesIt) {
  const uint32_t notesWindow = addSecondDisplayWithNotes();
  const Rect notesRest = *frameOf(notesWindow);
  ASSERT_NE(notesRest, windows().runtimeVisibleFrame(3));
  // The tap, the key-down monitors and the hot keys, as the running program has them.
  manager->bars().installNativeDragMonitor();
  manager->shell().setupGlobalHotkeys();
  manager->shell().installLayoutShortcutsMonitor();
  const uint64_t optionCommand = keys::kModifierOption | keys::kModifierCommand;
  const auto press = [&](uint16_t key, const char* characters) {
    sim->pressKey(key, optionCommand, characters);
    queue->runPending();
  };
  const auto contract = [&] { press(keys::kVK_ANSI_Minus, "-"); };
  const auto expand = [&] { press(keys::kVK_ANSI_Equal, "="); };
  struct Case {
    const char* name;
    std::vector<SlotID> expandedBefore;
    std::vector<std::function<void()>> presses;  // a second apart
    std::map<std::string, SlotID> expandedAfter;
  };
  const std::vector<Case> cases{
      {"contract takes only the focused display's", {0, 3}, {contract}, {{"UUID-B", 3}}},
      {"a second press contracts the other display's", {0, 3}, {contract, contract}, {}},
      {"expand takes only the focused slot", {3}, {expand}, {{"UUID-MAIN", 0}, {"UUID-B", 3}}},
      {"expand pressed twice stays expanded", {}, {expand, expand}, {{"UUID-MAIN", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    windows().restoreAllExpandedWindows();
    queue->advance(1);
    for (SlotID slot : c.expandedBefore) windows().expandSlotWindow(slot);
    queue->advance(1);
    sim->focusWindow(editorWindow);  // expanding brought its window forward
    queue->advance(1);
    for (const auto& p : c.presses) {
      p();
      queue->advance(1);
    }
    EXPECT_EQ(expandedMap(), c.expandedAfter);
    EXPECT_EQ(frameOf(editorWindow), c.expandedAfter.count("UUID-MAIN") ? visible() : slotRect(0));
    EXPECT_EQ(frameOf(notesWindow),
              c.expandedAfter.count("UUID-B") ? windows().runtimeVisibleFrame(3) : notesRest);
  }
}

TEST_F(SlotExpansionTest, TurningTheSettingOffPutsEveryExpandedSlotBackAtOnce) {
  ScopedSettingsDomain standard(UserDefaults::standard());
  UserDefaults::standard()->set("enableOverlays", false);
  windows().expandSlotWindow(0);
  queue->advance(0.03);  // two steps in
  ASSERT_TRUE(windows().motion().isAnimatingWindowExpansion);
  manager->shell().setWindowExpandEnabled(false);
  EXPECT_TRUE(expandedMap().empty());
  EXPECT_FALSE(windows().motion().isAnimatingWindowExpansion);
  EXPECT_EQ(frameOf(editorWindow), slotRect(0));  // at once, not animated
  queue->advance(1);
  EXPECT_EQ(frameOf(editorWindow), slotRect(0));
}

TEST_F(SlotExpansionTest, TurningTheSettingOffDuringAContractionPutsTheWindowBackAtOnce) {
  ScopedSettingsDomain standard(UserDefaults::standard());
  UserDefaults::standard()->set("enableOverlays", false);
  windows().expandSlotWindow(0);
  queue->advance(1);
  ASSERT_EQ(frameOf(editorWindow), visible());
  // The slot has left the map at the contraction's start; its window is on its way.
  windows().contractSlotWindow(0);
  queue->advance(0.03);
  ASSERT_TRUE(expandedMap().empty());
  ASSERT_TRUE(windows().motion().isAnimatingWindowExpansion);
  ASSERT_NE(frameOf(editorWindow), slotRect(0));
  manager->shell().setWindowExpandEnabled(false);
  EXPECT_FALSE(windows().motion().isAnimatingWindowExpansion);
  EXPECT_EQ(frameOf(editorWindow), slotRect(0));  // at once, not animated
  queue->advance(1);
  EXPECT_EQ(frameOf(editorWindow), slotRect(0));
  EXPECT_EQ(frameOf(mailWindow), slotRect(1));
}

TEST_F(SlotExpansionTest, ALayoutSwitchDuringTheTransitionStopsItAndForgetsTheExpansion) {
  ScopedSettingsDomain standard(UserDefaults::standard());
  UserDefaults::standard()->set("enableOverlays", false);
  windows().expandSlotWindow(0);
  const Rect firstStep = *frameOf(editorWindow);
  windows().suspendLayoutManagement();
  EXPECT_FALSE(windows().motion().isAnimatingWindowExpansion);
  EXPECT_TRUE(expandedMap().empty());
  queue->advance(1);
  // The window stays where the transition left it; no completion corrected it.
  EXPECT_EQ(frameOf(editorWindow), firstStep);
  EXPECT_EQ(windows().motion().lastWindowExpansionEndTime, kDistantPast);
}

// A layout chosen while a slot is expanded forgets the expansion at once: the
// layout's application places every window in its own rectangle, the slot of
// the same number included.
TEST_F(SlotExpansionTest, ChoosingALayoutForgetsTheExpansion) {
  windows().expandSlotWindow(0);
  queue->advance(1);
  ASSERT_EQ(frameOf(editorWindow), visible());
  ::testing::internal::CaptureStdout();
  windows().selectAndScheduleLayout("trio");
  EXPECT_TRUE(expandedMap().empty());
  queue->advance(1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(windows().isSlotExpanded(0));
  EXPECT_EQ(frameOf(editorWindow), slotRect(0));
  EXPECT_EQ(frameOf(mailWindow), slotRect(1));
}

// The map names an expanded slot only while the setting is on: read as off
// (written past the setter, which would have emptied the map), the entry
// counts for nothing.
TEST_F(SlotExpansionTest, AnEntryCountsOnlyWhileTheSettingIsOn) {
  windows().expandSlotWindow(0);
  queue->advance(1);
  ASSERT_EQ(windows().expandedSlotID(2), 0);
  suite->set("enableWindowExpandToFullLayout", false);
  ASSERT_FALSE(expandedMap().empty());
  EXPECT_FALSE(windows().isSlotExpanded(0));
  EXPECT_EQ(windows().expandedSlotID(0), std::nullopt);
  EXPECT_EQ(windows().expandedSlotID(2), std::nullopt);
}

// A stack grows the window it shows, its active one, not its first; the
// other keeps the slot's rectangle.
TEST_F(SlotExpansionTest, AStackExpandsItsActiveWindow) {
  GridConfig grid = testing::gridNaming({"Editor", "Mail", "Terminal"});
  grid.slots[0].windowGroup = WindowGroupConfiguration(AppWindowMode::stack);
  useLayout(grid);
  const uint32_t second = openTitled(editor, "notes", Rect{700, 300, 300, 300});
  windows().setManagedWindows(0, {target(0, editor, editorWindow), target(0, editor, second)});
  windows().setActiveWindowID(0, second);
  placeAll();
  const Rect firstRest = *frameOf(editorWindow);
  windows().expandSlotWindow(0);
  queue->advance(1);
  EXPECT_EQ(frameOf(second), visible());
  EXPECT_EQ(frameOf(editorWindow), firstRest);
  // Placed again while expanded: only the expanded window fills the screen.
  placeAll();
  EXPECT_EQ(frameOf(second), visible());
  EXPECT_EQ(frameOf(editorWindow), firstRest);
}

// The second window of a tiled slot, expanded, heads back for its own tile
// on the way, not for the first window's.
TEST_F(SlotExpansionTest, AContractingWindowOfATiledSlotHeadsForItsOwnTile) {
  GridConfig grid = testing::gridNaming({"Editor", "Mail", "Terminal"});
  grid.slots[0].windowGroup = WindowGroupConfiguration(AppWindowMode::tile);
  useLayout(grid);
  const uint32_t second = openTitled(editor, "notes", Rect{700, 300, 300, 300});
  windows().setManagedWindows(0, {target(0, editor, editorWindow), target(0, editor, second)});
  windows().setActiveWindowID(0, second);
  placeAll();
  const Rect firstTile = *frameOf(editorWindow);
  const Rect ownTile = *frameOf(second);
  ASSERT_NE(firstTile, ownTile);
  ScopedSettingsDomain standard(UserDefaults::standard());  // where transitions animate
  UserDefaults::standard()->set("enableOverlays", false);
  windows().expandSlotWindow(0);
  queue->advance(1);
  ASSERT_EQ(frameOf(second), visible());
  windows().contractSlotWindow(0);
  queue->advance(0.09);  // four of its five steps
  ASSERT_TRUE(windows().motion().isAnimatingWindowExpansion);
  const Rect onTheWay = *frameOf(second);
  const auto distance = [](const Rect& a, const Rect& b) {
    return std::abs(a.minX() - b.minX()) + std::abs(a.minY() - b.minY()) +
           std::abs(a.width() - b.width()) + std::abs(a.height() - b.height());
  };
  EXPECT_LT(distance(onTheWay, ownTile), distance(onTheWay, firstTile));
  queue->advance(1);
  EXPECT_EQ(frameOf(second), ownTile);
}

TEST_F(SlotExpansionTest, ContractingATiledSlotPlacesBothWindowsAStackOnlyTheMovedOne) {
  for (AppWindowMode mode : {AppWindowMode::tile, AppWindowMode::stack}) {
    SCOPED_TRACE(mode == AppWindowMode::tile ? "tile" : "stack");
    GridConfig grid = testing::gridNaming({"Editor", "Mail", "Terminal"});
    grid.slots[0].windowGroup = WindowGroupConfiguration(mode);
    useLayout(grid);
    const uint32_t second = openTitled(editor, "notes", Rect{700, 300, 300, 300});
    windows().setManagedWindows(0, {target(0, editor, editorWindow), target(0, editor, second)});
    windows().setActiveWindowID(0, editorWindow);
    placeAll();
    const Rect secondRest = *frameOf(second);
    windows().expandSlotWindow(0);
    queue->advance(1);
    ASSERT_EQ(frameOf(editorWindow), visible());
    // Someone moves the other window meanwhile.
    const Rect moved{900, 200, 300, 300};
    sim->resizeWindowAsUser(second, moved);
    queue->advance(1);
    windows().contractSlotWindow(0);
    queue->advance(1);
    EXPECT_EQ(frameOf(second), mode == AppWindowMode::tile ? secondRest : moved);
    sim->closeWindow(second);
    queue->advance(1);
  }
}

}  // namespace
}  // namespace tessellon
