#include "platform/qt/ui_panel.h"

#include <QGuiApplication>
#include <QPainter>

#include "platform/platform.h"
#include "platform/qt/qt_coordinates.h"
#include "platform/qt/qt_own_window.h"
#include "platform/qt/ui_layer.h"
#include "platform/qt/ui_view.h"

namespace tessellon::ui {

Panel* Panel::keyPanel_ = nullptr;
Panel* Panel::mainPanel_ = nullptr;

Panel::Panel(const Rect& contentRect, PanelStyle style) : QWidget(nullptr), style_(style) {
  // An ARGB window from the start: translucent over a compositing manager,
  // and, without one, painted opaque and shaped (see paintEvent), so the
  // native window never needs making again when a compositor comes or goes.
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  setWindowFlags(ownWindowFlags(ownWindowTraits()));
  setGeometry(toQtRect(contentRect));
  windows_ = currentPlatform().ownWindows;
  if (windows_)
    compositingToken_ = windows_->addCompositingObserver([this](bool) { onCompositingChanged(); });
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          &Panel::onApplicationStateChanged);
}

Panel::~Panel() {
  if (windows_) windows_->removeCompositingObserver(compositingToken_);
  resignKeyAndMain();
}

Panel* Panel::of(const QWidget& widget) { return qobject_cast<Panel*>(widget.window()); }

void Panel::setLevel(int level) {
  level_ = level;
  traitsChanged();
}

void Panel::setCollectionBehavior(CollectionBehavior behavior) {
  collection_ = behavior;
  traitsChanged();
}

void Panel::setIgnoresMouseEvents(bool ignores) {
  ignoresMouse_ = ignores;
  traitsChanged();
}

void Panel::setCanBecomeKey(bool can) {
  canBecomeKey_ = can;
  if (!can && isKeyWindow()) keyPanel_ = nullptr;
  traitsChanged();
}

void Panel::setOpaque(bool opaque) {
  opaque_ = opaque;
  updateShape();
  update();
}

void Panel::setBackgroundColor(const QColor& color) {
  background_ = color;
  update();
}

OwnWindowTraits Panel::ownWindowTraits() const {
  OwnWindowTraits traits;
  traits.level = level_;
  traits.onAllDesktops = collection_.contains(Collection::canJoinAllSpaces);
  // Listed by task bars and pagers only when it joins window cycling.
  traits.skipsTaskbarAndPager = !collection_.contains(Collection::participatesInCycle) ||
                                collection_.contains(Collection::ignoresCycle);
  traits.neverFocused = !canBecomeKey_;
  traits.clickThrough = ignoresMouse_;
  // X11 has no full-screen spaces: fullScreenAuxiliary, stationary and
  // moveToActiveSpace change nothing there; a window above the normal level
  // already shows over full-screen windows.
  return traits;
}

void Panel::traitsChanged() {
  // Traits go to the window system when shown; a shown panel takes them now.
  if (isVisible()) applyTraitsIfNeeded();
}

void Panel::applyTraitsIfNeeded() {
  const OwnWindowTraits traits = ownWindowTraits();
  if (appliedTraits_ == traits) return;
  const bool wasVisible = isVisible();
  const QRect geometry = this->geometry();
  applyOwnWindowTraits(*this, traits);  // sets the flags: a shown window is hidden
  setGeometry(geometry);
  appliedTraits_ = traits;
  shape_.reset();  // a new native window has no shape yet
  if (wasVisible) show();
  updateShape();
}

Rect Panel::frame() const { return fromQtRect(geometry()); }

void Panel::setFrame(const Rect& frame) {
  setGeometry(toQtRect(frame));
  updateShape();  // on a screen of another pixel ratio the same size in points has other pixels
}

void Panel::setFrameOrigin(Point origin) {
  const Rect current = frame();
  setFrame(Rect(origin, current.size));
}

void Panel::setContentSize(Size size) {
  // The origin (bottom-left) stays where it is.
  const Rect current = frame();
  setFrame(Rect(current.origin, size));
}

void Panel::setContentView(View* view) {
  if (content_ == view) return;
  delete content_;
  content_ = view;
  if (content_) {
    content_->setParent(this);
    content_->setGeometry(rect());
    content_->show();
  }
  updateShape();
}

void Panel::setShapeView(View* view) {
  shapeView_ = view;
  updateShape();
}

std::optional<std::vector<PixelRect>> Panel::currentShape() const { return shape_; }

void Panel::updateShape() {
  std::optional<std::vector<PixelRect>> wanted;
  View* source = shapeView_ ? shapeView_.data() : content_;
  if (!opaque_ && !View::drawsTranslucent() && source) {
    // The shape is in the window's pixels, Qt's sizes in points: the outline
    // is traced at the pixel ratio, so a scaled window is cut whole and its
    // corners as finely as it is drawn.
    const double ratio = devicePixelRatioF();
    auto pixels = [ratio](QRectF points) {
      return QRectF(points.topLeft() * ratio, points.size() * ratio).toRect();
    };
    Layer layer = source->layer();
    layer.cornerRadius *= ratio;
    const QRect bounds = pixels(QRect(source->mapTo(this, QPoint(0, 0)), source->size()));
    const QRegion region = layerRegion(bounds, layer).intersected(pixels(rect()));
    wanted.emplace();
    for (const QRect& r : region) wanted->push_back(PixelRect{r.x(), r.y(), r.width(), r.height()});
  }
  if (wanted == shape_) return;
  shape_ = wanted;
  if (appliedTraits_ && windows_) windows_->setShape(nativeWindowId(*this), shape_);
}

void Panel::orderFront() {
  applyTraitsIfNeeded();
  if (!isVisible()) show();
  updateShape();
  if (windows_) windows_->orderFront(nativeWindowId(*this));
}

void Panel::makeKeyAndOrderFront() {
  orderFront();
  if (canBecomeKey_) {
    keyPanel_ = this;
    activateWindow();
  }
  if (canBecomeMain_) mainPanel_ = this;
}

void Panel::orderOut() {
  resignKeyAndMain();
  hide();
}

void Panel::resignKeyAndMain() {
  if (keyPanel_ == this) keyPanel_ = nullptr;
  if (mainPanel_ == this) mainPanel_ = nullptr;
}

void Panel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (opaque_ || !View::drawsTranslucent()) {
    // Nothing may stay unpainted without blending: what is not drawn shows
    // black. The backdrop is the background colour made opaque.
    QColor backdrop = background_;
    backdrop.setAlpha(255);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), backdrop);
    return;
  }
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), background_);
}

void Panel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (content_) content_->setGeometry(rect());
  updateShape();
}

void Panel::onCompositingChanged() {
  updateShape();
  update();
  for (View* view : findChildren<View*>()) view->update();
}

void Panel::onApplicationStateChanged(Qt::ApplicationState state) {
  if (hidesOnDeactivate_ && state != Qt::ApplicationActive && isVisible()) orderOut();
}

}  // namespace tessellon::ui
