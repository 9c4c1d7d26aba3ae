// The Navigator's look (backdrop tint and blur, glow, border) as one value,
// read afresh from the standard domain, with the ten keys that hold it.
#pragma once

#include "core/rgba_color.h"
#include "platform/user_defaults.h"

#include <array>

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

  static constexpr const char* colorKey = "hudBackdropColor";
  static constexpr const char* opacityKey = "hudBackdropOpacity";
  static constexpr const char* blurKey = "hudBackdropBlur";  // legacy strength; x40 is a radius
  static constexpr const char* blurRadiusKey = "hudBackdropBlurRadius";
  static constexpr const char* blurRadiusMigratedKey = "hudBackdropBlurRadiusMigrated";
  static constexpr const char* glowEnabledKey = "hudGlowEnabled";
  static constexpr const char* glowColorKey = "hudGlowColor";
  static constexpr const char* glowRadiusKey = "hudGlowRadius";
  static constexpr const char* borderEnabledKey = "hudBorderEnabled";
  static constexpr const char* borderColorKey = "hudBorderColor";

  // The ten keys in this order; the designer snapshots and restores the look by them.
  static const std::array<const char*, 10>& preferenceKeys();

  // The look as stored in the standard domain (see standard_defaults.h).
  static HUDAppearanceSettings current();
  static HUDAppearanceSettings current(const UserDefaults& defaults);

  // max(0, min(value, 1)).
  static double clamped(double value);
};

}  // namespace tessellon
