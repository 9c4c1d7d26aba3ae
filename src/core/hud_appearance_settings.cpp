// Reading the Navigator's look, with the legacy blur-strength migration.
#include "core/hud_appearance_settings.h"

#include "model/standard_settings_domain.h"

#include <algorithm>

namespace tessellon {

const std::array<const char*, 10>& HUDAppearanceSettings::preferenceKeys() {
  static const std::array<const char*, 10> keys{
      colorKey,      opacityKey,   blurKey,       blurRadiusKey,    blurRadiusMigratedKey,
      glowEnabledKey, glowColorKey, glowRadiusKey, borderEnabledKey, borderColorKey};
  return keys;
}

double HUDAppearanceSettings::clamped(double value) { return std::max(0.0, std::min(value, 1.0)); }

HUDAppearanceSettings HUDAppearanceSettings::current() {
  return current(*standardSettingsDefaults());
}

HUDAppearanceSettings HUDAppearanceSettings::current(const UserDefaults& d) {
  HUDAppearanceSettings s;
  s.backdropColor = storedColor(d, colorKey).value_or(RGBAColor{0, 0, 0, 1});
  s.glowColor = storedColor(d, glowColorKey).value_or(tessellonBrandYellow);
  s.borderColor = storedColor(d, borderColorKey).value_or(RGBAColor::white(1.0, 0.18));
  // The legacy strength is converted on every read until the settings page
  // stores a radius and sets the flag; reading never writes.
  double radius = d.boolForKey(blurRadiusMigratedKey) ? d.doubleForKey(blurRadiusKey)
                                                      : d.doubleForKey(blurKey) * 40;
  s.backdropOpacity = clamped(d.doubleForKey(opacityKey));
  s.blurRadius = std::max(0.0, std::min(radius, 40.0));
  s.glowEnabled = d.boolForKey(glowEnabledKey);
  s.glowRadius = std::max(8.0, std::min(d.doubleForKey(glowRadiusKey), 100.0));
  s.borderEnabled = d.boolForKey(borderEnabledKey);
  return s;
}

}  // namespace tessellon
