// Style swatches: none for custom; otherwise the size asked for, filled with
// the style's opaque background at the centre and transparent in the corners.
#include "overlay/overlay_style_swatch.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

TEST(OverlayStyleSwatch, CustomHasNoSwatchAndOthersAreDrawn) {
  EXPECT_FALSE(colorSwatchImage(OverlayStyle::custom).has_value());
  for (auto [style, raw] : kOverlayStyleRaw) {
    if (style == OverlayStyle::custom) continue;
    auto image = colorSwatchImage(style, 12, false);
    ASSERT_TRUE(image.has_value()) << raw;
    EXPECT_EQ(image->size(), QSize(12, 12)) << raw;
    RGBAColor fill = overlayStyleBackgroundColor(style, true, std::nullopt);
    QColor centre = image->pixelColor(6, 6);
    EXPECT_NEAR(centre.redF(), fill.red, 0.01) << raw;
    EXPECT_NEAR(centre.greenF(), fill.green, 0.01) << raw;
    EXPECT_NEAR(centre.blueF(), fill.blue, 0.01) << raw;
    EXPECT_EQ(image->pixelColor(0, 0).alpha(), 0) << raw;
  }
  EXPECT_EQ(colorSwatchImage(OverlayStyle::red, 20, true)->size(), QSize(20, 20));
}

TEST(OverlayStyleSwatch, OutlineFollowsTheAppearance) {
  auto light = colorSwatchImage(OverlayStyle::blue, 24, false);
  auto dark = colorSwatchImage(OverlayStyle::blue, 24, true);
  // The outline's topmost pixel: lighter on a dark appearance than on a light one.
  EXPECT_GT(dark->pixelColor(12, 1).lightness(), light->pixelColor(12, 1).lightness());
}

}  // namespace
}  // namespace tessellon
