// Navigator chord presets: raw values, titles and modifier masks.
#include "model/navigator_shortcut_preset.h"

#include "platform/keys.h"

namespace tessellon {
namespace {

using P = NavigatorShortcutPreset;
// Keeps each Navigator chord as one table row and answers the queries from it. info() finds the
// row of a preset, title() and modifierFlags() read a column of it, and carbonModifiers() converts
// the flags further. The raw-value table is derived from the same rows and turns stored text back
// into a preset. The wrap-around stepping at the end is independent arithmetic and uses none of
// the tables.
constexpr uint64_t kCtl = keys::kModifierControl, kOpt = keys::kModifierOption,
                   kCmd = keys::kModifierCommand, kSft = keys::kModifierShift,
                   kFn = keys::kModifierFunction;

struct PresetInfo {
  P preset;
  std::string_view raw;
  std::string_view title;
  uint64_t flags;
};

// info() falls back by using the default preset's enum value as an index, so rows must keep the
// enum's order at least up to that one: optionShift is value 4 and sits at index 4.
constexpr std::array<PresetInfo, 15> kPresets{{
    {P::controlOptionCommand, "controlOptionCommand", "Control + Option + Command",
     kCtl | kOpt | kCmd},
    {P::controlOption, "controlOption", "Control + Option", kCtl | kOpt},
    {P::controlCommand, "controlCommand", "Control + Command", kCtl | kCmd},
    {P::controlShift, "controlShift", "Control + Shift", kCtl | kSft},
    {P::optionShift, "optionShift", "Shift + Option", kOpt | kSft},
    {P::optionCommand, "optionCommand", "Option + Command", kOpt | kCmd},
    {P::commandShift, "commandShift", "Command + Shift", kCmd | kSft},
    {P::controlOptionShift, "controlOptionShift", "Control + Option + Shift", kCtl | kOpt | kSft},
    {P::controlCommandShift, "controlCommandShift", "Control + Command + Shift",
     kCtl | kCmd | kSft},
    {P::optionCommandShift, "optionCommandShift", "Option + Command + Shift", kOpt | kCmd | kSft},
    {P::controlOptionCommandShift, "controlOptionCommandShift",
     "Control + Option + Command + Shift", kCtl | kOpt | kCmd | kSft},
    {P::function, "function", "Function (Fn)", kFn},
    {P::functionOption, "functionOption", "Function + Option", kFn | kOpt},
    {P::functionCommand, "functionCommand", "Function + Command", kFn | kCmd},
    {P::functionShift, "functionShift", "Function + Shift", kFn | kSft},
}};

// Built at compile time from the rows above, so a raw value is written in one place only.
constexpr auto kRaw = [] {
  std::array<std::pair<P, std::string_view>, kPresets.size()> raw{};
  for (size_t i = 0; i < kPresets.size(); ++i) raw[i] = {kPresets[i].preset, kPresets[i].raw};
  return raw;
}();

const PresetInfo& info(P preset) {
  for (const auto& p : kPresets)
    if (p.preset == preset) return p;
  // Reached only for a value without a row, such as an enum case added but not listed above.
  return kPresets[static_cast<size_t>(kDefaultNavigatorShortcutPreset)];
}

}  // namespace

json::RawValueTable<NavigatorShortcutPreset> rawValues(NavigatorShortcutPreset) { return kRaw; }

std::string_view title(NavigatorShortcutPreset preset) { return info(preset).title; }

uint64_t modifierFlags(NavigatorShortcutPreset preset) { return info(preset).flags; }

uint32_t carbonModifiers(NavigatorShortcutPreset preset) {
  uint64_t flags = modifierFlags(preset);
  // The function-key bit is added separately, so functionOption yields the converted option bit
  // plus kCarbonFunctionKey.
  return keys::carbonModifiersFromFlags(flags) |
         ((flags & keys::kModifierFunction) ? keys::kCarbonFunctionKey : 0);
}

NavigatorShortcutPreset navigatorShortcutPresetFromStored(
    const std::optional<std::string>& stored) {
  if (!stored) return kDefaultNavigatorShortcutPreset;
  // Text that matches no raw value gives an empty optional here, so an unknown setting acts like
  // an absent one.
  return json::enumFromRawOptional<P>(*stored, kRaw).value_or(kDefaultNavigatorShortcutPreset);
}

int64_t wrappedNavigatorIndex(int64_t index, int64_t offset, int64_t count) {
  // An empty list would otherwise make the remainder below divide by zero.
  if (count < 1) return 0;
  // C++ remainders keep the sign of the dividend, so count is added before the last one. With
  // index 0, offset -7 and count 5 this is (0 - 2 + 5) % 5 = 3. The index must not be negative, or
  // the sum may drop below zero.
  return (index + (offset % count) + count) % count;
}

}  // namespace tessellon
