// Our panels land where the program puts them, in its own coordinates (the
// primary screen's bottom-left corner, y up), also when the primary monitor
// is not the one at the root window's origin, and on the same root pixels
// whatever scale Qt draws at.
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/tooltip_window.h"
#include "frames.h"
#include "own_windows_e2e_fixture.h"
#include "platform/qt/qt_own_window.h"
#include "platform/qt/ui_panel.h"
#include "platform/qt/ui_view.h"
#include "platform/x11/x11_geometry.h"
#include "platform/x11/x11_properties.h"

namespace tessellon::testing::e2e {
namespace {

class UIPanelE2E : public OwnWindowsE2ETest {
 protected:
  void TearDown() override {
    panel.reset();
    OwnWindowsE2ETest::TearDown();
  }
  // RIGHT made the primary monitor, 56 pixels lower, flush with LEFT's bottom.
  static constexpr XRect kRightPrimary{XSession::kRightMonitor.x, 56, XSession::kRightMonitor.width,
                                       XSession::kRightMonitor.height};
  // The server does not redefine a monitor in place: it goes and comes back.
  void makeRightPrimary() {
    const XRect r = kRightPrimary;
    const std::string geometry =
        std::to_string(r.width) + "/" + std::to_string(r.width * 254 / 960) + "x" +
        std::to_string(r.height) + "/" + std::to_string(r.height * 254 / 960) + "+" +
        std::to_string(r.x) + "+" + std::to_string(r.y);
    ASSERT_EQ(session->run({"xrandr", "--delmonitor", "RIGHT"}), 0);
    ASSERT_EQ(session->run({"xrandr", "--setmonitor", "*RIGHT", geometry, "none"}), 0);
    ASSERT_TRUE(waitAll([&] { return screens->primaryBounds() == r; }));
  }

