// Binding active layouts to connected screens: canvas choice, slot renumbering
// across screens, absolute dividers, the designer's grid and the lookups.
#include "windows/runtime_slots.h"

#include <gtest/gtest.h>

#include "model/display_identity.h"
#include "model/ids.h"

namespace tessellon {
namespace {

// The visible frame equals the full frame, as if there were no menu bar or dock; tests that need a
// difference change it afterwards. The pixel size equals the size in points.
ScreenInfo screen(uint32_t number, std::string uuid, Rect frame) {
  ScreenInfo s;
  s.displayId = number;
  s.uuid = std::move(uuid);
  s.name = "Screen " + std::to_string(number);
  s.frame = frame;
  s.visibleFrame = frame;
  s.pixelWidth = static_cast<int>(frame.width());
  s.pixelHeight = static_cast<int>(frame.height());
  return s;
}

// The three screens lie side by side, with C to the left of the origin, so a divider computed
// without the screen's own offset would give a wrong number on B or C.
const ScreenInfo kA = screen(1, "A", Rect(0, 0, 1000, 900));
const ScreenInfo kB = screen(2, "B", Rect(1000, 0, 1440, 900));
const ScreenInfo kC = screen(3, "C", Rect(-800, 0, 800, 600));

// The "Stored" name and the 1 x 1 size differ from those of the simulated screens, so a test can
// tell whether a canvas kept its saved display or took that of the connected screen.
TessellonDisplayDescriptor descriptor(const std::string& id) { return {id, "Stored " + id, 1, 1}; }

// The slot spans one column and one row.
WindowSlot slot(SlotID id, std::string app, int64_t col, int64_t row) {
  return WindowSlot(id, std::move(app), col, 1, row, 1);
}

GridConfig grid(int64_t columns, int64_t rows, std::vector<WindowSlot> slots) {
  return GridConfig{columns, rows, std::move(slots)};
}

GridConfig threeSlots() {
  return grid(3, 1, {slot(0, "Mail", 0, 0), slot(1, "Notes", 1, 0), slot(2, "Music", 2, 0)});
}

// The lookup installed here finds no layout for any display, so unless a test replaces it, a
// screen gets a layout only through the assignments.
RuntimeDisplayInputs inputsFor(std::vector<NamedLayout> layouts, std::vector<ScreenInfo> screens,
                               std::map<std::string, std::string> assignments) {
  RuntimeDisplayInputs in;
  in.savedLayouts = std::move(layouts);
  in.screens = std::move(screens);
  in.assignments = std::move(assignments);
  in.activeLayoutID = [](const std::string&) { return std::optional<std::string>{}; };
  return in;
}

std::vector<SlotID> idsOf(const GridConfig& config) {
  std::vector<SlotID> ids;
  for (const auto& s : config.slots) ids.push_back(s.id);
  return ids;
}

TEST(RuntimeDisplayContexts, OneScreenLayoutWithoutCanvasesUsesTopLevelGrid) {
  NamedLayout layout("L", "Plain", threeSlots());
  auto in = inputsFor({layout}, {kA}, {});
  // With no assignments, this lookup is the only way screen A gets its layout.
  in.activeLayoutID = [](const std::string& display) {
    return display == "A" ? std::optional<std::string>("L") : std::nullopt;
  };
  auto ctx = prepareRuntimeDisplayContexts(in);

  ASSERT_EQ(ctx.activeDisplayLayouts.size(), 1u);
  const auto& bound = ctx.activeDisplayLayouts[0];
  EXPECT_EQ(bound.sourceLayoutID, "L");
  EXPECT_EQ(bound.layout.display.id, "A");
  EXPECT_EQ(bound.layout.config, threeSlots());
  EXPECT_FALSE(bound.layout.normalizedDividerX);
  // Three even columns on a screen 1000 wide give two inner dividers, and a single row gives none.
  EXPECT_EQ(ctx.dividerXByDisplayID.at("A"), (std::vector<double>{1000.0 / 3, 2000.0 / 3}));
  EXPECT_TRUE(ctx.dividerYByDisplayID.at("A").empty());
  for (SlotID id : {0, 1, 2}) {
    // The key joins layout id, display id and the slot's stored id. On the first screen bound, the
    // stored ids are free and become the runtime ids unchanged.
    EXPECT_EQ(ctx.runtimeSlotIDBySourceKey.at("L:A:" + std::to_string(id)), id);
    EXPECT_EQ(ctx.runtimeDisplayID(id), "A");
    EXPECT_EQ(ctx.runtimeLayoutIDBySlotID.at(id), "L");
    EXPECT_EQ(ctx.runtimeVisibleFrame(id), kA.visibleFrame);
    EXPECT_EQ(ctx.runtimeConfigBySlotID.at(id), threeSlots());
  }
  EXPECT_EQ(ctx.runtimeSlotIDBySourceKey.size(), 3u);
  EXPECT_EQ(ctx.activeConfig, threeSlots());
}

TEST(RuntimeDisplayContexts, SameLayoutOnTwoScreensRenumbersTheSecond) {
  // The layout has a canvas for A only, and screen B, having none of its own, is given the same
  // grid.
  NamedLayout layout("L", "Shared", threeSlots(), std::nullopt, std::nullopt,
                     std::vector<DisplayLayout>{DisplayLayout(descriptor("A"), threeSlots())});
  auto ctx = prepareRuntimeDisplayContexts(inputsFor({layout}, {kA, kB}, {{"A", "L"}, {"B", "L"}}));

  ASSERT_EQ(ctx.activeDisplayLayouts.size(), 2u);
  EXPECT_EQ(idsOf(ctx.activeDisplayLayouts[0].layout.config), (std::vector<SlotID>{0, 1, 2}));
  // Runtime ids are unique across screens. A has taken 0 to 2, so B's slots continue at 3, while
  // the source keys still carry the stored ids: "L:B:0" leads to 3.
  EXPECT_EQ(idsOf(ctx.activeDisplayLayouts[1].layout.config), (std::vector<SlotID>{3, 4, 5}));
  EXPECT_EQ(ctx.activeDisplayLayouts[1].layout.display.id, "B");
  EXPECT_EQ(ctx.runtimeSlotIDBySourceKey.at("L:B:0"), 3);
  EXPECT_EQ(ctx.runtimeSlotIDBySourceKey.at("L:B:2"), 5);
  EXPECT_EQ(ctx.runtimeSlotIDBySourceKey.at("L:A:0"), 0);

  auto slots = ctx.runtimeSlots(std::vector<ScreenInfo>{kA, kB});
  ASSERT_EQ(slots.size(), 6u);
  // Slots come screen by screen, in canvas order, so here the index equals the runtime id.
  for (size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(slots[i].slot.id, static_cast<SlotID>(i));
    EXPECT_EQ(slots[i].displayID, i < 3 ? "A" : "B");
    EXPECT_EQ(slots[i].visibleFrame, i < 3 ? kA.visibleFrame : kB.visibleFrame);
    // The grid each slot carries is the one holding its runtime id.
    EXPECT_EQ(slots[i].config, ctx.runtimeConfigBySlotID.at(slots[i].slot.id));
  }
  EXPECT_EQ(ctx.runtimeSlot(4)->appName, "Notes");
  EXPECT_EQ(ctx.runtimeSlot(4)->id, 4);
  EXPECT_EQ(ctx.runtimeDisplayID(4), "B");
  // 6 is one past the last runtime id; the lookups answer an unknown id with an empty result.
  EXPECT_FALSE(ctx.runtimeSlot(6));
  EXPECT_FALSE(ctx.runtimeVisibleFrame(6));
  EXPECT_FALSE(ctx.runtimeDisplayID(6));
}

TEST(RuntimeDisplayContexts, CanvasForADisplayThatIsNotConnectedServesAnotherScreen) {
  GridConfig gridA = grid(2, 1, {slot(0, "Mail", 0, 0), slot(1, "Notes", 1, 0)});
  GridConfig gridB = grid(1, 1, {slot(2, "Music", 0, 0)});
  NamedLayout layout(
      "L", "Two", gridA, std::nullopt, std::nullopt,
      std::vector<DisplayLayout>{DisplayLayout(descriptor("A"), gridA, std::vector<double>{0.25}),
                                 DisplayLayout(descriptor("B"), gridB)});
  auto ctx = prepareRuntimeDisplayContexts(inputsFor({layout}, {kA, kC}, {{"A", "L"}, {"C", "L"}}));

  ASSERT_EQ(ctx.activeDisplayLayouts.size(), 2u);
  const auto& onC = ctx.activeDisplayLayouts[1].layout;
  // The borrowed canvas takes on the identity of the connected screen, not the stored one.
  EXPECT_EQ(onC.display, screenDisplayDescriptor(kC));
  EXPECT_EQ(onC.normalizedDividerX, std::vector<double>{0.25});
  // Stored ids 0 and 1 are already in use on screen A, so the copies on C become 2 and 3. The 2 in
  // B's unused grid does not count as taken.
  EXPECT_EQ(idsOf(onC.config), (std::vector<SlotID>{2, 3}));
  EXPECT_EQ(onC.config.slots[0].appName, "Mail");
  // Screen C's frame starts at x = -800, 800 wide.
  EXPECT_EQ(ctx.dividerXByDisplayID.at("C"), std::vector<double>{-600});
  // One quarter of 1000 points; the same fraction lands on a different position on each screen.
  EXPECT_EQ(ctx.dividerXByDisplayID.at("A"), std::vector<double>{250});
  EXPECT_EQ(ctx.runtimeSlotIDBySourceKey.at("L:C:1"), 3);
}

TEST(RuntimeDisplayContexts, DuplicateIdInOneGridGetsLargestPlusOne) {
  GridConfig g =
      grid(3, 1, {slot(0, "Mail", 0, 0), slot(1, "Notes", 1, 0), slot(1, "Music", 2, 0)});
  NamedLayout layout("L", "Dup", g);
  auto ctx = prepareRuntimeDisplayContexts(inputsFor({layout}, {kA}, {{"A", "L"}}));
  ASSERT_EQ(ctx.activeDisplayLayouts.size(), 1u);
  // The first slot with id 1 keeps it. The second clashes and gets the largest id plus one, 1 + 1
  // = 2.
  EXPECT_EQ(idsOf(ctx.activeDisplayLayouts[0].layout.config), (std::vector<SlotID>{0, 1, 2}));
  // Both stored 1s share a key; the later slot's runtime id wins.
  EXPECT_EQ(ctx.runtimeSlotIDBySourceKey.at("L:A:1"), 2);
  EXPECT_EQ(ctx.runtimeSlot(2)->appName, "Music");
  EXPECT_EQ(ctx.runtimeSlot(1)->appName, "Notes");
}

TEST(RuntimeDisplayContexts, NormalizedDividersApplyOnlyWithTheRightCount) {
  struct Case {
    const char* name;
    int64_t columns, rows;
    std::optional<std::vector<double>> x, y;
    std::vector<double> expectedX, expectedY;
  };
  // Two columns need exactly one fraction, and three rows need two; any other count is ignored and
  // the cells are even, hence 500 and {600, 300}. Row dividers run from the top down in
  // coordinates that grow upward, so they decrease: 0.75 and 0.25 of 900 give 675 and 225. A grid
  // without columns has no dividers.
  const Case cases[] = {
      {"x fractions", 2, 1, std::vector<double>{0.25}, std::nullopt, {250}, {}},
      {"x wrong count", 2, 1, std::vector<double>{0.25, 0.5}, std::nullopt, {500}, {}},
      {"even rows", 1, 3, std::nullopt, std::nullopt, {}, {600, 300}},
      {"y fractions", 1, 3, std::nullopt, std::vector<double>{0.75, 0.25}, {}, {675, 225}},
      {"y wrong count", 1, 3, std::nullopt, std::vector<double>{0.5}, {}, {600, 300}},
      {"no columns stored", 0, 1, std::nullopt, std::nullopt, {}, {}},
  };
  for (const auto& c : cases) {
    GridConfig g = grid(c.columns, c.rows, {slot(0, "Mail", 0, 0)});
    NamedLayout layout("L", "D", g, std::nullopt, std::nullopt,
                       std::vector<DisplayLayout>{DisplayLayout(descriptor("A"), g, c.x, c.y)});
    auto ctx = prepareRuntimeDisplayContexts(inputsFor({layout}, {kA}, {{"A", "L"}}));
    EXPECT_EQ(ctx.dividerXByDisplayID.at("A"), c.expectedX) << c.name;
    EXPECT_EQ(ctx.dividerYByDisplayID.at("A"), c.expectedY) << c.name;
    // No designer display is set, so the designer's dividers are those of the first and only
    // canvas.
    EXPECT_EQ(ctx.dividerX, c.expectedX) << c.name;
    EXPECT_EQ(ctx.dividerY, c.expectedY) << c.name;
  }
}

TEST(RuntimeDisplayContexts, AbsurdStoredGridGivesClampedDividers) {
  // The column count is held to 100, which gives 99 dividers spaced 1000 / 100 = 10 apart. The
  // negative row count gives no dividers. Without the limit, a damaged layout would ask for about
  // a billion entries.
  GridConfig g = grid(1'000'000'000, -5, {slot(0, "Mail", 0, 0)});
  NamedLayout layout("L", "Huge", g);
  auto ctx = prepareRuntimeDisplayContexts(inputsFor({layout}, {kA}, {{"A", "L"}}));
  EXPECT_EQ(ctx.dividerXByDisplayID.at("A").size(), 99u);
  EXPECT_DOUBLE_EQ(ctx.dividerXByDisplayID.at("A").front(), 10.0);
  EXPECT_TRUE(ctx.dividerYByDisplayID.at("A").empty());
}

TEST(RuntimeDisplayContexts, ScreensWithoutALayoutGetNoCanvas) {
  NamedLayout layout("L", "One", threeSlots());
  // Together with the dividers 7 and 8 below, this is a state no calculation here would produce,
  // so finding it again shows that it was carried over.
  GridConfig previous = grid(4, 4, {});
  struct Case {
    const char* name;
    std::map<std::string, std::string> assignments;
    std::optional<std::string> lookup;
  };
  // In the first two rows the lookup would offer a usable layout. The screen still stays without a
  // canvas, because an assignment, even one to no layout or to a missing one, rules out the
  // lookup.
  const Case cases[] = {
      {"no-layout assignment", {{"A", tessellonNoLayoutID}}, std::string("L")},
      {"assignment to a missing layout", {{"A", "gone"}}, std::string("L")},
      {"no assignment, lookup gives none", {}, std::nullopt},
      {"no assignment, lookup gives no-layout", {}, std::string(tessellonNoLayoutID)},
  };
  for (const auto& c : cases) {
    auto in = inputsFor({layout}, {kA}, c.assignments);
    in.activeLayoutID = [&](const std::string&) { return c.lookup; };
    in.previousActiveConfig = previous;
    in.previousDividerX = {7};
    in.previousDividerY = {8};
    // A designer display without a canvas, when no other canvas exists to fall back on, leaves the
    // previous grid and dividers in force.
    in.designerDisplayID = "A";
    auto ctx = prepareRuntimeDisplayContexts(in);
    EXPECT_TRUE(ctx.activeDisplayLayouts.empty()) << c.name;
    EXPECT_TRUE(ctx.runtimeSlotIDBySourceKey.empty()) << c.name;
    EXPECT_TRUE(ctx.runtimeConfigBySlotID.empty()) << c.name;
    EXPECT_TRUE(ctx.runtimeVisibleFrameBySlotID.empty()) << c.name;
    EXPECT_TRUE(ctx.runtimeDisplayIDBySlotID.empty()) << c.name;
    EXPECT_TRUE(ctx.runtimeLayoutIDBySlotID.empty()) << c.name;
    EXPECT_TRUE(ctx.dividerXByDisplayID.empty()) << c.name;
    EXPECT_TRUE(ctx.dividerYByDisplayID.empty()) << c.name;
    EXPECT_EQ(ctx.activeConfig, previous) << c.name;
    EXPECT_EQ(ctx.dividerX, std::vector<double>{7}) << c.name;
    EXPECT_EQ(ctx.dividerY, std::vector<double>{8}) << c.name;
    EXPECT_TRUE(ctx.runtimeSlots(std::vector<ScreenInfo>{kA}).empty()) << c.name;
  }
}

TEST(RuntimeDisplayContexts, AssignmentWinsOverTheLookup) {
  NamedLayout first("L1", "One", grid(1, 1, {slot(0, "Mail", 0, 0)}));
  NamedLayout second("L2", "Two", grid(2, 1, {slot(0, "Notes", 0, 0), slot(1, "Music", 1, 0)}));
  auto in = inputsFor({first, second}, {kA, kB}, {{"B", "L2"}});
  // Records which displays the lookup is asked about. B has an assignment, so only A may appear.
  std::vector<std::string> asked;
  in.activeLayoutID = [&](const std::string& display) {
    asked.push_back(display);
    return std::optional<std::string>("L1");
  };
  auto ctx = prepareRuntimeDisplayContexts(in);
  EXPECT_EQ(asked, std::vector<std::string>{"A"});
  ASSERT_EQ(ctx.activeDisplayLayouts.size(), 2u);
  EXPECT_EQ(ctx.activeDisplayLayouts[0].sourceLayoutID, "L1");
  EXPECT_EQ(ctx.activeDisplayLayouts[1].sourceLayoutID, "L2");
  // L2's stored 1 is free and stays 1, while its stored 0 clashes with screen A's slot. The
  // replacement is 2 and not 1, so it does not collide with the later slot of its own grid.
  EXPECT_EQ(ctx.runtimeLayoutIDBySlotID.at(1), "L2");
  EXPECT_EQ(ctx.runtimeLayoutIDBySlotID.at(0), "L1");
  EXPECT_EQ(ctx.runtimeSlotIDBySourceKey.at("L2:B:0"), 2);
}

TEST(RuntimeDisplayContexts, DesignerGridFollowsItsDisplayElseTheFirstCanvas) {
  GridConfig gridA = grid(2, 1, {slot(0, "Mail", 0, 0), slot(1, "Notes", 1, 0)});
  // The ids 2 and 3 do not clash with those of the first grid, so no renumbering occurs and the
  // runtime grid can be compared with the stored one.
  GridConfig gridB = grid(1, 2, {slot(2, "Music", 0, 0), slot(3, "Maps", 0, 1)});
  NamedLayout layout("L", "Two", gridA, std::nullopt, std::nullopt,
                     std::vector<DisplayLayout>{DisplayLayout(descriptor("A"), gridA),
                                                DisplayLayout(descriptor("B"), gridB)});
  struct Case {
    const char* name;
    std::optional<std::string> designer;
    GridConfig expected;
    std::vector<double> x, y;
  };
  // B has one column and two rows, so its only divider is at 900 / 2 = 450. Display Z has no
  // canvas, and the first one, A's, is used with its divider at 1000 / 2 = 500.
  const Case cases[] = {
      {"designer on B", std::string("B"), gridB, {}, {450}},
      {"designer on a display without canvas", std::string("Z"), gridA, {500}, {}},
      {"no designer display", std::nullopt, gridA, {500}, {}},
  };
  for (const auto& c : cases) {
    auto in = inputsFor({layout}, {kA, kB}, {{"A", "L"}, {"B", "L"}});
    in.designerDisplayID = c.designer;
    auto ctx = prepareRuntimeDisplayContexts(in);
    EXPECT_EQ(ctx.activeConfig, c.expected) << c.name;
    EXPECT_EQ(ctx.dividerX, c.x) << c.name;
    EXPECT_EQ(ctx.dividerY, c.y) << c.name;
  }
}

TEST(RuntimeDisplayContexts, RuntimeSlotsReadTheScreenAsItIsNow) {
  NamedLayout layout("L", "One", threeSlots());
  auto ctx = prepareRuntimeDisplayContexts(inputsFor({layout}, {kA}, {{"A", "L"}}));
  ScreenInfo shrunk = kA;
  shrunk.visibleFrame = Rect(0, 80, 1000, 820);  // the dock grew
  // Only this call reads the screens passed to it. The frame kept by runtime id and the dividers
  // stay as they were when the contexts were prepared, so a changed screen needs a new preparation
  // before those follow.
  auto slots = ctx.runtimeSlots(std::vector<ScreenInfo>{shrunk});
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0].visibleFrame, shrunk.visibleFrame);
  EXPECT_EQ(ctx.runtimeVisibleFrame(0), kA.visibleFrame);
  EXPECT_EQ(ctx.dividerXByDisplayID.at("A"), (std::vector<double>{1000.0 / 3, 2000.0 / 3}));
  // A screen that has gone keeps the frame it was bound with.
  auto gone = ctx.runtimeSlots(std::vector<ScreenInfo>{kB});
  ASSERT_EQ(gone.size(), 3u);
  EXPECT_EQ(gone[0].visibleFrame, kA.visibleFrame);
}

TEST(RuntimeDisplayContexts, VisibleFrameUnderATallMenuBarIsTheEffectiveOne) {
  ScreenInfo withMenuBar = kA;
  // The strip flag set below matters as well: with it, the frame that is bound is one point taller
  // than the reported one, 877 instead of 876.
  withMenuBar.visibleFrame = Rect(0, 0, 1000, 876);  // 24 points of menu bar
  withMenuBar.hasMenuBarStrip = true;
  NamedLayout layout("L", "One", grid(1, 2, {slot(0, "Mail", 0, 0)}));
  auto ctx = prepareRuntimeDisplayContexts(inputsFor({layout}, {withMenuBar}, {{"A", "L"}}));
  EXPECT_EQ(ctx.runtimeVisibleFrame(0), Rect(0, 0, 1000, 877));
  // The divider is computed from the adjusted frame, 877 / 2 = 438.5; the reported height would
  // have given 438.
  EXPECT_EQ(ctx.dividerYByDisplayID.at("A"), std::vector<double>{438.5});
}

}  // namespace
}  // namespace tessellon
