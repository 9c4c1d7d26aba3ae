#include "platform/qt/icons.h"

#include <QFile>
#include <QString>
#include <array>
#include <filesystem>
#include <system_error>

namespace tessellon::ui {
namespace {

constexpr double kSymbolPoints = 16;

// Weights follow the symbols' own: bold where the program asks for a bold or
// semibold symbol, the filled variant for ".fill" symbols and the dot of
// "record.circle".
constexpr std::array kSymbolIcons{
    SymbolIcon{"square.grid.3x3.fill", "grid-nine", "fill"},
    SymbolIcon{"record.circle", "record", "fill"},
    SymbolIcon{"circle", "circle", "regular"},
    SymbolIcon{"square.dashed", "selection", "regular"},
    SymbolIcon{"rectangle.3.group", "layout", "regular"},
    SymbolIcon{"chevron.left", "caret-left", "regular"},
    SymbolIcon{"chevron.right", "caret-right", "regular"},
    SymbolIcon{"arrow.clockwise", "arrow-clockwise", "regular"},
    SymbolIcon{"arrow.down.circle", "arrow-circle-down", "regular"},
    SymbolIcon{"power", "power", "regular"},
    SymbolIcon{"xmark", "x", "bold"},
    SymbolIcon{"arrow.down", "arrow-down", "bold"},
    SymbolIcon{"hand.draw", "hand-pointing", "regular"},
    SymbolIcon{"gearshape", "gear", "regular"},
    // The stand-ins of the icon loader.
    SymbolIcon{"magnet", "magnet", "regular"},
    SymbolIcon{"brain.head.profile", "brain", "regular"},
    SymbolIcon{"anchor", "anchor", "regular"},
    SymbolIcon{"viewfinder", "frame-corners", "regular"},
    SymbolIcon{"pip", "picture-in-picture", "regular"},
};

// The embedded file of an icon in a weight; the set names the other weights'
// files with the weight as a suffix.
QString resourcePath(const std::string& icon, const std::string& weight) {
  const std::string file = weight == "regular" ? icon : icon + "-" + weight;
  return QString::fromStdString(":/phosphor/" + weight + "/" + file + ".svg");
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

Image svgImage(const QByteArray& svg, double points) {
  if (svg.isEmpty()) return {};
  return Image::fromSvg(svg, QSizeF(points, points));
}

// The loader's last resort: the system symbol standing in for the icon.
const char* fallbackSymbol(const std::string& name) {
  if (name == "magnet") return "magnet";
  if (name == "brain") return "brain.head.profile";
  if (name == "anchor") return "anchor";
  if (name == "frame-corners") return "viewfinder";
  if (name == "picture-in-picture") return "pip";
  return "circle";
}

}  // namespace

std::span<const SymbolIcon> symbolIcons() { return kSymbolIcons; }

Image symbolImage(const std::string& name) {
  for (const SymbolIcon& entry : kSymbolIcons) {
    if (name != entry.symbol) continue;
    Image image = svgImage(readFile(resourcePath(entry.icon, entry.weight)), kSymbolPoints);
    image.setTemplate(true);
    return image;
  }
  return {};
}

Image bundledIcon(const std::string& name) {
  return svgImage(readFile(resourcePath(name, "regular")), kSymbolPoints);
}

std::optional<Image> phosphorMenuIcon(const std::string& name, const QColor& color, double size) {
  Image source = bundledIcon(name);
  // A resource folder beside the program would come next; the program is
  // not installed with one (its icons are embedded), so there is none to look in.
  if (source.isNull()) {
    std::error_code error;
    const std::filesystem::path file =
        std::filesystem::current_path(error) / "Assets" / "Phosphor" / (name + ".svg");
    if (!error && std::filesystem::is_regular_file(file, error))
      source = svgImage(readFile(QString::fromStdString(file.string())), size);
  }
  if (source.isNull()) source = symbolImage(fallbackSymbol(name));
  if (source.isNull()) return std::nullopt;
  source.setSize(QSizeF(size, size));
  return source.tinted(color);
}

QByteArray phosphorLicenseText() { return readFile(QStringLiteral(":/Phosphor-LICENSE")); }

}  // namespace tessellon::ui
