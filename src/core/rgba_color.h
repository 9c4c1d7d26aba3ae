// Colours as the settings store them: sRGB components with alpha, kept as
// plain numbers so that logic code and tests need no toolkit. Stored in the
// defaults domain as arrays [red, green, blue, alpha].
#pragma once

#include <optional>
#include <vector>

#include "platform/defaults/user_defaults.h"

namespace tessellon {

struct RGBAColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  static RGBAColor white(double level, double alpha = 1) { return {level, level, level, alpha}; }
  RGBAColor withAlpha(double a) const { return {red, green, blue, a}; }

  // [red, green, blue, alpha]; our colours are always sRGB, so the conversion cannot fail.
  std::vector<double> toRGBAArray() const { return {red, green, blue, alpha}; }

  // None for fewer than three numbers; alpha defaults to 1; extra elements are
  // ignored and nothing is clamped.
  static std::optional<RGBAColor> fromRGBAArray(const std::vector<double>& components);

  bool operator==(const RGBAColor&) const = default;
};

// The numbers of a stored array, only when every element is a number.
std::optional<std::vector<double>> numberArray(const DefaultsValue& value);

// A colour stored under a key: an array of numbers that fromRGBAArray accepts.
std::optional<RGBAColor> storedColor(const UserDefaults& defaults, const std::string& key);

// The array value that stores a colour.
DefaultsValue colorValue(const RGBAColor& color);

// The program's brand accent (calibrated red 0.98, green 0.76, blue 0.16).
inline constexpr RGBAColor tessellonBrandYellow{0.98, 0.76, 0.16, 1.0};

}  // namespace tessellon
