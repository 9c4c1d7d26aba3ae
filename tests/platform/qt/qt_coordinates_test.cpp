// The program's coordinates to and from Qt's, with the primary screen at the
// desktop's origin and away from it.
#include "platform/qt/qt_coordinates.h"

#include <gtest/gtest.h>

#include "support/ui_test_support.h"

namespace tessellon::ui {
namespace {

// One 1280 x 1024 primary screen whose top-left corner lies at `origin` on the
// window system's desktop.
class PlacedScreens : public Screens {
 public:
  explicit PlacedScreens(Point origin) : origin_(origin) {}
  std::vector<ScreenInfo> screens() const override {
    ScreenInfo primary;
    primary.frame = Rect(0, 0, 1280, 1024);
    primary.visibleFrame = primary.frame;
    return {primary};
  }
  std::optional<ScreenInfo> mainScreen() const override { return screens().front(); }
  int addChangeObserver(std::function<void()>) override { return 0; }
  void removeChangeObserver(int) override {}
  Point windowSystemOrigin() const override { return origin_; }

 private:
  Point origin_;
};

class QtCoordinatesTest : public testing::UITest {};

TEST_F(QtCoordinatesTest, ConvertAroundThePrimaryScreensPlaceOnTheDesktop) {
  struct Case {
    Point origin;
    Rect rect;
    QRect qt;
  };
  for (const Case& c : {
           Case{{0, 0}, Rect(0, 0, 100, 50), QRect(0, 974, 100, 50)},
           Case{{0, 0}, Rect(10, 20, 30, 40), QRect(10, 964, 30, 40)},
           Case{{1920, 56}, Rect(0, 0, 100, 50), QRect(1920, 1030, 100, 50)},
           Case{{1920, 56}, Rect(-1920, 1000, 200, 80), QRect(0, 0, 200, 80)},
           Case{{1920, 56}, Rect(10.4, 20.6, 30, 40), QRect(1930, 1019, 30, 40)},
       }) {
    SCOPED_TRACE(::testing::Message() << "origin " << c.origin.x << "," << c.origin.y);
    Platform platform = currentPlatform();
    platform.screens = std::make_shared<PlacedScreens>(c.origin);
    installPlatform(platform);
    EXPECT_EQ(toQtRect(c.rect), c.qt);
    EXPECT_EQ(toQtPoint(Point{c.rect.minX(), c.rect.maxY()}), c.qt.topLeft());
    // Whole pixels come back as they went.
    const Rect back = fromQtRect(c.qt);
    EXPECT_EQ(toQtRect(back), c.qt);
    EXPECT_EQ(fromQtPoint(c.qt.topLeft()), (Point{back.minX(), back.maxY()}));
  }
}

}  // namespace
}  // namespace tessellon::ui
