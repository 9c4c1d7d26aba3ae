// The file form of defaults values: plain JSON where JSON has the type, and
// marker objects for data and for dictionaries that would read as markers.
#include "platform/defaults/defaults_codec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace tessellon::defaults_codec {
namespace {

using json::Json;

constexpr const char* kJsonMarker = "$json";
constexpr const char* kDataMarker = "$data";
constexpr const char* kDictMarker = "$dict";

bool isMarkerKey(const std::string& key) {
  return key == kJsonMarker || key == kDataMarker || key == kDictMarker;
}

// Levels count from 1, the level of the domain object in a file (or of a lone
// value's own array or object); whatever a container holds is one level down.
std::string tooDeep() {
  return "nested deeper than " + std::to_string(kMaxNestingDepth) + " levels";
}

// Calls `visit` with each character of JSON text that lies outside its
// strings (the quotes themselves are inside), in order.
template <typename Visit>
void forEachOutsideStrings(std::string_view text, Visit&& visit) {
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else {
      visit(c);
    }
  }
}

// Whether JSON text opens more than `levels` arrays or objects inside one
// another. For valid JSON this is its depth; it is counted on the text, so
// nothing deep is ever parsed (the parsed value's copies, comparisons and
// dumps all recurse).
bool textNestsDeeperThan(std::string_view text, int levels) {
  int depth = 0;
  int deepest = 0;
  forEachOutsideStrings(text, [&](char c) {
    if (c == '[' || c == '{')
      deepest = std::max(deepest, ++depth);
    else if (c == ']' || c == '}')
      --depth;
  });
  return deepest > levels;
}

// Whether JSON text writes an integer (digits with no point or exponent) that
// does not fit 64 bits. The parser reads such a number as a real without a
// word, so it is found on the text: read as a real, its digits would be lost
// at the next save.
bool textHasIntegerBeyondRange(std::string_view text) {
  std::string number;
  bool beyond = false;
  auto judge = [&] {
    const bool integer =
        !number.empty() &&
        (number[0] == '-' || std::isdigit(static_cast<unsigned char>(number[0]))) &&
        number.find_first_of(".eE") == std::string::npos;
    if (integer) {
      int64_t value = 0;
      if (std::from_chars(number.data(), number.data() + number.size(), value).ec ==
          std::errc::result_out_of_range)
        beyond = true;
    }
    number.clear();
  };
  forEachOutsideStrings(text, [&](char c) {
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' ||
        c == 'e' || c == 'E')
      number += c;
    else
      judge();
  });
  judge();
  return beyond;
}

// The same for a parsed value; recurses at most `levels` + 1 deep.
bool jsonNestsDeeperThan(const Json& value, int levels) {
  if (!value.is_structured()) return false;
  if (levels <= 0) return true;
  for (const auto& element : value)
    if (jsonNestsDeeperThan(element, levels - 1)) return true;
  return false;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Json encodeValueAt(const DefaultsValue& value, int level);
DefaultsValue decodeValueAt(const Json& value, int level);

// `level`: the marker object's own; the JSON it holds starts one below.
Json encodeData(const DefaultsData& data, int level) {
  std::string_view text(reinterpret_cast<const char*>(data.bytes.data()), data.bytes.size());
  if (textNestsDeeperThan(text, kMaxNestingDepth - level) || textHasIntegerBeyondRange(text)) {
    // Too deep to write as JSON, or holding an integer that a file read would
    // take for damage: it stays bytes.
  } else if (auto parsed = json::parse(text)) {
    // Only when the bytes are exactly the compact dump: then reading the file
    // gives back these bytes and not merely an equivalent JSON text.
    bool exact = false;
    try {
      exact = parsed->dump() == text;
    } catch (const Json::exception&) {
    }
    if (exact) {
      Json out = Json::object();
      out[kJsonMarker] = std::move(*parsed);
      return out;
    }
  }
  Json out = Json::object();
  out[kDataMarker] = base64Encode(data.bytes);
  return out;
}

// `level`: the object's own.
Json encodeMembers(const DefaultsDictionary& values, int level) {
  if (level > kMaxNestingDepth) throw json::EncodeError("a value " + tooDeep());
  Json out = Json::object();
  for (const auto& [key, value] : values) out[key] = encodeValueAt(value, level + 1);
  return out;
}

DefaultsDictionary decodeMembers(const Json& object, int level) {
  if (level > kMaxNestingDepth) throw json::DecodeError(tooDeep());
  DefaultsDictionary out;
  for (const auto& [key, value] : object.items()) {
    try {
      out.emplace(key, decodeValueAt(value, level + 1));
    } catch (const json::DecodeError& e) {
      throw json::DecodeError("\"" + key + "\": " + e.what());
    }
  }
  return out;
}

// `level`: the one an array or object in this place would have.
Json encodeValueAt(const DefaultsValue& value, int level) {
  return std::visit(
      [level](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, double>) {
          return json::encodeReal(v);
        } else if constexpr (std::is_same_v<T, DefaultsData>) {
          if (level > kMaxNestingDepth) throw json::EncodeError("a value " + tooDeep());
          return encodeData(v, level);
        } else if constexpr (std::is_same_v<T, DefaultsArray>) {
          if (level > kMaxNestingDepth) throw json::EncodeError("a value " + tooDeep());
          Json out = Json::array();
          for (const auto& element : v) out.push_back(encodeValueAt(element, level + 1));
          return out;
        } else if constexpr (std::is_same_v<T, DefaultsDictionary>) {
          if (v.size() == 1 && isMarkerKey(v.begin()->first)) {
            if (level > kMaxNestingDepth) throw json::EncodeError("a value " + tooDeep());
            Json out = Json::object();
            out[kDictMarker] = encodeMembers(v, level + 1);
            return out;
          }
          return encodeMembers(v, level);
        } else {
          return Json(v);
        }
      },
      value.storage());
}

