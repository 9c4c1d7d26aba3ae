// The registered-defaults table.
#include "core/registered_defaults.h"

#include "core/hud_appearance_settings.h"
#include "core/setting_keys.h"

namespace tessellon {
namespace {

// Builds a dictionary from setting key to fallback value, mixing Booleans, numbers, strings, empty
// dictionaries and colour arrays. The helper turns a braced list of doubles into a defaults array
// in the order given, so a colour must be written red, green, blue, alpha: {1, 1, 1, 0.18} is
// white at alpha 0.18. The table is then handed out by reference.
DefaultsValue numbers(std::initializer_list<double> values) {
  DefaultsArray array;
  for (double v : values) array.emplace_back(v);
  return array;
}

}  // namespace

const DefaultsDictionary& registeredSettingDefaults() {
  using namespace keys;
  using H = HUDAppearanceSettings;
  // Built once, on the first call, so the returned reference stays good for later callers.
  // kOverlayShowTransferProgress and kOverlayCustomColor have no entry, so for them an absent key
  // still looks absent to a reader.
  static const DefaultsDictionary table{
      {kEnableOverlays, true},
      {kOverlayShowOnAllOpenApps, false},
      {kOverlayStyle, "blue"},
      {kOverlaySize, "medium"},
      {kOverlayOpacity, "opaque"},
      {kOverlayAppStyles, DefaultsDictionary{}},
      {kOverlayQuotaSource, "off"},
      {kOverlayQuotaDisplayMode, "text"},
      {kOverlayAppQuotaProviders, DefaultsDictionary{}},
      {kOverlayPort, 8999},
      {kOverlayShowMetrics, true},
      {kOverlayShowAgentStatus, true},
      {kOverlayShowTokenCounter, false},
      {kOverlayTokenCounterTimeframe, "daily"},
      {kOverlayShowQuotaResetTime, true},
      {kOverlayCornerRadius, 4.0},
      {kOverlayBorderLuminosity, 0.0},
      {H::colorKey, numbers({0.0, 0.0, 0.0, 1.0})},
      {H::opacityKey, 0.3},
      {H::blurKey, 0.0},
      {H::blurRadiusKey, 0.0},
      {H::blurRadiusMigratedKey, true},
      {H::glowEnabledKey, true},
      // Single-precision components widened to double, exactly as stored.
      {H::glowColorKey, numbers({0.0, 0.5474505424499512, 0.9651219248771667, 1.0})},
      {H::glowRadiusKey, 48.0},
      {H::borderEnabledKey, false},
      {H::borderColorKey, numbers({1.0, 1.0, 1.0, 0.18})},
      {kNavigatorShortcutPreset, "optionShift"},
      {kEnableNotchTrigger, true},
      {kAutoSwitchLayoutOnActivation, false},
      {kEnableWindowExpandToFullLayout, true},
  };
  return table;
}

}  // namespace tessellon
