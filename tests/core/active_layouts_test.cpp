// Active layouts per display on two simulated displays: per-display
// activation, combinations, No Layout and suspension, per-app memory,
// the designer's display and adding a display to a layout.
#include "base/json.h"
#include "support/manager_test_support.h"

#include <set>

namespace tessellon {
namespace {

using testing::ManagerTest;
using testing::simDisplay;
using testing::kA;
using testing::kB;
using testing::gridNaming;

NamedLayout onDisplays(const std::string& id,
                       std::vector<std::pair<TessellonDisplayDescriptor, GridConfig>> canvases) {
  std::vector<DisplayLayout> list;
  for (auto& [display, grid] : canvases) list.emplace_back(display, grid);
  GridConfig top = list.empty() ? makeEmptyGridConfig(1, 1) : list.front().config;
  return NamedLayout(id, id, top, std::nullopt, std::nullopt, list);
}

class ActiveLayoutsTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    desktop->setScreens({simDisplay(1, "UUID-A", "Display A", 0),
                         simDisplay(2, "UUID-B", "Display B", 1440, 1920, 1080)});
    store({onDisplays("display-a-layout", {{kA, gridNaming({"Finder"})}}),
           onDisplays("display-b-layout", {{kB, gridNaming({"Mail"})}}),
           onDisplays("combo",
                      {{kA, gridNaming({"Safari"})}, {kB, gridNaming({"ChatGPT", "Notes"})}}),
           onDisplays("three", {{kA, makeEmptyGridConfig(3, 1)}})});
  }
  void store(const std::vector<NamedLayout>& layouts) {
    suite->set("savedLayouts", DefaultsValue::data(json::dumpStrict(json::encode(layouts))));
  }
  std::map<std::string, std::string> assignments() { return manager->activeLayoutAssignments(); }
};

TEST_F(ActiveLayoutsTest, AbsentActiveIdReadsAsTheFirstBuiltIn) {
  EXPECT_EQ(manager->getActiveLayoutId(), "default-2x2");
}

TEST_F(ActiveLayoutsTest, EachDisplayKeepsItsOwnLayout) {
  manager->activateLayout("display-a-layout", "UUID-A");
  manager->activateLayout("display-b-layout", "UUID-B");
  EXPECT_EQ(assignments(), (std::map<std::string, std::string>{{"UUID-A", "display-a-layout"},
                                                               {"UUID-B", "display-b-layout"}}));
  EXPECT_EQ(manager->activeLayoutID("UUID-A"), "display-a-layout");
  EXPECT_EQ(manager->activeLayoutID("UUID-B"), "display-b-layout");
  EXPECT_EQ(manager->getActiveLayoutId(), "display-b-layout");
  EXPECT_FALSE(manager->isLayoutSuspended());
}

TEST_F(ActiveLayoutsTest, ComboActivatesOnAllItsDisplaysAndNoLayoutOnOne) {
  manager->activateLayout("combo", "UUID-B");
  EXPECT_EQ(assignments(),
            (std::map<std::string, std::string>{{"UUID-A", "combo"}, {"UUID-B", "combo"}}));
  manager->activateLayout(tessellonNoLayoutID, "UUID-A");
  EXPECT_EQ(assignments().at("UUID-A"), tessellonNoLayoutID);
  EXPECT_EQ(assignments().at("UUID-B"), "combo");
  EXPECT_EQ(manager->getActiveLayoutId(), "combo");
  EXPECT_FALSE(manager->activeLayoutID("UUID-A").has_value());
  EXPECT_FALSE(manager->isLayoutSuspended());
  manager->activateLayout(tessellonNoLayoutID, "UUID-B");
  EXPECT_TRUE(manager->isLayoutSuspended());
  EXPECT_EQ(manager->getActiveLayoutId(), tessellonNoLayoutID);
}

TEST_F(ActiveLayoutsTest, UnknownLayoutIsIgnored) {
  manager->activateLayout("missing", "UUID-A");
  EXPECT_TRUE(assignments().empty());
  EXPECT_FALSE(suite->hasStoredValue("activeLayoutId"));
}

