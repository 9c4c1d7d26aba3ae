// Display descriptors, canvases and saved layouts: equality, hashing, divider
// rules, the legacy layout form, omitted optionals and non-finite refusal.
#include "model/named_layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

namespace tessellon {
namespace {

const TessellonDisplayDescriptor kDisplayA{
    .id = "display-a", .name = "Display A", .pixelWidth = 1920, .pixelHeight = 1080};

// The grid has three columns and two rows, hence two interior column lines and one row line. A
// fitting dx holds two entries and a fitting dy one. An omitted list stays absent, which is
// different from an empty one.
DisplayLayout canvas(std::optional<std::vector<double>> dx = std::nullopt,
                     std::optional<std::vector<double>> dy = std::nullopt) {
  return DisplayLayout(kDisplayA, makeEmptyGridConfig(3, 2), std::move(dx), std::move(dy));
}

TEST(TessellonDisplayDescriptor, EqualityAndHashUseAllFourFields) {
  TessellonDisplayDescriptor renamed = kDisplayA;
  renamed.name = "Display A (2)";
  TessellonDisplayDescriptor resized = kDisplayA;
  resized.pixelHeight = 1200;
  EXPECT_NE(renamed, kDisplayA);
  EXPECT_NE(resized, kDisplayA);
  EXPECT_EQ(TessellonDisplayDescriptor(kDisplayA), kDisplayA);
  // Four entries go in and three remain, because the repeated kDisplayA collapses while a change
  // of name or height alone keeps a descriptor apart.
  std::unordered_set<TessellonDisplayDescriptor> set{kDisplayA, renamed, resized, kDisplayA};
  EXPECT_EQ(set.size(), 3u);
  // Equal descriptors must hash alike or set lookups would miss them. Different hashes for unequal
  // ones are not asserted, since collisions are allowed.
  EXPECT_EQ(std::hash<TessellonDisplayDescriptor>{}(kDisplayA),
            std::hash<TessellonDisplayDescriptor>{}(TessellonDisplayDescriptor(kDisplayA)));
}

TEST(DisplayLayout, DividerListCountsOnlyWithOneEntryPerInteriorLine) {
  DisplayLayout c = canvas(std::vector<double>{0.5}, std::vector<double>{0.4});
  // One entry cannot describe two interior column lines, so the list is not used; the single row
  // entry fits its one line.
  EXPECT_FALSE(columnDividersApply(c));
  EXPECT_TRUE(rowDividersApply(c));
  EXPECT_TRUE(columnDividersApply(canvas(std::vector<double>{0.3, 0.6})));
  EXPECT_FALSE(rowDividersApply(canvas(std::vector<double>{0.3, 0.6})));
  // The bare rule takes the number of interior lines, not of cells. An absent list does not apply,
  // but an empty list does when there are no lines to place.
  EXPECT_TRUE(dividerListApplies(std::vector<double>{0.3, 0.6}, 2));
  EXPECT_FALSE(dividerListApplies(std::nullopt, 2));
  EXPECT_TRUE(dividerListApplies(std::vector<double>{}, 0));
}

// A stored canvas may hold any count; its lists are judged against the grid as
// it is drawn, with 1 to 100 columns and rows.
TEST(DisplayLayout, DividerRuleCountsLinesOfTheClampedGrid) {
  struct Case {
    int64_t count;
    size_t entries;
    bool applies;
  };
  // The needed length is the clamped count minus one. 101 columns are drawn as 100, so 99 entries
  // fit and 100 do not; 0 and -5 are drawn as 1, so only an empty list fits. Clamping has to come
  // before the subtraction, because the smallest int64_t minus one would overflow.
  const Case cases[] = {
      {3, 2, true},
      {3, 1, false},
      {1, 0, true},
      {0, 0, true},
      {0, 1, false},
      {-5, 0, true},
      {std::numeric_limits<int64_t>::min(), 0, true},
      {100, 99, true},
      {101, 99, true},
      {101, 100, false},
      {1'000'000'000, 99, true},
      {std::numeric_limits<int64_t>::max(), 99, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " cells, " << c.entries << " entries");
    // Identical values are fine here: the rule looks at the number of entries and not at their
    // order or spacing.
    std::vector<double> list(c.entries, 0.5);
    // The other axis keeps two cells and one entry, so it applies in each case and shows that the
    // axes are judged separately.
    DisplayLayout wide(kDisplayA, GridConfig{.columns = c.count, .rows = 2, .slots = {}}, list,
                       std::vector<double>{0.5});
    DisplayLayout tall(kDisplayA, GridConfig{.columns = 2, .rows = c.count, .slots = {}},
                       std::vector<double>{0.5}, list);
    EXPECT_EQ(columnDividersApply(wide), c.applies);
    EXPECT_TRUE(rowDividersApply(wide));
    EXPECT_EQ(rowDividersApply(tall), c.applies);
    EXPECT_TRUE(columnDividersApply(tall));
  }
}

TEST(DisplayLayout, EqualityComparesDividerPresence) {
  EXPECT_EQ(canvas(), canvas());
  // An empty list and no list are different values, and the order of the entries counts as well.
  EXPECT_NE(canvas(), canvas(std::vector<double>{}));
  EXPECT_NE(canvas(std::vector<double>{0.3, 0.6}), canvas(std::vector<double>{0.6, 0.3}));
}

TEST(DisplayLayout, OmitsAbsentDividersAndWritesEmptyOnes) {
  Json bare = canvas().toJson();
  // The size check proves that absent lists are left out altogether and not written as null.
  EXPECT_EQ(bare.size(), 2u);
  EXPECT_TRUE(bare.contains("display"));
  EXPECT_TRUE(bare.contains("config"));
  Json empty = canvas(std::vector<double>{}).toJson();
  EXPECT_EQ(empty["normalizedDividerX"], Json::array());
  EXPECT_FALSE(empty.contains("normalizedDividerY"));
}

TEST(DisplayLayout, RoundTripsWithDividers) {
  // The values are exact binary fractions, so the decoded doubles can be compared with plain
  // equality.
  DisplayLayout c = canvas(std::vector<double>{0.25, 0.625}, std::vector<double>{0.5});
  auto back = json::decodeText<DisplayLayout>(json::dumpStrict(c.toJson()));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, c);
}

TEST(DisplayLayout, NonFiniteDividerFailsEncoding) {
  // JSON has no form for NaN or infinity, so toJson() throws instead of letting such a value turn
  // into something else in the saved text.
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(canvas(std::vector<double>{bad, 0.5}).toJson(), json::EncodeError);
    // The one-cell grid has no interior lines, yet the bad value still stops the encoding:
    // finiteness is checked whether or not the list would be of use.
    NamedLayout layout("x", "X", makeEmptyGridConfig(1, 1), std::nullopt, std::vector<double>{bad});
    EXPECT_THROW(layout.toJson(), json::EncodeError);
  }
}

TEST(NamedLayout, LegacyLayoutDecodesWithEverythingOptionalAbsent) {
  // This is the smallest form that decodes: id, name and config. The unknown member "extra" is
  // ignored, and the three optional members come back absent, not empty.
  auto layout = json::decodeText<NamedLayout>(
      R"({"id":"L1","name":"Work","config":{"columns":2,"rows":1,"slots":[]},"extra":true})");
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->id, "L1");
  EXPECT_FALSE(layout->customDividerX);
  EXPECT_FALSE(layout->customDividerY);
  EXPECT_FALSE(layout->displayLayouts);

