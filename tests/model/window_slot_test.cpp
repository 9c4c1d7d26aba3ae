// Slots and window groups: the effective group, the constants, mode texts,
// equality, and the JSON coding with its legacy forms and strict failures.
#include "model/window_slot.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

// Pins down slots, window groups and their JSON format. Groups come from two sources:
// threeSubslotCustomGroup builds one in C++ for equality and round trips, while kFullGroup is text
// with all eight group keys present. groupWith and groupWithout change or remove one key of that
// text, and slotWithGroup wraps the result in an otherwise valid slot, so a decoding case passes
// or fails on that one difference.
const char* kFullGroup =
    R"({"mode":"custom","arrangement":"grid","columns":2,"rows":2,"overflow":"expand",)"
    R"("collapseEmptySubslots":false,"subslots":[{"id":0,"colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1}],)"
    R"("preferredWindowFingerprints":["a|b|axwindow|axstandardwindow"]})";

// The sub-slots fill the 2 by 2 grid: the first takes column 0 over both rows, the others one cell
// each in column 1. Only the second has a fingerprint, so a round trip covers the optional both
// set and unset.
WindowGroupConfiguration threeSubslotCustomGroup() {
  return WindowGroupConfiguration(
      AppWindowMode::custom, AppWindowArrangement::automatic, 2, 2, WindowOverflowBehavior::stack,
      false,
      {WindowSubslot(0, 0, 1, 0, 2),
       WindowSubslot(1, 1, 1, 0, 1, "doc|notes|axwindow|axstandardwindow"),
       WindowSubslot(2, 1, 1, 1, 1)},
      {"x", "y"});
}

// The missing key leaves windowGroup empty. The stack default is supplied by effectiveWindowGroup
// when read and is not written into the slot.
TEST(WindowSlot, LegacySlotWithoutGroupDecodesAndBehavesAsStack) {
  auto slot = json::decodeText<WindowSlot>(
      R"({"id":1,"appName":"ChatGPT","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1})");
  ASSERT_TRUE(slot);
  EXPECT_FALSE(slot->windowGroup);
  EXPECT_EQ(slot->effectiveWindowGroup().mode, AppWindowMode::stack);
  EXPECT_EQ(slot->effectiveWindowGroup(), WindowGroupConfiguration::stack());
}

TEST(WindowSlot, MadeWithoutGroupHasNone) {
  WindowSlot slot(100, "Brave Browser", 0, 1, 0, 1);
  EXPECT_FALSE(slot.windowGroup);
  EXPECT_EQ(slot.effectiveWindowGroup(), WindowGroupConfiguration::stack());
}

TEST(WindowSlot, SingleModeReadsAsStackWithEverythingElseKept) {
  WindowGroupConfiguration group = threeSubslotCustomGroup();
  group.mode = AppWindowMode::single;
  // A value that differs from the stack default, so returning plain stack() instead of the stored
  // group with its mode changed would fail the comparison below.
  group.arrangement = AppWindowArrangement::vertical;
  WindowSlot slot(3, "Finder", 0, 1, 0, 1, group);

  WindowGroupConfiguration effective = slot.effectiveWindowGroup();
  EXPECT_EQ(effective.mode, AppWindowMode::stack);
  WindowGroupConfiguration expected = group;
  expected.mode = AppWindowMode::stack;
  EXPECT_EQ(effective, expected);
  // The stored group keeps its mode. The change is made in the returned value, so reading a slot
  // does not alter what would be saved.
  EXPECT_EQ(slot.windowGroup->mode, AppWindowMode::single);
}

TEST(WindowSlot, NonLegacyGroupIsUsedAsStored) {
  WindowSlot slot(3, "Finder", 0, 1, 0, 1, threeSubslotCustomGroup());
  EXPECT_EQ(slot.effectiveWindowGroup(), threeSubslotCustomGroup());
}

// The two default sub-slots sit side by side and match the 2 columns and 1 row. A group made
// without arguments must equal the stack constant.
TEST(WindowGroupConfiguration, ConstantsHoldTheDefaults) {
  const auto& stack = WindowGroupConfiguration::stack();
  EXPECT_EQ(stack.mode, AppWindowMode::stack);
  EXPECT_EQ(stack.arrangement, AppWindowArrangement::automatic);
  EXPECT_EQ(stack.columns, 2);
  EXPECT_EQ(stack.rows, 1);
  EXPECT_EQ(stack.overflow, WindowOverflowBehavior::stack);
  EXPECT_FALSE(stack.collapseEmptySubslots);
  ASSERT_EQ(stack.subslots.size(), 2u);
  EXPECT_EQ(stack.subslots[0], WindowSubslot(0, 0, 1, 0, 1));
  EXPECT_EQ(stack.subslots[1], WindowSubslot(1, 1, 1, 0, 1));
  EXPECT_TRUE(stack.preferredWindowFingerprints.empty());
  EXPECT_EQ(WindowGroupConfiguration(), stack);

  WindowGroupConfiguration single = WindowGroupConfiguration::single();
  EXPECT_EQ(single.mode, AppWindowMode::single);
  // Once the mode is switched on this local copy, equality shows that the mode is the only
  // difference between the two constants.
  single.mode = AppWindowMode::stack;
  EXPECT_EQ(single, stack);
}

