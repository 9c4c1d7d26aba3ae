// Reading the Navigator's look, with the legacy blur-strength migration.
#include "core/hud_appearance_settings.h"

#include "core/settings_catalog.h"
#include "model/settings_domain.h"

namespace tessellon {

const std::array<const char*, 10>& HUDAppearanceSettings::preferenceKeys() {
  static const std::array<const char*, 10> keys{
      colorKey,       opacityKey,   blurKey,       blurRadiusKey,    blurRadiusMigratedKey,
      glowEnabledKey, glowColorKey, glowRadiusKey, borderEnabledKey, borderColorKey};
  return keys;
}

double HUDAppearanceSettings::clamped(double value) { return std::max(0.0, std::min(value, 1.0)); }

HUDAppearanceSettings HUDAppearanceSettings::current() { return current(*settingsDomain()); }

HUDAppearanceSettings HUDAppearanceSettings::current(const UserDefaults& d) {
  using namespace settings;
  HUDAppearanceSettings s;
  s.backdropColor = *hudBackdropColor.read(d);
  s.glowColor = *hudGlowColor.read(d);
  s.borderColor = *hudBorderColor.read(d);
  // The legacy strength is converted on every read until the settings page
  // stores a radius and sets the flag; reading never writes.
  double radius = hudBackdropBlurRadiusMigrated.read(d) ? hudBackdropBlurRadius.readUnclamped(d)
                                                        : hudBackdropBlur.readUnclamped(d) * 40;
  s.backdropOpacity = hudBackdropOpacity.read(d);
  s.blurRadius = hudBackdropBlurRadius.clamp(radius);
  s.glowEnabled = hudGlowEnabled.read(d);
  s.glowRadius = hudGlowRadius.read(d);
  s.borderEnabled = hudBorderEnabled.read(d);
  return s;
}

}  // namespace tessellon
