// The tooltip window: its size for a text, its frame above a rectangle and
// beside a point at the screen's edges, and showing and hiding the one
// window over the simulated desktop (visible frame 0,0 1440 x 875).
#include "app/tooltip_window.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "platform/qt/qt_own_window.h"
#include "platform/qt/ui_panel.h"
#include "support/ui_test_support.h"

namespace tessellon {
namespace {

using testing::UITest;

// Tests that measure text or open a window are on this fixture, which brings the simulated desktop
// and the queue. Those that only compute with rectangles use plain TEST under the suite name
// TooltipFrame, since GoogleTest does not let TEST and TEST_F share a suite.
class TooltipWindowTest : public UITest {};

TEST_F(TooltipWindowTest, ShortLabelsFitTheirTextAndLongOnesWrapAtWords) {
  const QFont font = CustomTooltipWindow::font();
  const QFontMetricsF metrics(font);
  for (const QString& text : {QStringLiteral("Sticky Windows"), QStringLiteral("Layout Memory")}) {
    const Size size = CustomTooltipWindow::contentSize(text, font);
    EXPECT_LT(size.width, 240) << text.toStdString();
    // The 24 is the padding of both sides together. It is also what leaves 216 of the 240 limit
    // for the text of a wrapped label.
    EXPECT_EQ(size.width, std::ceil(metrics.horizontalAdvance(text)) + 24) << text.toStdString();
    EXPECT_EQ(size.height, std::ceil(metrics.height()) + 20) << text.toStdString();
  }
  const Size one = CustomTooltipWindow::contentSize(QStringLiteral("Sticky Windows"), font);
  const QString long_ = QStringLiteral(
      "Keeps every window of the layout together: moving or resizing one moves its "
      "neighbours along the shared edges.");
  const Size wrapped = CustomTooltipWindow::contentSize(long_, font);
  EXPECT_LE(wrapped.width, 240);
  EXPECT_GT(wrapped.width, 200) << "the lines fill most of the 216 points";
  // The padding of 20 comes off before dividing. The bound is 2.9 and not 3 because Qt's line
  // spacing includes the leading: three lines whose last has no leading measure slightly less than
  // three spacings.
  const double lines = (wrapped.height - 20) / metrics.lineSpacing();
  EXPECT_GE(lines, 2.9) << "the text needs several lines";
  EXPECT_GT(wrapped.height, one.height);
  // A word longer than a line is not cut: the window still stops at 240.
  const Size unbroken = CustomTooltipWindow::contentSize(QString(80, QChar('W')), font);
  EXPECT_EQ(unbroken.width, 240);
}

// The y axis points up here, so "above" means a larger y. The frame is centred on the anchor, goes
// 8 above it if that fits and 8 below it if not, and is then kept inside the bounds.
TEST(TooltipFrame, AboveARectangleAtScreenEdges) {
  const Size size{100, 30};
  const Rect screen(0, 0, 1000, 800);
  struct Case {
    const char* name;
    Rect anchor;
    Rect bounds;
    Rect expected;
  };
  // First case: the anchor's middle is 416, so x is 416 - 50 = 366, and its top is 132, so y is
  // 140. The limit lies between 742 and 743: 742 + 20 + 8 + 30 = 800 still fits, while 743 would
  // reach 801 and so goes to 743 - 8 - 30 = 705. With bounds only 40 high, above would end at 58
  // and below would start at -38, so y is held at 0.
  const Case cases[] = {
      {"room above: centred, 8 above", Rect(400, 100, 32, 32), screen, Rect(366, 140, 100, 30)},
      {"too close to the top: 8 below", Rect(400, 770, 32, 20), screen, Rect(366, 732, 100, 30)},
      {"just fits above", Rect(400, 742, 32, 20), screen, Rect(366, 770, 100, 30)},
      {"one point short: below", Rect(400, 743, 32, 20), screen, Rect(366, 705, 100, 30)},
      {"left edge: shifted right", Rect(0, 100, 20, 20), screen, Rect(0, 128, 100, 30)},
      {"right edge: shifted left", Rect(990, 100, 10, 20), screen, Rect(900, 128, 100, 30)},
      {"top-right corner", Rect(980, 790, 20, 10), screen, Rect(900, 752, 100, 30)},
      {"no room either way: kept inside", Rect(400, 0, 32, 20), Rect(0, 0, 1000, 40),
       Rect(366, 0, 100, 30)},
      {"second screen", Rect(1010, 500, 20, 20), Rect(1000, 0, 1920, 1080),
       Rect(1000, 528, 100, 30)},
  };
  for (const auto& c : cases) {
    const Rect frame = CustomTooltipWindow::frame(size, c.anchor, c.bounds);
    EXPECT_EQ(frame, c.expected) << c.name << ": got " << frame.origin.x << "," << frame.origin.y;
  }
}

TEST_F(TooltipWindowTest, AboveTheHoveredIconWithTheStickyWindowsSize) {
  const Size size = CustomTooltipWindow::contentSize(QStringLiteral("Sticky Windows"),
                                                     CustomTooltipWindow::font());
  const Rect frame =
      CustomTooltipWindow::frame(size, Rect(400, 100, 32, 32), Rect(0, 0, 1000, 800));
  // The anchor's top is 100 + 32 = 132, and the gap of 8 gives 140. A label narrower than 240 and
  // centred on 416 stays clear of both side edges, so nothing shifts it.
  EXPECT_EQ(frame.minY(), 140);
  EXPECT_NEAR(frame.midX(), 416, 1e-9);
  EXPECT_EQ(frame.size, size);
}

// The window starts 24 to the right of the point with its middle at the point's height. If it
// would pass the right edge, it goes 24 to the left instead. Its height is then limited to the
// visible frame.
TEST(TooltipFrame, BesideAPointAtScreenEdges) {
  const Size size{100, 30};
  const Rect visible(0, 0, 1440, 875);
  struct Case {
    const char* name;
    Point point;
    std::optional<Rect> visible;
    Point expected;
  };
  // 1316 + 24 + 100 = 1440 just fits. One point further would end at 1441, so the window flips to
  // 1317 - 24 - 100 = 1193. Vertically, 870 - 15 = 855 would put the top at 885, so the origin
  // drops to 875 - 30 = 845. Without a visible frame neither rule applies, and y may be negative:
  // 2 - 15 = -13.
  const Case cases[] = {
      {"right of the point, centred", {500, 400}, visible, {524, 385}},
      {"room to the right exactly", {1316, 400}, visible, {1340, 385}},
      {"too close to the right: left of it", {1317, 400}, visible, {1193, 385}},
      {"bottom: sits on the visible bottom", {500, 5}, visible, {524, 0}},
      {"top: below the visible top", {500, 870}, visible, {524, 845}},
      {"bottom-right corner", {1430, 2}, visible, {1306, 0}},
      {"visible frame above a bottom panel", {500, 30}, Rect(0, 40, 1440, 835), {524, 40}},
      {"no screen: unclamped", {1430, 2}, std::nullopt, {1454, -13}},
  };
  for (const auto& c : cases) {
    const Point origin = CustomTooltipWindow::originBeside(size, c.point, c.visible);
    EXPECT_EQ(origin.x, c.expected.x) << c.name;
    EXPECT_EQ(origin.y, c.expected.y) << c.name;
  }
}

// Where Qt draws a point as two pixels, the gaps are points too: twice as
// many pixels, as the text is.
TEST(TooltipFrame, GapsAreScaledWithTheText) {
  // The size passed in is already in pixels at scale 2. The scale argument changes only the gaps,
  // from 8 to 16 and from 24 to 48.
  const Size size{200, 60};
  const Rect visible(0, 0, 1440, 875);
  EXPECT_EQ(CustomTooltipWindow::frame(size, Rect(400, 100, 32, 32), visible, 2),
            Rect(316, 148, 200, 60))
      << "16 above the anchor";
  // Above, the window would end at 810 + 16 + 60 = 886, past 875, so it goes to 790 - 16 - 60 =
  // 714.
  EXPECT_EQ(CustomTooltipWindow::frame(size, Rect(400, 790, 32, 20), visible, 2),
            Rect(316, 714, 200, 60))
      << "no room above: 16 below";
  struct Case {
    const char* name;
    Point point;
    Point expected;
  };
  // 1192 + 48 + 200 = 1440 is the last point with room. From 1193 the window goes to 1193 - 48 -
  // 200 = 945.
  const Case cases[] = {
      {"48 right of the point", {500, 400}, {548, 370}},
      {"room to the right exactly", {1192, 400}, {1240, 370}},
      {"too close to the right: 48 left of it", {1193, 400}, {945, 370}},
  };
  for (const auto& c : cases) {
    const Point origin = CustomTooltipWindow::originBeside(size, c.point, visible, 2);
    EXPECT_EQ(origin.x, c.expected.x) << c.name;
    EXPECT_EQ(origin.y, c.expected.y) << c.name;
  }
}

TEST(TooltipFrame, BoundsComeFromTheAnchorsScreenElseTheMainElseTheAnchor) {
  ScreenInfo left, right;
  left.frame = Rect(0, 0, 1440, 900);
  left.visibleFrame = Rect(0, 0, 1440, 875);
  right.frame = Rect(1440, 0, 1920, 1080);
  right.visibleFrame = Rect(1440, 40, 1920, 1040);
  const std::vector<ScreenInfo> both{left, right};
  const Size size{100, 30};
  EXPECT_EQ(CustomTooltipWindow::boundsAbove(Rect(2000, 500, 20, 20), size, both, left),
            right.visibleFrame);
  // The anchor spans 1430 to 1450 and so touches both screens. The main screen passed here is the
  // right one, which shows that list order decides before the main screen is considered.
  EXPECT_EQ(CustomTooltipWindow::boundsAbove(Rect(1430, 500, 20, 20), size, both, right),
            left.visibleFrame)
      << "the first screen the anchor meets";
  EXPECT_EQ(CustomTooltipWindow::boundsAbove(Rect(-500, -500, 20, 20), size, both, right),
            right.visibleFrame)
      << "off every screen: the main one";
  // With no screen at all, the bounds are the anchor grown by the tooltip's size on each side: 10
  // - 100 = -90 and 20 - 30 = -10, with a width of 30 + 200 and a height of 40 + 60.
  EXPECT_EQ(CustomTooltipWindow::boundsAbove(Rect(10, 20, 30, 40), size, {}, std::nullopt),
            Rect(-90, -10, 230, 100));
}

TEST_F(TooltipWindowTest, ShowsBesideThePointAsAClickThroughWindowAboveEverything) {
  CustomTooltipWindow tooltip;
  tooltip.hide();  // hiding a hidden tooltip does nothing
  EXPECT_FALSE(tooltip.isVisible());

  tooltip.show(QStringLiteral("Sticky Windows"), Point{1400, 4});
  const Size size = CustomTooltipWindow::contentSize(QStringLiteral("Sticky Windows"),
                                                     CustomTooltipWindow::font());
  ASSERT_TRUE(tooltip.isVisible());
  EXPECT_EQ(tooltip.text(), QStringLiteral("Sticky Windows"));
  // Right of 1400 only 16 points remain after the gap, less than the label's padding alone, so the
  // window flips left. Centred on 4 it would start below 0, so it rests on the bottom edge.
  EXPECT_EQ(tooltip.frame(), Rect(1400 - size.width - 24, 0, size.width, size.height));

  auto traits = desktop->ownWindowTraits(nativeWindowId(tooltip.panel()));
  ASSERT_TRUE(traits.has_value());
  EXPECT_EQ(traits->level, kScreenSaverWindowLevel);
  EXPECT_TRUE(traits->clickThrough);
  EXPECT_TRUE(traits->neverFocused);
  EXPECT_FALSE(tooltip.panel().isKeyWindow());

  tooltip.hide();
  EXPECT_FALSE(tooltip.isVisible());
}

TEST_F(TooltipWindowTest, BesideAPointItKeepsToTheVisibleFrameOfThePointsScreen) {
  ScreenInfo right;
  right.displayId = 2;
  right.frame = Rect(1440, 0, 1920, 1080);
  right.visibleFrame = Rect(1440, 0, 1920, 1080);
  desktop->addScreen(right);
  // Runs what is queued, so that any work the new screen has posted is done before the tooltip
  // looks up its screen.
  queue->runPending();
  CustomTooltipWindow tooltip;
  // High on the right screen, far beyond the main screen's visible frame:
  // right of the point and centred on it, as there is room there.
  tooltip.show(QStringLiteral("Sticky Windows"), Point{2000, 1000});
  const Size size = CustomTooltipWindow::contentSize(QStringLiteral("Sticky Windows"),
                                                     CustomTooltipWindow::font());
  EXPECT_EQ(tooltip.frame().origin.x, 2024);
  // Window frames are whole pixels: a half-point centre is rounded.
  EXPECT_NEAR(tooltip.frame().origin.y, 1000 - size.height / 2, 0.5);
  EXPECT_EQ(tooltip.frame().size, size);
}

TEST_F(TooltipWindowTest, ShowAboveReplacesWhatWasShownAndStaysOnTheVisibleFrame) {
  CustomTooltipWindow tooltip;
  tooltip.show(QStringLiteral("Layout Memory"), Point{100, 100});
  const QString text = QStringLiteral("Anchor Apps");
  const Rect anchor(600, 860, 32, 32);  // the top of the screen: no room above
  tooltip.show(text, anchor);
  const Size size = CustomTooltipWindow::contentSize(text, CustomTooltipWindow::font());
  EXPECT_EQ(tooltip.text(), text);
  // The expected frame is computed with the main screen's visible frame, so this also checks which
  // bounds show() picks for an anchor whose top, 892, is above 875.
  const Rect expected = CustomTooltipWindow::frame(size, anchor, Rect(0, 0, 1440, 875));
  // Window frames are whole pixels: a half-point centre is rounded.
  EXPECT_NEAR(tooltip.frame().origin.x, expected.origin.x, 0.5);
  EXPECT_EQ(tooltip.frame().origin.y, expected.origin.y);
  EXPECT_EQ(tooltip.frame().size, size);
  EXPECT_EQ(tooltip.frame().maxY(), 852) << "8 below the anchor's bottom";
}

TEST_F(TooltipWindowTest, WithoutACompositorTheTooltipIsCutToItsRoundCorners) {
  desktop->setCompositing(false);
  queue->runPending();
  CustomTooltipWindow tooltip;
  tooltip.show(QStringLiteral("Sticky Windows"), Point{300, 300});
  auto shape = desktop->ownWindowShape(nativeWindowId(tooltip.panel()));
  ASSERT_TRUE(shape.has_value());
  QRegion region;
  // The shape is a list of rectangles in the window's own pixels. Joining them in one region lets
  // single pixels be tested whichever rectangle holds them.
  for (const PixelRect& r : *shape) region += QRect(r.x, r.y, r.width, r.height);
  const QSize size = tooltip.panel().size();
  // The bounding box still covers the whole window: only the corners are missing, not an edge row
  // or column.
  EXPECT_EQ(region.boundingRect(), QRect(QPoint(0, 0), size));
  EXPECT_FALSE(region.contains(QPoint(0, 0)));
  EXPECT_FALSE(region.contains(QPoint(size.width() - 1, size.height() - 1)));

  // The tooltip is still open. Its shape has to go when compositing returns, without another
  // show().
  desktop->setCompositing(true);
  queue->runPending();
  EXPECT_FALSE(desktop->ownWindowShape(nativeWindowId(tooltip.panel())).has_value());
}

}  // namespace
}  // namespace tessellon
