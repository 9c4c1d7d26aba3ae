// Unicode-aware text helpers for names (application names, titles) in UTF-8.
#pragma once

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

}  // namespace tessellon
