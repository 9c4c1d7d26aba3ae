// Fonts in points. Points and pixels coincide on X11 (as screen frames do),
// so a size in points is a pixel size: text measures the same whatever the
// display's DPI setting says.
#pragma once

#include <QApplication>
#include <QFont>
#include <cmath>

namespace tessellon::ui {

// The system font (the application's default family) at `points`.
inline QFont systemFont(double points, QFont::Weight weight = QFont::Normal) {
  QFont font = QApplication::font();
  font.setPixelSize(static_cast<int>(std::lround(points)));
  font.setWeight(weight);
  return font;
}

}  // namespace tessellon::ui
