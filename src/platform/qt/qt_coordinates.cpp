#include "platform/qt/qt_coordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "platform/screens.h"

namespace tessellon::ui {

namespace {

// The primary screen's top-left corner on the toolkit's desktop and its
// height: the installed screens' when there are some, else the toolkit's
// own primary screen's.
struct Reference {
  double left = 0, top = 0, height = 0;
};

Reference reference() {
  if (auto source = sharedScreens()) {
    const auto all = source->screens();
    if (!all.empty()) {
      const Point origin = source->windowSystemOrigin();
      return {origin.x, origin.y, all.front().frame.height()};
    }
  }
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect g = screen->geometry();
    return {static_cast<double>(g.x()), static_cast<double>(g.y()),
            static_cast<double>(g.height())};
  }
  return {};
}

int rounded(double value) { return static_cast<int>(std::lround(value)); }

// How Qt scales one screen: its geometry keeps the top-left corner of its
// pixels and divides their size by its device pixel ratio, and a point on it
// lies at that corner plus its distance in pixels divided by the ratio.
// Window-system pixels are the program's; Qt places windows in points.
struct Scaling {
  double ratio = 1;
  QPointF origin;

  // Unscaled, a value goes through untouched, not even rounded on the way.
  QPointF toPoints(QPointF pixel) const {
    return ratio == 1 ? pixel : origin + (pixel - origin) / ratio;
  }
  QPointF toPixels(QPointF point) const {
    return ratio == 1 ? point : origin + (point - origin) * ratio;
  }
};

Scaling scalingOf(const QScreen* screen) {
  if (!screen) return {};
  return {screen->devicePixelRatio(), QPointF(screen->geometry().topLeft())};
}

// The scaling of the screen whose pixels hold `pixel`, else the primary
// screen's, as Qt picks it for a window placed there.
Scaling scalingAtPixel(QPointF pixel) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    const Scaling s = scalingOf(screen);
    const QSizeF size = QSizeF(screen->geometry().size()) * s.ratio;
    if (pixel.x() >= s.origin.x() && pixel.x() < s.origin.x() + size.width() &&
        pixel.y() >= s.origin.y() && pixel.y() < s.origin.y() + size.height())
      return s;
  }
  return scalingOf(QGuiApplication::primaryScreen());
}

// The scaling of the screen holding Qt's `point`, else the primary screen's.
Scaling scalingAtPoint(QPoint point) {
  const QScreen* screen = QGuiApplication::screenAt(point);
  return scalingOf(screen ? screen : QGuiApplication::primaryScreen());
}

}  // namespace

QPoint toQtPoint(Point point) {
  const Reference r = reference();
  const QPointF pixel(r.left + point.x, r.top + r.height - point.y);
  const QPointF p = scalingAtPixel(pixel).toPoints(pixel);
  return QPoint(rounded(p.x()), rounded(p.y()));
}

QRect toQtRect(const Rect& rect) {
  const Reference r = reference();
  const QPointF pixel(r.left + rect.minX(), r.top + r.height - rect.maxY());
  const Scaling s = scalingAtPixel(pixel);
  const QPointF p = s.toPoints(pixel);
  return QRect(rounded(p.x()), rounded(p.y()), rounded(rect.width() / s.ratio),
               rounded(rect.height() / s.ratio));
}

QPointF toWindowSystemPixel(QPointF point) {
  return scalingAtPoint(point.toPoint()).toPixels(point);
}

Point fromQtPoint(QPoint point) {
  const Reference r = reference();
  const QPointF pixel = toWindowSystemPixel(QPointF(point));
  return Point{pixel.x() - r.left, r.top + r.height - pixel.y()};
}

Rect fromQtRect(const QRect& rect) {
  const Reference r = reference();
  const Scaling s = scalingAtPoint(rect.topLeft());
  const QPointF pixel = s.toPixels(QPointF(rect.topLeft()));
  const double width = rect.width() * s.ratio, height = rect.height() * s.ratio;
  return Rect(pixel.x() - r.left, r.top + r.height - (pixel.y() + height), width, height);
}

double pixelRatioAt(Point point) {
  const Reference r = reference();
  return scalingAtPixel(QPointF(r.left + point.x, r.top + r.height - point.y)).ratio;
}

double pixelRatioAt(const Rect& rect) { return pixelRatioAt(Point{rect.midX(), rect.midY()}); }

}  // namespace tessellon::ui