TEST_F(ActiveLayoutsTest, NoLayoutWithoutEntriesSuspendsAndLoadsTheLastRealGrid) {
  manager->setActiveLayoutId("three");
  manager->setActiveLayoutId(tessellonNoLayoutID);
  EXPECT_TRUE(manager->isLayoutSuspended());
  GridConfig grid = manager->loadGridConfig(std::nullopt);
  EXPECT_EQ(grid.columns, 3);
  EXPECT_EQ(suite->stringForKey("lastActiveLayoutId"), "three");
}

TEST_F(ActiveLayoutsTest, EntriesOfDisconnectedDisplaysAreIgnoredForSuspension) {
  suite->set("activeLayoutIDsByDisplay", DefaultsDictionary{{"UUID-GONE", tessellonNoLayoutID}});
  manager->setActiveLayoutId("three");
  EXPECT_FALSE(manager->isLayoutSuspended());
  suite->set("activeLayoutId", tessellonNoLayoutID);
  EXPECT_TRUE(manager->isLayoutSuspended());
}

TEST_F(ActiveLayoutsTest, GlobalLayoutAppliesByItsCanvases) {
  manager->setActiveLayoutId("display-a-layout");
  EXPECT_EQ(manager->activeLayoutID("UUID-B"), "display-a-layout");  // one canvas: everywhere
  desktop->setScreens(
      {simDisplay(1, "UUID-A", "Display A", 0), simDisplay(3, "UUID-C", "Display C", 1440)});
  manager->setActiveLayoutId("combo");
  EXPECT_FALSE(manager->activeLayoutID("UUID-C").has_value());
  EXPECT_EQ(manager->activeLayoutID("UUID-A"), "combo");
}

TEST_F(ActiveLayoutsTest, ComboAvailabilityFollowsConnectedDisplays) {
  auto layouts = manager->getSavedLayouts();
  EXPECT_TRUE(manager->isDisplayComboAvailable(layouts[2]));
  desktop->setScreens({simDisplay(1, "UUID-A", "Display A", 0)});
  EXPECT_FALSE(manager->isDisplayComboAvailable(layouts[2]));
  EXPECT_TRUE(manager->isDisplayComboAvailable(layouts[1]));  // one canvas, display gone
  desktop->setScreens({simDisplay(1, "UUID-A", "Display A", 0),
                       simDisplay(2, "UUID-B", "Display B", 1440, 1920, 1080)});
  EXPECT_TRUE(manager->isDisplayComboAvailable(layouts[2]));
}

TEST_F(ActiveLayoutsTest, ActivationRecordsEveryNamedAppOnceAndChatGPTUnderCodex) {
  manager->setActiveLayoutId("combo");
  EXPECT_EQ(
      manager->featureSettings.lastActiveLayoutIdByApp,
      (std::map<std::string, std::string>{
          {"safari", "combo"}, {"chatgpt", "combo"}, {"codex", "combo"}, {"notes", "combo"}}));
  EXPECT_EQ(suite->dictionaryForKey("lastActiveLayoutIdByApp")->size(), 4u);
  suite->removeObject("lastActiveLayoutIdByApp");
  manager->setActiveLayoutId("combo");
  EXPECT_FALSE(suite->hasStoredValue("lastActiveLayoutIdByApp"));  // nothing changed
  EXPECT_EQ(suite->stringForKey("activeLayoutId"), "combo");
}

TEST_F(ActiveLayoutsTest, OnItsSavedDisplaysUsesTheDesignerDisplayForOneCanvas) {
  manager->setActiveLayoutId("combo");
  manager->setSelectedDesignerDisplayID("UUID-B");
  manager->activateLayoutOnItsSavedDisplays("display-a-layout");
  EXPECT_EQ(assignments(), (std::map<std::string, std::string>{{"UUID-A", "display-a-layout"},
                                                               {"UUID-B", "display-a-layout"}}));
  manager->activateLayoutOnItsSavedDisplays(tessellonNoLayoutID);
  EXPECT_EQ(manager->getActiveLayoutId(), tessellonNoLayoutID);
}

