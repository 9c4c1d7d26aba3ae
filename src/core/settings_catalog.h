// Every setting with a registered default or a reader of its own, declared
// once: its key, its registered value (when it has one), the value it reads
// as when the key is in no layer, its clamp, and its reader. The registered
// table, OverlaySettings and HUDAppearanceSettings are built from these.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/rgba_color.h"
#include "model/navigator_shortcut_preset.h"
#include "platform/defaults/user_defaults.h"

namespace tessellon::settings {

// A Boolean: the defaults store's Boolean reading when the key is in some
// layer, else `whenAbsent`. With `booleansOnly`, a value that is not a
// Boolean also reads as `whenAbsent`.
struct BoolSetting {
  const char* key;
  std::optional<bool> registered;
  bool whenAbsent = false;
  bool booleansOnly = false;
  bool read(const UserDefaults& d) const;
};

// A number: the number reading when the key is in some layer, else
// `whenAbsent`; then clamped to [min, max].
struct NumberSetting {
  const char* key;
  std::optional<double> registered;
  double whenAbsent = 0;
  double min = -std::numeric_limits<double>::infinity();
  double max = std::numeric_limits<double>::infinity();
  double read(const UserDefaults& d) const { return clamp(readUnclamped(d)); }
  double readUnclamped(const UserDefaults& d) const;
  double clamp(double value) const { return std::max(min, std::min(value, max)); }
};

// An integer: the integer reading (0 when absent), clamped to [min, max].
struct IntegerSetting {
  const char* key;
  std::optional<int64_t> registered;
  int64_t min = std::numeric_limits<int64_t>::min();
  int64_t max = std::numeric_limits<int64_t>::max();
  int64_t read(const UserDefaults& d) const;
};

// A string stored by raw value; anything else (absent, unrecognised, not a
// string) reads as `fallback`. Raw values match exactly ("Teal" is not "teal").
struct RawValueSetting {
  const char* key;
  const char* registered;  // null: nothing registered
  const char* fallback;

