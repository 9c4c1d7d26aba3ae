// Unicode-aware text helpers for names (application names, titles) in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessellon {

// Trims Unicode white space (and newlines) from both ends.
std::string trimmed(std::string_view text);

// Lower-cases with full Unicode case mapping.
std::string lowercased(std::string_view text);

// Upper-cases with full Unicode case mapping.
std::string uppercased(std::string_view text);

// The comparison form of a name: trimmed, then lower-cased.
std::string normalizedName(std::string_view text);

// Every run of white space (newlines included) becomes one space; leading and
// trailing white space goes.
std::string collapsedWhitespace(std::string_view text);

// The number of user-perceived characters (grapheme clusters).
size_t characterCount(std::string_view text);

// A form for comparing titles regardless of case and accents: accents
// dropped, then case-folded.
std::string foldedForComparison(std::string_view text);

// U+FFFD, the replacement character, in UTF-8: what stands for text that
// could not be decoded.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Text from outside (another program's window properties) as valid UTF-8:
// valid UTF-8 stands as it is; every byte of an invalid sequence becomes
// U+FFFD, the replacement character.
std::string validUtf8(std::string_view bytes);

// Whether `bytes` is valid UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// ISO 8859-1 (Latin-1) text, where every byte is its own code point, in UTF-8.
std::string utf8FromLatin1(std::string_view bytes);

// A number counted from 0 (a slot id, a column) as people count it, from 1.
// Stored numbers are plain integers: the largest one is shown too, without
// wrapping.
std::string countedFromOne(int64_t index);

}  // namespace tessellon
