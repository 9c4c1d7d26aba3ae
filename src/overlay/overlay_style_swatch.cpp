// Drawing the style swatches.
#include "overlay/overlay_style_swatch.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <cmath>

namespace tessellon {

bool isDarkAppearance() {
  // The palette needs a GUI application, so a missing or console-only application object counts as
  // light.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  // Lightness runs from 0 to 255: a window background of 127 is dark, one of 128 light.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

std::optional<QImage> colorSwatchImage(OverlayStyle style, double size, bool darkAppearance) {
  if (style == OverlayStyle::custom) return std::nullopt;
  // Rounds to whole pixels, at least 1: 12.4 gives 12, and 0.3 gives 1, since a 0-pixel image
  // cannot be painted.
  int pixels = std::max(1, static_cast<int>(std::lround(size)));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  RGBAColor fill = overlayStyleBackgroundColor(style, true, std::nullopt);
  QColor outline =
      darkAppearance ? QColor::fromRgbF(1, 1, 1, 0.28f) : QColor::fromRgbF(0, 0, 0, 0.2f);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF oval(1, 1, pixels - 2, pixels - 2);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(static_cast<float>(fill.red), static_cast<float>(fill.green),
                                    static_cast<float>(fill.blue), 1.0f));
  painter.drawEllipse(oval);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(outline, 1));
  painter.drawEllipse(oval);
  // Finishes painting before the image is returned, so no active painter still refers to it.
  painter.end();
  return image;
}

}  // namespace tessellon
