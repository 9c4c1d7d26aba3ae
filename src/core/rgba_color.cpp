// Colour arrays in the defaults domain.
#include "core/rgba_color.h"

namespace tessellon {

// Turns defaults values into colours and back: storedColor fetches the value, numberArray demands
// an array of numbers, and fromRGBAArray picks out the components; an empty result at one step
// ends the read.
std::optional<RGBAColor> RGBAColor::fromRGBAArray(const std::vector<double>& c) {
  if (c.size() < 3) return std::nullopt;
  return RGBAColor{c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0};
}

std::optional<std::vector<double>> numberArray(const DefaultsValue& value) {
  const DefaultsArray* array = value.asArray();
  if (!array) return std::nullopt;
  std::vector<double> numbers;
  numbers.reserve(array->size());
  for (const auto& element : *array) {
    auto number = element.numberValue();
    // One bad element rejects the whole array, because skipping it would shift the rest: [1, "x",
    // 0, 0.5] would become red 1, green 0, blue 0.5.
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

std::optional<RGBAColor> storedColor(const UserDefaults& defaults, const std::string& key) {
  auto value = defaults.object(key);
  if (!value) return std::nullopt;
  auto numbers = numberArray(*value);
  if (!numbers) return std::nullopt;
  return RGBAColor::fromRGBAArray(*numbers);
}

DefaultsValue colorValue(const RGBAColor& color) {
  DefaultsArray array;
  for (double component : color.toRGBAArray()) array.emplace_back(component);
  return array;
}

}  // namespace tessellon
