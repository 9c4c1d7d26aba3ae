// Strict JSON decoding and encoding shared by every persisted record.
//
// Decoding follows one rule set: a required key must be present and non-null;
// an integer must be an integral number; a Boolean must be a Boolean; an
// enumeration must be one of its raw strings; an optional key may be absent or
// null. Any violation throws DecodeError, which fails the record and whatever
// contains it. Extra keys are ignored. Encoding refuses non-finite numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessellon::json {

using Json = nlohmann::json;

struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct EncodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A record type opts in by declaring
//   static T fromJson(const Json&);   (throws DecodeError)
//   Json toJson() const;              (throws EncodeError)
template <typename T>
concept JsonRecord = requires(const Json& j, const T& t) {
  { T::fromJson(j) } -> std::same_as<T>;
  { t.toJson() } -> std::same_as<Json>;
};

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Enumerations stored by raw value.
template <typename E>
using RawValueTable = std::span<const std::pair<E, std::string_view>>;

// An enumeration opts into raw-value coding by declaring, beside the enum,
//   RawValueTable<E> rawValues(E);
// (found by argument-dependent lookup). Such enums decode and encode wherever
// decode<T>/encode<T> is used, including inside lists, optionals and field tables.
template <typename E>
concept RawValueEnum = std::is_enum_v<E> && requires(E e) {
  { rawValues(e) } -> std::convertible_to<RawValueTable<E>>;
};

// Integer value: integral numbers only (2 and 2.0 are fine, 2.5 is not).
int64_t decodeInteger(const Json& value);
// Unsigned 64-bit value: non-negative integral numbers up to 2^64 - 1.
uint64_t decodeUnsigned(const Json& value);
double decodeReal(const Json& value);
bool decodeBool(const Json& value);
std::string decodeString(const Json& value);

template <typename E>
E enumFromRaw(std::string_view raw, RawValueTable<E> table);
template <typename E>
std::string_view enumRaw(E value, RawValueTable<E> table);

template <typename T>
T decode(const Json& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return decodeBool(value);
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T> && sizeof(T) == 8) {
    return static_cast<T>(decodeUnsigned(value));
  } else if constexpr (std::is_integral_v<T>) {
    int64_t v = decodeInteger(value);
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        v > static_cast<int64_t>(std::numeric_limits<T>::max()))
      throw DecodeError("integer out of range");
    return static_cast<T>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(decodeReal(value));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return decodeString(value);
  } else if constexpr (IsVector<T>::value) {
    if (!value.is_array()) throw DecodeError("expected an array");
    T out;
    out.reserve(value.size());
    for (const auto& element : value) out.push_back(decode<typename T::value_type>(element));
    return out;
  } else if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (RawValueEnum<T>) {
    return enumFromRaw<T>(decodeString(value), rawValues(T{}));
  } else {
    return T::fromJson(value);
  }
}

// The object itself must be a JSON object before keys are read.
void requireObject(const Json& value);

template <typename T>
T required(const Json& object, std::string_view key) {
  requireObject(object);
  auto it = object.find(key);
  if (it == object.end() || it->is_null())
    throw DecodeError("missing key \"" + std::string(key) + "\"");
  try {
    return decode<T>(*it);
  } catch (const DecodeError& e) {
    throw DecodeError("key \"" + std::string(key) + "\": " + e.what());
  }
}

template <typename T>
std::optional<T> optional(const Json& object, std::string_view key) {
  requireObject(object);
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  try {
    return decode<T>(*it);
  } catch (const DecodeError& e) {
    throw DecodeError("key \"" + std::string(key) + "\": " + e.what());
  }
}

template <typename E>
E enumFromRaw(std::string_view raw, RawValueTable<E> table) {
  for (const auto& [value, name] : table)
    if (name == raw) return value;
  throw DecodeError("unknown raw value \"" + std::string(raw) + "\"");
}

template <typename E>
std::optional<E> enumFromRawOptional(std::string_view raw, RawValueTable<E> table) {
  for (const auto& [value, name] : table)
    if (name == raw) return value;
  return std::nullopt;
}

