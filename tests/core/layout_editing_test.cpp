// Designer-facing layout operations: loading and saving a display's grid,
// the guards against lossy saves, renaming and reordering.
#include <set>

#include "base/json.h"
#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::gridNaming;
using testing::kA;
using testing::kB;
using testing::ManagerTest;
using testing::simDisplay;

// Exercises the operations a layout designer needs: renaming, reordering, and loading and saving
// the grid of one display. Each test starts from three stored layouts on two displays, changes
// them through the manager's layout store and reads the list back. Reading through the store can
// repair and rewrite the list, so some tests decode the stored text directly to see what a save
// wrote by itself. The selected designer display decides which canvas of a layout a save or load
// touches.
class LayoutEditingTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    desktop->setScreens({simDisplay(1, "UUID-A", "Display A", 0),
                         simDisplay(2, "UUID-B", "Display B", 1440, 1920, 1080)});
    storeTheLayouts();
  }
  // Layouts "a" and "b" of one row each, and "two" with a canvas on each display.
  void storeTheLayouts() {
    // The four names differ, so a test can tell from a slot which canvas it came from and whether
    // an app has moved.
    std::vector<DisplayLayout> canvases{DisplayLayout(kA, gridNaming({"Safari", "Mail"})),
                                        DisplayLayout(kB, gridNaming({"Finder", "Notes"}))};
    std::vector<NamedLayout> layouts{
        NamedLayout("a", "First", makeEmptyGridConfig(2, 1)),
        NamedLayout("b", "Second", makeEmptyGridConfig(3, 1)),
        NamedLayout("two", "Two", canvases[0].config, std::nullopt, std::nullopt, canvases)};
    storeSavedLayouts(layouts);
  }
  // The list as the save stored it, before a load repairs anything.
  std::vector<NamedLayout> storedAsSaved() {
    // Decodes the key directly, since getSavedLayouts() would repair the list and could hide what
    // the save left wrong.
    return *json::decodeText<std::vector<NamedLayout>>(*suite->object("savedLayouts")->dataText());
  }
  std::vector<std::string> order() {
    std::vector<std::string> ids;
    for (const auto& l : manager->layouts().getSavedLayouts()) ids.push_back(l.id);
    return ids;
  }
};

TEST_F(LayoutEditingTest, RenameKeepsTheId) {
  EXPECT_TRUE(manager->layouts().renameLayout("b", "Renamed Self Test"));
  EXPECT_EQ(manager->layouts().getSavedLayouts()[1].name, "Renamed Self Test");
  // An unknown id is refused with false.
  EXPECT_FALSE(manager->layouts().renameLayout("missing", "X"));
}

TEST_F(LayoutEditingTest, ReorderMovesOrRefuses) {
  // "a" and "b" are stored without canvases, which a load adds and writes back. Loading once first
  // settles the text, so the comparisons below see only what a reorder does.
  manager->layouts().getSavedLayouts();
  struct Case {
    // With three layouts the valid positions are 0 to 2, so 3, 99 and -1 are out of range. Moving
    // 0 to 0 is refused as well, because it changes nothing.
    int64_t from, to;
    bool ok;
  } refused[] = {{0, 0, false}, {-1, 1, false}, {0, 3, false}, {0, 99, false}, {3, 0, false}};
  for (const auto& c : refused) {
    std::string before = *suite->object("savedLayouts")->dataText();
    EXPECT_FALSE(manager->layouts().reorderSavedLayouts(c.from, c.to));
    EXPECT_EQ(*suite->object("savedLayouts")->dataText(), before);
  }
  // A refused move must not rebuild the menu; each successful one by position does so once, as the
  // count of 1 below shows for the first.
  EXPECT_EQ(menuBuilds, 0);
  EXPECT_TRUE(manager->layouts().reorderSavedLayouts(1, 0));
  EXPECT_EQ(order(), (std::vector<std::string>{"b", "a", "two"}));
  EXPECT_EQ(menuBuilds, 1);
  // The target is the position after the move: taking "b" out of b, a, two and putting it at 2
  // gives a, two, b.
  EXPECT_TRUE(manager->layouts().reorderSavedLayouts(0, 2));
  EXPECT_EQ(order(), (std::vector<std::string>{"a", "two", "b"}));
  EXPECT_TRUE(manager->layouts().reorderSavedLayout("b", 0));
  EXPECT_EQ(order(), (std::vector<std::string>{"b", "a", "two"}));
  EXPECT_FALSE(manager->layouts().reorderSavedLayout("missing", 0));
}

TEST_F(LayoutEditingTest, SavingOnOneCanvasTakesTheAppOffTheOthers) {
  manager->layouts().setSelectedDesignerDisplayID("UUID-B");
  // The save goes to the canvas on B, the designer's display. It repeats Finder within the grid
  // and names Mail, which is on A, so both kinds of duplicate arise at once.
  manager->layouts().saveGridConfig(gridNaming({"Finder", "Finder", "Mail"}), std::string("two"));
  // The save itself renumbers: the list it stored has no id twice.
  std::set<int64_t> ids;
  size_t count = 0;
  const auto stored = storedAsSaved();  // held: the loop reads into it
  for (const auto& c : *stored[2].displayLayouts)
    for (const auto& s : c.config.slots) ids.insert(s.id), ++count;
  // A set drops repeats, so equal sizes mean no id occurs twice across the two canvases.
  EXPECT_EQ(ids.size(), count);
  // The same checks follow on a loaded copy, where repairs may have run as well.
  auto two = manager->layouts().getSavedLayouts()[2];
  const auto& canvases = *two.displayLayouts;
  EXPECT_EQ(canvases[1].config.slots[0].appName, "Finder");
  EXPECT_EQ(canvases[1].config.slots[1].appName, "None");  // named twice: kept once
  EXPECT_EQ(canvases[0].config.slots[1].appName, "None");  // Mail moved to display B
  EXPECT_FALSE(canvases[0].config.slots[1].windowGroup.has_value());
  EXPECT_EQ(canvases[0].config.slots[0].appName, "Safari");
  EXPECT_EQ(two.config, canvases[0].config);  // the top-level grid follows the primary canvas
  ids.clear();
  count = 0;
  for (const auto& c : canvases)
    for (const auto& s : c.config.slots) ids.insert(s.id), ++count;
  EXPECT_EQ(ids.size(), count);
  EXPECT_EQ(canvases[0].config.slots[0].id, 0);
}

