// A view of the user-interface layer: a Qt widget with a layer (ui_layer.h),
// the flipped flag of its coordinates and whether it takes the click that
// makes its window key. Subclasses draw their content in `draw`, in Qt's
// coordinates, between the layer's background and its border.
#pragma once

#include <QWidget>

#include "base/geometry.h"
#include "platform/qt/ui_layer.h"

class QGraphicsOpacityEffect;

namespace tessellon::ui {

class View : public QWidget {
  Q_OBJECT

 public:
  explicit View(QWidget* parent = nullptr);
  ~View() override;

  const Layer& layer() const { return layer_; }
  // Sets the whole layer: repaints, clips children to the outline when it
  // masks to bounds, and applies opacity and the opacity mask.
  void setLayer(const Layer& layer);

  // Whether y grows downward in the view's own coordinates (it grows upward
  // unless flipped).
  bool isFlipped() const { return flipped_; }
  void setFlipped(bool flipped) { flipped_ = flipped; }
  // A point in the view's own coordinates to Qt's, and back.
  QPointF toQt(Point p) const;
  Point fromQt(QPointF p) const;

  // Whether a click on the view while its window is not key both makes the
  // window key and reaches the view (true), or only makes the window key.
  bool acceptsFirstMouse() const { return acceptsFirstMouse_; }
  void setAcceptsFirstMouse(bool accepts) { acceptsFirstMouse_ = accepts; }

  // Whether the window is drawn translucent: a compositing manager runs.
  // Without one the layer is drawn opaque, without shadow.
  static bool drawsTranslucent();

  void setNeedsDisplay() { update(); }

 protected:
  // The content, in Qt coordinates of rect(), clipped to the layer's outline
  // when it masks to bounds.
  virtual void draw(QPainter& /*painter*/) {}

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void applyClipAndEffects();
  void reshapeWindow();

  Layer layer_;
  bool flipped_ = false;
  bool acceptsFirstMouse_ = false;
  QGraphicsOpacityEffect* effect_ = nullptr;  // owned by the widget once set
};

}  // namespace tessellon::ui
