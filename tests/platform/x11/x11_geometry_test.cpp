// The X11 backend's pure geometry: coordinate flips, struts, frame extents and
// other sizes that windows supply, EDID identities and the ordering of screens.
#include "platform/x11/x11_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

#include "base/json.h"
#include "model/display_identity.h"

namespace tessellon {

// Checks the arithmetic between X's root coordinates, where y grows downwards from the top left,
// and the program's, where y grows upwards from the bottom left of the primary monitor. Monitors,
// struts and the work area meet in visibleArea, whose result describeScreens turns into the
// program's screens with names and identities. Window sizes take the other path: raw property
// values are clamped by fromValues, and the extents then lead from client to outer frame or back
// to a request. The printers make failed comparisons of X rectangles and requests readable.
void PrintTo(const XRect& r, std::ostream* os) {
  *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}
// Kept outside the unnamed namespace, because GoogleTest finds a printer by argument-dependent
// lookup in the namespace of the type; without it a failure shows bare bytes.
void PrintTo(const MoveResizeValues& v, std::ostream* os) {
  *os << "{" << v.x << ", " << v.y << ", " << v.width << ", " << v.height << "}";
}

namespace {

// Window-supplied sizes and extents are clamped into 0 ... 2^20, as struts are.
constexpr int kMax = 1 << 20;
// Window properties hold unsigned 32-bit values, so a client can set any of these. From 2^31 on
// they would turn negative if converted to int before the clamp.
constexpr uint32_t kU32Max = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kI32Max = std::numeric_limits<int32_t>::max();
// The sum is unsigned and gives 2^31; the same sum in int would overflow.
constexpr uint32_t kI32MaxPlus1 = kI32Max + 1;
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();

// The program's y is the primary's bottom edge less the rectangle's bottom edge: for y 50 and
// height 600 it is 1080 - 650 = 430. A monitor reaching below the primary gets a negative y, as
// 1080 - 1224 = -144 shows.
TEST(X11Geometry, FlipsRectanglesAroundThePrimaryMonitor) {
  XRect primary{0, 0, 1920, 1080};
  struct Case {
    XRect x;
    Rect program;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1080}},
      {{100, 50, 800, 600}, Rect{100, 430, 800, 600}},
      {{1920, 0, 1280, 1024}, Rect{1920, 56, 1280, 1024}},  // shorter monitor, top-aligned
      {{-1280, 200, 1280, 1024}, Rect{-1280, -144, 1280, 1024}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toProgramRect(c.x, primary), c.program);
    // The same flip leads back, so each pair is checked in both directions.
    EXPECT_EQ(toXRect(c.program, primary), c.x);
  }
  // A primary monitor away from the root origin still has its bottom-left at (0, 0).
  XRect offset{1280, 100, 1920, 1080};
  EXPECT_EQ(toProgramRect(offset, offset), Rect(0, 0, 1920, 1080));
  // The top edge falls at 100 + 1080 - (0.6 + 50.2) = 1129.2 and is rounded to 1129; the height of
  // 50.2 becomes 50.
  EXPECT_EQ(toXRect(Rect{0.4, 0.6, 99.6, 50.2}, offset), (XRect{1280, 1129, 100, 50}));
}

