#include "platform/qt/ui_image.h"

#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>
#include <cmath>

namespace tessellon::ui {

Image Image::fromSvg(const QByteArray& svg, QSizeF size) {
  auto renderer = std::make_shared<QSvgRenderer>(svg);
  if (!renderer->isValid()) return {};
  Image image;
  image.svg_ = std::move(renderer);
  image.size_ = size;
  return image;
}

Image Image::fromPixels(const QImage& pixels, QSizeF size) {
  if (pixels.isNull()) return {};
  Image image;
  image.pixels_ = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  image.size_ = size.isEmpty() ? QSizeF(pixels.size()) : size;
  return image;
}

Image Image::fromPixelImage(const PixelImage& pixels, QSizeF size) {
  if (!pixels.isValid()) return {};
  // Both are premultiplied 32-bit ARGB, row by row from the top.
  const QImage view(reinterpret_cast<const uchar*>(pixels.pixels.data()), pixels.width,
                    pixels.height, static_cast<qsizetype>(pixels.width) * 4,
                    QImage::Format_ARGB32_Premultiplied);
  return fromPixels(view.copy(), size);
}

QImage Image::render(QSize pixelSize, const QColor& templateTint) const {
  if (isNull() || pixelSize.isEmpty()) return {};
  QImage out(pixelSize, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF whole(QPointF(0, 0), QSizeF(pixelSize));
  if (svg_)
    svg_->render(&painter, whole);
  else
    painter.drawImage(whole, pixels_);
  // The colour takes the drawn shape and its alpha (source-in).
  if (template_ || tint_) {
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(whole, template_ ? templateTint : *tint_);
  }
  return out;
}

void Image::draw(QPainter& painter, const QRectF& target, const QColor& templateTint) const {
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QSize pixels(static_cast<int>(std::ceil(target.width() * scale)),
                     static_cast<int>(std::ceil(target.height() * scale)));
  const QImage rendered = render(pixels, templateTint);
  if (!rendered.isNull()) painter.drawImage(target, rendered);
}

Image Image::tinted(const QColor& color) const {
  if (isNull()) return {};
  // The tint is applied whenever the image is rendered, so it stays as sharp
  // as its source at any resolution.
  Image out = *this;
  out.template_ = false;
  out.tint_ = color;
  return out;
}

}  // namespace tessellon::ui
