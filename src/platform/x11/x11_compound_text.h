// COMPOUND_TEXT, the ISO 2022 text encoding of older X clients' window
// properties (Xlib writes a title as COMPOUND_TEXT when Latin-1 cannot hold
// it), decoded to UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tessellon {

// The text in UTF-8. ASCII and Latin-1 (the initial sets), JIS-Roman and
// UTF-8 segments are decoded; each character of any other character set
// becomes U+FFFD, as do malformed sequences. Direction marks are dropped.
std::string utf8FromCompoundText(std::string_view bytes);

}  // namespace tessellon