// A strut is measured from the edge of the root window, not of the monitor, and counts only for
// monitors that its start and end range meets. Ranges include both ends, so 0 to 1919 covers a
// monitor 1920 wide.
TEST(X11Geometry, StrutsReserveOnlyTheMonitorsTheyCover) {
  const int rootW = 3200, rootH = 1200;
  XRect left{0, 0, 1920, 1080}, right{1920, 0, 1280, 1024};
  Strut topPanel;  // 30 pixels along the top of the left monitor only
  topPanel.top = 30, topPanel.topStartX = 0, topPanel.topEndX = 1919;
  Strut bottomDock;  // a dock at the bottom of the right monitor, which is 176 short of the root
  // The root is 1200 high and this monitor 1024, so the first 176 pixels only reach its lower edge
  // and 48 remain to cut: 1024 - 48 = 976.
  bottomDock.bottom = 176 + 48, bottomDock.bottomStartX = 1920, bottomDock.bottomEndX = 3199;
  Strut leftBar;
  leftBar.left = 64, leftBar.leftStartY = 0, leftBar.leftEndY = 1079;

  EXPECT_EQ(visibleArea(left, {topPanel}, rootW, rootH), (XRect{0, 30, 1920, 1050}));
  EXPECT_EQ(visibleArea(right, {topPanel}, rootW, rootH), right);
  EXPECT_EQ(visibleArea(right, {bottomDock}, rootW, rootH), (XRect{1920, 0, 1280, 976}));
  // Going by its depth alone, the dock would cut this monitor at 1200 - 224 = 976 too. Its range
  // starts at 1920, just past the last column here, so it does not.
  EXPECT_EQ(visibleArea(left, {bottomDock}, rootW, rootH), left);
  EXPECT_EQ(visibleArea(left, {topPanel, leftBar}, rootW, rootH), (XRect{64, 30, 1856, 1050}));
  EXPECT_EQ(visibleArea(right, {leftBar}, rootW, rootH), right);

  Strut swallowing;  // nonsense from a client: ignored rather than an empty screen
  swallowing.top = 5000, swallowing.topStartX = 0, swallowing.topEndX = 3199;
  EXPECT_EQ(visibleArea(left, {swallowing}, rootW, rootH), left);

  // A dock on the right monitor's left edge reaches across the whole left
  // monitor: it cuts the right monitor only, and the left one keeps its panel.
  Strut innerDock;
  // The depth of 1968 is the left monitor's whole width plus 48. A strut that would swallow a
  // monitor is left out for that monitor, and the right one loses 48 of its 1280.
  innerDock.left = 1920 + 48, innerDock.leftStartY = 200, innerDock.leftEndY = 879;
  EXPECT_EQ(visibleArea(left, {topPanel, innerDock}, rootW, rootH), (XRect{0, 30, 1920, 1050}));
  EXPECT_EQ(visibleArea(right, {topPanel, innerDock}, rootW, rootH), (XRect{1968, 0, 1232, 1024}));
  // The same on a right edge and on monitors one above the other.
  Strut innerRightDock;
  // Measured from the root's right edge this reaches x = 3200 - 1320 = 1880. It would swallow the
  // right monitor, so there just the bottom dock counts, while the left one ends at 1880.
  innerRightDock.right = 1280 + 40, innerRightDock.rightStartY = 0, innerRightDock.rightEndY = 999;
  EXPECT_EQ(visibleArea(right, {innerRightDock, bottomDock}, rootW, rootH),
            (XRect{1920, 0, 1280, 976}));
  EXPECT_EQ(visibleArea(left, {innerRightDock}, rootW, rootH), (XRect{0, 0, 1880, 1080}));
  // The monitors now stand one above the other, so the root is 2160 high and a strut for an inner
  // edge has to reach across a whole monitor.
  const int tallH = 2160;
  XRect upper{0, 0, 1920, 1080}, lower{0, 1080, 1920, 1080};
  Strut upperBottomPanel;  // along the bottom of the upper monitor
  upperBottomPanel.bottom = 1080 + 32, upperBottomPanel.bottomStartX = 0,
  upperBottomPanel.bottomEndX = 1919;
  Strut lowerTopPanel;  // along the top of the lower monitor
  lowerTopPanel.top = 1080 + 24, lowerTopPanel.topStartX = 0, lowerTopPanel.topEndX = 1919;
  Strut lowerBottomPanel;
  lowerBottomPanel.bottom = 40, lowerBottomPanel.bottomStartX = 0,
  lowerBottomPanel.bottomEndX = 1919;
  // The three are passed together, so each monitor has to pick its own. The upper one ends at 2160
  // - 1112 = 1048; the lower one starts at 1104 and loses 40 at the bottom, which leaves 1016.
  std::vector<Strut> all{upperBottomPanel, lowerTopPanel, lowerBottomPanel};
  EXPECT_EQ(visibleArea(upper, all, rootW, tallH), (XRect{0, 0, 1920, 1048}));
  EXPECT_EQ(visibleArea(lower, all, rootW, tallH), (XRect{0, 1104, 1920, 1016}));
}

