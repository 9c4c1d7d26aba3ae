// Navigator chord presets (raw values, titles, masks, stored-value fallback)
// and wrap-around index stepping.
#include "model/navigator_shortcut_preset.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/keys.h"
#include "support/defaults_fixture.h"

namespace tessellon {
namespace {

TEST(NavigatorShortcutPreset, TableOfFifteen) {
  using namespace keys;
  constexpr uint64_t kCtl = kModifierControl, kOpt = kModifierOption, kCmd = kModifierCommand,
                     kSft = kModifierShift, kFn = kModifierFunction;
  struct Row {
    const char* raw;
    const char* title;
    uint32_t carbon;
    uint64_t flags;
  };
  // The rows must stand in the order of kAllNavigatorShortcutPresets, since the loop pairs them by
  // index. The Carbon masks are sums of Command 0x100, Shift 0x200, Option 0x800, Control 0x1000
  // and Function 0x20000, so the first row is 0x1000 + 0x800 + 0x100 = 0x1900. Titles are fixed
  // texts and need not follow the raw name: optionShift reads "Shift + Option".
  const Row rows[] = {
      {"controlOptionCommand", "Control + Option + Command", 0x1900, kCtl | kOpt | kCmd},
      {"controlOption", "Control + Option", 0x1800, kCtl | kOpt},
      {"controlCommand", "Control + Command", 0x1100, kCtl | kCmd},
      {"controlShift", "Control + Shift", 0x1200, kCtl | kSft},
      {"optionShift", "Shift + Option", 0xA00, kOpt | kSft},
      {"optionCommand", "Option + Command", 0x900, kOpt | kCmd},
      {"commandShift", "Command + Shift", 0x300, kCmd | kSft},
      {"controlOptionShift", "Control + Option + Shift", 0x1A00, kCtl | kOpt | kSft},
      {"controlCommandShift", "Control + Command + Shift", 0x1300, kCtl | kCmd | kSft},
      {"optionCommandShift", "Option + Command + Shift", 0xB00, kOpt | kCmd | kSft},
      {"controlOptionCommandShift", "Control + Option + Command + Shift", 0x1B00,
       kCtl | kOpt | kCmd | kSft},
      {"function", "Function (Fn)", 0x20000, kFn},
      {"functionOption", "Function + Option", 0x20800, kFn | kOpt},
      {"functionCommand", "Function + Command", 0x20100, kFn | kCmd},
      {"functionShift", "Function + Shift", 0x20200, kFn | kSft},
  };
  // The loop indexes the preset list by the number of rows, so a shorter list has to stop the test
  // here.
  ASSERT_EQ(kAllNavigatorShortcutPresets.size(), 15u);
  std::set<uint32_t> masks;
  for (size_t i = 0; i < std::size(rows); ++i) {
    NavigatorShortcutPreset p = kAllNavigatorShortcutPresets[i];
    EXPECT_EQ(json::encode(p), rows[i].raw);
    // Decoding is checked beside encoding because the raw text is what gets stored; both
    // directions must agree on the spelling.
    EXPECT_EQ(json::decode<NavigatorShortcutPreset>(json::Json(rows[i].raw)), p);
    EXPECT_EQ(title(p), rows[i].title);
    EXPECT_EQ(carbonModifiers(p), rows[i].carbon) << rows[i].raw;
    EXPECT_EQ(modifierFlags(p), rows[i].flags) << rows[i].raw;
    masks.insert(carbonModifiers(p));
  }
  // A set drops repeats, so 15 masks mean that no two presets share a chord.
  EXPECT_EQ(masks.size(), 15u);
  EXPECT_TRUE(modifierFlags(NavigatorShortcutPreset::function) & keys::kModifierFunction);
  EXPECT_EQ(modifierFlags(NavigatorShortcutPreset::optionShift),
            keys::kModifierOption | keys::kModifierShift);
}

TEST(NavigatorShortcutPreset, StoredValueFallsBackToOptionShift) {
  EXPECT_EQ(navigatorShortcutPresetFromStored("controlOption"),
            NavigatorShortcutPreset::controlOption);
  EXPECT_EQ(navigatorShortcutPresetFromStored("functionShift"),
            NavigatorShortcutPreset::functionShift);
  // No stored value, a wrong capital letter and an empty text all end in the same preset. Raw
  // names are matched exactly, case included.
  EXPECT_EQ(navigatorShortcutPresetFromStored(std::nullopt), NavigatorShortcutPreset::optionShift);
  EXPECT_EQ(navigatorShortcutPresetFromStored("ControlOption"),
            NavigatorShortcutPreset::optionShift);
  EXPECT_EQ(navigatorShortcutPresetFromStored(""), NavigatorShortcutPreset::optionShift);
  EXPECT_EQ(kNavigatorShortcutPresetPreferenceKey, "navigatorShortcutPreset");
}

class NavigatorPresetPreference : public testing::DefaultsFixture {};

TEST_F(NavigatorPresetPreference, ReadsTheStandardDomainOnly) {
  const std::string key(kNavigatorShortcutPresetPreferenceKey);
  // This read comes before any write, so it also shows that the test starts with the key unset.
  EXPECT_EQ(currentNavigatorShortcutPreset(), NavigatorShortcutPreset::optionShift);

  // A suite (the self-test's injected domain) is never consulted.
  UserDefaults::suite("com.quendrix.Tessellon.selftest")->set(key, "controlOption");
  EXPECT_EQ(currentNavigatorShortcutPreset(), NavigatorShortcutPreset::optionShift);

  // Known names come first, so when the misspelt "optionshift" gives the fallback it cannot be a
  // leftover of the functionShift stored just before. A number or a boolean under the key is
  // treated like an unknown name.
  const std::vector<std::pair<DefaultsValue, NavigatorShortcutPreset>> cases = {
      {DefaultsValue("controlOption"), NavigatorShortcutPreset::controlOption},
      {DefaultsValue("functionShift"), NavigatorShortcutPreset::functionShift},
      {DefaultsValue("optionshift"), NavigatorShortcutPreset::optionShift},
      {DefaultsValue(int64_t{3}), NavigatorShortcutPreset::optionShift},
      {DefaultsValue(true), NavigatorShortcutPreset::optionShift},
  };
  for (const auto& [stored, expected] : cases) {
    // The same key is overwritten on each pass, so the preset has to be read afresh on every call.
    UserDefaults::standard()->set(key, stored);
    EXPECT_EQ(currentNavigatorShortcutPreset(), expected);
  }
}

TEST(WrappedNavigatorIndex, WrapsBothWays) {
  // In C++ the remainder of -1 by 12 is -1, so a plain modulo is not enough; one more turn has to
  // be added to reach 11.
  EXPECT_EQ(wrappedNavigatorIndex(0, -1, 12), 11);
  EXPECT_EQ(wrappedNavigatorIndex(11, 1, 12), 0);
  // 3 - 27 is -24, exactly two turns back, which must give 0 and not 12.
  EXPECT_EQ(wrappedNavigatorIndex(3, -27, 12), 0);
  EXPECT_EQ(wrappedNavigatorIndex(0, -25, 12), 11);  // more than one turn back
  // With a count of zero or less there is nothing to step through; the result is 0, and no
  // division by zero may happen.
  EXPECT_EQ(wrappedNavigatorIndex(5, 0, 0), 0);
  EXPECT_EQ(wrappedNavigatorIndex(5, 3, -4), 0);
  // Twelve single steps from 0 must touch twelve different indexes and end at 0 again, so no
  // position is skipped or repeated.
  std::set<int64_t> visited;
  int64_t index = 0;
  for (int step = 0; step < 12; ++step) {
    index = wrappedNavigatorIndex(index, 1, 12);
    visited.insert(index);
  }
  EXPECT_EQ(index, 0);
  EXPECT_EQ(visited.size(), 12u);
}

}  // namespace
}  // namespace tessellon