template <typename E>
std::string_view enumRaw(E value, RawValueTable<E> table) {
  for (const auto& [v, name] : table)
    if (v == value) return name;
  return {};
}

template <typename E>
E requiredEnum(const Json& object, std::string_view key, RawValueTable<E> table) {
  std::string raw = required<std::string>(object, key);
  try {
    return enumFromRaw(raw, table);
  } catch (const DecodeError& e) {
    throw DecodeError("key \"" + std::string(key) + "\": " + e.what());
  }
}

template <typename E>
std::optional<E> optionalEnum(const Json& object, std::string_view key, RawValueTable<E> table) {
  auto raw = optional<std::string>(object, key);
  if (!raw) return std::nullopt;
  return enumFromRaw(*raw, table);
}

// Encoding.
Json encodeReal(double value);  // throws EncodeError on NaN or infinity

template <typename T>
Json encode(const T& value) {
  if constexpr (std::is_floating_point_v<T>) {
    return encodeReal(static_cast<double>(value));
  } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string> ||
                       std::is_same_v<T, Json>) {
    return Json(value);
  } else if constexpr (IsVector<T>::value) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(encode(element));
    return out;
  } else if constexpr (RawValueEnum<T>) {
    return Json(std::string(enumRaw<T>(value, rawValues(value))));
  } else {
    return value.toJson();
  }
}

// Writes `key` only when the optional holds a value (never null).
template <typename T>
void putOptional(Json& object, std::string_view key, const std::optional<T>& value) {
  if (value) object[std::string(key)] = encode(*value);
}

// Field tables. A record lists its persisted fields once, key and member:
//   constexpr auto kFields = std::tuple{field("id", &Slot::id), field("name", &Slot::name)};
// and codes itself with decodeFields<Slot>(j, kFields) / encodeFields(slot, kFields).
// A std::optional member is an optional key (absent or null reads as none, and
// it is left out when none); every other member is a required key.
template <typename T, typename M>
struct Field {
  std::string_view key;
  M T::*member;
};

template <typename T, typename M>
constexpr Field<T, M> field(std::string_view key, M T::*member) {
  return {key, member};
}

template <typename T, typename M>
void decodeField(const Json& object, T& out, const Field<T, M>& f) {
  if constexpr (IsOptional<M>::value)
    out.*(f.member) = optional<typename M::value_type>(object, f.key);
  else
    out.*(f.member) = required<M>(object, f.key);
}

template <typename T, typename M>
void encodeField(Json& object, const T& in, const Field<T, M>& f) {
  if constexpr (IsOptional<M>::value)
    putOptional(object, f.key, in.*(f.member));
  else
    object[std::string(f.key)] = encode(in.*(f.member));
}

template <typename T, typename... M>
T decodeFields(const Json& object, const std::tuple<Field<T, M>...>& fields) {
  requireObject(object);
  T out{};
  std::apply([&](const auto&... f) { (decodeField(object, out, f), ...); }, fields);
  return out;
}

template <typename T, typename... M>
Json encodeFields(const T& in, const std::tuple<Field<T, M>...>& fields) {
  Json out = Json::object();
  std::apply([&](const auto&... f) { (encodeField(out, in, f), ...); }, fields);
  return out;
}

// Throws EncodeError when any number in the tree is non-finite.
void requireFinite(const Json& value);

// Compact text of a value; throws EncodeError for a non-finite number or text
// that is not valid UTF-8.
std::string dumpStrict(const Json& value);

// Parses text; nullopt when it is not valid JSON.
std::optional<Json> parse(std::string_view text);

// Decodes a whole record from text; nullopt (with the reason) on any failure.
template <typename T>
std::optional<T> decodeText(std::string_view text, std::string* reason = nullptr) {
  auto parsed = parse(text);
  if (!parsed) {
    if (reason) *reason = "not valid JSON";
    return std::nullopt;
  }
  try {
    return decode<T>(*parsed);
  } catch (const DecodeError& e) {
    if (reason) *reason = e.what();
    return std::nullopt;
  }
}

}  // namespace tessellon::json