// The struts cut first. A work area's edge then cuts a monitor if it falls inside it and no strut
// reserves that side: a bottom edge at 1059 shortens the left monitor from 1080 and misses the
// right one, which ends at 1024.
TEST(X11Geometry, WorkAreaEdgesCutTheMonitorsTheyFallInUnlessAStrutReservesThatSide) {
  const int rootW = 3200, rootH = 1200;
  XRect left{0, 0, 1920, 1080}, right{1920, 0, 1280, 1024};
  Strut topPanel;  // 30 pixels along the top of the left monitor only
  topPanel.top = 30, topPanel.topStartX = 0, topPanel.topEndX = 1919;
  Strut bottomDock;  // 30 pixels along the bottom of the left monitor, 120 short of the root's
  // From the root's bottom edge this reserves up to 1200 - 150 = 1050. The case that uses it gives
  // a work area ending at 930, which is 1080 - 150, measured from the monitor instead; the strut's
  // answer has to stand.
  bottomDock.bottom = 150, bottomDock.bottomStartX = 0, bottomDock.bottomEndX = 1919;
  Strut rightBar;  // 50 pixels along the right edge of the root (the right monitor)
  rightBar.right = 50, rightBar.rightStartY = 0, rightBar.rightEndY = 1023;
  struct Case {
    const char* name;
    XRect monitor;
    std::vector<Strut> struts;
    // Empty when there is no work area to go by. One that misses the monitor, or that would leave
    // nothing of it beside the struts, has to give the same result as none.
    std::optional<XRect> workArea;
    XRect visible;
  };
  const Case cases[] = {
      {"a taskbar without strut along the bottom of the left monitor",
       left,
       {},
       XRect{0, 0, 3200, 1059},
       XRect{0, 0, 1920, 1059}},
      {"its edge lies below the shorter right monitor", right, {}, XRect{0, 0, 3200, 1059}, right},
      {"a toolbar along the top: every monitor it falls in",
       right,
       {},
       XRect{0, 24, 3200, 1176},
       XRect{1920, 24, 1280, 1000}},
      {"a strut reserves the top: it stays on its own monitor",
       right,
       {topPanel},
       XRect{0, 30, 3200, 1170},
       right},
      {"... and still cuts the monitor it covers",
       left,
       {topPanel},
       XRect{0, 30, 3200, 1170},
       XRect{0, 30, 1920, 1050}},
      {"strut and unexplained bottom edge together",
       left,
       {topPanel},
       XRect{0, 30, 3200, 1029},
       XRect{0, 30, 1920, 1029}},
      {"a strut explains the right edge", left, {rightBar}, XRect{0, 0, 3150, 1200}, left},
      {"an unexplained right edge inside the left monitor",
       left,
       {},
       XRect{0, 0, 1900, 1200},
       XRect{0, 0, 1900, 1080}},
      {"an unexplained left edge",
       right,
       {},
       XRect{2000, 0, 1200, 1200},
       XRect{2000, 0, 1200, 1024}},
      {"edges on the monitor's own edges change nothing", left, {}, XRect{0, 0, 1920, 1080}, left},
      {"no work area", left, {topPanel}, std::nullopt, XRect{0, 30, 1920, 1050}},
      {"a work area beside the monitor is ignored", right, {}, XRect{0, 0, 1900, 1000}, right},
      {"a work area that would leave nothing besides the struts is ignored",
       left,
       {topPanel},
       XRect{0, 0, 3200, 20},
       XRect{0, 30, 1920, 1050}},
      {"a bottom strut explains the bottom edge however the window manager measured it",
       left,
       {bottomDock},
       XRect{0, 0, 3200, 930},
       XRect{0, 0, 1920, 1050}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(visibleArea(c.monitor, c.struts, rootW, rootH, c.workArea), c.visible);
  }
  // The screens carry it through.
  MonitorDescription m;
  m.connector = "LEFT", m.bounds = left, m.primary = true;
  auto screens = describeScreens({m}, {}, rootW, rootH, nullptr, XRect{0, 0, 3200, 1059});
  ASSERT_EQ(screens.size(), 1u);
  // The cut is at the bottom, so in the program's coordinates it raises the origin: 1080 - 1059 =
  // 21.
  EXPECT_EQ(screens[0].visibleFrame, Rect(0, 21, 1920, 1059));
}

TEST(X11Geometry, StrutValuesFromPartialAndPlainProperties) {
  // The first four values are left, right, top and bottom, followed by a start and an end for each
  // in the same order. The top's range is therefore at places 8 and 9, here 10 and 500.
  auto partial = Strut::fromValues({0, 0, 30, 0, 0, 0, 0, 0, 10, 500, 0, 0}, 3200, 1200);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->top, 30);
  EXPECT_EQ(partial->topStartX, 10);
  EXPECT_EQ(partial->topEndX, 500);
  // With just four values there are no ranges, so the strut runs along the whole root edge, from 0
  // to 3200 - 1 for the bottom.
  auto plain = Strut::fromValues({0, 0, 0, 40}, 3200, 1200);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->bottom, 40);
  EXPECT_EQ(plain->bottomStartX, 0);
  EXPECT_EQ(plain->bottomEndX, 3199);
  EXPECT_FALSE(Strut::fromValues({1, 2}, 3200, 1200));
}

TEST(X11Geometry, WindowSuppliedExtentsAreClampedLikeStruts) {
  struct Case {
    uint32_t value;
    int clamped;
  };
  // The list straddles the limit of 2^20 and the point where a signed reading would turn negative.
  // Clamping has to give the limit on both sides of that point, not zero.
  const Case cases[] = {{0, 0},           {40, 40},        {kMax, kMax},
                        {kMax + 1, kMax}, {kI32Max, kMax}, {kI32MaxPlus1, kMax},
                        {kU32Max, kMax}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The fixed 1 and 2 beside the tested value show that each side is clamped on its own.
    auto frame = FrameExtents::fromValues({c.value, 1, c.value, 2});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->left, c.clamped);
    EXPECT_EQ(frame->right, 1);
    EXPECT_EQ(frame->top, c.clamped);
    EXPECT_EQ(frame->bottom, 2);
    auto strut = Strut::fromValues({c.value, 0, 0, 0}, 3200, 1200);
    ASSERT_TRUE(strut);
    EXPECT_EQ(strut->left, c.clamped);
  }
  // Too few values give no extents at all, which callers can tell apart from a frame of zero
  // width.
  EXPECT_FALSE(FrameExtents::fromValues({1, 2, 3}));
  EXPECT_FALSE(FrameExtents::fromValues({}));
}

