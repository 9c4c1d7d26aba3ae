// The repair of one stored layout, given the displays and the domain as
// arguments: canvases for legacy layouts, moving canvases off displays that
// are gone (standard domain only), and the primary canvas after a disconnect.
#include "model/saved_layout_repair.h"

#include <gtest/gtest.h>

#include <set>

#include "model/display_identity.h"

namespace tessellon {
namespace {

// The repair tests build a NamedLayout by hand, pass it to repairSavedLayout with a
// LayoutRepairContext, and check both the returned flag and the layout, which is changed in place.
// The helpers turn the two descriptors below into the screens and canvases of those inputs. The
// standard context has only kMain connected, so a canvas on kSide stands for a display that is
// gone unless a test adds its screen. The last test checks the screen lookup alone, without a
// layout.
const TessellonDisplayDescriptor kMain{"UUID-MAIN", "Main Display", 1440, 900};
const TessellonDisplayDescriptor kSide{"UUID-SIDE", "Side Display", 1920, 1080};

// The descriptor's id becomes the uuid, while number is the run-time display id by which a test
// tells which screen was found. Screens sit side by side through x: kSide is put at 1440, the
// right edge of kMain.
ScreenInfo screenOf(const TessellonDisplayDescriptor& d, uint32_t number, double x) {
  ScreenInfo s;
  s.displayId = number;
  s.uuid = d.id;
  s.name = d.name;
  s.frame = Rect{x, 0, static_cast<double>(d.pixelWidth), static_cast<double>(d.pixelHeight)};
  // The origin stays and 25 comes off the height, so kMain's 900 becomes the 875 that
  // standardContext gives as its frame.
  s.visibleFrame = Rect{x, 0, static_cast<double>(d.pixelWidth), d.pixelHeight - 25.0};
  s.pixelWidth = static_cast<int>(d.pixelWidth);
  s.pixelHeight = static_cast<int>(d.pixelHeight);
  return s;
}

LayoutRepairContext standardContext() {
  return LayoutRepairContext{kMain, Rect{0, 0, 1440, 875}, {screenOf(kMain, 1, 0)}, true};
}

// The 2 by 1 grid has two slots and only the first gets an application. That is enough for the
// repair to count the grid as in use.
GridConfig gridWith(const std::string& app) {
  GridConfig grid = makeEmptyGridConfig(2, 1);
  grid.slots[0].appName = app;
  grid.slots[0].windowGroup = WindowGroupConfiguration::stack();
  return grid;
}

// The divider fractions are left unset.
DisplayLayout canvasOn(const TessellonDisplayDescriptor& d, GridConfig grid) {
  return DisplayLayout{d, std::move(grid), std::nullopt, std::nullopt};
}

// The height divided by is the 875 of the context's frame, not the display's full 900. The x
// divider at 480 of 1440 becomes one third.
TEST(RepairSavedLayout, LegacyLayoutGetsACanvasWithItsDividersAsFractionsOfTheMainFrame) {
  // y counts up from the frame's bottom: 700 of 875 is 0.8.
  NamedLayout layout{"legacy", "Legacy", gridWith("Mail"), std::vector<double>{480},
                     std::vector<double>{700}};
  EXPECT_TRUE(repairSavedLayout(layout, standardContext()));
  ASSERT_TRUE(layout.displayLayouts);
  ASSERT_EQ(layout.displayLayouts->size(), 1u);
  const DisplayLayout& canvas = (*layout.displayLayouts)[0];
  EXPECT_EQ(canvas.display, kMain);
  EXPECT_EQ(canvas.config, layout.config);
  EXPECT_EQ(canvas.normalizedDividerX, (std::vector<double>{480.0 / 1440}));
  EXPECT_EQ(canvas.normalizedDividerY, (std::vector<double>{700.0 / 875}));
  // A repaired layout needs nothing more.
  EXPECT_FALSE(repairSavedLayout(layout, standardContext()));
}

// With no display to put a canvas on and no frame to divide by, the repair leaves the layout as it
// is and reports no change.
TEST(RepairSavedLayout, WithoutAMainDisplayALegacyLayoutKeepsNoCanvases) {
  NamedLayout layout{"legacy", "Legacy", gridWith("Mail")};
  LayoutRepairContext noDisplays{std::nullopt, std::nullopt, {}, true};
  EXPECT_FALSE(repairSavedLayout(layout, noDisplays));
  EXPECT_FALSE(layout.displayLayouts);
}

// The first row is the one that moves. The others each differ from it in one respect: the domain,
// the connection, or the kind of display.
TEST(RepairSavedLayout, SingleCanvasMovesToTheMainDisplayOnlyWhenItsDisplayIsGoneInStandardRuns) {
  struct Case {
    const char* name;
    TessellonDisplayDescriptor display;
    bool sideConnected;
    bool standardDomain;
    std::string expectedDisplayID;
  };
  const TessellonDisplayDescriptor selfTestOther{"self-test-other", "Other", 800, 600};
  const Case cases[] = {
      {"gone, standard", kSide, false, true, "UUID-MAIN"},
      {"gone, scratch domain", kSide, false, false, "UUID-SIDE"},
      {"connected", kSide, true, true, "UUID-SIDE"},
      {"a self-test display", selfTestOther, false, true, "self-test-other"},
  };
  for (const auto& c : cases) {
    NamedLayout layout{"one", "One", gridWith("Mail")};
    // The canvas holds the same grid as the top level, so bringing the two into line changes
    // nothing and the returned flag reflects the move alone.
    layout.displayLayouts = std::vector<DisplayLayout>{canvasOn(c.display, gridWith("Mail"))};
    LayoutRepairContext context = standardContext();
    context.standardDomain = c.standardDomain;
    if (c.sideConnected) context.screens.push_back(screenOf(kSide, 2, 1440));
    bool changed = repairSavedLayout(layout, context);
    EXPECT_EQ((*layout.displayLayouts)[0].display.id, c.expectedDisplayID) << c.name;
    EXPECT_EQ(changed, c.expectedDisplayID != c.display.id) << c.name;
  }
}

TEST(RepairSavedLayout, SelfTestDisplayCanvasesMoveToTheMainDisplayInStandardRuns) {
  const TessellonDisplayDescriptor selfTestDisplay{"self-test-display-a", "A", 800, 600};
  NamedLayout layout{"two", "Two", gridWith("Mail")};
  layout.displayLayouts = std::vector<DisplayLayout>{canvasOn(kSide, gridWith("Mail")),
                                                     canvasOn(selfTestDisplay, gridWith("Notes"))};
  EXPECT_TRUE(repairSavedLayout(layout, standardContext()));
  EXPECT_EQ((*layout.displayLayouts)[0].display, kSide);  // two canvases: a gone one stays
  EXPECT_EQ((*layout.displayLayouts)[1].display, kMain);
}

// The main canvas is empty while the top level still holds Mail, which is how a layout looks after
// a disconnect. The repair copies the top-level grid into that canvas and then makes the two
// equal.
TEST(RepairSavedLayout, EmptyPrimaryCanvasTakesTheTopLevelGridBack) {
  // The top-level grid's ids as stored, and as the side canvas's ids become
  // once renumbered (2 and 3): the grid taken back is renumbered too.
  for (const int64_t firstTopLevelID : {0, 2}) {
    SCOPED_TRACE(firstTopLevelID);
    GridConfig top = gridWith("Mail");
    // Starting at 2, the top-level ids equal those the side canvas ends up with. A plain copy
    // would leave 2 and 3 in both canvases, and the set below would hold two ids instead of four.
    top.slots[0].id = firstTopLevelID;
    top.slots[1].id = firstTopLevelID + 1;
    NamedLayout layout{"two", "Two", top};
    layout.displayLayouts = std::vector<DisplayLayout>{canvasOn(kMain, makeEmptyGridConfig(2, 1)),
                                                       canvasOn(kSide, gridWith("Notes"))};
    EXPECT_TRUE(repairSavedLayout(layout, standardContext()));
    const auto& canvases = *layout.displayLayouts;
    EXPECT_EQ(canvases[0].config.slots[0].appName, "Mail");
    // The top level must match after the renumbering, so new slot ids given to the canvas have to
    // reach it too.
    EXPECT_EQ(layout.config, canvases[0].config);
    // Slot ids stay unique across the two canvases.
    std::set<int64_t> ids;
    for (const auto& canvas : canvases)
      for (const auto& slot : canvas.config.slots) ids.insert(slot.id);
    EXPECT_EQ(ids.size(), 4u);
  }
}

TEST(RepairSavedLayout, ALoneEmptyCanvasIsNoPlaceholder) {
  // With one canvas there is no disconnect to recover from: the top-level
  // grid follows the canvas, applications and all.
  NamedLayout layout{"one", "One", gridWith("Mail")};
  layout.displayLayouts = std::vector<DisplayLayout>{canvasOn(kMain, makeEmptyGridConfig(2, 1))};
  // The flag is true because the top-level grid changed, losing Mail. The canvas itself stays
  // empty.
  EXPECT_TRUE(repairSavedLayout(layout, standardContext()));
  EXPECT_FALSE(configHasAssignedApps((*layout.displayLayouts)[0].config));
  EXPECT_EQ(layout.config, (*layout.displayLayouts)[0].config);
}

// The opposite direction to the empty primary canvas: once the canvas has an application, it wins
// and the top level's Mail is replaced.
TEST(RepairSavedLayout, TopLevelGridFollowsAPrimaryCanvasThatHasApplications) {
  NamedLayout layout{"one", "One", gridWith("Mail")};
  layout.displayLayouts = std::vector<DisplayLayout>{canvasOn(kMain, gridWith("Notes"))};
  EXPECT_TRUE(repairSavedLayout(layout, standardContext()));
  EXPECT_EQ(layout.config.slots[0].appName, "Notes");
}

TEST(ScreenMatching, ListFormFindsByIdThenByNameAndSize) {
  std::vector<ScreenInfo> screens{screenOf(kMain, 1, 0), screenOf(kSide, 2, 1440)};
  EXPECT_EQ(screenMatching(kSide, screens)->displayId, 2u);
  TessellonDisplayDescriptor renamedId{"OTHER-UUID", "Side Display", 1920, 1080};
  EXPECT_EQ(screenMatching(renamedId, screens)->displayId, 2u);
  // The name agrees but 1280 by 1024 is not 1920 by 1080. The fallback needs both, so no screen is
  // found.
  TessellonDisplayDescriptor otherSize{"OTHER-UUID", "Side Display", 1280, 1024};
  EXPECT_FALSE(screenMatching(otherSize, screens));
}

}  // namespace
}  // namespace tessellon
