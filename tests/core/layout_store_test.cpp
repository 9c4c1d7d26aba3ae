// The saved-layout store: built-ins, the repairs on a fixture of stored
// legacy forms (and that a second load writes nothing), an unreadable list left
// alone by loads and backed up by saves, and the standard-domain-only moving
// of canvases.
#include <sys/stat.h>

#include <sstream>

#include "base/json.h"
#include "model/saved_layout_repair.h"
#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::ManagerTest;

class LayoutStoreTest : public ManagerTest {
 protected:
  void storeText(const std::string& text) { suite->set("savedLayouts", DefaultsValue::data(text)); }
  void storeLayouts(const std::vector<NamedLayout>& layouts) {
    storeText(json::dumpStrict(json::encode(layouts)));
  }
  std::vector<NamedLayout> storedLayouts() {
    auto text = suite->object("savedLayouts")->dataText();
    return *json::decodeText<std::vector<NamedLayout>>(*text);
  }
  // The domain file is replaced (new inode) on every write.
  ino_t fileIdentity() {
    struct stat st {};
    ::stat(domainFile("tessellon.unit-test").c_str(), &st);
    return st.st_ino;
  }
  std::string storedText() { return *suite->object("savedLayouts")->dataText(); }
};

TEST_F(LayoutStoreTest, AbsentListGivesTheBuiltInsAndTheNextLoadAddsCanvases) {
  auto first = manager->layouts().getSavedLayouts();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].id, "default-2x2");
  EXPECT_EQ(first[0].name, "Default 2x2 Grid");
  EXPECT_EQ(first[1].id, "default-3col");
  EXPECT_EQ(first[1].config.columns, 3);
  EXPECT_FALSE(first[0].displayLayouts.has_value());
  EXPECT_EQ(storedLayouts().size(), 2u);

  auto second = manager->layouts().getSavedLayouts();
  ASSERT_TRUE(second[0].displayLayouts.has_value());
  ASSERT_EQ(second[0].displayLayouts->size(), 1u);
  EXPECT_EQ((*second[0].displayLayouts)[0].display.id, "UUID-MAIN");
  EXPECT_EQ((*second[0].displayLayouts)[0].config, first[0].config);
  EXPECT_FALSE((*second[0].displayLayouts)[0].normalizedDividerX.has_value());
  EXPECT_TRUE(storedLayouts()[1].displayLayouts.has_value());
}

TEST_F(LayoutStoreTest, StoredEmptyListStaysEmptyAndIsNotWritten) {
  storeText("[]");
  ino_t before = fileIdentity();
  EXPECT_TRUE(manager->layouts().getSavedLayouts().empty());
  EXPECT_EQ(fileIdentity(), before);
}

