// Name normalisation over Qt's Unicode tables.
#include "base/text.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace tessellon {
namespace {
QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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

std::string countedFromOne(int64_t index) {
  if (index < 0) return std::to_string(index + 1);
  return std::to_string(static_cast<uint64_t>(index) + 1);
}

}  // namespace tessellon
