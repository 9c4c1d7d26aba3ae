// Name normalisation over Qt's Unicode tables.
#include "base/text.h"

#include <QString>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace tessellon {
namespace {
// QString::fromUtf8 drops a leading U+FEFF as a byte order mark; in a name it
// is a character of the name, so it is decoded like any other. Stateless: a
// sequence cut short at the end becomes replacement characters, as anywhere
// else, instead of being kept back for more bytes that never come.
QString fromUtf8(std::string_view text) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                     QStringConverter::Flag::Stateless);
  return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

// The length of the valid UTF-8 sequence at `at`, or 0 if none starts there.
size_t sequenceAt(std::string_view bytes, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // The range of the second byte, which rules out overlong forms, surrogates
  // and code points past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}
}  // namespace

std::string trimmed(std::string_view text) { return fromUtf8(text).trimmed().toStdString(); }

std::string lowercased(std::string_view text) { return fromUtf8(text).toLower().toStdString(); }

std::string uppercased(std::string_view text) { return fromUtf8(text).toUpper().toStdString(); }

std::string normalizedName(std::string_view text) {
  return fromUtf8(text).trimmed().toLower().toStdString();
}

std::string collapsedWhitespace(std::string_view text) {
  return fromUtf8(text).simplified().toStdString();
}

size_t characterCount(std::string_view text) {
  QString string = fromUtf8(text);
  if (string.isEmpty()) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
  size_t count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

std::string foldedForComparison(std::string_view text) {
  QString decomposed = fromUtf8(text).normalized(QString::NormalizationForm_D);
  QString stripped;
  stripped.reserve(decomposed.size());
  for (QChar c : decomposed) {
    if (c.category() != QChar::Mark_NonSpacing) stripped.append(c);
  }
  return stripped.toCaseFolded().normalized(QString::NormalizationForm_C).toStdString();
}

std::string validUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (size_t at = 0; at < bytes.size();) {
    if (size_t length = sequenceAt(bytes, at)) {
      out.append(bytes.substr(at, length));
      at += length;
    } else {
      out.append(kReplacementCharacter);
      ++at;
    }
  }
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    size_t length = sequenceAt(bytes, at);
    if (!length) return false;
    at += length;
  }
  return true;
}

std::string utf8FromLatin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string countedFromOne(int64_t index) {
  if (index < 0) return std::to_string(index + 1);
  return std::to_string(static_cast<uint64_t>(index) + 1);
}

}  // namespace tessellon
