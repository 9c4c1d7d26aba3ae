// Divider memory: live dividers stored into the active layout as fractions.
#include <gtest/gtest.h>

#include "app/shell_fixture.h"
#include "core/layout_store.h"
#include "model/ids.h"

namespace tessellon::testing {
namespace {

const TessellonDisplayDescriptor kMain{"UUID-MAIN", "Main Display", 1440, 900};
const TessellonDisplayDescriptor kAway{"UUID-AWAY", "Away", 1280, 1024};

std::vector<ScreenInfo> mainScreen() {
  // Usable frame 1440 x 875 from the origin (the top 25 points are the menu bar).
  return {simDisplay(1, "UUID-MAIN", "Main Display", 0)};
}

// The layout's own grid is copied from the first canvas, so the list must not be empty, and the
// copy has to happen before the canvases are moved away.
NamedLayout layoutWith(std::vector<DisplayLayout> canvases) {
  NamedLayout layout{"l", "L", canvases.front().config};
  layout.displayLayouts = std::move(canvases);
  return layout;
}

TEST(StoreDividersInLayoutTest, LiveDividersBecomeFractionsOfTheUsableFrame) {
  NamedLayout layout = layoutWith({DisplayLayout{kMain, makeEmptyGridConfig(2, 3)}});
  // The two maps hold live vertical and horizontal lines in points, keyed by display ID. 720 of
  // 1440 gives 0.5; the single horizontal line doesn't fit three rows, so no Y list is stored.
  storeDividersInLayout(layout, mainScreen(), {{"UUID-MAIN", {720}}}, {{"UUID-MAIN", {500}}},
                        std::nullopt);
  const DisplayLayout& canvas = layout.displayLayouts->front();
  EXPECT_EQ(canvas.normalizedDividerX, (std::vector<double>{0.5}));
  EXPECT_EQ(canvas.normalizedDividerY, std::nullopt);  // three rows want two lines
}

// One column and one row need no lines, so even without live entries the right number is present,
// and an empty list is stored rather than none. The JSON check makes sure that the empty list is
// written out and not dropped.
TEST(StoreDividersInLayoutTest, AOneColumnCanvasStoresAnEmptyList) {
  NamedLayout layout = layoutWith({DisplayLayout{kMain, makeEmptyGridConfig(1, 1)}});
  storeDividersInLayout(layout, mainScreen(), {}, {}, std::nullopt);
  EXPECT_EQ(layout.displayLayouts->front().normalizedDividerX, std::vector<double>{});
  EXPECT_EQ(layout.displayLayouts->front().normalizedDividerY, std::vector<double>{});
  EXPECT_NE(layout.toJson().dump().find("\"normalizedDividerX\":[]"), std::string::npos);
}

TEST(StoreDividersInLayoutTest, ACanvasWhoseDisplayIsAwayKeepsItsFractions) {
  NamedLayout layout = layoutWith({DisplayLayout{kAway, makeEmptyGridConfig(2, 1), {{0.3}}}});
  // The live line at 100 is offered on purpose: with no attached screen of that ID there is no
  // frame to divide by, so 0.3 must survive.
  storeDividersInLayout(layout, mainScreen(), {{"UUID-AWAY", {100}}}, {}, std::nullopt);
  EXPECT_EQ(layout.displayLayouts->front().normalizedDividerX, (std::vector<double>{0.3}));
}

// Fractions of an empty area would not be finite, and a list holding one
// could not be stored at all: that canvas keeps what it had, the others take
// their lines.
TEST(StoreDividersInLayoutTest, ACanvasOnADisplayWithoutAUsableAreaKeepsItsFractions) {
  NamedLayout layout = layoutWith({DisplayLayout{kMain, makeEmptyGridConfig(2, 1)},
                                   DisplayLayout{kAway, makeEmptyGridConfig(2, 1), {{0.3}}}});
  std::vector<ScreenInfo> screens = mainScreen();
  // This time the second display is attached and has a live line, so the missing usable area is
  // what protects 0.3, not an absent screen.
  screens.push_back(simDisplay(2, "UUID-AWAY", "Away", 1440, 1280, 0));
  storeDividersInLayout(layout, screens, {{"UUID-MAIN", {720}}, {"UUID-AWAY", {1800}}}, {},
                        std::nullopt);
  EXPECT_EQ((*layout.displayLayouts)[0].normalizedDividerX, (std::vector<double>{0.5}));
  EXPECT_EQ((*layout.displayLayouts)[1].normalizedDividerX, (std::vector<double>{0.3}));
  // Writing strictly would throw if a fraction that isn't finite had reached either canvas.
  EXPECT_NO_THROW(json::dumpStrict(layout.toJson()));
}

TEST(StoreDividersInLayoutTest, TheTopLevelListsNeedBothLiveListsOfTheDesignerDisplay) {
  NamedLayout layout = layoutWith({DisplayLayout{kMain, makeEmptyGridConfig(2, 2)}});
  // Marker values that no live line uses, so an overwrite of either list would show.
  layout.customDividerX = std::vector<double>{1};
  layout.customDividerY = std::vector<double>{2};
  // Live X lines alone must leave both lists as they were, so that X and Y never come from
  // different moments.
  storeDividersInLayout(layout, mainScreen(), {{"UUID-MAIN", {720}}}, {}, "UUID-MAIN");
  EXPECT_EQ(layout.customDividerX, (std::vector<double>{1}));
  EXPECT_EQ(layout.customDividerY, (std::vector<double>{2}));
  storeDividersInLayout(layout, mainScreen(), {{"UUID-MAIN", {720}}}, {{"UUID-MAIN", {400}}},
                        "UUID-MAIN");
  // Unlike the canvas fractions, the top-level lists keep the live positions in points.
  EXPECT_EQ(layout.customDividerX, (std::vector<double>{720}));
  EXPECT_EQ(layout.customDividerY, (std::vector<double>{400}));
}

class DividerMemoryTest : public ShellTest {};

TEST_F(DividerMemoryTest, NoActiveSavedLayoutWritesNothing) {
  // Two ways to have no layout to write to: the ID that stands for no layout, and an ID that
  // matches none of the saved ones.
  for (std::string active : {std::string(tessellonNoLayoutID), std::string("gone")}) {
    // The built-ins are stored, then repaired once, before the list is taken.
    manager->layouts().getSavedLayouts();
    manager->layouts().getSavedLayouts();
    manager->layouts().setActiveLayoutId(active);
    const auto file = suite->dictionaryRepresentation();
    shell().saveCurrentDividersToMemory();
    const auto after = suite->dictionaryRepresentation();
    // This direction finds added or changed keys; the size comparison after the loop finds removed
    // ones.
    for (const auto& [key, value] : after)
      EXPECT_TRUE(file.count(key) && file.at(key) == value) << active << " " << key;
    EXPECT_EQ(after.size(), file.size()) << active;
  }
}

// A round trip: 0.25 of 1440 becomes a live line at 360, and saving divides it by 1440 again, so
// the stored fraction must not drift.
TEST_F(DividerMemoryTest, TheActiveLayoutIsStoredWithTheLiveDividers) {
  NamedLayout layout = layoutWith({DisplayLayout{kMain, makeEmptyGridConfig(2, 1), {{0.25}}}});
  manager->layouts().storeSavedLayouts({layout});
  manager->layouts().setActiveLayoutId("l");
  // The layout has to be stored and active before this call, which takes its fractions from there.
  manager->windows().prepareRuntimeDisplayContexts();  // live dividers from the stored fractions
  ASSERT_EQ(manager->windows().runtimeContexts().dividerXByDisplayID.at("UUID-MAIN"),
            (std::vector<double>{360}));
  shell().saveCurrentDividersToMemory();
  auto saved = manager->layouts().getSavedLayouts();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].displayLayouts->front().normalizedDividerX, (std::vector<double>{0.25}));
  // The layout was built with X fractions alone; its single row needs no line, so Y is an empty
  // list after saving.
  EXPECT_EQ(saved[0].displayLayouts->front().normalizedDividerY, std::vector<double>{});
}

}  // namespace
}  // namespace tessellon::testing
