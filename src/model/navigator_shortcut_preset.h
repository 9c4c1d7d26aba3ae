// The modifier chords that open the Navigator while held, and the wrap-around
// stepping the Navigator uses over its list of layouts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace tessellon {

enum class NavigatorShortcutPreset {
  controlOptionCommand,
  controlOption,
  controlCommand,
  controlShift,
  optionShift,
  optionCommand,
  commandShift,
  controlOptionShift,
  controlCommandShift,
  optionCommandShift,
  controlOptionCommandShift,
  function,
  functionOption,
  functionCommand,
  functionShift,
};

// Raw values are the case names.
json::RawValueTable<NavigatorShortcutPreset> rawValues(NavigatorShortcutPreset);

inline constexpr std::array kAllNavigatorShortcutPresets{
    NavigatorShortcutPreset::controlOptionCommand,
    NavigatorShortcutPreset::controlOption,
    NavigatorShortcutPreset::controlCommand,
    NavigatorShortcutPreset::controlShift,
    NavigatorShortcutPreset::optionShift,
    NavigatorShortcutPreset::optionCommand,
    NavigatorShortcutPreset::commandShift,
    NavigatorShortcutPreset::controlOptionShift,
    NavigatorShortcutPreset::controlCommandShift,
    NavigatorShortcutPreset::optionCommandShift,
    NavigatorShortcutPreset::controlOptionCommandShift,
    NavigatorShortcutPreset::function,
    NavigatorShortcutPreset::functionOption,
    NavigatorShortcutPreset::functionCommand,
    NavigatorShortcutPreset::functionShift,
};

inline constexpr NavigatorShortcutPreset kDefaultNavigatorShortcutPreset =
    NavigatorShortcutPreset::optionShift;
// The standard-domain key holding the chosen preset's raw value.
inline constexpr std::string_view kNavigatorShortcutPresetPreferenceKey = "navigatorShortcutPreset";

std::string_view title(NavigatorShortcutPreset preset);
// Event modifier bits of the chord.
uint64_t modifierFlags(NavigatorShortcutPreset preset);
// Carbon mask of the chord, the function-key mask included.
uint32_t carbonModifiers(NavigatorShortcutPreset preset);

// The preset a stored value names; optionShift for none or anything else.
NavigatorShortcutPreset navigatorShortcutPresetFromStored(const std::optional<std::string>& stored);
// The preset stored in the settings domain in force (model/settings_domain.h).
NavigatorShortcutPreset currentNavigatorShortcutPreset();

// (index + (offset rem count) + count) rem count with truncating remainders;
// 0 when count < 1.
int64_t wrappedNavigatorIndex(int64_t index, int64_t offset, int64_t count);

}  // namespace tessellon
