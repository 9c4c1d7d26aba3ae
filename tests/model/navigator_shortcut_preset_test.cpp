// Navigator chord presets (raw values, titles, masks, stored-value fallback)
// and wrap-around index stepping.
#include "model/navigator_shortcut_preset.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/keys.h"

namespace tessellon {
namespace {

TEST(NavigatorShortcutPreset, TableOfFifteen) {
  struct Row {
    const char* raw;
    const char* title;
    uint32_t carbon;
  };
  const Row rows[] = {
      {"controlOptionCommand", "Control + Option + Command", 0x1900},
      {"controlOption", "Control + Option", 0x1800},
      {"controlCommand", "Control + Command", 0x1100},
      {"controlShift", "Control + Shift", 0x1200},
      {"optionShift", "Shift + Option", 0xA00},
      {"optionCommand", "Option + Command", 0x900},
      {"commandShift", "Command + Shift", 0x300},
      {"controlOptionShift", "Control + Option + Shift", 0x1A00},
      {"controlCommandShift", "Control + Command + Shift", 0x1300},
      {"optionCommandShift", "Option + Command + Shift", 0xB00},
      {"controlOptionCommandShift", "Control + Option + Command + Shift", 0x1B00},
      {"function", "Function (Fn)", 0x20000},
      {"functionOption", "Function + Option", 0x20800},
      {"functionCommand", "Function + Command", 0x20100},
      {"functionShift", "Function + Shift", 0x20200},
  };
  ASSERT_EQ(kAllNavigatorShortcutPresets.size(), 15u);
  std::set<uint32_t> masks;
  for (size_t i = 0; i < std::size(rows); ++i) {
    NavigatorShortcutPreset p = kAllNavigatorShortcutPresets[i];
    EXPECT_EQ(json::encode(p), rows[i].raw);
    EXPECT_EQ(json::decode<NavigatorShortcutPreset>(json::Json(rows[i].raw)), p);
    EXPECT_EQ(title(p), rows[i].title);
    EXPECT_EQ(carbonModifiers(p), rows[i].carbon) << rows[i].raw;
    masks.insert(carbonModifiers(p));
  }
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
  EXPECT_EQ(navigatorShortcutPresetFromStored(std::nullopt), NavigatorShortcutPreset::optionShift);
  EXPECT_EQ(navigatorShortcutPresetFromStored("ControlOption"),
            NavigatorShortcutPreset::optionShift);
  EXPECT_EQ(navigatorShortcutPresetFromStored(""), NavigatorShortcutPreset::optionShift);
  EXPECT_EQ(kNavigatorShortcutPresetPreferenceKey, "navigatorShortcutPreset");
}

TEST(WrappedNavigatorIndex, WrapsBothWays) {
  EXPECT_EQ(wrappedNavigatorIndex(0, -1, 12), 11);
  EXPECT_EQ(wrappedNavigatorIndex(11, 1, 12), 0);
  EXPECT_EQ(wrappedNavigatorIndex(3, -27, 12), 0);
  EXPECT_EQ(wrappedNavigatorIndex(5, 0, 0), 0);
  EXPECT_EQ(wrappedNavigatorIndex(5, 3, -4), 0);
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
