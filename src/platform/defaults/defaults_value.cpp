// DefaultsValue's conversions: the number and text views, and the loose
// readings that the typed reads of UserDefaults apply to a stored value.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/defaults/user_defaults.h"

namespace tessellon {
namespace {

std::string_view trimmedAscii(std::string_view text) {
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// "+" is allowed in front; from_chars does not take it.
std::string_view withoutPlus(std::string_view text) {
  // Text such as "+-5" or "++5" keeps its plus, so from_chars refuses it; stripping the sign
  // blindly would let "+-5" read as -5.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  return text;
}

// The whole trimmed text must be one finite number: " 1.5 " gives 1.5 and "12px" gives nullopt.
// from_chars also accepts "inf" and "nan", which is why finiteness is tested separately.
std::optional<double> parseReal(std::string_view text) {
  text = withoutPlus(trimmedAscii(text));
  if (text.empty()) return std::nullopt;
  double out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out))
    return std::nullopt;
  return out;
}

// Converting a NaN or out-of-range real to int64_t is undefined behaviour in C++, so those cases
// are settled before the cast. In range, -2.9 becomes -2.
int64_t truncatedToInteger(double d) {
  if (std::isnan(d)) return 0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// The exact integer reading comes first because a double cannot hold every integer above 2^53:
// "9007199254740993" would lose its last digit. "3.9" stops at the point and "1e3" at the letter,
// so both go on to the real reading and give 3 and 1000; "9223372036854775808" overflows there and
// saturates to the maximum.
std::optional<int64_t> parseInteger(std::string_view text) {
  std::string_view t = withoutPlus(trimmedAscii(text));
  if (t.empty()) return std::nullopt;
  int64_t out = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  if (ec == std::errc() && end == t.data() + t.size()) return out;
  // Reals and out-of-range integers go through the real reading.
  if (auto real = parseReal(text)) return truncatedToInteger(*real);
  return std::nullopt;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The sizes must match first, since this form of std::equal reads as many characters from b as a
  // has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

// A Boolean is not a number here and gives nullopt, so doubleValue has to test for one itself.
std::optional<double> DefaultsValue::numberValue() const {
  if (auto i = asInteger()) return static_cast<double>(*i);
  if (auto r = asReal()) return *r;
  return std::nullopt;
}

std::optional<std::string> DefaultsValue::dataText() const {
  if (auto d = asData()) return std::string(d->bytes.begin(), d->bytes.end());
  return std::nullopt;
}

bool DefaultsValue::boolValue() const {
  if (auto b = asBool()) return *b;
  if (auto i = asInteger()) return *i != 0;
  if (auto r = asReal()) return *r != 0.0;
  // Text is compared untrimmed and is not parsed as a number, so " yes" and "2" both read as
  // false.
  if (auto s = asString())
    return equalsIgnoringAsciiCase(*s, "yes") || equalsIgnoringAsciiCase(*s, "true") || *s == "1";
  return false;
}

int64_t DefaultsValue::integerValue() const {
  if (auto b = asBool()) return *b ? 1 : 0;
  if (auto i = asInteger()) return *i;
  if (auto r = asReal()) return truncatedToInteger(*r);
  if (auto s = asString()) return parseInteger(*s).value_or(0);
  return 0;
}

double DefaultsValue::doubleValue() const {
  if (auto b = asBool()) return *b ? 1.0 : 0.0;
  if (auto n = numberValue()) return *n;
  if (auto s = asString()) return parseReal(*s).value_or(0.0);
  return 0.0;
}

std::optional<std::string> DefaultsValue::stringValue() const {
  if (auto s = asString()) return *s;
  if (auto b = asBool()) return std::string(*b ? "1" : "0");
  if (auto i = asInteger()) return std::to_string(*i);
  if (auto r = asReal()) {
    // The shortest text that reads back as the same double takes at most 24 characters, so 64 is
    // ample. 2.0 gives "2" and 100000.0 gives "1e+05". to_chars writes no terminating null, hence
    // the string is built from the range.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *r);
    if (ec == std::errc()) return std::string(buf, end);
  }
  return std::nullopt;
}

}  // namespace tessellon
