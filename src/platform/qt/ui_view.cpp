#include "platform/qt/ui_view.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

#include "platform/own_windows.h"
#include "platform/qt/ui_animations.h"
#include "platform/qt/ui_panel.h"

namespace tessellon::ui {

View::View(QWidget* parent) : QWidget(parent) {}

View::~View() { AnimationRegistry::shared().removeAll(this); }

void View::setLayer(const Layer& layer) {
  if (layer == layer_) return;
  layer_ = layer;
  applyClipAndEffects();
  reshapeWindow();
  update();
}

QPointF View::toQt(Point p) const {
  return flipped_ ? QPointF(p.x, p.y) : QPointF(p.x, height() - p.y);
}

Point View::fromQt(QPointF p) const {
  return flipped_ ? Point{p.x(), p.y()} : Point{p.x(), height() - p.y()};
}

bool View::drawsTranslucent() { return ownWindows().isCompositing(); }

void View::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRectF bounds = QRectF(rect());
  const bool translucent = drawsTranslucent();
  paintLayerBackground(painter, bounds, layer_, translucent);
  painter.save();
  if (layer_.masksToBounds) painter.setClipPath(layerOutline(bounds, layer_));
  draw(painter);
  painter.restore();
  paintLayerBorder(painter, bounds, layer_);
}

void View::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyClipAndEffects();
  reshapeWindow();
}

void View::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  reshapeWindow();
}

void View::reshapeWindow() {
  if (Panel* panel = Panel::of(*this)) panel->updateShape();
}

bool View::event(QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    // A click on a window that can become key but is not makes it key, and
    // reaches the view only when the view accepts that first click.
    if (Panel* panel = Panel::of(*this); panel && panel->canBecomeKey() && !panel->isKeyWindow()) {
      panel->makeKeyAndOrderFront();
      if (!acceptsFirstMouse_) {
        event->accept();
        return true;
      }
    }
  }
  return QWidget::event(event);
}

void View::applyClipAndEffects() {
  // Children are clipped to the outline only when the layer masks to bounds
  // and its corners are round; a plain rectangle needs no mask.
  if (layer_.masksToBounds && layer_.cornerRadius > 0)
    setMask(layerRegion(rect(), layer_));
  else
    clearMask();
  const bool needsEffect = layer_.opacity < 1 || layer_.mask.has_value();
  if (needsEffect) {
    if (!effect_) {
      effect_ = new QGraphicsOpacityEffect(this);
      setGraphicsEffect(effect_);  // the widget owns it from here
    }
    effect_->setOpacity(layer_.opacity);
    effect_->setOpacityMask(layer_.mask ? opacityMaskBrush(QRectF(rect()), *layer_.mask)
                                        : QBrush(Qt::black));
  } else if (effect_) {
    setGraphicsEffect(nullptr);  // deletes it
    effect_ = nullptr;
  }
}

}  // namespace tessellon::ui
