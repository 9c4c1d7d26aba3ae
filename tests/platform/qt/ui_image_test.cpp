// Template images take the colour they are rendered with; tinting bakes a
// colour in and leaves a plain image.
#include "platform/qt/ui_image.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace tessellon::ui {
namespace {

// A 4 x 4 image: the left half opaque green, the right half clear.
QImage halfGreen() {
  QImage pixels(4, 4, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(Qt::transparent);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x) pixels.setPixel(x, y, qRgba(0, 200, 0, 255));
  return pixels;
}

const QByteArray kSquareSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
    "<rect x='0' y='0' width='8' height='16' fill='#00c800'/></svg>";

TEST(UIImage, TemplateTakesTheTintInItsOwnShape) {
  for (const Image& source :
       {Image::fromPixels(halfGreen(), QSizeF(4, 4)), Image::fromSvg(kSquareSvg, QSizeF(4, 4))}) {
    ASSERT_FALSE(source.isNull());
    Image image = source;
    image.setTemplate(true);
    const QImage white = image.render(QSize(4, 4), QColor(255, 255, 255));
    const QImage red = image.render(QSize(4, 4), QColor(255, 0, 0));
    EXPECT_EQ(QColor::fromRgba(white.pixel(0, 1)), QColor(255, 255, 255));
    EXPECT_EQ(QColor::fromRgba(red.pixel(0, 1)), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(red.pixel(3, 1)), 0) << "clear stays clear";
  }
}

TEST(UIImage, PlainImageIgnoresTheTint) {
  const Image image = Image::fromPixels(halfGreen());
  EXPECT_FALSE(image.isTemplate());
  EXPECT_EQ(image.size(), QSizeF(4, 4));
  const QImage rendered = image.render(QSize(4, 4), QColor(255, 0, 0));
  EXPECT_EQ(QColor::fromRgba(rendered.pixel(0, 0)), QColor(0, 200, 0));
}

TEST(UIImage, TintedBakesTheColourAndIsNeverATemplate) {
  Image source = Image::fromPixels(halfGreen(), QSizeF(4, 4));
  source.setTemplate(true);
  const Image tinted = source.tinted(QColor(0, 0, 255));
  EXPECT_FALSE(tinted.isTemplate());
  EXPECT_EQ(tinted.size(), QSizeF(4, 4));
  const QImage rendered = tinted.render(QSize(4, 4), QColor(255, 0, 0));
  EXPECT_EQ(QColor::fromRgba(rendered.pixel(1, 2)), QColor(0, 0, 255));
  EXPECT_EQ(qAlpha(rendered.pixel(2, 2)), 0);
}

// Rendered for a screen of twice the density, a tinted SVG is as sharp as the
// SVG itself: an edge half way across a pixel at 1x falls on a pixel
// boundary at 2x and must be hard there, not the 1x picture scaled up.
TEST(UIImage, TintedStaysSharpAtAnyResolution) {
  const QByteArray edge =
      "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
      "<rect x='0' y='0' width='1.5' height='4' fill='#00c800'/></svg>";
  const Image tinted = Image::fromSvg(edge, QSizeF(4, 4)).tinted(QColor(0, 0, 255));
  const QImage twice = tinted.render(QSize(8, 8), QColor());
  ASSERT_FALSE(twice.isNull());
  EXPECT_EQ(QColor::fromRgba(twice.pixel(2, 4)), QColor(0, 0, 255));
  EXPECT_EQ(qAlpha(twice.pixel(3, 4)), 0);
}

// Drawn on a device of twice the density, the image is rendered at the
// device's pixels, not drawn at the points' size and scaled up.
TEST(UIImage, DrawingOnADenseDeviceRendersAtItsPixels) {
  const QByteArray edge =
      "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
      "<rect x='0' y='0' width='1.5' height='4' fill='#00c800'/></svg>";
  const Image tinted = Image::fromSvg(edge, QSizeF(4, 4)).tinted(QColor(0, 0, 255));
  QImage device(8, 8, QImage::Format_ARGB32_Premultiplied);
  device.setDevicePixelRatio(2);
  device.fill(Qt::transparent);
  {
    QPainter painter(&device);
    tinted.draw(painter, QRectF(0, 0, 4, 4), QColor());
  }
  EXPECT_EQ(QColor::fromRgba(device.pixel(2, 4)), QColor(0, 0, 255));
  EXPECT_EQ(qAlpha(device.pixel(3, 4)), 0);
}

TEST(UIImage, APixelImageKeepsEveryPixelInItsPlace) {
  PixelImage source;
  source.width = 3;
  source.height = 2;
  for (uint32_t i = 0; i < 6; ++i) source.pixels.push_back(0xff000000u | ((i * 40) << 16) | i);
  const Image image = Image::fromPixelImage(source);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSizeF(3, 2));
  const QImage rendered = image.render(QSize(3, 2), QColor());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(rendered.pixel(x, y), source.pixels[static_cast<size_t>(y * 3 + x)])
          << x << "," << y;
  EXPECT_TRUE(Image::fromPixelImage(PixelImage{}).isNull());
}

TEST(UIImage, UnreadableSourcesGiveANullImage) {
  EXPECT_TRUE(Image::fromSvg("not svg", QSizeF(16, 16)).isNull());
  EXPECT_TRUE(Image::fromPixels(QImage()).isNull());
  EXPECT_TRUE(Image().tinted(Qt::red).isNull());
  EXPECT_TRUE(Image().render(QSize(4, 4), Qt::red).isNull());
}

}  // namespace
}  // namespace tessellon::ui