DefaultsValue decodeValueAt(const Json& value, int level) {
  if (value.is_structured() && level > kMaxNestingDepth) throw json::DecodeError(tooDeep());
  switch (value.type()) {
    case Json::value_t::boolean:
      return DefaultsValue(value.get<bool>());
    case Json::value_t::number_unsigned:
      if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        throw json::DecodeError("integer beyond the 64-bit range");
      return DefaultsValue(static_cast<int64_t>(value.get<uint64_t>()));
    case Json::value_t::number_integer:
      return DefaultsValue(value.get<int64_t>());
    case Json::value_t::number_float: {
      double d = value.get<double>();
      if (!std::isfinite(d)) throw json::DecodeError("non-finite number");
      return DefaultsValue(d);
    }
    case Json::value_t::string:
      return DefaultsValue(value.get<std::string>());
    case Json::value_t::array: {
      DefaultsArray out;
      out.reserve(value.size());
      for (const auto& element : value) out.push_back(decodeValueAt(element, level + 1));
      return DefaultsValue(std::move(out));
    }
    case Json::value_t::object: {
      if (value.size() == 1) {
        auto only = value.begin();
        const std::string& key = only.key();
        const Json& inner = only.value();
        if (key == kJsonMarker) {
          if (jsonNestsDeeperThan(inner, kMaxNestingDepth - level))
            throw json::DecodeError(tooDeep());
          return DefaultsValue::data(inner.dump());
        }
        if (key == kDataMarker) {
          if (!inner.is_string()) throw json::DecodeError("\"$data\" is not a string");
          auto bytes = base64Decode(inner.get_ref<const std::string&>());
          if (!bytes) throw json::DecodeError("\"$data\" is not base64");
          return DefaultsValue::data(std::move(*bytes));
        }
        if (key == kDictMarker) {
          if (!inner.is_object()) throw json::DecodeError("\"$dict\" is not an object");
          return DefaultsValue(decodeMembers(inner, level + 1));
        }
      }
      return DefaultsValue(decodeMembers(value, level));
    }
    default:
      throw json::DecodeError(std::string("a ") + value.type_name() + " has no defaults form");
  }
}

}  // namespace

Json encodeValue(const DefaultsValue& value) { return encodeValueAt(value, 1); }

DefaultsValue decodeValue(const Json& value) { return decodeValueAt(value, 1); }

Json encodeDomain(const DefaultsDictionary& values) { return encodeMembers(values, 1); }

DefaultsDictionary decodeDomain(const Json& object) {
  if (!object.is_object()) throw json::DecodeError("the file is not a JSON object");
  return decodeMembers(object, 1);
}

DefaultsDictionary decodeDomainText(std::string_view text) {
  if (textNestsDeeperThan(text, kMaxNestingDepth)) throw json::DecodeError(tooDeep());
  if (textHasIntegerBeyondRange(text)) throw json::DecodeError("integer beyond the 64-bit range");
  auto parsed = json::parse(text);
  if (!parsed) throw json::DecodeError("not valid JSON");
  return decodeDomain(*parsed);
}

std::string domainFileText(const DefaultsDictionary& values) {
  return encodeDomain(values).dump(2) + "\n";
}

void requireStorable(const std::string& key, const DefaultsValue& value) {
  Json encoded = Json::object();
  encoded[key] = encodeValueAt(value, 2);  // a member of the domain object
  try {
    (void)encoded.dump();
  } catch (const Json::exception&) {
    throw json::EncodeError("text that is not valid UTF-8");
  }
}

std::string base64Encode(const std::vector<uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t n = uint32_t(bytes[i]) << 16;
    if (rest == 2) n |= uint32_t(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int padding = 0;
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    std::array<int, 4> d{};
    for (int k = 0; k < 4 - padding; ++k) {
      d[k] = base64Digit(text[i + k]);
      if (d[k] < 0) return std::nullopt;
    }
    uint32_t n =
        (uint32_t(d[0]) << 18) | (uint32_t(d[1]) << 12) | (uint32_t(d[2]) << 6) | uint32_t(d[3]);
    out.push_back(uint8_t(n >> 16));
    if (padding < 2) out.push_back(uint8_t(n >> 8));
    if (padding < 1) out.push_back(uint8_t(n));
  }
  return out;
}

}  // namespace tessellon::defaults_codec