TEST_F(LayoutEditingTest, SavingOnThePrimaryCanvasReplacesTheTopLevelGrid) {
  // A holds the primary canvas, so this save must change the top-level grid along with it.
  manager->layouts().setSelectedDesignerDisplayID("UUID-A");
  manager->layouts().saveGridConfig(gridNaming({"Xcode"}), std::string("two"));
  EXPECT_EQ(storedAsSaved()[2].config.slots[0].appName, "Xcode");  // stored by the save itself
  auto two = manager->layouts().getSavedLayouts()[2];
  EXPECT_EQ(two.config.slots[0].appName, "Xcode");
  EXPECT_EQ(manager->layouts().loadGridConfig(std::string("two")).slots[0].appName, "Xcode");
}

TEST_F(LayoutEditingTest, EmptySaveForADisconnectedDisplayIsIgnored) {
  // Any repair by the first load happens here, before the output is captured and compared in full.
  manager->layouts().getSavedLayouts();
  desktop->setScreens({simDisplay(1, "UUID-A", "Display A", 0)});
  manager->layouts().setSelectedDesignerDisplayID("UUID-B");
  ::testing::internal::CaptureStdout();
  // Without the guard this grid of unnamed slots would replace Finder and Notes on a display that
  // is merely unplugged.
  manager->layouts().saveGridConfig(makeEmptyGridConfig(2, 1), std::string("two"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[Tessellon] Ignoring empty save for disconnected display Display B.\n");
  // The canvas on B still names its first app.
  EXPECT_EQ((*manager->layouts().getSavedLayouts()[2].displayLayouts)[1].config.slots[0].appName,
            "Finder");
}

TEST_F(LayoutEditingTest, SavingForAnUnknownIdCreatesACustomLayout) {
  manager->layouts().saveGridConfig(gridNaming({"Terminal"}), std::string("new-id"));
  auto layouts = manager->layouts().getSavedLayouts();
  ASSERT_EQ(layouts.size(), 4u);
  EXPECT_EQ(layouts[3].id, "new-id");
  // The caller gave only an id, so the store supplies the name.
  EXPECT_EQ(layouts[3].name, "Custom Layout");
  ASSERT_TRUE(layouts[3].displayLayouts.has_value());  // given a canvas on the next load
  EXPECT_EQ((*layouts[3].displayLayouts)[0].display.id, "UUID-A");
}

// Under No Layout a save without a layout id goes to the layout last active,
// or to the first layout when none was.
TEST_F(LayoutEditingTest, SuspendedSaveGoesToTheLastActiveLayoutElseTheFirst) {
  struct Case {
    const char* lastActive;  // null: none was ever active
    size_t saved;
  } cases[] = {{nullptr, 0}, {"b", 1}};
  for (const auto& c : cases) {
    // Clears the last active id left by the previous case. The layouts go with it, which is why
    // they are stored again right after.
    suite->removePersistentDomain("tessellon.unit-test");
    storeTheLayouts();
    if (c.lastActive) manager->layouts().setActiveLayoutId(c.lastActive);
    manager->layouts().setActiveLayoutId(tessellonNoLayoutID);
    ASSERT_TRUE(manager->layouts().isLayoutSuspended());
    // Going to No Layout must not record itself as last active, or the first case would no longer
    // test the fallback.
    ASSERT_EQ(suite->object("lastActiveLayoutId").has_value(), c.lastActive != nullptr);
    manager->layouts().saveGridConfig(gridNaming({"Xcode"}), std::nullopt);
    auto layouts = manager->layouts().getSavedLayouts();
    ASSERT_EQ(layouts.size(), 3u);
    // Only "a" and "b" are compared: both start with unnamed slots, so "Xcode" shows which one
    // took the save.
    for (size_t i = 0; i < 2; ++i)
      EXPECT_EQ(layouts[i].config.slots[0].appName, i == c.saved ? "Xcode" : "None")
          << (c.lastActive ? c.lastActive : "none") << " " << i;
  }
}

TEST_F(LayoutEditingTest, LoadFallsBackToTheFirstLayoutThenTheEmptyGrid) {
  // Written to the store directly, so that the active id names a layout that is not in the list.
  suite->set("activeLayoutId", "missing");
  EXPECT_EQ(manager->layouts().loadGridConfig(std::nullopt),
            manager->layouts().getSavedLayouts()[0].config);
  // An empty list is valid and stays empty, so there is no first layout to fall back to and an
  // empty 2x2 grid is the last resort.
  suite->set("savedLayouts", DefaultsValue::data("[]"));
  EXPECT_EQ(manager->layouts().loadGridConfig(std::nullopt), makeEmptyGridConfig(2, 2));
}

}  // namespace
}  // namespace tessellon