// Legacy forms: no canvases with absolute dividers, a duplicate application,
// a slot without a group, a group in mode single, canvases with colliding ids,
// an empty placeholder primary canvas, a top-level grid that disagrees.
const char* kLegacyFixture = R"([
 {"id":"legacy","name":"Legacy","customDividerX":[720],"customDividerY":[437.5],
  "config":{"columns":3,"rows":1,"slots":[
   {"id":0,"appName":"Finder","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1},
   {"id":1,"appName":" finder ","colStart":1,"colSpan":1,"rowStart":0,"rowSpan":1,
    "windowGroup":{"mode":"tile","arrangement":"auto","columns":2,"rows":1,"overflow":"stack",
      "collapseEmptySubslots":false,"subslots":[],"preferredWindowFingerprints":[]}},
   {"id":2,"appName":"Mail","colStart":2,"colSpan":1,"rowStart":0,"rowSpan":1,
    "windowGroup":{"mode":"single","arrangement":"vertical","columns":2,"rows":1,"overflow":"stack",
      "collapseEmptySubslots":false,"subslots":[],"preferredWindowFingerprints":["a"]}}]}},
 {"id":"two","name":"Two Displays",
  "config":{"columns":1,"rows":1,"slots":[
   {"id":0,"appName":"ChatGPT","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1}]},
  "displayLayouts":[
   {"display":{"id":"display-a","name":"Display A","pixelWidth":1920,"pixelHeight":1080},
    "config":{"columns":1,"rows":1,"slots":[
     {"id":0,"appName":"None","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1}]}},
   {"display":{"id":"display-b","name":"Display B","pixelWidth":2560,"pixelHeight":1440},
    "config":{"columns":2,"rows":1,"slots":[
     {"id":0,"appName":"Notes","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1},
     {"id":1,"appName":"   ","colStart":1,"colSpan":1,"rowStart":0,"rowSpan":1}]}}]},
 {"id":"mismatch","name":"Mismatch",
  "config":{"columns":1,"rows":1,"slots":[]},
  "displayLayouts":[
   {"display":{"id":"display-a","name":"Display A","pixelWidth":1920,"pixelHeight":1080},
    "config":{"columns":2,"rows":1,"slots":[
     {"id":0,"appName":"Safari","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1,
      "windowGroup":{"mode":"stack","arrangement":"auto","columns":2,"rows":1,"overflow":"stack",
       "collapseEmptySubslots":false,"subslots":[],"preferredWindowFingerprints":[]}},
     {"id":1,"appName":"None","colStart":1,"colSpan":1,"rowStart":0,"rowSpan":1}]}},
   {"display":{"id":"display-b","name":"Display B","pixelWidth":2560,"pixelHeight":1440},
    "config":{"columns":1,"rows":1,"slots":[]}}]}
])";

TEST_F(LayoutStoreTest, RepairsTheLegacyFormsAndASecondLoadWritesNothing) {
  storeText(kLegacyFixture);
  ::testing::internal::CaptureStdout();
  auto layouts = manager->layouts().getSavedLayouts();
  std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(layouts.size(), 3u);

  // Legacy: duplicate cleared, groups upgraded, one canvas with converted dividers.
  const NamedLayout& legacy = layouts[0];
  EXPECT_EQ(legacy.config.slots[1].appName, "None");
  EXPECT_FALSE(legacy.config.slots[1].windowGroup.has_value());
  EXPECT_EQ(legacy.config.slots[0].windowGroup, WindowGroupConfiguration::stack());
  ASSERT_TRUE(legacy.config.slots[2].windowGroup.has_value());
  EXPECT_EQ(legacy.config.slots[2].windowGroup->mode, AppWindowMode::stack);
  EXPECT_EQ(legacy.config.slots[2].windowGroup->arrangement, AppWindowArrangement::vertical);
  ASSERT_TRUE(legacy.displayLayouts.has_value());
  ASSERT_EQ(legacy.displayLayouts->size(), 1u);
  const DisplayLayout& canvas = (*legacy.displayLayouts)[0];
  EXPECT_EQ(canvas.display.id, "UUID-MAIN");
  EXPECT_EQ(canvas.normalizedDividerX, std::vector<double>{0.5});  // (720 - 0) / 1440
  EXPECT_EQ(canvas.normalizedDividerY, std::vector<double>{0.5});  // 437.5 / 875
  EXPECT_EQ(legacy.customDividerX, std::vector<double>{720});
  EXPECT_EQ(canvas.config, legacy.config);

  // Two displays: placeholder primary recovered, ids unique, blank slot untouched.
  const NamedLayout& two = layouts[1];
  const auto& twoCanvases = *two.displayLayouts;
  EXPECT_EQ(twoCanvases[0].config.slots[0].appName, "ChatGPT");
  EXPECT_EQ(two.config, twoCanvases[0].config);
  EXPECT_EQ(twoCanvases[0].config.slots[0].id, 0);
  // The repeated 0 takes the next id above all in use; the unique 1 keeps its id.
  EXPECT_EQ(twoCanvases[1].config.slots[0].id, 2);
  EXPECT_EQ(twoCanvases[1].config.slots[1].id, 1);
  EXPECT_FALSE(twoCanvases[1].config.slots[1].windowGroup.has_value());
  EXPECT_EQ(twoCanvases[1].config.slots[0].windowGroup, WindowGroupConfiguration::stack());
  EXPECT_NE(printed.find("[Tessellon] Recovered primary canvas for Two Displays after a display "
                         "disconnect.\n"),
            std::string::npos);
  // Multi-canvas layouts keep their canvases on disconnected displays.
  EXPECT_EQ(twoCanvases[0].display.id, "display-a");
  EXPECT_EQ(twoCanvases[1].display.id, "display-b");

  // Mismatch: the top-level grid follows the populated primary canvas silently.
  EXPECT_EQ(layouts[2].config, (*layouts[2].displayLayouts)[0].config);
  EXPECT_EQ(printed.find("Mismatch"), std::string::npos);

  // What was returned is what was stored.
  std::string afterFirst = storedText();
  EXPECT_EQ(afterFirst, json::dumpStrict(json::encode(layouts)));

  ino_t before = fileIdentity();
  ::testing::internal::CaptureStdout();
  auto again = manager->layouts().getSavedLayouts();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(fileIdentity(), before);
  EXPECT_EQ(storedText(), afterFirst);
  EXPECT_EQ(json::dumpStrict(json::encode(again)), afterFirst);
}

// A stored list that cannot be read is never written over by a load: the load
// works with the built-ins in memory. The first save that replaces the list
// keeps it under "savedLayouts.unreadable", a later one under a key of its
// own, and no backup is ever overwritten.
TEST_F(LayoutStoreTest, ALoadLeavesAnUnreadableListAsItIs) {
  const std::string unreadable = R"([{"id":"x","name":"Mine","config":{"columns":2}}])";
  storeText(unreadable);
  ino_t before = fileIdentity();
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 2; ++i) {
    auto layouts = manager->layouts().getSavedLayouts();
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[0].id, "default-2x2");
    EXPECT_EQ(layouts[1].id, "default-3col");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(storedText(), unreadable);
  EXPECT_EQ(fileIdentity(), before);
  EXPECT_FALSE(suite->hasStoredValue("savedLayouts.unreadable"));
}

TEST_F(LayoutStoreTest, EachUnreadableListIsBackedUpUnderItsOwnKeyWhenASaveReplacesIt) {
  const std::string first = R"([{"id":"x","name":"Mine","config":{"columns":2}}])";
  storeText(first);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(
      manager->layouts().renameLayout("default-2x2", "Renamed"));  // reads the built-ins, saves
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(suite->object("savedLayouts.unreadable")->dataText(), first);
  EXPECT_EQ(storedLayouts()[0].name, "Renamed");
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_NE(printed.find("\"savedLayouts.unreadable\""), std::string::npos) << printed;

  // A second, different unreadable list: the load leaves it, the save keeps it
  // under a time-stamped key (the main queue's clock) and the first backup stays.
  const std::string second = "not json at all";
  storeText(second);
  EXPECT_EQ(manager->layouts().getSavedLayouts()[0].name, "Default 2x2 Grid");
  EXPECT_EQ(storedText(), second);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(manager->layouts().renameLayout("default-3col", "Three"));
  printed = ::testing::internal::GetCapturedStdout();
  const std::string stamped = "savedLayouts.unreadable-20270115T080000Z";
  ASSERT_TRUE(suite->hasStoredValue(stamped)) << printed;
  EXPECT_EQ(suite->object(stamped)->dataText(), second);
  EXPECT_NE(printed.find(stamped), std::string::npos) << printed;
  EXPECT_EQ(suite->object("savedLayouts.unreadable")->dataText(), first);
  EXPECT_EQ(storedLayouts()[1].name, "Three");

  // A third in the same second does not collide; a later second gets its stamp.
  storeText(R"({"third": true})");
  manager->layouts().renameLayout("default-3col", "Again");
  queue->advance(61);
  storeText("[1, 2]");
  manager->layouts().renameLayout("default-3col", "Later");
  EXPECT_EQ(suite->object(stamped)->dataText(), second);
  EXPECT_EQ(suite->object(stamped + "-2")->dataText(), R"({"third": true})");
  EXPECT_EQ(suite->object("savedLayouts.unreadable-20270115T080101Z")->dataText(), "[1, 2]");
  EXPECT_EQ(suite->object("savedLayouts.unreadable")->dataText(), first);
  EXPECT_EQ(storedLayouts()[1].name, "Later");
}

TEST_F(LayoutStoreTest, NonDataValueIsKeptAsideToo) {
  suite->set("savedLayouts", "a string, not data");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(manager->layouts().getSavedLayouts().size(), 2u);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(suite->stringForKey("savedLayouts.unreadable"), "a string, not data");
}

TEST_F(LayoutStoreTest, ReadableListsAreNeverBackedUp) {
  manager->layouts().getSavedLayouts();
  manager->layouts().renameLayout("default-2x2", "Renamed");
  EXPECT_FALSE(suite->hasStoredValue("savedLayouts.unreadable"));
}

TEST_F(LayoutStoreTest, SingleCanvasOnAGoneDisplayMovesOnlyUnderTheStandardDomain) {
  NamedLayout single("single", "Single", makeEmptyGridConfig(1, 1), std::nullopt, std::nullopt,
                     std::vector<DisplayLayout>{DisplayLayout({"gone", "Gone Display", 800, 600},
                                                              makeEmptyGridConfig(1, 1))});
  NamedLayout fixture(
      "fixture", "Fixture", makeEmptyGridConfig(1, 1), std::nullopt, std::nullopt,
      std::vector<DisplayLayout>{
          DisplayLayout({"self-test-display-a", "A", 800, 600}, makeEmptyGridConfig(1, 1)),
          DisplayLayout({"display-b", "B", 800, 600}, makeEmptyGridConfig(1, 1))});
  // Other self-test displays are never taken for gone displays.
  NamedLayout selfTestSingle(
      "self-test-single", "Self Test Single", makeEmptyGridConfig(1, 1), std::nullopt, std::nullopt,
      std::vector<DisplayLayout>{
          DisplayLayout({"self-test-other", "Other", 800, 600}, makeEmptyGridConfig(1, 1))});
  storeLayouts({single, fixture, selfTestSingle});
  auto injected = manager->layouts().getSavedLayouts();
  EXPECT_EQ((*injected[0].displayLayouts)[0].display.id, "gone");
  EXPECT_EQ((*injected[1].displayLayouts)[0].display.id, "self-test-display-a");

  auto standard = UserDefaults::standard();
  standard->set("savedLayouts", *suite->object("savedLayouts"));
  ScopedSettingsDomain standardScope(standard);
  auto moved = manager->layouts().getSavedLayouts();
  EXPECT_EQ((*moved[0].displayLayouts)[0].display.id, "UUID-MAIN");
  EXPECT_EQ((*moved[1].displayLayouts)[0].display.id, "UUID-MAIN");
  EXPECT_EQ((*moved[1].displayLayouts)[1].display.id, "display-b");  // two canvases: kept
  EXPECT_EQ((*moved[2].displayLayouts)[0].display.id, "self-test-other");
}

TEST(SavedLayoutRepair, UpgradedSlotsLeavesEmptySlotsAlone) {
  std::vector<WindowSlot> slots{{0, "None", 0, 1, 0, 1, std::nullopt},
                                {1, "  \n", 1, 1, 0, 1, std::nullopt},
                                {2, "none", 2, 1, 0, 1, std::nullopt}};
  auto upgraded = upgradedSlots(slots);
  EXPECT_TRUE(upgraded.changed);
  EXPECT_FALSE(upgraded.slots[0].windowGroup.has_value());
  EXPECT_FALSE(upgraded.slots[1].windowGroup.has_value());
  EXPECT_TRUE(upgraded.slots[2].windowGroup.has_value());  // lower-case "none" is a name
  EXPECT_FALSE(upgradedSlots(upgraded.slots).changed);
}

TEST(SavedLayoutRepair, LegacyDividersNeedAFrameWithExtent) {
  Rect frame{100, 50, 800, 0};
  EXPECT_EQ(normalizedLegacyDividersX(std::vector<double>{500}, frame), std::vector<double>{0.5});
  EXPECT_FALSE(normalizedLegacyDividersY(std::vector<double>{60}, frame).has_value());
  EXPECT_FALSE(normalizedLegacyDividersX(std::nullopt, frame).has_value());
  EXPECT_FALSE(normalizedLegacyDividersX(std::vector<double>{1}, std::nullopt).has_value());
}

}  // namespace
}  // namespace tessellon
