// COMPOUND_TEXT titles of older clients reach the program as UTF-8.
#include "platform/x11/x11_compound_text.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace tessellon {
namespace {

// Feeds byte strings through utf8FromCompoundText and compares each result with the UTF-8
// expected. Text in a set the decoder converts comes out as characters; a set it does not convert
// leaves replacement marks.
TEST(CompoundText, DecodesTheSetsTitlesUseAndReplacesTheRest) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    const char* what;
    // An extended segment gives its length after the encoding digit in two bytes, seven bits each
    // with the high bit set: 0x80 0x86 is 6, which covers big5, the 0x02 and one byte more, so the
    // ! behind it is ordinary text again.
    std::string in, out;
  } cases[] = {
      {"plain ASCII", "Terminal", "Terminal"},
      {"Latin-1 in the initial right half", "Caf\xE9", "Caf\xC3\xA9"},
      {"Latin-1 designated again",
       "\x1B(B\x1B-A"
       "Caf\xE9",
       "Caf\xC3\xA9"},
      {"a UTF-8 segment, then back", "a \x1B%G\xE2\x82\xAC\x1B%@ \xE9", "a \xE2\x82\xAC \xC3\xA9"},
      {"a UTF-8 segment to the end", "\x1B%G\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"invalid bytes in a UTF-8 segment", "\x1B%G\xE9\x1B%@", r},
      {"JIS-Roman's two own characters", "\x1B(J\\~a",
       "\xC2\xA5\xE2\x80\xBE"
       "a"},
      {"a two-byte set: one mark per character", "\x1B$(B\x30\x21\x30\x22\x1B(B!", r + r + "!"},
      {"another Latin right half", "\x1B-B\xE9x", r + "x"},
      {"an extended segment in UTF-8",
       "\x1B%/1\x80\x88UTF-8\x02\xC3\xA9"
       "!",
       "\xC3\xA9!"},
      {"an extended segment in another encoding",
       "\x1B%/2\x80\x86"
       "big5\x02\xA4"
       "!",
       r + "!"},
      {"an extended segment cut short", "\x1B%/1\x80\xFFUTF-8\x02x", "x"},
      {"a direction mark",
       "\x9B"
       "1]abc\x9B]",
       "abc"},
      {"an escape cut short", "ab\x1B", "ab" + r},
      {"controls but tab and newline",
       "a\tb\nc\x07\x85"
       "d",
       "a\tb\ncd"},
  };
  for (const auto& c : cases) {
    std::string out = utf8FromCompoundText(c.in);
    EXPECT_EQ(out, c.out) << c.what;
    // Checked apart from the comparison, so that a mistyped expectation cannot hide broken UTF-8.
    EXPECT_TRUE(isValidUtf8(out)) << c.what;
  }
}

}  // namespace
}  // namespace tessellon
