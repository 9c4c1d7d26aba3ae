// The layer's outline, its pixel region and its opacity mask: masked corners
// are named with y up, so the top-left pixel belongs to minXMaxY.
#include "platform/qt/ui_layer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace tessellon::ui {
namespace {

// Checks the functions that turn a Layer or an OpacityMask into geometry and pixels. Outlines are
// probed as regions at chosen points, fades are sampled as numbers or painted through a brush, and
// backgrounds, borders and shadows are drawn into a cleared image whose pixels are then read.
// Vertical values in layers and masks count upwards while Qt's rows count downwards, so a larger y
// there means a smaller row here. Each painter lives in a block of its own, so that it has
// finished before the image is read.
struct CornerCase {
  const char* name;
  uint32_t mask;
  bool topLeftCut, topRightCut, bottomLeftCut, bottomRightCut;
};

TEST(UILayer, MaskedCornersRoundOnlyTheCornersNamedWithYUp) {
  const CornerCase cases[] = {
      {"all", kAllCorners, true, true, true, true},
      {"none", 0, false, false, false, false},
      {"top pair", Corner::minXMaxY | Corner::maxXMaxY, true, true, false, false},
      {"bottom pair", Corner::minXMinY | Corner::maxXMinY, false, false, true, true},
      {"bottom left", static_cast<uint32_t>(Corner::minXMinY), false, false, true, false},
      {"top right", static_cast<uint32_t>(Corner::maxXMaxY), false, true, false, false},
  };
  // Covers columns 0 to 39 and rows 0 to 19, so the far corner pixels are at 39 and 19, not at 40
  // and 20.
  const QRect bounds(0, 0, 40, 20);
  for (const auto& c : cases) {
    Layer layer;
    layer.cornerRadius = 8;
    layer.maskedCorners = c.mask;
    const QRegion region = layerRegion(bounds, layer);
    EXPECT_EQ(!region.contains(QPoint(0, 0)), c.topLeftCut) << c.name;
    EXPECT_EQ(!region.contains(QPoint(39, 0)), c.topRightCut) << c.name;
    EXPECT_EQ(!region.contains(QPoint(0, 19)), c.bottomLeftCut) << c.name;
    EXPECT_EQ(!region.contains(QPoint(39, 19)), c.bottomRightCut) << c.name;
    // Edges away from the corners and the middle always stay.
    EXPECT_TRUE(region.contains(QPoint(20, 0))) << c.name;
    // Radius 8 takes up rows 0 to 7 and 12 to 19, which leaves row 10 on the straight part of both
    // sides.
    EXPECT_TRUE(region.contains(QPoint(0, 10))) << c.name;
    EXPECT_TRUE(region.contains(QPoint(39, 10))) << c.name;
  }
}

TEST(UILayer, RegionFollowsTheArcAndCapsTheRadiusAtHalfTheShorterSide) {
  Layer layer;
  layer.cornerRadius = 8;
  const QRegion region = layerRegion(QRect(0, 0, 40, 20), layer);
  // On the diagonal of a radius-8 corner the arc passes about 2.3 px in.
  EXPECT_FALSE(region.contains(QPoint(1, 1)));
  // The centre of this pixel, (3.5, 3.5), lies about 6.4 from the arc's centre at (8, 8), inside
  // the radius of 8. For pixel (1, 1) the distance is about 9.2, which is outside.
  EXPECT_TRUE(region.contains(QPoint(3, 3)));
  EXPECT_TRUE(region.contains(QPoint(8, 0)));
  EXPECT_TRUE(region.contains(QPoint(0, 8)));

  layer.cornerRadius = 100;  // a capsule: radius 10 on a 20-high rectangle
  const QRegion capsule = layerRegion(QRect(0, 0, 40, 20), layer);
  EXPECT_FALSE(capsule.contains(QPoint(0, 0)));
  // With the radius capped at 10 the two left arcs meet at half height, so the shape still reaches
  // the left edge of its bounds here.
  EXPECT_TRUE(capsule.contains(QPoint(0, 10)));
  EXPECT_TRUE(capsule.contains(QPoint(20, 0)));
  EXPECT_TRUE(capsule.contains(QPoint(20, 19)));
}

TEST(UILayer, RegionKeepsTheOffsetOfItsBounds) {
  Layer layer;
  layer.cornerRadius = 4;
  const QRegion region = layerRegion(QRect(10, 5, 20, 10), layer);
  // Rounding takes pixels from the corners only. Each side keeps a straight run, so the bounding
  // box stays columns 10 to 29 and rows 5 to 14.
  EXPECT_EQ(region.boundingRect(), QRect(10, 5, 20, 10));
  EXPECT_FALSE(region.contains(QPoint(10, 5)));
  EXPECT_FALSE(region.contains(QPoint(9, 10)));
  EXPECT_TRUE(region.contains(QPoint(10, 10)));
  EXPECT_TRUE(region.contains(QPoint(20, 5))) << "the top row";
  EXPECT_TRUE(region.contains(QPoint(20, 14))) << "the bottom row";

  layer.cornerRadius = 6;
  const QRegion wider = layerRegion(QRect(10, 10, 40, 20), layer);
  EXPECT_EQ(wider.boundingRect(), QRect(10, 10, 40, 20));
}

TEST(UILayer, SquareLayerIsItsWholeRectangle) {
  const QRegion region = layerRegion(QRect(0, 0, 30, 12), Layer{});
  EXPECT_EQ(region, QRegion(QRect(0, 0, 30, 12)));
}

TEST(UILayer, OpacityMaskAlphaFollowsItsStopsAlongTheGradient) {
  // A fade towards the top: opaque below 0.5, clear at the top edge.
  OpacityMask fade;
  fade.startX = 0.5;
  fade.startY = 0;
  fade.endX = 0.5;
  fade.endY = 1;
  // Start and end share x = 0.5, so the gradient runs straight up and x has no influence. At y =
  // 0.75, half way between the stops at 0.5 and 1, alpha is 0.5. Positions beyond the ends, such
  // as -1 and 2, take the nearest stop's alpha.
  fade.stops = {{0, 1}, {0.5, 1}, {1, 0}};
  struct Case {
    double x, y, alpha;
  };
  const Case cases[] = {{0.5, 0, 1}, {0.1, 0.25, 1}, {0.5, 0.5, 1}, {0.9, 0.75, 0.5},
                        {0.5, 1, 0}, {0.5, -1, 1},   {0.5, 2, 0}};
  for (const auto& c : cases)
    EXPECT_NEAR(opacityMaskAlpha(fade, c.x, c.y), c.alpha, 1e-9) << c.x << "," << c.y;

  OpacityMask unsorted = fade;
  // Listed from the far end first. Put in order they fall from 1 to 0, so position 0.25 gives
  // 0.75.
  unsorted.stops = {{1, 0}, {0, 1}};
  EXPECT_NEAR(opacityMaskAlpha(unsorted, 0.5, 0.25), 0.75, 1e-9);
  // A mask that was given no stops counts as fully clear, not as opaque.
  EXPECT_EQ(opacityMaskAlpha(OpacityMask{}, 0.5, 0.5), 0);
}

TEST(UILayer, OpacityMaskBrushRunsBottomToTopInQtCoordinates) {
  OpacityMask fade;
  fade.stops = {{0, 1}, {1, 0}};  // opaque at the bottom (y up), clear at the top
  QImage image(10, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.fillRect(image.rect(), opacityMaskBrush(QRectF(image.rect()), fade));
  }
  // Row 2 has its centre 2.5% of the way down, an alpha of about 6, and row 97 comes to about 249.
  // The limits leave room for rounding.
  EXPECT_LT(qAlpha(image.pixel(5, 2)), 20);    // top row: nearly clear
  EXPECT_GT(qAlpha(image.pixel(5, 97)), 235);  // bottom row: nearly opaque
}

TEST(UILayer, BackgroundFillsTheOutlineAndBorderStaysInside) {
  Layer layer;
  layer.cornerRadius = 6;
  layer.backgroundColor = QColor(255, 0, 0);
  layer.borderWidth = 2;
  layer.borderColor = QColor(0, 0, 255);
  QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    // The background goes first because it fills the whole outline, including the band where the
    // border lies. Drawn second, it would cover the border.
    paintLayerBackground(painter, QRectF(image.rect()), layer, true);
    paintLayerBorder(painter, QRectF(image.rect()), layer);
  }
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the rounded corner stays clear";
  // A QColor made from a pixel value ignores its alpha, so this and the next checks compare colour
  // alone.
  EXPECT_EQ(QColor(image.pixel(20, 15)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(image.pixel(20, 0)), QColor(0, 0, 255)) << "the border's outer pixel";
  EXPECT_EQ(QColor(image.pixel(20, 1)), QColor(0, 0, 255)) << "its whole width inside";
  EXPECT_EQ(QColor(image.pixel(20, 3)), QColor(255, 0, 0)) << "inside the 2 px border";

  // A layer without a border width draws no border, whatever its colour.
  Layer plain;
  plain.borderColor = QColor(0, 0, 255);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    paintLayerBorder(painter, QRectF(image.rect()), plain);
  }
  EXPECT_EQ(image, [&] {
    QImage clear(image.size(), image.format());
    // A new QImage of a given size has undefined contents, so it needs this fill before it can
    // serve as the blank picture to compare with.
    clear.fill(Qt::transparent);
    return clear;
  }());
}

TEST(UILayer, ShadowIsDrawnOnlyWhenTranslucentBelowTheLayer) {
  Layer layer;
  layer.shadowOpacity = 0.5;
  layer.shadowRadius = 4;
  // Three units down in the layer's terms, which is three rows further down in the image.
  layer.shadowOffsetY = -3;  // below, y up
  // The layer sits in the middle of a larger image so that its shadow shows.
  QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
  for (bool translucent : {true, false}) {
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      paintLayerBackground(painter, QRectF(20, 20, 20, 20), layer, translucent);
    }
    // The layer covers rows 20 to 39, so rows 42 and 17 are both three rows outside it. Without an
    // offset the shadow would be equally strong at both, so a difference shows its direction.
    const int below = qAlpha(image.pixel(30, 42));
    const int above = qAlpha(image.pixel(30, 17));
    if (translucent) {
      EXPECT_GT(below, 0);
      EXPECT_GT(below, above) << "the offset moves the shadow down";
    } else {
      EXPECT_EQ(below, 0);
    }
  }
}

}  // namespace
}  // namespace tessellon::ui
