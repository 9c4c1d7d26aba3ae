// A view's layer: corner radius and masked corners, border, shadow,
// masks-to-bounds, opacity and an opacity mask, as plain properties, and the
// one place they become Qt painting. Sizes are points; the layer's own
// coordinates have y up (minY is the bottom edge), Qt's have y down: the
// functions here take a Qt rectangle and do the flip.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <optional>
#include <vector>

#include "platform/qt/ui_types.h"

class QPainter;
class QBrush;

namespace tessellon::ui {

// A linear gradient of opacity over the layer, in unit coordinates of the
// layer (0,0 bottom left, 1,1 top right): where alpha is 0 nothing of the
// view shows, where it is 1 all of it does.
struct OpacityMask {
  struct Stop {
    double location = 0;  // 0 at the start point, 1 at the end point
    double alpha = 1;
    bool operator==(const Stop&) const = default;
  };
  double startX = 0.5, startY = 0;
  double endX = 0.5, endY = 1;
  std::vector<Stop> stops;
  bool operator==(const OpacityMask&) const = default;
};

struct Layer {
  double cornerRadius = 0;
  uint32_t maskedCorners = kAllCorners;
  double borderWidth = 0;
  QColor borderColor = QColor(0, 0, 0);
  std::optional<QColor> backgroundColor;
  QColor shadowColor = QColor(0, 0, 0);
  double shadowOpacity = 0;  // no shadow until set
  double shadowOffsetX = 0;
  double shadowOffsetY = -3;  // y up: below the layer
  double shadowRadius = 3;
  bool masksToBounds = false;
  double opacity = 1;
  std::optional<OpacityMask> mask;
  bool operator==(const Layer&) const = default;

  bool hasShadow() const { return shadowOpacity > 0 && shadowColor.alpha() > 0; }
};

// The layer's outline in Qt coordinates of `bounds`: a rectangle with the
// masked corners rounded (the radius capped at half the shorter side).
QPainterPath layerOutline(const QRectF& bounds, const Layer& layer);

// The pixels inside the outline, without antialiasing: what a window shaped
// to the layer keeps when nothing can draw it translucent.
QRegion layerRegion(const QRect& bounds, const Layer& layer);

// Paints the layer's shadow (only when `translucent`: a shadow needs
// blending with what lies behind), background and border into `bounds`.
// Content is drawn between background and border by the caller, clipped to
// `layerOutline` when the layer masks to bounds.
void paintLayerBackground(QPainter& painter, const QRectF& bounds, const Layer& layer,
                          bool translucent);
void paintLayerBorder(QPainter& painter, const QRectF& bounds, const Layer& layer);

// The brush that Qt's opacity effect takes for the mask, in Qt coordinates
// of `bounds`.
QBrush opacityMaskBrush(const QRectF& bounds, const OpacityMask& mask);

// The mask's alpha at a point of the layer in unit coordinates (y up).
double opacityMaskAlpha(const OpacityMask& mask, double unitX, double unitY);

}  // namespace tessellon::ui