TEST_F(ActiveLayoutsTest, OnItsSavedDisplaysAddsATargetOnlyWhenNoCanvasDisplayIsConnected) {
  struct Case {
    std::vector<ScreenInfo> screens;
    std::map<std::string, std::string> expected;
  } cases[] = {
      // One of the combination's displays is here: only its canvases' displays.
      {{simDisplay(1, "UUID-A", "Display A", 0)}, {{"UUID-A", "combo"}, {"UUID-B", "combo"}}},
      // None is here: the main screen's display is assigned as well.
      {{simDisplay(3, "UUID-C", "Display C", 0)},
       {{"UUID-A", "combo"}, {"UUID-B", "combo"}, {"UUID-C", "combo"}}},
  };
  for (const auto& c : cases) {
    suite->removeObject("activeLayoutIDsByDisplay");
    suite->removeObject("activeLayoutId");
    desktop->setScreens(c.screens);
    manager->activateLayoutOnItsSavedDisplays("combo");
    EXPECT_EQ(assignments(), c.expected) << c.screens.front().name;
    EXPECT_EQ(manager->getActiveLayoutId(), "combo");
  }
}

TEST_F(ActiveLayoutsTest, RemovingALayoutForgetsItsEntries) {
  manager->activateLayout("combo", "UUID-A");
  manager->activateLayout("display-a-layout", "UUID-A");
  manager->removeLayoutFromActiveAssignments("combo");
  EXPECT_EQ(assignments(), (std::map<std::string, std::string>{{"UUID-A", "display-a-layout"}}));
}

TEST_F(ActiveLayoutsTest, MalformedAssignmentsReadAsEmpty) {
  suite->set("activeLayoutIDsByDisplay", DefaultsDictionary{{"UUID-A", 3}});
  EXPECT_TRUE(assignments().empty());
  suite->set("activeLayoutIDsByDisplay", "UUID-A");
  EXPECT_TRUE(assignments().empty());
}

TEST_F(ActiveLayoutsTest, DesignerDisplayIgnoresADisplayWithoutACanvas) {
  manager->setActiveLayoutId("display-a-layout");
  manager->setSelectedDesignerDisplayID("UUID-B");
  EXPECT_EQ(manager->selectedDesignerDisplayID(std::nullopt), "UUID-A");
  EXPECT_EQ(manager->selectedDesignerDisplayID(std::string("combo")), "UUID-B");
}

TEST_F(ActiveLayoutsTest, AddingADisplayAppendsAnEmptyCanvasWithNewIds) {
  manager->setActiveLayoutId("display-a-layout");
  EXPECT_TRUE(manager->addDisplayToActiveLayout(kA, std::nullopt));  // already there
  EXPECT_TRUE(manager->addDisplayToActiveLayout(kB, std::nullopt));
  auto layout = *manager->activeLayoutForEditing(std::nullopt);
  ASSERT_EQ(layout.displayLayouts->size(), 2u);
  const auto& added = (*layout.displayLayouts)[1];
  EXPECT_EQ(added.display, kB);
  EXPECT_EQ(added.config.slots.size(), 24u);
  EXPECT_EQ((*layout.displayLayouts)[0].config.slots[0].id, 0);
  std::set<int64_t> ids{0};
  for (const auto& slot : added.config.slots) ids.insert(slot.id);
  EXPECT_EQ(ids.size(), 25u);  // unique across both canvases
  EXPECT_EQ(suite->stringForKey("selectedLayoutDisplayID"), "UUID-B");
  EXPECT_FALSE(manager->addDisplayToActiveLayout(kB, std::string("missing")));
}

TEST_F(ActiveLayoutsTest, ResolvedCanvasesAreThoseOfConnectedScreens) {
  desktop->setScreens({simDisplay(2, "UUID-B", "Display B", 0, 1920, 1080)});
  auto combo = manager->getSavedLayouts()[2];
  auto resolved = manager->resolvedDisplayLayouts(combo);
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0].sourceLayoutID, "combo");
  EXPECT_EQ(resolved[0].screen.uuid, "UUID-B");
}

}  // namespace
}  // namespace tessellon
