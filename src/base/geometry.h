// Points, sizes and rectangles in the program's own coordinates: origin at the
// primary screen's bottom-left, y upward, in points. Only backends convert.
#pragma once

#include <algorithm>
#include <cmath>

namespace tessellon {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  Rect(Point o, Size s) : origin(o), size(s) {}

  double minX() const { return std::min(origin.x, origin.x + size.width); }
  double maxX() const { return std::max(origin.x, origin.x + size.width); }
  double minY() const { return std::min(origin.y, origin.y + size.height); }
  double maxY() const { return std::max(origin.y, origin.y + size.height); }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  double width() const { return std::abs(size.width); }
  double height() const { return std::abs(size.height); }
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

  bool contains(Point p) const {
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  // Whether a pointer position lies over the rectangle. A position gives the
  // top edge of the pixel the pointer is on (a screen's top row reads as its
  // frame's maxY, its bottom row as minY + 1), so the rectangle holds the
  // positions above its bottom edge up to its top edge.
  bool holdsPointer(Point p) const {
    return p.x >= minX() && p.x < maxX() && p.y > minY() && p.y <= maxY();
  }
  bool intersects(const Rect& o) const {
    return !isEmpty() && !o.isEmpty() && minX() < o.maxX() && o.minX() < maxX() &&
           minY() < o.maxY() && o.minY() < maxY();
  }
  Rect intersection(const Rect& o) const {
    if (!intersects(o)) return Rect{};
    double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    return Rect{x0, y0, x1 - x0, y1 - y0};
  }
  // Smallest integral rectangle containing this one.
  Rect integral() const {
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    return Rect{x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
  }
  bool operator==(const Rect&) const = default;
};

}  // namespace tessellon
