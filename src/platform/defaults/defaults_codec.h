// How defaults values look inside a domain file. Most values are written as
// themselves; the forms that JSON has no word for use small marker objects:
//
//   data whose bytes are a JSON text   {"$json": <that JSON>}
//   any other data                     {"$data": "<base64>"}
//   a dictionary whose only key is "$json", "$data" or "$dict"
//                                      {"$dict": {<its one member>}}
//
// "$json" is used only when dumping the parsed JSON compactly gives back the
// very same bytes, the file stays within the nesting limit below and the JSON
// writes no integer beyond the signed 64-bit range (which a file read refuses),
// so data always reads back byte for byte. Reals are written with a decimal point or
// an exponent, so they read back as reals. The top level of a file is the
// domain itself and is never read as a marker.
//
// A file nests at most kMaxNestingDepth arrays and objects inside one another
// (the domain object is the first level, marker objects count): coding
// recurses, and a hostile file must not exhaust the stack. A deeper file is
// damaged; a deeper value cannot be stored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "platform/defaults/user_defaults.h"

namespace tessellon::defaults_codec {

// Far more than any value this program writes.
constexpr int kMaxNestingDepth = 256;

// Throws json::EncodeError for a value JSON cannot hold (a non-finite real,
// text that is not UTF-8, nesting beyond the limit).
json::Json encodeValue(const DefaultsValue& value);
// Throws json::DecodeError for anything not written by encodeValue's rules
// (null, a malformed marker, an integer beyond the 64-bit range, nesting
// beyond the limit).
DefaultsValue decodeValue(const json::Json& value);

json::Json encodeDomain(const DefaultsDictionary& values);
DefaultsDictionary decodeDomain(const json::Json& object);
// The domain in a file's text. Throws json::DecodeError with the reason: not
// valid JSON, nested beyond the limit or an integer written beyond the 64-bit
// range (both found on the text, before anything is parsed), or one of
// decodeDomain's.
DefaultsDictionary decodeDomainText(std::string_view text);

// The text of a domain file: the object with two-space indents and a newline.
std::string domainFileText(const DefaultsDictionary& values);

// Throws json::EncodeError when the key and value could not be written to a
// file (a non-finite real, text or a key that is not UTF-8, nesting beyond
// the limit).
void requireStorable(const std::string& key, const DefaultsValue& value);

std::string base64Encode(const std::vector<uint8_t>& bytes);
// nullopt unless the text is padded standard base64.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace tessellon::defaults_codec
