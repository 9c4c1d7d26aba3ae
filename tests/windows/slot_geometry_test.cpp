// Slot rectangles through grids and dividers, the bar strip, tiling for every
// arrangement and window count, custom sub-slots and their overflow.
#include "windows/slot_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tessellon {
namespace {

::testing::AssertionResult rectNear(const Rect& actual, const Rect& expected) {
  // The tolerance absorbs rounding in rectangles built from thirds, which a double cannot hold
  // exactly. A NaN or infinite coordinate fails every one of these comparisons, so such a result
  // is reported as a mismatch.
  const double eps = 1e-9;
  if (std::abs(actual.origin.x - expected.origin.x) < eps &&
      std::abs(actual.origin.y - expected.origin.y) < eps &&
      std::abs(actual.size.width - expected.size.width) < eps &&
      std::abs(actual.size.height - expected.size.height) < eps)
    return ::testing::AssertionSuccess();
  auto text = [](const Rect& r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " +
           std::to_string(r.size.width) + ", " + std::to_string(r.size.height) + ")";
  };
  return ::testing::AssertionFailure() << text(actual) << " != " << text(expected);
}

// Compares in order, since the position in the list decides which window gets which rectangle. It
// must return void, because ASSERT_EQ leaves the function with a bare return.
void expectRects(const std::vector<Rect>& actual, const std::vector<Rect>& expected,
                 const std::string& label) {
  // Stops here on a differing count, as the loop below indexes both lists by the size of the
  // first. Only this helper is left; the caller goes on to its next case.
  ASSERT_EQ(actual.size(), expected.size()) << label;
  for (size_t i = 0; i < actual.size(); ++i)
    EXPECT_TRUE(rectNear(actual[i], expected[i])) << label << ", window " << i + 1;
}

// For inputs so extreme that only the absence of NaN and infinity is checked, not an exact
// rectangle.
bool isFinite(const Rect& r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

// Divides evenly in the grids used most: three columns of 480, two of 720, two rows of 450.
const Rect kFrame(0, 0, 1440, 900);

// The arguments run column before row, each start followed by its span. Without a group the slot
// has no window group configuration at all, which is a case of its own in the sub-slot tests.
WindowSlot slot(SlotID id, int64_t col, int64_t colSpan, int64_t row, int64_t rowSpan,
                std::optional<WindowGroupConfiguration> group = std::nullopt) {
  return WindowSlot(id, "Mail", col, colSpan, row, rowSpan, std::move(group));
}

// Slot 7 lies on display A of a 3 x 2 runtime grid.
RuntimeDisplayContexts threeByTwoOnA() {
  // Both tables are keyed by slot id, so a test must build its slot with id 7 to reach this grid
  // and display A's dividers. No dividers are set here; each test adds its own.
  RuntimeDisplayContexts ctx;
  ctx.runtimeConfigBySlotID[7] = GridConfig{3, 2, {}};
  ctx.runtimeDisplayIDBySlotID[7] = "A";
  return ctx;
}

// Each case sets one source of grid lines against another: the override grid, the slot's runtime
// grid, the active grid, the display's dividers, the shared dividers and plain division. Rows
// count from the top while y grows upwards, so row 0 of two rows starts at y 450.
TEST(SlotGeometry, FrameForSlotThroughGridAndDividers) {
  struct Case {
    const char* name;
    RuntimeDisplayContexts ctx;
    WindowSlot slot;
    std::optional<GridConfig> overrideConfig;
    Rect expected;
  };
  RuntimeDisplayContexts withDividers = threeByTwoOnA();
  withDividers.dividerXByDisplayID["A"] = {500, 1000};
  RuntimeDisplayContexts fallback = threeByTwoOnA();
  // Moving the slot to B leaves A's list in place as a decoy: using it would give a left edge of
  // 100. The shared lists give x from 400 to 900 and, for the top row, y from 300 to 900.
  fallback.runtimeDisplayIDBySlotID[7] = "B";  // no dividers of its own
  fallback.dividerXByDisplayID["A"] = {100, 200};
  fallback.dividerX = {400, 900};
  fallback.dividerY = {300};
  // Three columns have two inner lines, and this list holds only the first. Column 1 therefore
  // runs from the divider at 500 to the even division at 960, which makes it 460 wide.
  RuntimeDisplayContexts shortList = threeByTwoOnA();
  shortList.dividerXByDisplayID["A"] = {500};
  // Longer lists than the grid has inner lines, with values near zero. A slot spanning the whole
  // grid must still fill the frame, so no entry may be taken for an outer edge.
  RuntimeDisplayContexts outerLines = threeByTwoOnA();
  outerLines.dividerXByDisplayID["A"] = {10, 20, 30, 40};
  outerLines.dividerYByDisplayID["A"] = {5, 6, 7};
  // Slot 99 is in neither runtime table, so the active grid of four columns applies. Columns 1 and
  // 2 lie between the first and third dividers, 100 and 1000, hence the width of 900.
  RuntimeDisplayContexts unknownSlot;
  unknownSlot.activeConfig = GridConfig{4, 1, {}};
  unknownSlot.dividerX = {100, 700, 1000};
  RuntimeDisplayContexts notFinite = threeByTwoOnA();
  notFinite.dividerXByDisplayID["A"] = {std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity()};

  // An override grid leaves the dividers out even when it has the same 3 x 2 shape as the runtime
  // grid: the left edge is 480 again, not 500.
  const Case cases[] = {
      {"one cell, no dividers", threeByTwoOnA(), slot(7, 1, 1, 0, 1), std::nullopt,
       Rect(480, 450, 480, 450)},
      {"bottom row across", threeByTwoOnA(), slot(7, 0, 3, 1, 1), std::nullopt,
       Rect(0, 0, 1440, 450)},
      {"display's dividers", withDividers, slot(7, 1, 1, 0, 1), std::nullopt,
       Rect(500, 450, 500, 450)},
      {"override ignores dividers", withDividers, slot(7, 1, 1, 0, 1), GridConfig{3, 2, {}},
       Rect(480, 450, 480, 450)},
      {"override grid replaces the runtime grid", threeByTwoOnA(), slot(7, 1, 1, 0, 1),
       GridConfig{2, 1, {}}, Rect(720, 0, 720, 900)},
      {"no own dividers: the designer's", fallback, slot(7, 1, 1, 0, 1), std::nullopt,
       Rect(400, 300, 500, 600)},
      {"short list: left from divider, right by division", shortList, slot(7, 1, 1, 0, 1),
       std::nullopt, Rect(500, 450, 460, 450)},
      {"short list: line without entry by division", shortList, slot(7, 2, 1, 1, 1), std::nullopt,
       Rect(960, 0, 480, 450)},
      {"outer edges stay on the frame", outerLines, slot(7, 0, 3, 0, 2), std::nullopt, kFrame},
      {"slot outside the runtime tables: active grid and dividers", unknownSlot,
       slot(99, 1, 2, 0, 1), std::nullopt, Rect(100, 0, 900, 900)},
      {"non-finite dividers fall by division", notFinite, slot(7, 1, 1, 0, 1), std::nullopt,
       Rect(480, 450, 480, 450)},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(rectNear(getFrameForSlot(c.slot, kFrame, c.overrideConfig, c.ctx), c.expected))
        << c.name;
}

// Stored grids can hold any integers, so counts, starts and spans far out of range must still give
// finite coordinates.
TEST(SlotGeometry, AbsurdStoredGridsGiveFiniteRectangles) {
  RuntimeDisplayContexts ctx;
  ctx.runtimeConfigBySlotID[1] = GridConfig{1'000'000'000'000, 0, {}};
  // With start and span both at this value their sum does not fit in int64, so the pair also
  // covers the end column and end row of a slot.
  const int64_t big = std::numeric_limits<int64_t>::max();
  const WindowSlot cases[] = {slot(1, 0, 1, 0, 1), slot(1, big, big, big, big),
                              slot(1, -big, -big, 3, -7)};
  for (const auto& s : cases) EXPECT_TRUE(isFinite(getFrameForSlot(s, kFrame, std::nullopt, ctx)));
  // Columns are taken as 100: the first column is 14.4 wide; rows as 1.
  EXPECT_TRUE(rectNear(getFrameForSlot(slot(1, 0, 1, 0, 1), kFrame, std::nullopt, ctx),
                       Rect(0, 0, 14.4, 900)));

  // The same limits hold for a group's own sub-grid: the huge column count is taken as 100 and the
  // negative row count as 1, so the first cell is again 1440 / 100 = 14.4 wide and full height.
  WindowGroupConfiguration group(
      AppWindowMode::custom, AppWindowArrangement::automatic, 1'000'000'000'000, -3,
      WindowOverflowBehavior::stack, false,
      {WindowSubslot(0, 0, 1, 0, 1), WindowSubslot(1, big, big, big, big)});
  auto frames = customSubslotFrames(group, kFrame);
  // The sub-slot with absurd numbers is kept, not dropped. The check also guards the index below.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(rectNear(frames[0], Rect(0, 0, 14.4, 900)));
  for (const auto& f : frames) EXPECT_TRUE(isFinite(f));
}

// The size matters only while the bar is enabled; turned off, even the large bar reserves nothing.
TEST(SlotGeometry, ReservedHeightFollowsTheBarSettings) {
  struct Case {
    bool enabled;
    OverlaySize size;
    double expected;
  };
  const Case cases[] = {{true, OverlaySize::small, 12},
                        {true, OverlaySize::medium, 20},
                        {true, OverlaySize::large, 28},
                        {false, OverlaySize::large, 0}};
  for (const auto& c : cases) {
    OverlaySettings settings;
    settings.enabled = c.enabled;
    settings.size = c.size;
    EXPECT_EQ(getOverlayReservedHeight(settings), c.expected) << rawValue(c.size);
  }
}

// The strip comes off the height while the origin stays, so with y growing upwards it is the top
// edge that moves down. Shrinking stops at 80: 90 less 20 would be 70 and gives 80. A frame
// already at or below 80 keeps its height, so 50 stays 50 and is not raised.
TEST(SlotGeometry, WindowFrameLosesTheBarStripAboveEightyPoints) {
  struct Case {
    double reserved, height, expectedHeight;
  };
  const Case cases[] = {{20, 600, 580}, {20, 90, 80},  {20, 80, 80},
                        {20, 50, 50},   {28, 100, 80}, {0, 600, 600}};
  for (const auto& c : cases) {
    Rect out = windowFrame(Rect(30, 40, 300, c.height), c.reserved);
    EXPECT_EQ(out, Rect(30, 40, 300, c.expectedHeight)) << c.reserved << " over " << c.height;
  }
}

// The order of the rectangles is part of the result: tiles run left to right and from the top row
// down, so in a vertical split the first window has the larger y.
TEST(SlotGeometry, TiledFramesForEveryArrangementAndCount) {
  using A = AppWindowArrangement;
  const double third = 1000.0 / 3;
  const double fifth = 1600.0 / 3;
  struct Case {
    const char* name;
    int64_t count;
    A arrangement;
    Rect in;
    std::vector<Rect> expected;
  };
  // Two automatic tiles split the longer side, and a square counts as landscape. Three give the
  // first window 56 percent of the longer side, floored: 999 x 0.56 = 559.44 becomes 559, and the
  // other two share the remaining 440. From four on, and for the grid arrangement, the expected
  // column counts equal the square root of count x aspect, rounded up, with the aspect held
  // between 0.5 and 2. The tall strip has aspect 0.1, taken as 0.5: the root of 1.5 rounds up to 2
  // columns, where 0.1 would give 1.
  const Case cases[] = {
      {"none", 0, A::automatic, Rect(0, 0, 1000, 600), {}},
      {"negative", -2, A::grid, Rect(0, 0, 1000, 600), {}},
      {"one", 1, A::vertical, Rect(5, 6, 70, 80), {Rect(5, 6, 70, 80)}},
      {"two auto landscape",
       2,
       A::automatic,
       Rect(0, 0, 1000, 600),
       {Rect(0, 0, 500, 600), Rect(500, 0, 500, 600)}},
      {"two auto square",
       2,
       A::automatic,
       Rect(0, 0, 600, 600),
       {Rect(0, 0, 300, 600), Rect(300, 0, 300, 600)}},
      {"two auto portrait",
       2,
       A::automatic,
       Rect(0, 0, 600, 1000),
       {Rect(0, 500, 600, 500), Rect(0, 0, 600, 500)}},
      {"three auto landscape",
       3,
       A::automatic,
       Rect(0, 0, 1000, 600),
       {Rect(0, 0, 560, 600), Rect(560, 300, 440, 300), Rect(560, 0, 440, 300)}},
      {"three auto portrait",
       3,
       A::automatic,
       Rect(0, 0, 600, 1000),
       {Rect(0, 440, 600, 560), Rect(0, 0, 300, 440), Rect(300, 0, 300, 440)}},
      {"three auto, offset and floored",
       3,
       A::automatic,
       Rect(100, 50, 999, 600),
       {Rect(100, 50, 559, 600), Rect(659, 350, 440, 300), Rect(659, 50, 440, 300)}},
      {"four auto",
       4,
       A::automatic,
       Rect(0, 0, 1000, 600),
       {Rect(0, 300, third, 300), Rect(third, 300, third, 300), Rect(2 * third, 300, third, 300),
        Rect(0, 0, third, 300)}},
      {"five auto",
       5,
       A::automatic,
       Rect(0, 0, 1600, 900),
       {Rect(0, 450, fifth, 450), Rect(fifth, 450, fifth, 450), Rect(2 * fifth, 450, fifth, 450),
        Rect(0, 0, fifth, 450), Rect(fifth, 0, fifth, 450)}},
      {"three horizontal",
       3,
       A::horizontal,
       Rect(0, 0, 900, 600),
       {Rect(0, 0, 300, 600), Rect(300, 0, 300, 600), Rect(600, 0, 300, 600)}},
      {"two vertical in landscape",
       2,
       A::vertical,
       Rect(0, 0, 1000, 600),
       {Rect(0, 300, 1000, 300), Rect(0, 0, 1000, 300)}},
      {"three grid in a tall strip: aspect floor 0.5",
       3,
       A::grid,
       Rect(0, 0, 100, 1000),
       {Rect(0, 500, 50, 500), Rect(50, 500, 50, 500), Rect(0, 0, 50, 500)}},
      {"two grid in a square",
       2,
       A::grid,
       Rect(0, 0, 600, 600),
       {Rect(0, 0, 300, 600), Rect(300, 0, 300, 600)}},
      {"four grid in a wide strip: aspect cap 2",
       4,
       A::grid,
       Rect(0, 0, 1000, 100),
       {Rect(0, 50, third, 50), Rect(third, 50, third, 50), Rect(2 * third, 50, third, 50),
        Rect(0, 0, third, 50)}},
  };
  for (const auto& c : cases)
    expectRects(tiledFrames(c.count, c.arrangement, c.in), c.expected, c.name);
}

// A cell past the last row stays on that row and starts again from its left, so the third window
// in a 2 x 1 grid covers the first.
TEST(SlotGeometry, RegularGridCellsWrapOntoTheLastRow) {
  expectRects(regularGridFrames(Rect(0, 0, 200, 100), 2, 1, 3),
              {Rect(0, 0, 100, 100), Rect(100, 0, 100, 100), Rect(0, 0, 100, 100)}, "overflow");
  // Counts of 0 and -1 are taken as 1 and the cell grows from 0.5 to 1. It hangs from the top edge
  // at 0.5, so its origin lies at 0.5 - 1 = -0.5, below the rectangle.
  expectRects(regularGridFrames(Rect(0, 0, 0.5, 0.5), 0, -1, 1), {Rect(0, -0.5, 1, 1)},
              "cells at least one point, counts at least one");
  EXPECT_TRUE(regularGridFrames(kFrame, 3, 3, 0).empty());
}

// One row throughout, so the cases differ only in columns, sub-slots and what happens to the
// windows beyond the last sub-slot.
WindowGroupConfiguration customGroup(WindowOverflowBehavior overflow,
                                     std::vector<WindowSubslot> subslots, int64_t columns = 2) {
  return WindowGroupConfiguration(AppWindowMode::custom, AppWindowArrangement::automatic, columns,
                                  1, overflow, false, std::move(subslots));
}

TEST(SlotGeometry, SubslotFramesForEveryGroupMode) {
  // A 1 x 1 runtime grid: the slot is the whole frame.
  RuntimeDisplayContexts ctx;
  ctx.runtimeConfigBySlotID[3] = GridConfig{1, 1, {}};
  // Stored out of id order: the higher id lies on the right.
  const std::vector<WindowSubslot> two{WindowSubslot(5, 1, 1, 0, 1), WindowSubslot(2, 0, 1, 0, 1)};
  const Rect left(0, 0, 720, 900), right(720, 0, 720, 900);
  // Taken from tiledFrames itself, since the cases using it check only that automatic tiling was
  // chosen; its numbers have their own test.
  const auto autoFour = tiledFrames(4, AppWindowArrangement::automatic, kFrame);
  struct Case {
    const char* name;
    std::optional<WindowGroupConfiguration> group;
    int64_t count;
    std::vector<Rect> expected;
  };
  // With two sub-slots and four windows, stack puts the third and fourth onto the last sub-slot,
  // while expand drops the custom arrangement and tiles all four. Expand changes nothing as long
  // as the windows fit, and with fewer windows than sub-slots the lowest ids are filled. One
  // rectangle comes back per window, so a count of zero gives an empty list.
  const Case cases[] = {
      {"no group: stack", std::nullopt, 3, {kFrame, kFrame, kFrame}},
      {"single behaves as stack", WindowGroupConfiguration::single(), 2, {kFrame, kFrame}},
      {"tile horizontal",
       WindowGroupConfiguration(AppWindowMode::tile, AppWindowArrangement::horizontal),
       2,
       {left, right}},
      {"custom, overflow stack",
       customGroup(WindowOverflowBehavior::stack, two),
       4,
       {left, right, right, right}},
      {"custom, overflow expand", customGroup(WindowOverflowBehavior::expand, two), 4, autoFour},
      {"custom without sub-slots", customGroup(WindowOverflowBehavior::stack, {}), 4, autoFour},
      {"custom, more sub-slots than windows",
       customGroup(WindowOverflowBehavior::stack,
                   {WindowSubslot(9, 2, 1, 0, 1), WindowSubslot(1, 0, 1, 0, 1),
                    WindowSubslot(4, 1, 1, 0, 1)},
                   3),
       2,
       {Rect(0, 0, 480, 900), Rect(480, 0, 480, 900)}},
      {"custom, as many sub-slots as windows, overflow expand",
       customGroup(WindowOverflowBehavior::expand,
                   {WindowSubslot(9, 2, 1, 0, 1), WindowSubslot(1, 0, 1, 0, 1),
                    WindowSubslot(4, 1, 1, 0, 1)},
                   3),
       3,
       {Rect(0, 0, 480, 900), Rect(480, 0, 480, 900), Rect(960, 0, 480, 900)}},
      {"stack of none", std::nullopt, 0, {}},
      {"custom of none", customGroup(WindowOverflowBehavior::stack, two), 0, {}},
  };
  for (const auto& c : cases)
    expectRects(subslotFrames(slot(3, 0, 1, 0, 1, c.group), c.count, kFrame, ctx), c.expected,
                c.name);
}

// The group is laid out inside the slot's rectangle after the dividers have shaped it: column 1
// spans 500 to 1000, and the top row's 450 points split into two tiles of 225, the upper one
// first.
TEST(SlotGeometry, SubslotFramesUseTheSlotsDividers) {
  RuntimeDisplayContexts ctx = threeByTwoOnA();
  ctx.dividerXByDisplayID["A"] = {500, 1000};
  auto frames = subslotFrames(
      slot(7, 1, 1, 0, 1,
           WindowGroupConfiguration(AppWindowMode::tile, AppWindowArrangement::vertical)),
      2, kFrame, ctx);
  expectRects(frames, {Rect(500, 675, 500, 225), Rect(500, 450, 500, 225)}, "tiles in the slot");
}

TEST(SlotGeometry, CustomSubslotsOnTheirSubGrid) {
  // A 3 x 2 sub-grid of a 900 x 600 rectangle at (100, 50); cells 300 x 300.
  WindowGroupConfiguration group(
      AppWindowMode::custom, AppWindowArrangement::automatic, 3, 2, WindowOverflowBehavior::stack,
      false,
      {WindowSubslot(3, 1, 2, 1, 1), WindowSubslot(0, 0, 1, 0, 2), WindowSubslot(1, 2, 2, 0, 1)});
  // Id 1 starts in the last column with a span of 2, so it runs from x 700 to 1300, past the
  // rectangle's right edge at 1000. Id 3 starts one cell in, at 100 + 300 = 400, and sits on the
  // bottom row at y 50.
  expectRects(customSubslotFrames(group, Rect(100, 50, 900, 600)),
              {Rect(100, 50, 300, 600), Rect(700, 350, 600, 300), Rect(400, 50, 600, 300)},
              "sorted by id, past the sub-grid not clipped");
}

}  // namespace
}  // namespace tessellon
