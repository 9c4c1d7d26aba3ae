// How defaults values look inside a domain file. Most values are written as
// themselves; the forms that JSON has no word for use small marker objects:
//
//   data whose bytes are a JSON text   {"$json": <that JSON>}
//   any other data                     {"$data": "<base64>"}
//   a dictionary whose only key is "$json", "$data" or "$dict"
//                                      {"$dict": {<its one member>}}
//
// "$json" is used only when dumping the parsed JSON compactly gives back the
// very same bytes, so data always reads back byte for byte. Reals are written
// with a decimal point or an exponent, so they read back as reals. The top
// level of a file is the domain itself and is never read as a marker.
#pragma once

#include "base/json.h"
#include "platform/defaults/user_defaults.h"

#include <string>
#include <string_view>
#include <vector>

namespace tessellon::defaults_codec {

// Throws json::EncodeError for a value JSON cannot hold (a non-finite real,
// text that is not UTF-8).
json::Json encodeValue(const DefaultsValue& value);
// Throws json::DecodeError for anything not written by encodeValue's rules
// (null, a malformed marker, an integer beyond the 64-bit range).
DefaultsValue decodeValue(const json::Json& value);

json::Json encodeDomain(const DefaultsDictionary& values);
DefaultsDictionary decodeDomain(const json::Json& object);

// The text of a domain file: the object with two-space indents and a newline.
std::string domainFileText(const DefaultsDictionary& values);

// Throws json::EncodeError when the key and value could not be written to a
// file (a non-finite real, text or a key that is not UTF-8).
void requireStorable(const std::string& key, const DefaultsValue& value);

std::string base64Encode(const std::vector<uint8_t>& bytes);
// nullopt unless the text is padded standard base64.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace tessellon::defaults_codec
