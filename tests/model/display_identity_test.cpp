// Display identity over simulated screens: descriptors, both fingerprints,
// screen matching, the usable frame under the menu bar and unique slot ids.
#include "model/display_identity.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/dispatch_manual.h"
#include "platform/sim/sim_screens.h"

namespace tessellon {
namespace {

// Builds a screen description for the tests. hasMenuBarStrip is not a parameter and keeps its
// default of false, so a test that needs a menu bar must set it. A pixel size of 0 by 0 stands for
// a screen that reports no device size.
ScreenInfo screen(uint32_t number, std::string uuid, std::string name, Rect frame, Rect visible,
                  int pw, int ph) {
  ScreenInfo s;
  s.displayId = number;
  s.uuid = std::move(uuid);
  s.name = std::move(name);
  s.frame = frame;
  s.visibleFrame = visible;
  s.pixelWidth = pw;
  s.pixelHeight = ph;
  return s;
}

// Display A: number 1 without a UUID ("display-1"); display B: number 2 with one.
const ScreenInfo kA =
    screen(1, "", "Display A", Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1055), 1920, 1080);
// B sits directly to the right of A, starting at x 1920, and its visible frame equals its full
// frame, so it has no top gap.
const ScreenInfo kB = screen(2, "9A3B1C2D-0000-4000-8000-00000000000B", "Display B",
                             Rect(1920, 0, 2560, 1440), Rect(1920, 0, 2560, 1440), 2560, 1440);

// GoogleTest builds a new fixture for each test, so screens set in one test never reach another.
class DisplayIdentity : public ::testing::Test {
 protected:
  // Must stay declared before sim: members are initialised in declaration order, and sim's
  // initialiser reads this pointer.
  std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
  SimScreens sim{queue};
};

TEST_F(DisplayIdentity, DescriptorIdSizeAndName) {
  struct Case {
    const char* name;
    ScreenInfo screen;
    TessellonDisplayDescriptor expected;
  };
  // The UUID becomes the id only when the display number is not zero; otherwise the id is
  // "display-" plus the number, even where a UUID such as "ABC" is present. With a pixel size of 0
  // by 0 the frame supplies the size, so 1511.5 by 981.5 gives 1512 by 982.
  const Case cases[] = {
      {"uuid", kB, {"9A3B1C2D-0000-4000-8000-00000000000B", "Display B", 2560, 1440}},
      {"no uuid", kA, {"display-1", "Display A", 1920, 1080}},
      {"uuid but no display number",
       screen(0, "ABC", "X", Rect(0, 0, 10, 10), Rect(0, 0, 10, 10), 10, 10),
       {"display-0", "X", 10, 10}},
      {"no device size: frame size rounded half away from zero",
       screen(3, "", "Retina", Rect(0, 0, 1511.5, 981.5), Rect(0, 0, 1511.5, 950), 0, 0),
       {"display-3", "Retina", 1512, 982}},
  };
  for (const auto& c : cases) EXPECT_EQ(screenDisplayDescriptor(c.screen), c.expected) << c.name;
}

TEST_F(DisplayIdentity, ConfigurationFingerprintIsSortedAndOrderFree) {
  // With no screens set yet, the fingerprint is an empty string.
  EXPECT_EQ(currentScreenConfigurationFingerprint(sim), "");
  // UUID texts chosen to read like the fixture's descriptor ids.
  ScreenInfo b = screen(11, "display-b", "Display B", Rect(0, 0, 2560, 1440),
                        Rect(0, 0, 2560, 1440), 2560, 1440);
  ScreenInfo a = screen(12, "display-a", "Display A", Rect(2560, 0, 1920, 1080),
                        Rect(2560, 0, 1920, 1080), 1920, 1080);
  const char* expected = "display-a|Display A|1920x1080;display-b|Display B|2560x1440";

  // B is listed first, yet the fingerprint starts with display-a. The descriptor list below is not
  // sorted and keeps the order of the screens.
  sim.setScreens({b, a});
  EXPECT_EQ(currentScreenConfigurationFingerprint(sim), expected);
  EXPECT_EQ(currentDisplayDescriptors(sim),
            (std::vector<TessellonDisplayDescriptor>{{"display-b", "Display B", 2560, 1440},
                                                     {"display-a", "Display A", 1920, 1080}}));
  sim.setScreens({a, b});
  EXPECT_EQ(currentScreenConfigurationFingerprint(sim), expected);
}

// Rectangles are widened to whole numbers: the minimum edges round down and the maximum edges
// round up, and the size is the distance between them. B's y range of -1080.25 to 359.75 becomes
// -1081 to 360, hence the height of 1441 rather than 1440.
TEST_F(DisplayIdentity, GeometryFingerprintUsesIntegralRectangles) {
  ScreenInfo a = kA;
  a.visibleFrame = Rect(0, 0, 1920, 1055.5);
  ScreenInfo b = kB;
  b.frame = Rect(-2560, -1080.25, 2560, 1440);
  sim.setScreens({b, a});
  EXPECT_EQ(currentScreenGeometryFingerprint(sim),
            "9A3B1C2D-0000-4000-8000-00000000000B|frame=-2560.0,-1081.0,2560.0,1441.0|visible=1920."
            "0,0.0,2560.0,1440.0;"
            "display-1|frame=0.0,0.0,1920.0,1080.0|visible=0.0,0.0,1920.0,1056.0");
}

// Large values must not switch to exponent form, so a million is written 1000000.0. In the last
// case x runs from -0.5 to 1918.5, which widens to -1 to 1919 and gives a width of 1920.
TEST_F(DisplayIdentity, GeometryFingerprintWritesWholeNumbersInPlainDecimal) {
  struct Case {
    Rect frame;
    const char* text;
  };
  const Case cases[] = {
      {Rect(100000, 0, 1920, 1080), "frame=100000.0,0.0,1920.0,1080.0"},
      {Rect(-200000, 1000000, 3000000, 20000), "frame=-200000.0,1000000.0,3000000.0,20000.0"},
      {Rect(-0.5, 99999.5, 1919, 1080), "frame=-1.0,99999.0,1920.0,1081.0"},
  };
  for (const auto& c : cases) {
    ScreenInfo s = kA;
    s.frame = c.frame;
    s.visibleFrame = Rect(0, 0, 10, 10);
    sim.setScreens({s});
    EXPECT_EQ(currentScreenGeometryFingerprint(sim),
              std::string("display-1|") + c.text + "|visible=0.0,0.0,10.0,10.0");
  }
}

TEST_F(DisplayIdentity, WhichFingerprintChanges) {
  sim.setScreens({kA});
  const std::string config = currentScreenConfigurationFingerprint(sim);
  const std::string geometry = currentScreenGeometryFingerprint(sim);

  // Only the visible frame changes here. The configuration fingerprint holds id, name and size, so
  // it stays the same, while the geometry fingerprint also holds both rectangles and changes.
  ScreenInfo dockMoved = kA;
  dockMoved.visibleFrame = Rect(60, 0, 1860, 1055);
  sim.updateScreen(dockMoved);
  EXPECT_EQ(currentScreenConfigurationFingerprint(sim), config);
  EXPECT_NE(currentScreenGeometryFingerprint(sim), geometry);

  // Puts the original visible frame back, so that the differences checked next come from the added
  // screen alone.
  sim.setScreens({kA});
  sim.addScreen(kB);
  EXPECT_NE(currentScreenConfigurationFingerprint(sim), config);
  EXPECT_NE(currentScreenGeometryFingerprint(sim), geometry);
}

// Both twins share B's name and size but have no UUID, so their ids are display-5 and display-6.
// They come before B in the list, which shows that an id match wins over an earlier match by name
// and size.
TEST_F(DisplayIdentity, ScreenMatchingPrefersIdThenNameAndSize) {
  ScreenInfo twinOfB =
      screen(5, "", "Display B", Rect(0, 1080, 2560, 1440), Rect(0, 1080, 2560, 1440), 2560, 1440);
  ScreenInfo otherTwin = twinOfB;
  otherTwin.displayId = 6;
  sim.setScreens({kA, twinOfB, otherTwin, kB});

  auto byId = screenMatching(screenDisplayDescriptor(kB), sim);
  // Stops the test here on a failed match, before the result is dereferenced.
  ASSERT_TRUE(byId);
  EXPECT_EQ(byId->displayId, 2u);

  // No screen has the id "gone", so name and size decide. Screens 5, 6 and 2 all fit, and the
  // first in list order is taken.
  auto byNameAndSize = screenMatching({"gone", "Display B", 2560, 1440}, sim);
  ASSERT_TRUE(byNameAndSize);
  EXPECT_EQ(byNameAndSize->displayId, 5u);

  // Name and size must both agree: a height of 1600 or another name alone gives no match.
  EXPECT_FALSE(screenMatching({"gone", "Display B", 2560, 1600}, sim));
  EXPECT_FALSE(screenMatching({"gone", "Display C", 2560, 1440}, sim));
}

// Only a screen whose top gap is a menu bar (the simulated desktop's) gives
// layouts the strip's last point; a panel's strut on X11 is an exact cut.
TEST_F(DisplayIdentity, MenuBarBottomAndEffectiveVisibleFrame) {
  struct Case {
    const char* name;
    bool menuBarStrip;
    Rect visible;
    double bottom;
    Rect effective;
  };
  // The y axis points up, so the top gap is the frame's maxY minus the visible maxY. With a menu
  // bar strip, gaps of 25 and 30 gain one point (1055 becomes 1056), while gaps of 10 and 0 gain
  // nothing. Without a strip the visible top is used as it is, even for a gap of 24.
  const Case cases[] = {
      {"menu bar of 25", true, Rect(0, 0, 1920, 1055), 1056, Rect(0, 0, 1920, 1056)},
      {"gap exactly 10", true, Rect(0, 0, 1920, 1070), 1070, Rect(0, 0, 1920, 1070)},
      {"gap 0", true, Rect(0, 0, 1920, 1080), 1080, Rect(0, 0, 1920, 1080)},
      {"dock on the left", true, Rect(80, 0, 1840, 1050), 1051, Rect(80, 0, 1840, 1051)},
      {"top panel of 24", false, Rect(0, 0, 1920, 1056), 1056, Rect(0, 0, 1920, 1056)},
      {"top panel of 24 and a left one", false, Rect(48, 0, 1872, 1056), 1056,
       Rect(48, 0, 1872, 1056)},
      {"no panel", false, Rect(0, 0, 1920, 1080), 1080, Rect(0, 0, 1920, 1080)},
  };
  for (const auto& c : cases) {
    ScreenInfo s = kA;
    s.hasMenuBarStrip = c.menuBarStrip;
    s.visibleFrame = c.visible;
    EXPECT_EQ(menuBarBottom(s), c.bottom) << c.name;
    EXPECT_EQ(effectiveVisibleFrame(s), c.effective) << c.name;
    // The two functions must agree on the top edge; the left edge and width come unchanged from
    // the visible frame, as the dock case shows.
    EXPECT_EQ(effectiveVisibleFrame(s).maxY(), menuBarBottom(s)) << c.name;
  }
}

// The simulated desktop's standard screen has a menu bar strip; an X11
// monitor with a top panel has none (the X11 side is held to it end to end).
TEST_F(DisplayIdentity, TheSimulatedDesktopsStandardScreenHasAMenuBarStrip) {
  const ScreenInfo standard = SimScreens::standardScreen();
  EXPECT_TRUE(standard.hasMenuBarStrip);
  EXPECT_EQ(effectiveVisibleFrame(standard), (Rect{0, 0, 1440, 876}));
  EXPECT_FALSE(ScreenInfo{}.hasMenuBarStrip);
}

// Flattens the slot ids in canvas order, then slot order, so one comparison covers uniqueness
// across displays.
std::vector<int64_t> ids(const std::vector<DisplayLayout>& canvases) {
  std::vector<int64_t> out;
  for (const auto& c : canvases)
    for (const auto& s : c.config.slots) out.push_back(s.id);
  return out;
}

TEST(GloballyUniqueSlotIDs, Cases) {
  TessellonDisplayDescriptor a{"display-a", "Display A", 1920, 1080};
  TessellonDisplayDescriptor b{"display-b", "Display B", 2560, 1440};
  std::vector<DisplayLayout> two{
      DisplayLayout(a, makeEmptyGridConfig(2, 1), std::vector<double>{0.4}),
      DisplayLayout(b, makeEmptyGridConfig(2, 1))};
  // Ids must be unique across all canvases, not just within one. The first canvas keeps 0 and 1,
  // and the second gets 2 and 3.
  auto unique = globallyUniqueSlotIDs(two);
  EXPECT_EQ(ids(unique), (std::vector<int64_t>{0, 1, 2, 3}));
  // The first canvas has no clash and must come back equal as a whole; in the second, the display
  // and the slot's column start are kept.
  EXPECT_EQ(unique[0], two[0]);
  EXPECT_EQ(unique[1].display, b);
  EXPECT_EQ(unique[1].config.slots[0].colStart, 0);

  // The first holder of an id keeps it. The second 5 becomes 6, and the 2 after it is already
  // unique and stays.
  GridConfig repeated = makeEmptyGridConfig(3, 1);
  repeated.slots[0].id = 5;
  repeated.slots[1].id = 5;
  repeated.slots[2].id = 2;
  EXPECT_EQ(ids(globallyUniqueSlotIDs({DisplayLayout(a, repeated)})),
            (std::vector<int64_t>{5, 6, 2}));

  // Negative ids are valid and are not reset to 0: the repeated -3 moves up to -2.
  GridConfig negative = makeEmptyGridConfig(2, 1);
  negative.slots[0].id = -3;
  negative.slots[1].id = -3;
  EXPECT_EQ(ids(globallyUniqueSlotIDs({DisplayLayout(a, negative)})),
            (std::vector<int64_t>{-3, -2}));

  // Past the largest stored id there is none: the search goes on from 0.
  constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
  // Adding one to kLast would overflow a signed integer. Starting again from 0, the search finds 0
  // taken, so the two repeats get 1 and 2.
  GridConfig atTheEnd = makeEmptyGridConfig(4, 1);
  atTheEnd.slots[0].id = kLast;
  atTheEnd.slots[1].id = 0;
  atTheEnd.slots[2].id = kLast;
  atTheEnd.slots[3].id = kLast;
  EXPECT_EQ(ids(globallyUniqueSlotIDs({DisplayLayout(a, atTheEnd)})),
            (std::vector<int64_t>{kLast, 0, 1, 2}));

  EXPECT_TRUE(globallyUniqueSlotIDs({}).empty());
  // A canvas without slots is kept in the result rather than dropped.
  std::vector<DisplayLayout> empty{DisplayLayout(a, makeEmptyGridConfig(0, 0))};
  EXPECT_EQ(globallyUniqueSlotIDs(empty), empty);
}

}  // namespace
}  // namespace tessellon
