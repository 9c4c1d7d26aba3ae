// Template images take the colour they are rendered with; tinting bakes a
// colour in and leaves a plain image.
#include "platform/qt/ui_image.h"

#include <gtest/gtest.h>

#include <QImage>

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

TEST(UIImage, UnreadableSourcesGiveANullImage) {
  EXPECT_TRUE(Image::fromSvg("not svg", QSizeF(16, 16)).isNull());
  EXPECT_TRUE(Image::fromPixels(QImage()).isNull());
  EXPECT_TRUE(Image().tinted(Qt::red).isNull());
  EXPECT_TRUE(Image().render(QSize(4, 4), Qt::red).isNull());
}

}  // namespace
}  // namespace tessellon::ui
