// The program's screen coordinates (bottom-left of the primary screen, y up)
// to and from the toolkit's (the window system's desktop: top-left origin,
// y down, where the primary screen need not start at 0).
#pragma once

#include <QPoint>
#include <QRect>

#include "base/geometry.h"

namespace tessellon::ui {

QPoint toQtPoint(Point point);
QRect toQtRect(const Rect& rect);
Point fromQtPoint(QPoint point);
Rect fromQtRect(const QRect& rect);

}  // namespace tessellon::ui
