// A decoder for the parts of COMPOUND_TEXT that window titles use.
#include "platform/x11/x11_compound_text.h"

#include "base/text.h"

namespace tessellon {
namespace {

constexpr char kEscape = 0x1B;
constexpr unsigned char kCsi = 0x9B;

// What a half of the code table (GL, bytes 0x21-0x7E; GR, 0xA0-0xFF) holds.
struct CharacterSet {
  enum Kind { ascii, jisRoman, latin1High, other } kind;
  int width;  // bytes per character
};

// An escape or control sequence at `at`: its intermediate bytes and final
// byte, and where it ends. Intermediates are 0x20-0x2F; for CSI, parameters
// (0x30-0x3F) come first and the final byte is 0x40-0x7E.
struct Sequence {
  std::string_view intermediates;
  char final = 0;
  size_t end = 0;
  bool complete = false;
};

Sequence escapeAt(std::string_view bytes, size_t at) {
  Sequence s;
  size_t i = at + 1;
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  s.intermediates = bytes.substr(at + 1, i - at - 1);
  if (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x7E) {
    s.final = bytes[i++];
    s.complete = true;
  }
  s.end = i;
  return s;
}

size_t controlSequenceEnd(std::string_view bytes, size_t at) {
  size_t i = at + 1;
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
  if (i < bytes.size() && bytes[i] >= 0x40 && bytes[i] <= 0x7E) ++i;
  return i;
}

}  // namespace

std::string utf8FromCompoundText(std::string_view bytes) {
  CharacterSet gl{CharacterSet::ascii, 1}, gr{CharacterSet::latin1High, 1};
  std::string out;
  out.reserve(bytes.size());
  size_t at = 0;
  while (at < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c == kEscape) {
      Sequence s = escapeAt(bytes, at);
      at = s.end;
      if (!s.complete) {
        out.append(kReplacementCharacter);
        continue;
      }
      const std::string_view i = s.intermediates;
      if (i == "(") {
        gl = s.final == 'B'   ? CharacterSet{CharacterSet::ascii, 1}
             : s.final == 'J' ? CharacterSet{CharacterSet::jisRoman, 1}
                              : CharacterSet{CharacterSet::other, 1};
      } else if (i == ")") {
        gr = {CharacterSet::other, 1};
      } else if (i == "-") {
        gr = s.final == 'A' ? CharacterSet{CharacterSet::latin1High, 1}
                            : CharacterSet{CharacterSet::other, 1};
      } else if (i == "$(") {
        gl = {CharacterSet::other, 2};
      } else if (i == "$)") {
        gr = {CharacterSet::other, 2};
      } else if (i == "%" && s.final == 'G') {
        // UTF-8 up to the return to ISO 2022 (ESC % @) or the end.
        size_t back = bytes.find("\x1B%@", at);
        size_t end = back == std::string_view::npos ? bytes.size() : back;
        out.append(validUtf8(bytes.substr(at, end - at)));
        at = back == std::string_view::npos ? end : end + 3;
      } else if (i == "%/") {
        // An extended segment: two length bytes, then that many bytes (an
        // encoding's name, STX, and the text in that encoding).
        if (at + 2 > bytes.size()) {
          out.append(kReplacementCharacter);
          break;
        }
        size_t length = (static_cast<unsigned char>(bytes[at]) & 0x7F) * 128u +
                        (static_cast<unsigned char>(bytes[at + 1]) & 0x7F);
        std::string_view segment = bytes.substr(at + 2, length);
        at = at + 2 + segment.size();
        size_t stx = segment.find('\x02');
        std::string name(segment.substr(0, stx));
        if (stx != std::string_view::npos && lowercased(name) == "utf-8")
          out.append(validUtf8(segment.substr(stx + 1)));
        else
          out.append(kReplacementCharacter);
      }
      // Anything else designates nothing we keep.
      continue;
    }
    if (c == kCsi) {  // a direction mark
      at = controlSequenceEnd(bytes, at);
      continue;
    }
    const bool left = c < 0x80;
    if ((left && c < 0x21) || c == 0x7F || (!left && c < 0xA0)) {
      // Controls: tab and newline are text; the rest are not allowed here.
      if (c == '\t' || c == '\n' || c == ' ') out += static_cast<char>(c);
      ++at;
      continue;
    }
    const CharacterSet& set = left ? gl : gr;
    switch (set.kind) {
      case CharacterSet::ascii:
        out += static_cast<char>(c);
        break;
      case CharacterSet::jisRoman:  // ASCII but for two characters
        out.append(c == 0x5C ? "\xC2\xA5" : c == 0x7E ? "\xE2\x80\xBE" : std::string(1, c));
        break;
      case CharacterSet::latin1High:
        out.append(utf8FromLatin1(bytes.substr(at, 1)));
        break;
      case CharacterSet::other:
        out.append(kReplacementCharacter);
        at += static_cast<size_t>(set.width) - 1;
        break;
    }
    ++at;
  }
  return out;
}

}  // namespace tessellon
