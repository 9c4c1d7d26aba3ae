// A plain picture in memory: application icons and window captures as the
// platform layer hands them out, free of any toolkit type. Pixels are 32-bit
// ARGB (alpha in the high byte, premultiplied), row by row from the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessellon {

struct PixelImage {
  int width = 0;                 // pixels
  int height = 0;                // pixels
  std::vector<uint32_t> pixels;  // width * height entries

  bool isEmpty() const { return width <= 0 || height <= 0; }
  bool isValid() const {
    return !isEmpty() && pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
  }
  // A picture of one colour.
  static PixelImage filled(int width, int height, uint32_t argb) {
    PixelImage image;
    image.width = width;
    image.height = height;
    if (width > 0 && height > 0)
      image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), argb);
    return image;
  }
  bool operator==(const PixelImage&) const = default;
};

}  // namespace tessellon
