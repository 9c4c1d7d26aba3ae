#include "platform/qt/ui_layer.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace tessellon::ui {

QPainterPath layerOutline(const QRectF& bounds, const Layer& layer) {
  QPainterPath path;
  const double r =
      std::clamp(layer.cornerRadius, 0.0, std::min(bounds.width(), bounds.height()) / 2);
  if (r <= 0 || (layer.maskedCorners & kAllCorners) == 0) {
    path.addRect(bounds);
    return path;
  }
  // Qt's top edge is the layer's maxY edge.
  const double topLeft = containsCorner(layer.maskedCorners, Corner::minXMaxY) ? r : 0;
  const double topRight = containsCorner(layer.maskedCorners, Corner::maxXMaxY) ? r : 0;
  const double bottomRight = containsCorner(layer.maskedCorners, Corner::maxXMinY) ? r : 0;
  const double bottomLeft = containsCorner(layer.maskedCorners, Corner::minXMinY) ? r : 0;
  const double l = bounds.left(), t = bounds.top(), rt = bounds.right(), b = bounds.bottom();
  path.moveTo(l + topLeft, t);
  path.lineTo(rt - topRight, t);
  if (topRight > 0) path.arcTo(rt - 2 * topRight, t, 2 * topRight, 2 * topRight, 90, -90);
  path.lineTo(rt, b - bottomRight);
  if (bottomRight > 0)
    path.arcTo(rt - 2 * bottomRight, b - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight, 0, -90);
  path.lineTo(l + bottomLeft, b);
  if (bottomLeft > 0) path.arcTo(l, b - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft, 270, -90);
  path.lineTo(l, t + topLeft);
  if (topLeft > 0) path.arcTo(l, t, 2 * topLeft, 2 * topLeft, 180, -90);
  path.closeSubpath();
  return path;
}

QRegion layerRegion(const QRect& bounds, const Layer& layer) {
  if (bounds.isEmpty()) return {};
  // A pixel belongs to the shape when its centre lies inside the outline;
  // only rows within a radius of the top or bottom edge can lose pixels.
  const QPainterPath outline = layerOutline(QRectF(bounds), layer);
  const int r = static_cast<int>(std::ceil(
      std::clamp(layer.cornerRadius, 0.0, std::min(bounds.width(), bounds.height()) / 2.0)));
  QRegion region;
  auto scanRow = [&](int y) {
    int runStart = -1;
    for (int x = bounds.left(); x <= bounds.right() + 1; ++x) {
      const bool inside = x <= bounds.right() && outline.contains(QPointF(x + 0.5, y + 0.5));
      if (inside && runStart < 0) runStart = x;
      if (!inside && runStart >= 0) {
        region += QRect(runStart, y, x - runStart, 1);
        runStart = -1;
      }
    }
  };
  const int bandTop = bounds.top() + r, bandBottom = bounds.bottom() - r;
  for (int y = bounds.top(); y < std::min(bandTop, bounds.bottom() + 1); ++y) scanRow(y);
  if (bandTop <= bandBottom)
    region += QRect(bounds.left(), bandTop, bounds.width(), bandBottom - bandTop + 1);
  for (int y = std::max(bandBottom + 1, bandTop); y <= bounds.bottom(); ++y) scanRow(y);
  return region;
}

namespace {

// A blurred shadow approximated by concentric outlines whose alpha falls off
// over the radius.
void paintShadow(QPainter& painter, const QRectF& bounds, const Layer& layer) {
  const QRectF shifted = bounds.translated(layer.shadowOffsetX, -layer.shadowOffsetY);
  const int steps = std::max(1, static_cast<int>(std::ceil(layer.shadowRadius)));
  QColor color = layer.shadowColor;
  const double total = layer.shadowOpacity * layer.shadowColor.alphaF();
  painter.save();
  painter.setPen(Qt::NoPen);
  for (int i = steps; i >= 1; --i) {
    const double grow = layer.shadowRadius * i / steps;
    Layer grown = layer;
    grown.cornerRadius = layer.cornerRadius + grow;
    color.setAlphaF(static_cast<float>(total / steps));
    painter.setBrush(color);
    painter.drawPath(layerOutline(shifted.adjusted(-grow, -grow, grow, grow), grown));
  }
  painter.restore();
}

}  // namespace

void paintLayerBackground(QPainter& painter, const QRectF& bounds, const Layer& layer,
                          bool translucent) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, translucent);
  if (translucent && layer.hasShadow()) paintShadow(painter, bounds, layer);
  if (layer.backgroundColor && layer.backgroundColor->alpha() > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(*layer.backgroundColor);
    painter.drawPath(layerOutline(bounds, layer));
  }
  painter.restore();
}

void paintLayerBorder(QPainter& painter, const QRectF& bounds, const Layer& layer) {
  if (layer.borderWidth <= 0 || layer.borderColor.alpha() == 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The border lies inside the bounds, as a layer's does.
  const double half = layer.borderWidth / 2;
  Layer inner = layer;
  inner.cornerRadius = std::max(0.0, layer.cornerRadius - half);
  painter.setPen(QPen(layer.borderColor, layer.borderWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(layerOutline(bounds.adjusted(half, half, -half, -half), inner));
  painter.restore();
}

QBrush opacityMaskBrush(const QRectF& bounds, const OpacityMask& mask) {
  auto toQt = [&](double ux, double uy) {
    return QPointF(bounds.left() + ux * bounds.width(), bounds.bottom() - uy * bounds.height());
  };
  QLinearGradient gradient(toQt(mask.startX, mask.startY), toQt(mask.endX, mask.endY));
  for (const auto& stop : mask.stops)
    gradient.setColorAt(
        std::clamp(stop.location, 0.0, 1.0),
        QColor(0, 0, 0, static_cast<int>(std::lround(std::clamp(stop.alpha, 0.0, 1.0) * 255))));
  return QBrush(gradient);
}

double opacityMaskAlpha(const OpacityMask& mask, double unitX, double unitY) {
  if (mask.stops.empty()) return 0;  // a mask without stops hides everything
  const double dx = mask.endX - mask.startX, dy = mask.endY - mask.startY;
  const double lengthSquared = dx * dx + dy * dy;
  double t = 0;
  if (lengthSquared > 0)
    t = ((unitX - mask.startX) * dx + (unitY - mask.startY) * dy) / lengthSquared;
  t = std::clamp(t, 0.0, 1.0);
  std::vector<OpacityMask::Stop> stops = mask.stops;
  std::stable_sort(stops.begin(), stops.end(),
                   [](const auto& a, const auto& b) { return a.location < b.location; });
  if (t <= stops.front().location) return stops.front().alpha;
  for (size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].location) {
      const double span = stops[i].location - stops[i - 1].location;
      const double f = span > 0 ? (t - stops[i - 1].location) / span : 1;
      return stops[i - 1].alpha + f * (stops[i].alpha - stops[i - 1].alpha);
    }
  }
  return stops.back().alpha;
}

}  // namespace tessellon::ui
