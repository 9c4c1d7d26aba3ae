// The backend-independent part of the accessibility layer: which frame writes
// a window takes, which notifications the desktop posts, element equality
// with empty handles, and the names of the error results in log lines.
#include "platform/ax.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessellon {
namespace {

// Checks pure functions of the accessibility layer with plain values, so no window, application or
// display is set up. Tables of values and lists of names go through isValidFrameWrite and
// isDesktopNotification, while single calls cover axEqual, AXValue::asElement and axErrorName. The
// tests share only the two constants below and may run in any order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The value's type must match the attribute, so a Size under kPosition fails even with good
// numbers. A position may be negative, but a size needs both sides finite and above 0.
TEST(AXFrameWrite, TakesFinitePositionsAndSizesAbove0Only) {
  struct Case {
    const char* attribute;
    AXValue value;
    bool taken;
  } cases[] = {
      {ax::kPosition, AXValue(Point{-20, 0}), true},
      {ax::kPosition, AXValue(Point{kNaN, 10}), false},
      {ax::kPosition, AXValue(Point{10, kNaN}), false},
      {ax::kPosition, AXValue(Point{10, -kInfinity}), false},
      {ax::kPosition, AXValue(Size{10, 10}), false},
      {ax::kSize, AXValue(Size{1, 1}), true},
      {ax::kSize, AXValue(Size{0, 300}), false},
      {ax::kSize, AXValue(Size{300, 0}), false},
      {ax::kSize, AXValue(Size{-5, 300}), false},
      {ax::kSize, AXValue(Size{kInfinity, 300}), false},
      {ax::kSize, AXValue(Size{300, kNaN}), false},
      {ax::kSize, AXValue(Point{300, 300}), false},
      {ax::kTitle, AXValue(Size{300, 300}), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ax::isValidFrameWrite(c.attribute, c.value), c.taken) << c.attribute;
}

TEST(AXNotifications, TheDesktopPostsTheWindowAndApplicationNews) {
  for (const char* name :
       {ax::kWindowCreated, ax::kWindowMoved, ax::kWindowResized, ax::kWindowMiniaturized,
        ax::kWindowDeminiaturized, ax::kUIElementDestroyed, ax::kFocusedWindowChanged,
        ax::kMainWindowChanged, ax::kTitleChanged, ax::kApplicationActivated,
        ax::kApplicationDeactivated, ax::kApplicationHidden, ax::kApplicationShown})
    EXPECT_TRUE(ax::isDesktopNotification(name)) << name;
  // Having a constant is not enough to be accepted, as kSheetCreated shows, and the empty name
  // must be refused as well.
  for (const char* name : {ax::kSheetCreated, "AXValueChanged", ""})
    EXPECT_FALSE(ax::isDesktopNotification(name)) << name;
}

TEST(AXEqual, EmptyHandlesEqualOnlyEachOther) {
  AXElementRef none;
  EXPECT_TRUE(axEqual(none, AXElementRef{}));
  EXPECT_FALSE(AXValue(none).asElement()) << "an empty handle reads as no element";
}

TEST(AXErrorName, NamesEveryResult) {
  // The names are C strings, so the text has to be compared, not the pointers.
  EXPECT_STREQ(axErrorName(AXError::success), "success");
  EXPECT_STREQ(axErrorName(AXError::cannotComplete), "cannotComplete");
  EXPECT_STREQ(axErrorName(AXError::noValue), "noValue");
  EXPECT_STREQ(axErrorName(AXError::apiDisabled), "apiDisabled");
  EXPECT_STREQ(axErrorName(AXError::notificationNotRegistered), "notificationNotRegistered");
}

}  // namespace
}  // namespace tessellon
