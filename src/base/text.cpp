// Name normalisation over Qt's Unicode tables.
#include "base/text.h"

#include <QString>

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

}  // namespace tessellon