  std::unique_ptr<ui::Panel> panel;
};

TEST_F(UIPanelE2E, APanelLandsWhereTheProgramPutsItWhicheverMonitorIsPrimary) {
  for (bool rightPrimary : {false, true}) {
    SCOPED_TRACE(rightPrimary ? "RIGHT primary" : "LEFT primary");
    if (rightPrimary) {
      ASSERT_NO_FATAL_FAILURE(makeRightPrimary());
    }
    if (!app) startQt();
    const XRect primary = screens->primaryBounds();
    ASSERT_EQ(primary, rightPrimary ? kRightPrimary : XSession::kLeftMonitor);

    const Rect frame(100, 50, 120, 60);
    panel = std::make_unique<ui::Panel>(frame);
    panel->setLevel(ui::kFloatingLevel);
    panel->orderFront();
    const auto window = static_cast<xcb_window_t>(nativeWindowId(*panel));
    ASSERT_TRUE(waitAll([&] { return isViewable(*x, window); }));
    const XRect expected = toXRect(frame, primary);
    std::optional<XRect> onRoot;
    EXPECT_TRUE(waitAll([&] { return (onRoot = session->rootRect(window)) == expected; }))
        << "on the root: " << (onRoot ? describeRect(*onRoot) : "none") << ", expected "
        << describeRect(expected);
    EXPECT_EQ(panel->frame(), frame) << "read back in the program's coordinates";

    // Moved, it follows in the same coordinates.
    panel->setFrameOrigin(Point{300, 200});
    const XRect moved = toXRect(Rect(300, 200, 120, 60), primary);
    EXPECT_TRUE(waitAll([&] { return (onRoot = session->rootRect(window)) == moved; }))
        << "on the root: " << (onRoot ? describeRect(*onRoot) : "none") << ", expected "
        << describeRect(moved);
    EXPECT_EQ(panel->frame().origin, (Point{300, 200}));
    panel.reset();
  }
}

// Qt draws at a device pixel ratio other than 1 (a scaled desktop): all
// screens alike, or each its own. A panel still covers the root pixels the
// program names, and without a compositor its shape is cut in those pixels:
// the corners of the whole window, none of it lost.
TEST_F(UIPanelE2E, APanelCoversTheSameRootPixelsAndShapeWhateverScaleQtDrawsAt) {
  struct Case {
    const char* variable;
    const char* value;
    Rect frame;
    const char* monitor;  // the one the panel is on
    double ratio;         // its ratio
  };
  // RIGHT lies at (1920, 56) in the program's coordinates, 1280 x 1024. At
  // 1.5 only pixels a whole point falls on can be reached: the frame is one.
  for (const Case& c : {
           Case{"QT_SCALE_FACTOR", "2", Rect(100, 100, 200, 50), "LEFT", 2},
           Case{"QT_SCALE_FACTOR", "2", Rect(2020, 500, 200, 50), "RIGHT", 2},
           Case{"QT_SCALE_FACTOR", "1.5", Rect(99, 60, 198, 48), "LEFT", 1.5},
           Case{"QT_SCREEN_SCALE_FACTORS", "LEFT=1;RIGHT=2", Rect(2020, 500, 200, 50), "RIGHT", 2},
           Case{"QT_SCREEN_SCALE_FACTORS", "LEFT=2;RIGHT=1", Rect(2020, 500, 200, 50), "RIGHT", 1},
           Case{"QT_SCREEN_SCALE_FACTORS", "LEFT=2;RIGHT=1", Rect(100, 100, 200, 50), "LEFT", 2},
           // The desktop's own setting, a resource of the X server (last:
           // it stays for the session).
           Case{"Xft.dpi", "192", Rect(2020, 500, 200, 50), "RIGHT", 2},
       }) {
    SCOPED_TRACE(::testing::Message() << c.variable << "=" << c.value << " at " << c.frame.minX()
                                      << "," << c.frame.minY());
    panel.reset();
    app.reset();
    environment.restore();  // one case's scale only
    if (std::string(c.variable) == "Xft.dpi")
      ASSERT_EQ(
          session->run({"sh", "-c", std::string("echo 'Xft.dpi: ") + c.value + "' | xrdb -merge"}),
          0);
    else
      environment.set(c.variable, c.value);
    startQt();
    const XRect primary = screens->primaryBounds();
    const XRect expected = toXRect(c.frame, primary);
    QScreen* screen = nullptr;
    for (QScreen* s : QGuiApplication::screens())
      if (s->name() == c.monitor) screen = s;
    ASSERT_NE(screen, nullptr);
    ASSERT_DOUBLE_EQ(screen->devicePixelRatio(), c.ratio) << "Qt scales as the case says";

    panel = roundedPanel(c.frame);
    const auto window = static_cast<xcb_window_t>(nativeWindowId(*panel));
    ASSERT_TRUE(waitAll([&] { return isViewable(*x, window); }));
    std::optional<XRect> onRoot;
    EXPECT_TRUE(waitAll([&] { return (onRoot = session->rootRect(window)) == expected; }))
        << "on the root: " << (onRoot ? describeRect(*onRoot) : "none") << ", expected "
        << describeRect(expected);
    EXPECT_EQ(panel->frame(), c.frame) << "read back in the program's coordinates";

    if (own->isCompositing()) continue;  // a compositor shows the window unshaped
    // The window's own pixels, wherever it landed.
    const std::optional<XRect> size = session->rootRect(window);
    ASSERT_TRUE(size);
    const QRect whole(0, 0, size->width, size->height);
    std::optional<QRegion> shape;
    EXPECT_TRUE(waitAll([&] {
      return (shape = boundingShape(window)) && shape->boundingRect() == whole;
    })) << "the shape spans the window's pixels: "
        << (shape
                ? describeRect(XRect{shape->boundingRect().x(), shape->boundingRect().y(),
                                     shape->boundingRect().width(), shape->boundingRect().height()})
                : "none");
    if (!shape) continue;
    for (QPoint corner :
         {whole.topLeft(), whole.topRight(), whole.bottomLeft(), whole.bottomRight()})
      EXPECT_FALSE(shape->contains(corner)) << "corner " << corner.x() << "," << corner.y();
    EXPECT_TRUE(shape->contains(whole.center()));
    EXPECT_TRUE(shape->contains(QPoint(whole.center().x(), whole.bottom())));
    EXPECT_TRUE(shape->contains(QPoint(whole.right(), whole.center().y())));
    // What the panel says it asked for is what the server has.
    QRegion asked;
    for (const PixelRect& r : panel->currentShape().value_or(std::vector<PixelRect>{}))
      asked += QRect(r.x, r.y, r.width, r.height);
    EXPECT_EQ(asked, *shape);
  }
}

// The tooltip measures its text in Qt's points: on a scaled screen its window
// takes as many more pixels, and so does its distance from the pointer, and
// its text fits.
TEST_F(UIPanelE2E, TheTooltipFitsItsTextBesideThePointWhateverScaleQtDrawsAt) {
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(::testing::Message() << "QT_SCALE_FACTOR=" << scale);
    app.reset();
    environment.restore();
    environment.set("QT_SCALE_FACTOR", scale);
    startQt();
    const double ratio = std::stod(scale);
    const QString text = QStringLiteral("Sticky Windows");
    const Size points = CustomTooltipWindow::contentSize(text, CustomTooltipWindow::font());
    const Size size{points.width * ratio, points.height * ratio};
    const Point pointer{500, 400};
    const XRect primary = screens->primaryBounds();
    // 24 points right of the pointer: as many more pixels as the text takes.
    const Point origin{pointer.x + 24 * ratio, pointer.y - size.height / 2};
    const XRect expected = toXRect(Rect(origin, size), primary);
    {
      CustomTooltipWindow tooltip;
      tooltip.show(text, pointer);
      const auto window = static_cast<xcb_window_t>(nativeWindowId(tooltip.panel()));
      ASSERT_TRUE(waitAll([&] { return isViewable(*x, window); }));
      // Within the pixel a half-pixel origin rounds to.
      auto near = [&](const std::optional<XRect>& r) {
        return r && std::abs(r->x - expected.x) <= 1 && std::abs(r->y - expected.y) <= 1 &&
               r->width == expected.width && r->height == expected.height;
      };
      std::optional<XRect> onRoot;
      EXPECT_TRUE(waitAll([&] { return near(onRoot = session->rootRect(window)); }))
          << "on the root: " << (onRoot ? describeRect(*onRoot) : "none") << ", expected "
          << describeRect(expected);
      const QSize content = tooltip.panel().contentView()->size();
      EXPECT_GE(content.width(), std::floor(points.width)) << "the text's width fits";
      EXPECT_GE(content.height(), std::floor(points.height)) << "the text's height fits";
    }
  }
}

}  // namespace
}  // namespace tessellon::testing::e2e