TEST(X11Geometry, AskedForCoordinatesAreRoundedAndHeldAtTheLimitsOfARequest) {
  struct Case {
    int origin;
    // Values such as 1e10 or -1e300 do not fit an int, and converting a double like that is
    // undefined, so the limits have to be applied before the conversion.
    double value;
    // Origin plus value, with halves going up in the case here: -1280 and 100.5 give -1179, where
    // rounding the sum away from zero would give -1180.
    int32_t root;
  };
  const Case cases[] = {
      {0, 12.4, 12},
      {1920, -0.6, 1919},
      {-1280, 100.5, -1179},
      {1920, 2147483000.0, INT32_MAX},
      {-1920, -2147483000.0, INT32_MIN},
      {0, 1e10, INT32_MAX},
      {0, -1e300, INT32_MIN},
      {INT32_MAX, 1e19, INT32_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(rootCoordinate(c.origin, c.value), c.root) << c.value;
}

// Frame extents widen the client's rectangle and shadow extents shrink it. A frame of 2, 2, 30, 2
// around 800 x 600 at (100, 200) gives 804 x 632 at (98, 170); a shadow of 20 on each side takes
// 40 off both dimensions.
TEST(X11Geometry, OuterFramesStaySaneWhateverExtentsAWindowSets) {
  const XRect client{100, 200, 800, 600};
  // An empty list makes fromValues return nothing, which stands for a window without that
  // property.
  const std::vector<uint32_t> none;
  struct Case {
    const char* what;
    XRect client;
    std::vector<uint32_t> frame, gtk;
    XRect outer;
  };
  const Case cases[] = {
      {"plain frame", client, {2, 2, 30, 2}, none, {98, 170, 804, 632}},
      {"shadow only", {80, 180, 840, 640}, none, {20, 20, 20, 20}, {100, 200, 800, 600}},
      {"no extents", client, none, none, client},
      {"frame near INT32_MAX",
       client,
       {kI32Max, kI32Max, kI32Max, kI32Max},
       none,
       {100 - kMax, 200 - kMax, 800 + 2 * kMax, 600 + 2 * kMax}},
      {"frame of 2^31",
       client,
       {kI32MaxPlus1, kI32MaxPlus1, kI32MaxPlus1, kI32MaxPlus1},
       none,
       {100 - kMax, 200 - kMax, 800 + 2 * kMax, 600 + 2 * kMax}},
      {"frame near UINT32_MAX",
       client,
       {kU32Max, kU32Max, kU32Max, kU32Max},
       none,
       {100 - kMax, 200 - kMax, 800 + 2 * kMax, 600 + 2 * kMax}},
      {"shadow near INT32_MAX",
       client,
       none,
       {kI32Max, kI32Max, kI32Max, kI32Max},
       {100 + kMax, 200 + kMax, 1, 1}},
      {"shadow near UINT32_MAX",
       client,
       none,
       {kU32Max, 0, kU32Max, 0},
       {100 + kMax, 200 + kMax, 1, 1}},
      {"both, at the X limits",
       {-32768, 32767, 65535, 65535},
       {kI32Max, 0, kU32Max, 0},
       {0, kI32MaxPlus1, 0, kI32MaxPlus1},
       {-32768 - kMax, 32767 - kMax, 65535, 65535}},
      // The frame the program last asked for stands in until the window
      // manager's events come, and the program may ask for anything in int.
      {"an asked-for frame at the ends of int, with a frame",
       {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX},
       {10, 10, 10, 10},
       none,
       {INT32_MIN, INT32_MAX - 10, INT32_MAX, INT32_MAX}},
      {"an asked-for frame at the ends of int, with a shadow",
       {INT32_MAX, INT32_MIN, INT32_MAX, 1},
       none,
       {10, 10, 10, 10},
       {INT32_MAX, INT32_MIN + 10, INT32_MAX - 20, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    XRect outer =
        outerFrameOf(c.client, FrameExtents::fromValues(c.frame), FrameExtents::fromValues(c.gtk));
    EXPECT_EQ(outer, c.outer);
    // A shadow wider than the window would leave a negative size, so the outer frame stops at one
    // pixel.
    EXPECT_GE(outer.width, 1);
    EXPECT_GE(outer.height, 1);
  }
}

// The way back from an outer frame to the values of a request. A frame is taken off the size but
// leaves the position alone, so 804 x 632 is sent as 800 x 600 at the same corner; a shadow of 20
// moves the corner out by 20 and adds 40 to the size.
TEST(X11Geometry, MoveResizeValuesStaySaneWhateverExtentsAWindowSets) {
  using Pair = std::pair<int, int>;
  const std::vector<uint32_t> none;
  const int intMax = std::numeric_limits<int>::max();
  struct Case {
    const char* what;
    // Either may be absent. A move without a size leaves width and height at 0 in the result.
    std::optional<Pair> topLeft, size;
    std::vector<uint32_t> frame, gtk;
    // Sizes are held at one pixel or more when a frame eats them up, and sums past the ends of int
    // stop there: a corner at INT32_MIN + 5 less a shadow of 2^20 stays INT32_MIN.
    MoveResizeValues sent;
  };
  const Case cases[] = {
      {"plain frame", Pair{100, 200}, Pair{804, 632}, {2, 2, 30, 2}, none, {100, 200, 800, 600}},
      {"shadow", Pair{100, 200}, Pair{800, 600}, none, {20, 20, 20, 20}, {80, 180, 840, 640}},
      {"move only", Pair{-50, 10}, std::nullopt, {2, 2, 30, 2}, none, {-50, 10, 0, 0}},
      {"frame near UINT32_MAX",
       Pair{0, 0},
       Pair{800, 600},
       {kU32Max, kU32Max, kU32Max, kU32Max},
       none,
       {0, 0, 1, 1}},
      {"frame near INT32_MAX",
       Pair{0, 0},
       Pair{800, 600},
       {kI32Max, kI32Max, kI32Max, kI32Max},
       none,
       {0, 0, 1, 1}},
      {"shadow near INT32_MAX",
       Pair{0, 0},
       Pair{800, 600},
       none,
       {kI32Max, kI32Max, kI32Max, kI32Max},
       {-kMax, -kMax, 800 + 2 * kMax, 600 + 2 * kMax}},
      {"shadow of 2^31 at the far corner",
       Pair{kI32Min + 5, kI32Min},
       Pair{intMax, intMax},
       none,
       {kI32MaxPlus1, kI32MaxPlus1, kI32MaxPlus1, kI32MaxPlus1},
       {kI32Min, kI32Min, intMax, intMax}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(moveResizeValuesFor(c.topLeft, c.size, FrameExtents::fromValues(c.frame),
                                  FrameExtents::fromValues(c.gtk)),
              c.sent);
  }
}

TEST(X11Geometry, HintedSizesAreClampedLikeStruts) {
  struct Case {
    int32_t width, height;
    // Negative hints become 0 and large ones 2^20. Zero itself is kept, not raised to one pixel as
    // in the results above.
    std::pair<int, int> used;
  };
  const Case cases[] = {
      {400, 300, {400, 300}},
      {0, 1, {0, 1}},
      {kMax, kMax + 1, {kMax, kMax}},
      {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max() - 1, {kMax, kMax}},
      {-5, kI32Min, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(hintedClientSize(c.width, c.height), c.used);
  }
}

// The maximum is applied before the increments, and the minimum wins over both. With a maximum of
// 505, a base of 4 and steps of 10, a width of 800 first drops to 505 and then to 4 + 50 * 10 =
// 504; counting steps before the maximum could leave a width between two steps.
TEST(X11Geometry, AWrittenSizeKeepsToTheClientsSizeHints) {
  using Pair = std::pair<int, int>;
  struct Case {
    const char* what;
    // The cases set fields by name, and designated initializers have to follow the order in which
    // SizeHints declares them.
    SizeHints hints;
    // Proportions shrink one side and enlarge neither: at 4:3, 960 x 540 becomes 720 x 540 and 400
    // x 500 becomes 400 x 300. A base is taken off first, so at 1:1 with a base of 10 x 20, 510 x
    // 320 is compared as 500 x 300 and ends as 310 x 320.
    Pair asked, given;
  };
  const Case cases[] = {
      {"no hints", {}, {613, 437}, {613, 437}},
      {"nothing asked is still a pixel", {}, {0, -3}, {1, 1}},
      {"above the maximum", {.maximum = Pair{500, 400}}, {800, 600}, {500, 400}},
      {"a zero maximum is no limit", {.maximum = Pair{0, 0}}, {800, 600}, {800, 600}},
      {"whole increments above the base",
       {.base = Pair{4, 6}, .increment = Pair{10, 20}},
       {611, 412},
       {604, 406}},
      {"increments counted from the minimum without a base",
       {.minimum = Pair{100, 50}, .increment = Pair{10, 20}},
       {255, 133},
       {250, 130}},
      {"increments of zero and one are none",
       {.base = Pair{4, 6}, .increment = Pair{0, 1}},
       {611, 412},
       {611, 412}},
      {"the maximum first, then whole increments below it",
       {.maximum = Pair{505, 405}, .base = Pair{4, 6}, .increment = Pair{10, 20}},
       {800, 600},
       {504, 386}},
      {"below the minimum", {.minimum = Pair{400, 300}}, {200, 150}, {400, 300}},
      {"the base stands in for the minimum",
       {.base = Pair{4, 6}, .increment = Pair{10, 20}},
       {2, 3},
       {4, 6}},
      {"a minimum above the maximum wins",
       {.minimum = Pair{400, 300}, .maximum = Pair{200, 100}},
       {800, 600},
       {400, 300}},
      {"too wide for its proportions: the width gives way",
       {.minAspect = Pair{4, 3}, .maxAspect = Pair{4, 3}},
       {960, 540},
       {720, 540}},
      {"too tall for its proportions: the height gives way",
       {.minAspect = Pair{4, 3}, .maxAspect = Pair{4, 3}},
       {400, 500},
       {400, 300}},
      {"proportions whole pixels miss end a little wide",
       {.minAspect = Pair{16, 9}, .maxAspect = Pair{16, 9}},
       {1000, 1000},
       {1000, 562}},
      {"proportions of the size less the base",
       {.base = Pair{10, 20}, .minAspect = Pair{1, 1}, .maxAspect = Pair{1, 1}},
       {510, 320},
       {310, 320}},
      {"a size within a range of proportions stays",
       {.minAspect = Pair{1, 1}, .maxAspect = Pair{2, 1}},
       {600, 400},
       {600, 400}},
      {"proportions with a side of zero are no limit",
       {.minAspect = Pair{0, 3}, .maxAspect = Pair{4, 0}},
       {960, 540},
       {960, 540}},
      {"proportions inside the maximum",
       {.maximum = Pair{800, 800}, .minAspect = Pair{4, 3}, .maxAspect = Pair{4, 3}},
       {960, 960},
       {800, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clientSizeWithin(c.asked, c.hints), c.given);
  }
}

// Builds a 128-byte EDID block with the fields these tests read back; the other bytes stay zero.
std::vector<uint8_t> edidBlock(uint16_t maker, uint16_t product, uint32_t serial,
                               const std::string& name) {
  std::vector<uint8_t> b(128, 0);
  const uint8_t header[8] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  std::copy(header, header + 8, b.begin());
  // The maker is stored high byte first, unlike the product and the serial below, which go low
  // byte first.
  b[8] = static_cast<uint8_t>(maker >> 8), b[9] = static_cast<uint8_t>(maker);
  b[10] = static_cast<uint8_t>(product), b[11] = static_cast<uint8_t>(product >> 8);
  for (int i = 0; i < 4; ++i) b[12 + i] = static_cast<uint8_t>(serial >> (8 * i));
  b[54] = 0x01;    // first slot: a detailed timing
  // Descriptor slots are 18 bytes long and start at byte 54, so the second is at 54 + 18 = 72. Its
  // first bytes stay zero, which marks it as a descriptor and not a timing; the tag goes into its
  // fourth byte.
  size_t at = 72;  // second slot: the name descriptor
  b[at + 3] = 0xfc;
  // The text field has 13 bytes. A shorter name ends with a newline and is padded with spaces,
  // neither of which may show up in the parsed name; a longer one is cut.
  for (size_t i = 0; i < 13; ++i)
    b[at + 5 + i] = i < name.size() ? name[i] : (i == name.size() ? 0x0a : 0x20);
  return b;
}

TEST(X11Geometry, ParsesEdidIdentity) {
  // "DEL" = 4-5-12 packed in 5-bit letters.
  uint16_t del = (4 << 10) | (5 << 5) | 12;
  // Both bytes of the product differ, as do all four of the serial, so a mistake in the byte order
  // cannot pass unnoticed.
  auto info = parseEdid(edidBlock(del, 0xa0c3, 0x4c4b3132, "DELL U2720Q"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->vendor, "DEL");
  EXPECT_EQ(info->product, 0xa0c3);
  EXPECT_EQ(info->serial, 0x4c4b3132u);
  EXPECT_EQ(info->name, "DELL U2720Q");

  auto damaged = edidBlock(del, 1, 2, "X");
  damaged[0] = 0x12;
  // A block whose fixed header does not match is refused whole, and so is one shorter than 128
  // bytes.
  EXPECT_FALSE(parseEdid(damaged));
  EXPECT_FALSE(parseEdid(std::vector<uint8_t>(64, 0)));
}

TEST(X11Geometry, UuidsAreStableShapedAndDistinct) {
  // The two texts differ in their last character only, so the identities have to depend on the
  // whole text.
  std::string a = uuidTextFor("edid:DEL:41155:1"), b = uuidTextFor("edid:DEL:41155:2");
  EXPECT_EQ(a, uuidTextFor("edid:DEL:41155:1"));
  EXPECT_NE(a, b);
  // 32 hexadecimal digits and four dashes make 36 characters, in groups of 8, 4, 4, 4 and 12.
  ASSERT_EQ(a.size(), 36u);
  for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(a[i], '-');
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
  EXPECT_NE(displayIdFor(a), displayIdFor(b));
  EXPECT_NE(displayIdFor(a), 0u);
}

TEST(X11Geometry, DescribesScreensPrimaryFirstWithVisibleFrames) {
  uint16_t del = (4 << 10) | (5 << 5) | 12;
  MonitorDescription left{"DP-1", {0, 0, 1920, 1080}, false, 527, 296, std::nullopt};
  MonitorDescription right{"HDMI-1", {1920, 0, 1280, 1024},
                           true,     338,
                           270,      parseEdid(edidBlock(del, 7, 9, "Side Panel"))};
  Strut topPanel;
  // The range starts at 1920, so the panel belongs to the right monitor, which is the primary and
  // has to come first although it is listed second.
  topPanel.top = 25, topPanel.topStartX = 1920, topPanel.topEndX = 3199;
  XRect primary;
  auto screens = describeScreens({left, right}, {topPanel}, 3200, 1200, &primary);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(primary, right.bounds);
  EXPECT_EQ(screens[0].name, "Side Panel");
  EXPECT_EQ(screens[0].frame, Rect(0, 0, 1280, 1024));
  // A cut at the top leaves the origin at 0 and only lowers the height, 1024 - 25 = 999, because y
  // grows upwards here.
  EXPECT_EQ(screens[0].visibleFrame, Rect(0, 0, 1280, 999));
  EXPECT_EQ(screens[1].name, "DP-1");
  // Relative to the primary this monitor starts 1920 to its left, and it reaches 1024 - 1080 = -56
  // below the primary's lower edge.
  EXPECT_EQ(screens[1].frame, Rect(-1920, -56, 1920, 1080));
  EXPECT_EQ(screens[1].visibleFrame, screens[1].frame);
  // With no EDID to go by, the identity is made from the connector's name.
  EXPECT_EQ(screens[1].uuid, uuidTextFor("connector:DP-1"));
  EXPECT_NE(screens[0].displayId, screens[1].displayId);

  // Same answer on every read: identities do not depend on order or time.
  auto again = describeScreens({right, left}, {topPanel}, 3200, 1200, nullptr);
  EXPECT_EQ(again, screens);
}

// A monitor without an EDID name is named by its connector: an output's name,
// or the atom naming a monitor (`xrandr --setmonitor`), which any client may
// intern in the Latin-1 that X uses for atom names. The name is stored in the
// layouts that place windows on the display, so it must be UTF-8; the
// identity still comes from the connector's bytes as they are.
TEST(X11Geometry, ConnectorNamesAreShownAsUtf8AndIdentifyByTheirBytes) {
  struct Case {
    const char* connector;
    const char* name;
  };
  // (Bytes in octal: É is \311 in Latin-1 and \303\211 in UTF-8.)
  const Case cases[] = {
      {"DP-1", "DP-1"},
      {"\303\211cran", "\303\211cran"},          // UTF-8 stands
      {"\311CRAN", "\303\211CRAN"},              // Latin-1 É
      {"Gau\337e\377", "Gau\303\237e\303\277"},  // ß and ÿ
      {"\303", "\303\203"},                      // a cut UTF-8 sequence reads as Latin-1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connector);
    MonitorDescription m{c.connector, {0, 0, 1920, 1080}, true, 0, 0, std::nullopt};
    auto screens = describeScreens({m}, {}, 1920, 1080, nullptr);
    ASSERT_EQ(screens.size(), 1u);
    // A name that is valid UTF-8 stays as it is; otherwise all of it is read as Latin-1. A lone
    // \303 is no complete sequence, so it becomes the character U+00C3, written \303\203.
    EXPECT_EQ(screens[0].name, c.name);
    // The identity must not use the converted name, or a connector's stored layouts would stop
    // matching if the conversion changed.
    EXPECT_EQ(screens[0].uuid, uuidTextFor(std::string("connector:") + c.connector));
    // The display's descriptor is written to the saved layouts.
    EXPECT_NO_THROW(json::dumpStrict(screenDisplayDescriptor(screens[0]).toJson()));
  }
}

// A top panel's strut is an exact cut, no menu bar: layouts fill the visible
// frame as it is, up to the panel's lower edge.
TEST(X11Geometry, ATopPanelLeavesNoMenuBarStripToReclaim) {
  MonitorDescription m{"DP-1", {0, 0, 1920, 1080}, true, 527, 296, std::nullopt};
  Strut topPanel;
  topPanel.top = 24, topPanel.topStartX = 0, topPanel.topEndX = 1919;
  auto screens = describeScreens({m}, {topPanel}, 1920, 1080, nullptr);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_FALSE(screens[0].hasMenuBarStrip);
  // The 24 pixels come off the top, so the origin stays at 0 and the height is 1080 - 24 = 1056.
  EXPECT_EQ(screens[0].visibleFrame, Rect(0, 0, 1920, 1056));
  EXPECT_EQ(effectiveVisibleFrame(screens[0]), screens[0].visibleFrame);
}

// Two identical panels keep their own identities whichever is primary and
// wherever each stands; the one on the first connector keeps the plain one.
TEST(X11Geometry, IdenticalPanelsKeepDistinctIdentitiesWhicheverIsPrimary) {
  uint16_t del = (4 << 10) | (5 << 5) | 12;
  // The serial is 0 and both monitors share this one EDID, so nothing but the connector can tell
  // them apart.
  auto edid = parseEdid(edidBlock(del, 7, 0, "Twin"));
  ASSERT_TRUE(edid);
  // Stored layouts name displays by these identities.
  const std::string seed = "edid:" + edid->vendor + ":7:0:" + edid->serialText;
  const std::string plain = uuidTextFor(seed);
  // Only the panel on the later connector gets its name added. Changing the form of either text
  // would change the identities that stored layouts refer to.
  const std::string qualified = uuidTextFor(seed + "@DP-2");
  struct Case {
    const char* what;
    XRect dp1, dp2;
    bool dp1Primary, dp2Primary;
  };
  const Case cases[] = {
      {"DP-1 primary, on the left", {0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, true, false},
      {"DP-2 primary, on the right", {0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, false, true},
      {"no primary, DP-2 on the left", {1920, 0, 1920, 1080}, {0, 0, 1920, 1080}, false, false},
      {"DP-2 primary, on the left", {1920, 0, 1920, 1080}, {0, 0, 1920, 1080}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MonitorDescription dp1{"DP-1", c.dp1, c.dp1Primary, 0, 0, edid};
    MonitorDescription dp2{"DP-2", c.dp2, c.dp2Primary, 0, 0, edid};
    // Both orders of the list are tried, since the choice of the plain identity must not follow
    // the order in which monitors are reported.
    for (const auto& monitors : {std::vector{dp1, dp2}, std::vector{dp2, dp1}}) {
      XRect primary;
      auto screens = describeScreens(monitors, {}, 3840, 1080, &primary);
      ASSERT_EQ(screens.size(), 2u);
      // The screen standing where DP-1 stands, in the program's coordinates.
      const double dp1X = c.dp1.x - primary.x;
      // The primary comes first in the result, so a panel's index differs between cases and the
      // panel has to be found by its position. With DP-2 primary at 1920, DP-1 stands at 0 - 1920
      // = -1920. These are whole numbers, so comparing them exactly works.
      const ScreenInfo& first = screens[0].frame.origin.x == dp1X ? screens[0] : screens[1];
      // Compares addresses, not contents, to pick whichever screen was not chosen above.
      const ScreenInfo& second = &first == &screens[0] ? screens[1] : screens[0];
      EXPECT_EQ(first.uuid, plain);
      EXPECT_EQ(second.uuid, qualified);
      EXPECT_EQ(first.displayId, displayIdFor(plain));
      EXPECT_EQ(second.displayId, displayIdFor(qualified));
    }
  }
}

TEST(X11Geometry, PrimaryFallsBackToTheRootOriginThenTheTopLeft) {
  MonitorDescription a{"A", {1920, 0, 1280, 1024}, false, 0, 0, std::nullopt};
  MonitorDescription b{"B", {0, 0, 1920, 1080}, false, 0, 0, std::nullopt};
  XRect primary;
  // No monitor is marked primary, so the one at the root's origin is taken although it is listed
  // second.
  describeScreens({a, b}, {}, 3200, 1080, &primary);
  EXPECT_EQ(primary, b.bounds);
  MonitorDescription c{"C", {0, 100, 1920, 1080}, false, 0, 0, std::nullopt};
  MonitorDescription d{"D", {1920, 50, 1280, 1024}, false, 0, 0, std::nullopt};
  // Neither monitor is at the origin now. The higher one wins, y 50 against 100, although the
  // other stands further left.
  describeScreens({c, d}, {}, 3200, 1180, &primary);
  EXPECT_EQ(primary, d.bounds);
  // No monitors give no screens, and a caller that does not need the primary's bounds may pass
  // null.
  EXPECT_TRUE(describeScreens({}, {}, 0, 0, nullptr).empty());
}

// After the primary, screens follow from left to right, and top to bottom
// where they share a left edge, wherever each stands in RandR's list.
TEST(X11Geometry, OtherScreensFollowThePrimaryLeftToRightThenTopToBottom) {
  MonitorDescription primary{"P", {0, 0, 1920, 1080}, true, 0, 0, std::nullopt};
  MonitorDescription farRight{"FAR", {3840, 0, 1920, 1080}, false, 0, 0, std::nullopt};
  MonitorDescription lowerMiddle{"LOW", {1920, 1080, 1920, 1080}, false, 0, 0, std::nullopt};
  MonitorDescription upperMiddle{"UP", {1920, 200, 1920, 880}, false, 0, 0, std::nullopt};
  // UP and LOW share the left edge 1920, so their tops of 200 and 1080 decide between them; FAR at
  // 3840 comes last although it is listed first.
  auto screens =
      describeScreens({farRight, lowerMiddle, primary, upperMiddle}, {}, 5760, 2160, nullptr);
  std::vector<std::string> names;
  for (const ScreenInfo& s : screens) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"P", "UP", "LOW", "FAR"}));
}

// _NET_WORKAREA holds four values per virtual desktop: the one shown counts;
// a desktop past the list reads the first one's, too few values none.
TEST(X11Geometry, TheWorkAreaIsTheDesktopShownsOwn) {
  // Eight values make two desktops, and desktop n starts at value 4 * n. Desktop 2 would start at
  // 8, past the end, and so reads the first four.
  const std::vector<uint32_t> twoDesktops{0, 0, 1920, 1050, 0, 30, 1920, 1020};
  EXPECT_EQ(workAreaOf(twoDesktops, 0), (XRect{0, 0, 1920, 1050}));
  EXPECT_EQ(workAreaOf(twoDesktops, 1), (XRect{0, 30, 1920, 1020}));
  EXPECT_EQ(workAreaOf(twoDesktops, 2), (XRect{0, 0, 1920, 1050}));
  EXPECT_EQ(workAreaOf({0, 0, 1920}, 0), std::nullopt);
}

}  // namespace
}  // namespace tessellon
