// The program's screen coordinates (bottom-left of the primary screen, y up)
// to and from the toolkit's (the window system's desktop: top-left origin,
// y down, where the primary screen need not start at 0). The program's unit
// is the window system's pixel; Qt's is its device-independent point, the
// pixels of the screen a point or rectangle starts on divided by that
// screen's device pixel ratio (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS,
// Xft.dpi), so a rectangle covers the same pixels whatever the ratio; at a
// fractional ratio only pixels a whole point falls on can be reached.
#pragma once

#include <QPoint>
#include <QRect>

#include "base/geometry.h"

namespace tessellon::ui {

// Qt's position (a point on its desktop, as an event's global position
// gives it) as the window system's pixel position on its desktop, unrounded.
QPointF toWindowSystemPixel(QPointF point);

QPoint toQtPoint(Point point);
QRect toQtRect(const Rect& rect);
Point fromQtPoint(QPoint point);
Rect fromQtRect(const QRect& rect);
// The device pixel ratio of the screen holding the program's `point`: how
// many pixels one of Qt's points spans there. Content measured in points
// (text, a fixed layout) takes that many times its size in pixels.
double pixelRatioAt(Point point);
// The same for the screen holding the rectangle's centre.
double pixelRatioAt(const Rect& rect);

}  // namespace tessellon::ui