TEST(WindowGroupConfiguration, EqualityIsFieldwiseAndOrdered) {
  WindowGroupConfiguration a = threeSubslotCustomGroup();
  WindowGroupConfiguration reordered = a;
  // Each sub-slot moves with its id and place, so the two groups hold the same sub-slots and
  // differ in order alone. That is still enough to make them unequal.
  std::swap(reordered.subslots[1], reordered.subslots[2]);
  EXPECT_NE(a, reordered);
  WindowGroupConfiguration flagged = a;
  flagged.collapseEmptySubslots = true;
  EXPECT_NE(a, flagged);
  WindowGroupConfiguration fingerprints = a;
  fingerprints.preferredWindowFingerprints = {"y", "x"};
  EXPECT_NE(a, fingerprints);
  EXPECT_EQ(a, threeSubslotCustomGroup());
}

TEST(AppWindowMode, TextsAndStickyResize) {
  struct Row {
    AppWindowMode mode;
    const char* raw;
    const char* name;
    std::optional<std::string_view> symbol;
    bool sticky;
    const char* description;
  };
  // The rows follow the order of kAllAppWindowModes, since the loop compares them index by index.
  // A new mode needs a row at the same position.
  const Row rows[] = {
      {AppWindowMode::single, "single", "One Window", std::nullopt, true,
       "Shows one window in the application's layout area."},
      {AppWindowMode::tile, "tile", "Auto Tiles", "square.grid.2x2", false,
       "Automatically divides the application area so every open window fits in one view."},
      {AppWindowMode::stack, "stack", "Stack", "square.stack.3d.up", true,
       "Layers windows in the same area. Choose the active window from the window selector in "
       "its Tesstrip."},
      {AppWindowMode::custom, "custom", "Custom", "rectangle.3.group", false,
       "Creates a custom tile layout. Choose the rows and columns, then drag across cells to shape "
       "each window area."},
  };
  // This has to stop the test on a mismatch, because the loop indexes the mode list by the table's
  // length and could read past its end.
  ASSERT_EQ(kAllAppWindowModes.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(kAllAppWindowModes[i], r.mode);
    EXPECT_EQ(rawValue(r.mode), r.raw);
    EXPECT_EQ(fromRawValue<AppWindowMode>(r.raw), r.mode);
    EXPECT_EQ(displayName(r.mode), r.name);
    EXPECT_EQ(previewSymbolName(r.mode), r.symbol);
    EXPECT_EQ(supportsStickyResize(r.mode), r.sticky) << r.raw;
    EXPECT_EQ(designerDescription(r.mode), r.description) << r.raw;
  }
  // The text grid names an arrangement, not a mode, so it must not decode as one.
  EXPECT_FALSE(fromRawValue<AppWindowMode>("grid"));
  const char* arrangements[] = {"auto", "horizontal", "vertical", "grid"};
  ASSERT_EQ(kAllAppWindowArrangements.size(), std::size(arrangements));
  for (size_t i = 0; i < std::size(arrangements); ++i) {
    EXPECT_EQ(rawValue(kAllAppWindowArrangements[i]), arrangements[i]);
    EXPECT_EQ(fromRawValue<AppWindowArrangement>(arrangements[i]), kAllAppWindowArrangements[i]);
  }
  const char* overflows[] = {"stack", "expand"};
  ASSERT_EQ(kAllWindowOverflowBehaviors.size(), std::size(overflows));
  for (size_t i = 0; i < std::size(overflows); ++i) {
    EXPECT_EQ(rawValue(kAllWindowOverflowBehaviors[i]), overflows[i]);
    EXPECT_EQ(fromRawValue<WindowOverflowBehavior>(overflows[i]), kAllWindowOverflowBehaviors[i]);
  }
  // Raw texts are matched with their case: auto decodes, Auto does not.
  EXPECT_FALSE(fromRawValue<AppWindowArrangement>("Auto"));
}

TEST(WindowGroupConfiguration, CustomGroupRoundTrips) {
  WindowGroupConfiguration group = threeSubslotCustomGroup();
  // Goes through text rather than comparing Json objects, so writing and parsing are both covered.
  auto back = json::decodeText<WindowGroupConfiguration>(json::dumpStrict(group.toJson()));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, group);

  WindowSlot slot(7, "Zed", 1, 2, 0, 1, group);
  auto slotBack = json::decodeText<WindowSlot>(json::dumpStrict(slot.toJson()));
  ASSERT_TRUE(slotBack);
  EXPECT_EQ(*slotBack, slot);
}

