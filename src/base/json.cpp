// Strict JSON helpers.
#include "base/json.h"

namespace tessellon::json {

void requireObject(const Json& value) {
  if (!value.is_object()) throw DecodeError("expected an object");
}

int64_t decodeInteger(const Json& value) {
  if (value.is_number_integer()) {
    // Parsed non-negative integers are held as unsigned, so this range check must come before the
    // signed read: 9223372036854775808 would otherwise turn negative instead of failing.
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
      throw DecodeError("integer out of range");
    return value.get<int64_t>();
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    // The bounds sit just inside the int64_t range, which ends near 9.223e18, so the cast below is
    // always defined. 2.0 gives 2; 2.5 and NaN throw.
    if (!std::isfinite(d) || std::floor(d) != d || d < -9.2e18 || d > 9.2e18)
      throw DecodeError("expected an integer");
    return static_cast<int64_t>(d);
  }
  throw DecodeError("expected an integer");
}

uint64_t decodeUnsigned(const Json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  // is_number_integer also holds for unsigned values, so the order matters: those have returned
  // above, and a parsed integer that gets here is negative.
  if (value.is_number_integer()) throw DecodeError("expected a non-negative integer");
  if (value.is_number_float()) {
    double d = value.get<double>();
    // 2^64 itself is not representable; anything below it that is whole is.
    if (!std::isfinite(d) || std::floor(d) != d || d < 0 || d >= 18446744073709551616.0)
      throw DecodeError("expected a non-negative integer");
    return static_cast<uint64_t>(d);
  }
  throw DecodeError("expected an integer");
}

double decodeReal(const Json& value) {
  // Integers pass too, so 3 reads as 3.0.
  if (!value.is_number()) throw DecodeError("expected a number");
  return value.get<double>();
}

bool decodeBool(const Json& value) {
  if (!value.is_boolean()) throw DecodeError("expected a Boolean");
  return value.get<bool>();
}

std::string decodeString(const Json& value) {
  if (!value.is_string()) throw DecodeError("expected a string");
  return value.get<std::string>();
}

Json encodeReal(double value) {
  if (!std::isfinite(value)) throw EncodeError("non-finite number");
  return Json(value);
}

// Recurses through arrays and objects; iterating an object yields its values, so nested numbers
// are reached at any depth. Other kinds of value pass.
void requireFinite(const Json& value) {
  if (value.is_number_float()) {
    if (!std::isfinite(value.get<double>())) throw EncodeError("non-finite number");
  } else if (value.is_structured()) {
    for (const auto& element : value) requireFinite(element);
  }
}

std::string dumpStrict(const Json& value) {
  // Must run before dump, which writes NaN or infinity as null without an error.
  requireFinite(value);
  try {
    return value.dump();
  } catch (const Json::type_error&) {
    // The only failure of a plain dump: text that is not valid UTF-8. Callers
    // handle EncodeError, so it must not escape as a library exception.
    throw EncodeError("text that is not valid UTF-8");
  }
}

std::optional<Json> parse(std::string_view text) {
  Json out = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  // The text `null` is valid JSON and returns a null value, not nullopt.
  if (out.is_discarded()) return std::nullopt;
  return out;
}

}  // namespace tessellon::json