  // An explicit null reads the same as a missing member. The 960.5 comes back unchanged, so these
  // lists are not confined to fractions between 0 and 1.
  auto nulls = json::decodeText<NamedLayout>(
      R"({"id":"L1","name":"Work","config":{"columns":2,"rows":1,"slots":[]},"customDividerX":[960.5],)"
      R"("customDividerY":null,"displayLayouts":null})");
  ASSERT_TRUE(nulls);
  EXPECT_EQ(nulls->customDividerX, std::vector<double>{960.5});
  EXPECT_FALSE(nulls->displayLayouts);
}

TEST(NamedLayout, WritesOnlyWhatItHas) {
  NamedLayout bare("L1", "Work", makeEmptyGridConfig(1, 1));
  Json j = bare.toJson();
  EXPECT_EQ(j.size(), 3u);
  // With an empty canvas list the member is written as [] and must come back present but empty.
  // Merging the two states would change a layout merely by saving and loading it.
  NamedLayout emptyCanvases = bare;
  emptyCanvases.displayLayouts = std::vector<DisplayLayout>{};
  EXPECT_EQ(emptyCanvases.toJson()["displayLayouts"], Json::array());
  auto back = json::decodeText<NamedLayout>(json::dumpStrict(emptyCanvases.toJson()));
  // Both levels are asserted because the next line dereferences both the decoded layout and its
  // optional list.
  ASSERT_TRUE(back && back->displayLayouts);
  EXPECT_TRUE(back->displayLayouts->empty());
}

