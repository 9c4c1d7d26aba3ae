// Images of the user-interface layer: a size in points, pixels (or an SVG
// drawn at whatever resolution it is rendered at), and the template flag.
// A template image keeps only its shape: it is tinted when rendered, with the
// colour of where it shows (a menu row's text colour, white when
// highlighted). `tinted` bakes a colour in and gives a non-template image.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSizeF>
#include <memory>
#include <optional>

#include "platform/pixel_image.h"

class QPainter;
class QRectF;
class QSvgRenderer;

namespace tessellon::ui {

class Image {
 public:
  Image() = default;
  // An SVG document shown at `size` points; empty when it cannot be parsed.
  static Image fromSvg(const QByteArray& svg, QSizeF size);
  // Pixels shown at `size` points (the pixel size when `size` is empty).
  static Image fromPixels(const QImage& pixels, QSizeF size = {});
  // The platform's picture (an application icon); null when it is not valid.
  static Image fromPixelImage(const PixelImage& pixels, QSizeF size = {});

  bool isNull() const { return !svg_ && pixels_.isNull(); }
  QSizeF size() const { return size_; }
  void setSize(QSizeF size) { size_ = size; }
  bool isTemplate() const { return template_; }
  void setTemplate(bool isTemplate) { template_ = isTemplate; }

  // The image at `pixelSize`, premultiplied ARGB; a template image takes
  // `templateTint` in its own alpha, any other ignores it.
  QImage render(QSize pixelSize, const QColor& templateTint) const;
  // Draws into `target` (Qt coordinates) at the painter's resolution.
  void draw(QPainter& painter, const QRectF& target, const QColor& templateTint) const;

  // The image drawn over, then filled with `color` where it has alpha
  // (source-in): the colour takes the image's shape. Never a template.
  Image tinted(const QColor& color) const;

 private:
  std::shared_ptr<QSvgRenderer> svg_;
  QImage pixels_;
  QSizeF size_;
  bool template_ = false;
  std::optional<QColor> tint_;  // baked in by `tinted`
};

}  // namespace tessellon::ui
