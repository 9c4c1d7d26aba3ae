// The readers of the setting kinds, and the registered table built from the catalog.
#include "core/settings_catalog.h"

namespace tessellon::settings {

// Reads each kind of setting from a defaults domain and gathers the catalog's registered values
// into one table. A reader takes its key and fallback from the setting object and keeps nothing
// between calls, so a changed value shows at the next read. For the table, tableOf calls the add
// overload that matches each entry's type.
bool BoolSetting::read(const UserDefaults& d) const {
  auto value = d.object(key);
  if (!value) return whenAbsent;
  // A stored string under autoSwitchLayoutOnActivation stops here and reads as false, its
  // whenAbsent, without reaching the conversion in boolForKey.
  if (booleansOnly) return value->asBool() ? *value->asBool() : whenAbsent;
  return d.boolForKey(key);
}

double NumberSetting::readUnclamped(const UserDefaults& d) const {
  // The fallback is still clamped by read(): hudGlowRadius in no layer gives 0, which becomes 8.
  return d.object(key) ? d.doubleForKey(key) : whenAbsent;
}

int64_t IntegerSetting::read(const UserDefaults& d) const {
  // There is no presence check, so an absent overlayPort reads as 0 and is raised to 1; 8999
  // appears only once registered. A stored 70000 gives 65535.
  return std::max(min, std::min(d.integerForKey(key), max));
}

std::optional<RGBAColor> ColorSetting::read(const UserDefaults& d) const {
  // Absent and malformed values both end up at whenAbsent.
  if (auto color = storedColor(d, key)) return color;
  return whenAbsent;
}

std::map<std::string, std::string> StringMapSetting::read(const UserDefaults& d) const {
  std::map<std::string, std::string> out;
  auto dict = d.dictionaryForKey(key);
  if (!dict) return out;
  for (const auto& [name, value] : *dict) {
    // Returns a new empty map, not `out`, so entries already copied are dropped too.
    if (!value.asString()) return {};
    out[name] = *value.asString();
  }
  return out;
}

std::map<std::string, std::vector<double>> NumberArrayMapSetting::read(
    const UserDefaults& d) const {
  std::map<std::string, std::vector<double>> out;
  auto dict = d.dictionaryForKey(key);
  if (!dict) return out;
  for (const auto& [name, value] : *dict) {
    auto numbers = numberArray(value);
    // Only the element types are checked; an empty or short array is kept as it is.
    if (!numbers) return {};
    out[name] = *numbers;
  }
  return out;
}

namespace {

void add(DefaultsDictionary& t, const BoolSetting& s) {
  // Tests the optional, not the Boolean inside it, so a registered false still gets its entry.
  if (s.registered) t[s.key] = *s.registered;
}
void add(DefaultsDictionary& t, const NumberSetting& s) {
  if (s.registered) t[s.key] = *s.registered;
}
void add(DefaultsDictionary& t, const IntegerSetting& s) {
  if (s.registered) t[s.key] = *s.registered;
}
void add(DefaultsDictionary& t, const RawValueSetting& s) {
  if (s.registered) t[s.key] = s.registered;
}
void add(DefaultsDictionary& t, const ColorSetting& s) {
  if (s.registered) t[s.key] = colorValue(*s.registered);
}
void add(DefaultsDictionary& t, const StringMapSetting& s) {
  if (s.registersEmpty) t[s.key] = DefaultsDictionary{};
}
// Adds nothing, but lets tableOf accept this kind of setting.
void add(DefaultsDictionary&, const NumberArrayMapSetting&) {}

template <typename... S>
DefaultsDictionary tableOf(const S&... entries) {
  DefaultsDictionary table;
  (add(table, entries), ...);
  return table;
}

}  // namespace

const DefaultsDictionary& registeredDefaults() {
  // A new catalog entry is registered only if it is also listed here; entries without a registered
  // value leave no key behind.
  static const DefaultsDictionary table = tableOf(
      enableOverlays, overlayShowOnAllOpenApps, overlayStyle, overlaySize, overlayOpacity,
      overlayAppStyles, overlayQuotaSource, overlayQuotaDisplayMode, overlayAppQuotaProviders,
      overlayPort, overlayShowMetrics, overlayShowAgentStatus, overlayShowTransferProgress,
      overlayShowTokenCounter, overlayTokenCounterTimeframe, overlayShowQuotaResetTime,
      overlayCustomColor, overlayAppCustomColors, overlayCornerRadius, overlayBorderLuminosity,
      hudBackdropColor, hudBackdropOpacity, hudBackdropBlur, hudBackdropBlurRadius,
      hudBackdropBlurRadiusMigrated, hudGlowEnabled, hudGlowColor, hudGlowRadius, hudBorderEnabled,
      hudBorderColor, navigatorShortcutPreset, enableNotchTrigger, autoSwitchLayoutOnActivation,
      enableWindowExpandToFullLayout, enableLayoutNavigator, enableLayoutShortcuts, isSyncEnabled,
      isLayoutMemoryEnabled, isAnchorAppsEnabled, rememberLastActiveLayoutPerApp,
      lastActiveLayoutIdByApp);
  return table;
}

}  // namespace tessellon::settings
