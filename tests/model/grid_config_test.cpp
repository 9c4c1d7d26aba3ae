// Grids: empty grids, duplicate application assignments and assigned-app checks.
#include "model/grid_config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tessellon {
namespace {

// Builds a one-cell slot with no window group. The constructor takes start and span in turn,
// columns before rows, so the two literal ones are the spans; swapping the middle arguments would
// compile without complaint.
WindowSlot slot(int64_t id, std::string app, int64_t col, int64_t row) {
  return WindowSlot(id, std::move(app), col, 1, row, 1);
}

// Names come out in array order, not reading order, so each expected list lines up index by index
// with the slots a case passed in.
std::vector<std::string> names(const GridConfig& g) {
  std::vector<std::string> out;
  for (const auto& s : g.slots) out.push_back(s.appName);
  return out;
}

TEST(MakeEmptyGridConfig, SixByFourIsRowMajorFromTopLeft) {
  GridConfig g = makeEmptyGridConfig(6, 4);
  EXPECT_EQ(g.columns, 6);
  EXPECT_EQ(g.rows, 4);
  // This has to be an ASSERT: the fixed indexes further down reach 23, and a shorter list would be
  // read past its end.
  ASSERT_EQ(g.slots.size(), 24u);
  for (size_t k = 0; k < g.slots.size(); ++k) {
    const auto& s = g.slots[k];
    EXPECT_EQ(s.id, static_cast<int64_t>(k));
    EXPECT_EQ(s.appName, "None");
    EXPECT_EQ(s.colStart, static_cast<int64_t>(k % 6));
    EXPECT_EQ(s.rowStart, static_cast<int64_t>(k / 6));
    EXPECT_EQ(s.colSpan, 1);
    EXPECT_EQ(s.rowSpan, 1);
    EXPECT_FALSE(s.windowGroup);
  }
  // Literal cells on both sides of the first row break, and the last cell, keep the check
  // independent of the modulo and division used in the loop.
  EXPECT_EQ(g.slots[5].colStart, 5);
  EXPECT_EQ(g.slots[5].rowStart, 0);
  EXPECT_EQ(g.slots[6].colStart, 0);
  EXPECT_EQ(g.slots[6].rowStart, 1);
  EXPECT_EQ(g.slots[23].colStart, 5);
  EXPECT_EQ(g.slots[23].rowStart, 3);
}

TEST(MakeEmptyGridConfig, EdgeCounts) {
  GridConfig row = makeEmptyGridConfig(3, 1);
  ASSERT_EQ(row.slots.size(), 3u);
  EXPECT_EQ(row.slots[2], slot(2, "None", 2, 0));
  // A zero or negative count yields no slots at all. It is not raised to 1 as the clamped
  // accessors do, which would give four slots here.
  EXPECT_TRUE(makeEmptyGridConfig(0, 4).slots.empty());
  EXPECT_TRUE(makeEmptyGridConfig(-2, 3).slots.empty());
}

// A stored grid may hold any count. Wherever a grid is drawn or laid out its
// columns and rows count as 1 to 100; the stored numbers stay and are written
// back as they were read. The same holds for a window group's sub-grid.
TEST(GridConfig, CountsAreClampedWhereUsedAndKeptAsStored) {
  struct Case {
    int64_t stored;
    int64_t used;
  };
  // The interesting pairs sit at the edges: 0 becomes 1 and 101 becomes 100, while 1 and 100 stay
  // as they are.
  const Case cases[] = {{std::numeric_limits<int64_t>::min(), 1},
                        {-5, 1},
                        {0, 1},
                        {1, 1},
                        {6, 6},
                        {100, 100},
                        {101, 100},
                        {1'000'000'000, 100},
                        {std::numeric_limits<int64_t>::max(), 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The tested count goes into one axis at a time and the other axis holds a fixed number, so
    // mixing up columns and rows would show.
    Json wide = {{"columns", c.stored}, {"rows", 3}, {"slots", Json::array()}};
    Json tall = {{"columns", 4}, {"rows", c.stored}, {"slots", Json::array()}};
    GridConfig w = GridConfig::fromJson(wide), t = GridConfig::fromJson(tall);
    EXPECT_EQ(w.columns, c.stored);
    EXPECT_EQ(t.rows, c.stored);
    EXPECT_EQ(w.clampedColumns(), c.used);
    EXPECT_EQ(w.clampedRows(), 3);
    EXPECT_EQ(t.clampedColumns(), 4);
    EXPECT_EQ(t.clampedRows(), c.used);
    // Encoding must give back the input exactly: a stored 101 is used as 100 but still written as
    // 101, so clamping may not touch the fields.
    EXPECT_EQ(w.toJson(), wide);
    EXPECT_EQ(t.toJson(), tall);

    WindowGroupConfiguration group(AppWindowMode::custom, AppWindowArrangement::grid, c.stored, 2);
    EXPECT_EQ(group.clampedColumns(), c.used);
    EXPECT_EQ(group.clampedRows(), 2);
    // Changing the fields after construction shows that the clamped values follow the current
    // fields and are not fixed by the constructor.
    group.columns = 2, group.rows = c.stored;
    EXPECT_EQ(group.clampedColumns(), 2);
    EXPECT_EQ(group.clampedRows(), c.used);
    EXPECT_EQ(WindowGroupConfiguration::fromJson(group.toJson()).rows, c.stored);
  }
}

TEST(RemovingDuplicateAppAssignments, Cases) {
  // The group gives this slot something to lose besides its name; the check after the loop relies
  // on it sitting at index 1 of the first case.
  WindowSlot grouped = slot(1, "finder", 1, 0);
  grouped.windowGroup = WindowGroupConfiguration(AppWindowMode::tile);

  struct Case {
    const char* name;
    std::vector<WindowSlot> slots;
    std::vector<std::string> expected;
    bool changed;
  };
  // The first holder in reading order keeps the application: smaller row, then smaller column,
  // then smaller id. Later holders become "None". Names are compared trimmed and without case, yet
  // the winner keeps its own spelling, as " Finder " does. Exactly "None" and blank names are not
  // applications, whereas "none" is one, so "NONE" after it counts as its duplicate.
  const Case cases[] = {
      {"case-insensitive duplicate",
       {slot(0, "Finder", 0, 0), grouped, slot(2, "ChatGPT", 2, 0)},
       {"Finder", "None", "ChatGPT"},
       true},
      {"reading order beats array order",
       {slot(0, "Zed", 0, 1), slot(1, "Zed", 0, 0)},
       {"None", "Zed"},
       true},
      {"an upper row beats a left column",
       {slot(0, "Zed", 0, 1), slot(1, "Zed", 1, 0)},
       {"None", "Zed"},
       true},
      {"same cell decided by smaller id",
       {slot(4, "Zed", 0, 0), slot(2, "Zed", 0, 0)},
       {"None", "Zed"},
       true},
      {"surrounding spaces",
       {slot(0, " Finder ", 0, 0), slot(1, "FINDER", 1, 0)},
       {" Finder ", "None"},
       true},
      {"None and blanks are skipped",
       {slot(0, "None", 0, 0), slot(1, "None", 1, 0), slot(2, "", 2, 0), slot(3, "   ", 3, 0),
        slot(4, "", 4, 0)},
       {"None", "None", "", "   ", ""},
       false},
      {"lower-case none is an application",
       {slot(0, "none", 0, 0), slot(1, "NONE", 1, 0)},
       {"none", "None"},
       true},
      {"no duplicates",
       {slot(0, "Finder", 0, 0), slot(1, "Safari", 1, 0)},
       {"Finder", "Safari"},
       false},
  };
  for (const auto& c : cases) {
    GridConfig grid{.columns = 6, .rows = 2, .slots = c.slots};
    auto result = removingDuplicateAppAssignments(grid);
    EXPECT_EQ(names(result.config), c.expected) << c.name;
    EXPECT_EQ(result.changed, c.changed) << c.name;
    EXPECT_EQ(result.config.columns, 6);
    // Although reading order picks the winner, the slots must stay at their array positions and
    // keep their ids.
    for (size_t i = 0; i < c.slots.size(); ++i)
      EXPECT_EQ(result.config.slots[i].id, c.slots[i].id) << c.name;
    // Whole-grid equality also proves that blank names are left alone and not rewritten to "None".
    if (!c.changed) {
      EXPECT_EQ(result.config, grid) << c.name;
    }
  }
  // Runs the first case again to look past the names: clearing the "finder" slot must drop its
  // window group too.
  auto first =
      removingDuplicateAppAssignments(GridConfig{.columns = 3, .rows = 1, .slots = cases[0].slots});
  EXPECT_FALSE(first.config.slots[1].windowGroup);
}

TEST(ConfigHasAssignedApps, Cases) {
  EXPECT_FALSE(configHasAssignedApps(makeEmptyGridConfig(6, 4)));
  // The grid claims one cell but holds no slots; the answer comes from the slots, not from the
  // counts.
  EXPECT_FALSE(configHasAssignedApps(GridConfig{.columns = 1, .rows = 1, .slots = {}}));
  GridConfig blanks{.columns = 3,
                    .rows = 1,
                    .slots = {slot(0, "None", 0, 0), slot(1, " \n", 1, 0), slot(2, "", 2, 0)}};
  EXPECT_FALSE(configHasAssignedApps(blanks));
  // Filling just the last slot is enough to turn the answer, so the whole list has to be looked
  // at.
  blanks.slots[2].appName = "Finder";
  EXPECT_TRUE(configHasAssignedApps(blanks));
}

TEST(GridConfig, DecodingFailsWithAnyBadSlot) {
  // The valid text comes first as a control. Each later one breaks a single thing: rows missing, a
  // slot with nothing but an id, or an object where the list belongs. A bad slot fails the whole
  // grid and is not skipped.
  EXPECT_TRUE(json::decodeText<GridConfig>(R"({"columns":1,"rows":1,"slots":[]})"));
  EXPECT_FALSE(json::decodeText<GridConfig>(R"({"columns":1,"slots":[]})"));
  EXPECT_FALSE(json::decodeText<GridConfig>(R"({"columns":1,"rows":1,"slots":[{"id":0}]})"));
  EXPECT_FALSE(json::decodeText<GridConfig>(R"({"columns":1,"rows":1,"slots":{}})"));
}

}  // namespace
}  // namespace tessellon