TEST(NamedLayout, RoundTripKeepsEveryField) {
  // The slot covers column 1 in rows 0 and 1, on top of cells that the empty grid already fills.
  // Decoding must keep such overlaps and not tidy them.
  WindowSlot grouped(9, "Zed", 1, 1, 0, 2, WindowGroupConfiguration::single());
  GridConfig grid = makeEmptyGridConfig(2, 2);
  grid.slots.push_back(grouped);
  NamedLayout layout("6F9619FF-8B86-D011-B42D-00C04FC964FF", "Zürich ✓", grid,
                     std::vector<double>{720.0}, std::vector<double>{450.25},
                     std::vector<DisplayLayout>{canvas(std::vector<double>{0.3, 0.6})});
  // The canvas now has two columns but still carries two column dividers, one more than its single
  // interior line needs. The list must survive storage even though it would not apply.
  layout.displayLayouts->front().config = grid;
  auto back = json::decodeText<NamedLayout>(json::dumpStrict(layout.toJson()));
  ASSERT_TRUE(back);
  // Comparing the encoded forms covers id, name and both divider lists in one go; the checks after
  // it compare the nested values with their own equality.
  EXPECT_EQ(back->toJson(), layout.toJson());
  EXPECT_EQ(back->config, grid);
  EXPECT_EQ(back->displayLayouts, layout.displayLayouts);
}

TEST(NamedLayout, StrictFailures) {
  // In order: no id, no config, a divider given as text, a canvas without its display, a
  // fractional pixel width, and an array at the top level. A fault deep inside a canvas therefore
  // rejects the whole layout.
  const char* cases[] = {
      R"({"name":"Work","config":{"columns":2,"rows":1,"slots":[]}})",
      R"({"id":"L1","name":"Work"})",
      R"({"id":"L1","name":"Work","config":{"columns":2,"rows":1,"slots":[]},"customDividerX":["1"]})",
      R"({"id":"L1","name":"Work","config":{"columns":2,"rows":1,"slots":[]},"displayLayouts":[{"config":{"columns":1,"rows":1,"slots":[]}}]})",
      R"({"id":"L1","name":"Work","config":{"columns":2,"rows":1,"slots":[]},"displayLayouts":[{"display":{"id":"a","name":"A","pixelWidth":1920.5,"pixelHeight":1080},"config":{"columns":1,"rows":1,"slots":[]}}]})",
      R"(["not an object"])",
  };
  for (const char* text : cases) EXPECT_FALSE(json::decodeText<NamedLayout>(text)) << text;
}

TEST(NamedLayout, OneBadLayoutFailsTheWholeList) {
  const std::string good =
      R"({"id":"L1","name":"Work","config":{"columns":1,"rows":1,"slots":[]}})";
  const std::string bad =
      R"({"id":"L2","name":"Home","config":{"columns":1,"rows":1.5,"slots":[]}})";
  // Two copies of the good entry decode to two layouts, so repeated ids are accepted at this
  // stage. With the second entry's rows at 1.5 the whole list fails, and no shortened list is
  // returned.
  auto list = json::decodeText<std::vector<NamedLayout>>("[" + good + "," + good + "]");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
  EXPECT_FALSE(json::decodeText<std::vector<NamedLayout>>("[" + good + "," + bad + "]"));
}

TEST(NamedLayoutTest, FindLayoutGivesTheFirstWithTheIdAndNullForNone) {
  std::vector<NamedLayout> layouts{{"a", "First", makeEmptyGridConfig(2, 1)},
                                   {"b", "Second", makeEmptyGridConfig(2, 1)},
                                   {"b", "Twin", makeEmptyGridConfig(2, 1)}};
  // The const reference selects the overload that returns a pointer to const; calling with the
  // vector itself picks the mutable one used at the end.
  const auto& constant = layouts;
  ASSERT_TRUE(findLayout(constant, "b"));
  EXPECT_EQ(findLayout(constant, "b")->name, "Second");
  EXPECT_EQ(findLayout(constant, "c"), nullptr);
  EXPECT_EQ(findLayout(constant, ""), nullptr);
  EXPECT_EQ(findLayout(std::vector<NamedLayout>{}, "a"), nullptr);
  // The mutable form names the stored layout itself.
  findLayout(layouts, "a")->name = "Renamed";
  // Reading the vector directly proves that the pointer led to the stored element and not to a
  // copy.
  EXPECT_EQ(layouts[0].name, "Renamed");
}

}  // namespace
}  // namespace tessellon