TEST(WindowSlot, AbsentOptionalsAreOmittedNotNull) {
  WindowSlot slot(1, "Finder", 0, 1, 0, 1);
  Json j = slot.toJson();
  EXPECT_FALSE(j.contains("windowGroup"));
  // The six keys are the id, the application name and the four column and row values. An unset
  // group adds no key, not even a null one.
  EXPECT_EQ(j.size(), 6u);

  Json sub = WindowSubslot(0, 0, 1, 0, 1).toJson();
  EXPECT_FALSE(sub.contains("windowFingerprint"));
  EXPECT_EQ(sub.size(), 5u);

  Json group = WindowGroupConfiguration().toJson();
  // A group has no optional keys. The empty fingerprint list is written as an empty array because
  // decoding refuses a group that lacks the key.
  EXPECT_EQ(group.size(), 8u);
  EXPECT_EQ(group["arrangement"], "auto");
  EXPECT_EQ(group["preferredWindowFingerprints"], Json::array());
}

struct SlotDecodeCase {
  const char* name;
  std::string text;
  bool ok;
};

// The group text is spliced in as it stands, so it must be a complete JSON value. The word null
// works as well as an object.
std::string slotWithGroup(const std::string& group) {
  return R"({"id":1,"appName":"A","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1,"windowGroup":)" +
         group + "}";
}

// Parses a fresh copy on each call, so cases do not affect each other. A misspelt key would remove
// nothing, and the case expecting a failure would then fail itself.
std::string groupWithout(const std::string& key) {
  Json j = Json::parse(kFullGroup);
  j.erase(key);
  return j.dump();
}

// Replaces the key if it is there and adds it if not, which is how the case with extra keys gets
// its unknown one.
std::string groupWith(const std::string& key, const Json& value) {
  Json j = Json::parse(kFullGroup);
  j[key] = value;
  return j.dump();
}

class SlotDecoding : public ::testing::TestWithParam<SlotDecodeCase> {};

// The decoder's reason is printed on a mismatch, so a refusal that was not expected shows its
// cause.
TEST_P(SlotDecoding, FollowsTheFormat) {
  const auto& c = GetParam();
  std::string reason;
  auto slot = json::decodeText<WindowSlot>(c.text, &reason);
  EXPECT_EQ(slot.has_value(), c.ok) << c.name << ": " << reason;
}

// Unknown keys and a null group are accepted, and 1.0 counts as the integer 1. Refused are 1.5,
// the text "1", a number for a flag, and any listed case of a missing key, for which no default is
// filled in. An error inside one sub-slot fails the whole slot, not just that entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotDecoding,
    ::testing::Values(
        SlotDecodeCase{"full group", slotWithGroup(kFullGroup), true},
        SlotDecodeCase{"null group", slotWithGroup("null"), true},
        SlotDecodeCase{"single mode", slotWithGroup(groupWith("mode", "single")), true},
        SlotDecodeCase{
            "extra keys everywhere",
            R"({"id":1,"appName":"A","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1,"x":[1],)"
            R"("windowGroup":)" +
                groupWith("extra", {{"a", 1}}) + "}",
            true},
        SlotDecodeCase{
            "whole-valued real id",
            R"({"id":1.0,"appName":"A","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1})", true},
        SlotDecodeCase{"missing appName",
                       R"({"id":1,"colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1})", false},
        SlotDecodeCase{"missing rowSpan",
                       R"({"id":1,"appName":"A","colStart":0,"colSpan":1,"rowStart":0})", false},
        SlotDecodeCase{
            "null required",
            R"({"id":null,"appName":"A","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1})",
            false},
        SlotDecodeCase{
            "fractional id",
            R"({"id":1.5,"appName":"A","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1})", false},
        SlotDecodeCase{
            "text for integer",
            R"({"id":"1","appName":"A","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1})", false},
        SlotDecodeCase{"group lacks collapseEmptySubslots",
                       slotWithGroup(groupWithout("collapseEmptySubslots")), false},
        SlotDecodeCase{"group lacks mode", slotWithGroup(groupWithout("mode")), false},
        SlotDecodeCase{"group lacks subslots", slotWithGroup(groupWithout("subslots")), false},
        SlotDecodeCase{"group lacks preferred fingerprints",
                       slotWithGroup(groupWithout("preferredWindowFingerprints")), false},
        SlotDecodeCase{"unknown mode", slotWithGroup(groupWith("mode", "grid")), false},
        SlotDecodeCase{"unknown arrangement", slotWithGroup(groupWith("arrangement", "diagonal")),
                       false},
        SlotDecodeCase{"unknown overflow", slotWithGroup(groupWith("overflow", "hide")), false},
        SlotDecodeCase{"number for flag", slotWithGroup(groupWith("collapseEmptySubslots", 0)),
                       false},
        SlotDecodeCase{"object for subslots", slotWithGroup(groupWith("subslots", Json::object())),
                       false},
        SlotDecodeCase{
            "bad subslot fails group and slot",
            slotWithGroup(groupWith(
                "subslots", Json::parse(R"([{"id":0,"colStart":0,"colSpan":1,"rowStart":0}])"))),
            false},
        SlotDecodeCase{
            "fingerprint not text",
            slotWithGroup(groupWith(
                "subslots",
                Json::parse(
                    R"([{"id":0,"colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1,"windowFingerprint":3}])"))),
            false}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "full group"
      // becomes full_group. Names must also stay unique after the replacement: two that differ
      // only in punctuation would collide.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
}  // namespace tessellon