  template <typename E, size_t N>
  E read(const UserDefaults& d, const std::array<std::pair<E, std::string_view>, N>& table) const {
    auto value = d.object(key);
    const std::string* text = value ? value->asString() : nullptr;
    for (const auto& [e, raw] : table)
      if (text && raw == *text) return e;
    for (const auto& [e, raw] : table)
      if (raw == fallback) return e;
    return table.front().first;
  }
};

// A colour array [r, g, b, a], used only when every element is a number and
// there are at least three; else `whenAbsent` (none when that is none).
struct ColorSetting {
  const char* key;
  std::optional<RGBAColor> registered;
  std::optional<RGBAColor> whenAbsent;
  std::optional<RGBAColor> read(const UserDefaults& d) const;
};

// A dictionary whose values must all be strings (else it reads empty).
struct StringMapSetting {
  const char* key;
  bool registersEmpty;
  std::map<std::string, std::string> read(const UserDefaults& d) const;
};

// A dictionary whose values must all be arrays of numbers (else it reads empty).
struct NumberArrayMapSetting {
  const char* key;
  std::map<std::string, std::vector<double>> read(const UserDefaults& d) const;
};

// ---- Overlay bars ----
inline constexpr BoolSetting enableOverlays{"enableOverlays", true};
inline constexpr BoolSetting overlayShowOnAllOpenApps{"overlayShowOnAllOpenApps", false};
inline constexpr RawValueSetting overlayStyle{"overlayStyle", "blue", "blue"};
inline constexpr RawValueSetting overlaySize{"overlaySize", "medium", "medium"};
inline constexpr RawValueSetting overlayOpacity{"overlayOpacity", "opaque", "opaque"};
inline constexpr StringMapSetting overlayAppStyles{"overlayAppStyles", true};
inline constexpr RawValueSetting overlayQuotaSource{"overlayQuotaSource", "off", "off"};
inline constexpr RawValueSetting overlayQuotaDisplayMode{"overlayQuotaDisplayMode", "text", "text"};
inline constexpr StringMapSetting overlayAppQuotaProviders{"overlayAppQuotaProviders", true};
inline constexpr IntegerSetting overlayPort{"overlayPort", 8999, 1, 65535};
inline constexpr BoolSetting overlayShowMetrics{"overlayShowMetrics", true};
inline constexpr BoolSetting overlayShowAgentStatus{"overlayShowAgentStatus", true};
inline constexpr BoolSetting overlayShowTransferProgress{"overlayShowTransferProgress",
                                                         std::nullopt, true};
inline constexpr BoolSetting overlayShowTokenCounter{"overlayShowTokenCounter", false};
inline constexpr RawValueSetting overlayTokenCounterTimeframe{"overlayTokenCounterTimeframe",
                                                              "daily", "daily"};
inline constexpr BoolSetting overlayShowQuotaResetTime{"overlayShowQuotaResetTime", true, true};
inline constexpr ColorSetting overlayCustomColor{"overlayCustomColor", std::nullopt, std::nullopt};
inline constexpr NumberArrayMapSetting overlayAppCustomColors{"overlayAppCustomColors"};
inline constexpr NumberSetting overlayCornerRadius{"overlayCornerRadius", 4.0, 4.0};
inline constexpr NumberSetting overlayBorderLuminosity{"overlayBorderLuminosity", 0.0, 0.0, 0.0,
                                                       1.0};

// ---- Navigator appearance (read from the standard domain) ----
inline constexpr ColorSetting hudBackdropColor{"hudBackdropColor", RGBAColor{0, 0, 0, 1},
                                               RGBAColor{0, 0, 0, 1}};
inline constexpr NumberSetting hudBackdropOpacity{"hudBackdropOpacity", 0.3, 0.0, 0.0, 1.0};
inline constexpr NumberSetting hudBackdropBlur{"hudBackdropBlur",
                                               0.0};  // legacy strength; x40 is a radius
inline constexpr NumberSetting hudBackdropBlurRadius{"hudBackdropBlurRadius", 0.0, 0.0, 0.0, 40.0};
inline constexpr BoolSetting hudBackdropBlurRadiusMigrated{"hudBackdropBlurRadiusMigrated", true};
inline constexpr BoolSetting hudGlowEnabled{"hudGlowEnabled", true};
// Single-precision components widened to double, exactly as registered.
inline constexpr ColorSetting hudGlowColor{
    "hudGlowColor", RGBAColor{0.0, 0.5474505424499512, 0.9651219248771667, 1.0},
    tessellonBrandYellow};
inline constexpr NumberSetting hudGlowRadius{"hudGlowRadius", 48.0, 0.0, 8.0, 100.0};
inline constexpr BoolSetting hudBorderEnabled{"hudBorderEnabled", false};
inline constexpr ColorSetting hudBorderColor{"hudBorderColor", RGBAColor{1, 1, 1, 0.18},
                                             RGBAColor{1, 1, 1, 0.18}};

// ---- Global input and layout switching ----
// Read by the Navigator chord (model/navigator_shortcut_preset.h), from the standard domain.
inline constexpr RawValueSetting navigatorShortcutPreset{
    kNavigatorShortcutPresetPreferenceKey.data(), "optionShift", "optionShift"};
inline constexpr BoolSetting enableNotchTrigger{"enableNotchTrigger", true, true, true};
inline constexpr BoolSetting autoSwitchLayoutOnActivation{"autoSwitchLayoutOnActivation", false,
                                                          false, true};
inline constexpr BoolSetting enableWindowExpandToFullLayout{"enableWindowExpandToFullLayout", true,
                                                            true, true};
inline constexpr BoolSetting enableLayoutNavigator{"enableLayoutNavigator", std::nullopt, true,
                                                   true};
inline constexpr BoolSetting enableLayoutShortcuts{"enableLayoutShortcuts", std::nullopt, true,
                                                   true};

// ---- Feature switches mirrored by the manager (no registered value) ----
inline constexpr BoolSetting isSyncEnabled{"isSyncEnabled", std::nullopt, true};
inline constexpr BoolSetting isLayoutMemoryEnabled{"isLayoutMemoryEnabled", std::nullopt, false};
inline constexpr BoolSetting isAnchorAppsEnabled{"isAnchorAppsEnabled", std::nullopt, true};
inline constexpr BoolSetting rememberLastActiveLayoutPerApp{"rememberLastActiveLayoutPerApp",
                                                            std::nullopt, true};
inline constexpr StringMapSetting lastActiveLayoutIdByApp{"lastActiveLayoutIdByApp", false};

// The registered defaults: every entry above that has a registered value.
const DefaultsDictionary& registeredDefaults();

}  // namespace tessellon::settings
