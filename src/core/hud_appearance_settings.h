// The Navigator's look (backdrop tint and blur, glow, border) as one value,
// read afresh from the standard domain, with the ten keys that hold it.
#pragma once

#include <array>

#include "core/rgba_color.h"
#include "core/settings_catalog.h"
#include "platform/defaults/user_defaults.h"

namespace tessellon {

struct HUDAppearanceSettings {
  RGBAColor backdropColor;
  double backdropOpacity = 0;  // 0...1
  double blurRadius = 0;       // 0...40 points
  bool glowEnabled = false;
  RGBAColor glowColor;
  double glowRadius = 8;  // 8...100 points
  bool borderEnabled = false;
  RGBAColor borderColor;

  static constexpr const char* colorKey = settings::hudBackdropColor.key;
  static constexpr const char* opacityKey = settings::hudBackdropOpacity.key;
  static constexpr const char* blurKey = settings::hudBackdropBlur.key;
  static constexpr const char* blurRadiusKey = settings::hudBackdropBlurRadius.key;
  static constexpr const char* blurRadiusMigratedKey = settings::hudBackdropBlurRadiusMigrated.key;
  static constexpr const char* glowEnabledKey = settings::hudGlowEnabled.key;
  static constexpr const char* glowColorKey = settings::hudGlowColor.key;
  static constexpr const char* glowRadiusKey = settings::hudGlowRadius.key;
  static constexpr const char* borderEnabledKey = settings::hudBorderEnabled.key;
  static constexpr const char* borderColorKey = settings::hudBorderColor.key;

  // The ten keys in this order; the designer snapshots and restores the look by them.
  static const std::array<const char*, 10>& preferenceKeys();

  // The look as stored in the settings domain in force (model/settings_domain.h).
  static HUDAppearanceSettings current();
  static HUDAppearanceSettings current(const UserDefaults& defaults);

  // max(0, min(value, 1)).
  static double clamped(double value);
};

}  // namespace tessellon
