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

}  // namespace

QPoint toQtPoint(Point point) {
  const Reference r = reference();
  return QPoint(rounded(r.left + point.x), rounded(r.top + r.height - point.y));
}

QRect toQtRect(const Rect& rect) {
  const Reference r = reference();
  return QRect(rounded(r.left + rect.minX()), rounded(r.top + r.height - rect.maxY()),
               rounded(rect.width()), rounded(rect.height()));
}

Point fromQtPoint(QPoint point) {
  const Reference r = reference();
  return Point{point.x() - r.left, r.top + r.height - point.y()};
}

Rect fromQtRect(const QRect& rect) {
  const Reference r = reference();
  return Rect(rect.x() - r.left, r.top + r.height - (rect.y() + rect.height()), rect.width(),
              rect.height());
}

}  // namespace tessellon::ui
