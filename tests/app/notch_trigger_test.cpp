// The top-of-screen hot zone: its shape per screen and the dwell that opens
// the Navigator pinned once per stay.
#include <gtest/gtest.h>

#include "app/shell_fixture.h"

namespace tessellon::testing {
namespace {

ScreenInfo screenAt(Rect frame) {
  ScreenInfo s;
  s.displayId = 7;
  s.frame = frame;
  s.visibleFrame = frame;
  return s;
}

TEST(NotchHotZoneTest, ZonesFollowTheCameraHousingOrSitAtTheTopCentre) {
  struct Case {
    std::optional<double> gap;  // between the two auxiliary areas, centred at x = 720
    Rect expected;
  };
  const Case cases[] = {
      {std::nullopt, {640, 866, 160, 34}},
      {200, {622, 862, 196, 38}},
      {100, {642, 862, 156, 38}},
  };
  for (const auto& c : cases) {
    ScreenInfo s = screenAt({0, 0, 1440, 900});
    if (c.gap) {
      s.auxiliaryTopLeftArea = Rect{0, 868, 720 - *c.gap / 2, 32};
      s.auxiliaryTopRightArea = Rect{720 + *c.gap / 2, 868, 720 - *c.gap / 2, 32};
    }
    EXPECT_EQ(notchHotZone(s), c.expected) << (c.gap ? *c.gap : 0);
  }
  // An area of no width on either side is no camera housing: the plain zone.
  for (bool leftEmpty : {true, false}) {
    ScreenInfo s = screenAt({0, 0, 1440, 900});
    s.auxiliaryTopLeftArea = Rect{0, 868, leftEmpty ? 0.0 : 620.0, 32};
    s.auxiliaryTopRightArea = Rect{820, 868, leftEmpty ? 620.0 : 0.0, 32};
    EXPECT_EQ(notchHotZone(s), (Rect{640, 866, 160, 34})) << "left empty: " << leftEmpty;
  }
}

TEST(NotchHotZoneTest, TheZoneCoversTheTopCentreAndNothingFurther) {
  for (Rect frame : {Rect{0, 0, 1440, 900}, Rect{1440, -200, 1080, 1920}}) {
    const Rect zone = notchHotZone(screenAt(frame));
    EXPECT_GE(zone.size.width, 140);
    EXPECT_GE(zone.size.height, 32);
    EXPECT_NEAR(zone.maxY(), frame.maxY(), 0.001);
    EXPECT_TRUE(zone.contains({zone.midX(), frame.maxY() - 2}));
    EXPECT_TRUE(zone.contains({frame.midX(), frame.maxY() - 30}));
    EXPECT_FALSE(zone.contains({zone.minX() - 100, frame.maxY() - 10}));
    EXPECT_FALSE(zone.contains({zone.minX() - 10, frame.maxY() - 10}));
    EXPECT_FALSE(zone.contains({frame.midX(), frame.maxY() - 45}));
  }
}

class NotchTriggerTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    focusAnotherApplication();
    sim->moveMouse({100, 100});
    shell().updateNotchTriggerMonitoring();
    queue->runPending();
  }
  void moveTo(Point p) {
    sim->moveMouse(p);
    queue->runPending();
  }
  int pinnedOpens() { return navigatorCallCount("present(pinned: true)"); }
  // The main display's zone is x 640..800, y 866..900.
  static constexpr Point kInside{720, 880};
  static constexpr Point kOutside{720, 500};
};

TEST_F(NotchTriggerTest, RestingInTheZoneOpensTheNavigatorPinnedOnce) {
  moveTo(kInside);
  queue->advance(0.14);
  EXPECT_EQ(pinnedOpens(), 0);
  queue->advance(0.01);
  EXPECT_EQ(pinnedOpens(), 1);
  EXPECT_TRUE(navigator().isPinned());
  navigator().cancelAndHide();
  moveTo({730, 885});
  queue->advance(1);
  EXPECT_EQ(pinnedOpens(), 1);  // the same stay
  moveTo(kOutside);
  moveTo(kInside);
  queue->advance(0.15);
  EXPECT_EQ(pinnedOpens(), 2);
}

TEST_F(NotchTriggerTest, LeavingWithinTheDwellOpensNothing) {
  moveTo(kInside);
  queue->advance(0.1);
  moveTo(kOutside);
  queue->advance(1);
  EXPECT_EQ(pinnedOpens(), 0);
}

TEST_F(NotchTriggerTest, AHoverToleratesSixPointsAndTheDwellEight) {
  moveTo(kInside);
  queue->advance(0.1);
  moveTo({805, 880});  // 5 points right of the zone: still hovering
  EXPECT_TRUE(shell().notch().notchHoverStartTime);
  queue->advance(0.05);  // the dwell counts from entering, not from the last motion
  EXPECT_EQ(pinnedOpens(), 1);

  // The dwell check reads the pointer itself: 7 points out still counts.
  navigator().cancelAndHide();
  moveTo({807, 880});
  shell().evaluateNotchTrigger(kInside);  // the event that started the hover
  queue->advance(0.15);
  EXPECT_EQ(pinnedOpens(), 2);

  navigator().cancelAndHide();
  moveTo(kOutside);
  moveTo(kInside);
  moveTo({807, 880});  // 7 points out: the hover ends
  EXPECT_FALSE(shell().notch().notchHoverStartTime);
  queue->advance(1);
  EXPECT_EQ(pinnedOpens(), 2);
}

// X11 reads a monitor's top pixel row as its frame's maxY (where a pointer
// pushed against the top edge stays) and its bottom row as minY + 1; the
// zone is its 34 top rows.
TEST_F(NotchTriggerTest, ThePointerOnTheTopRowIsInTheZone) {
  struct Case {
    const char* name;
    Point from;
    Point to;
    bool opens;
  };
  const Case cases[] = {
      {"along the top row into the zone", {500, 900}, {720, 900}, true},
      {"pushed past the top edge", {500, 900}, {700, 960}, true},
      {"straight up onto the top row", {720, 500}, {720, 900}, true},
      {"the zone's lowest row", {720, 500}, {720, 867}, true},
      {"the row below the zone", {720, 500}, {720, 866}, false},
      {"the top row right of the zone", {1000, 900}, {800, 900}, false},
  };
  int opens = 0;
  for (const auto& c : cases) {
    moveTo(kOutside);  // a new stay
    moveTo(c.from);
    moveTo(c.to);
    queue->advance(0.2);
    if (c.opens) ++opens;
    EXPECT_EQ(pinnedOpens(), opens) << c.name;
    navigator().cancelAndHide();
  }
}

TEST_F(NotchTriggerTest, AHeldButtonNeverOpensTheNavigator) {
  sim->mouseDown(kOutside);
  sim->mouseDrag(kInside);
  queue->advance(1);
  EXPECT_EQ(pinnedOpens(), 0);
  sim->mouseUp(kInside);
  moveTo({725, 880});
  queue->advance(0.15);
  EXPECT_EQ(pinnedOpens(), 1);
}

TEST_F(NotchTriggerTest, SwitchingItOffRemovesTheMonitorsAndOnMeasuresAfresh) {
  EXPECT_TRUE(shell().notch().notchMouseMonitor);
  shell().setNotchTriggerEnabled(false);
  EXPECT_FALSE(shell().isNotchTriggerEnabled());
  EXPECT_FALSE(shell().notch().notchMouseMonitor);
  EXPECT_TRUE(shell().notch().cachedNotchZones.empty());
  moveTo(kInside);
  queue->advance(1);
  EXPECT_EQ(pinnedOpens(), 0);
  sim->addScreen(simDisplay(2, "UUID-B", "B", 1440, 1920, 1080));
  queue->runPending();
  EXPECT_TRUE(shell().notch().cachedNotchZones.empty()) << "no screen observer while off";
  shell().setNotchTriggerEnabled(true);
  ASSERT_EQ(shell().notch().cachedNotchZones.size(), 2u);
  EXPECT_EQ(shell().notch().cachedNotchZones[1], (Rect{2320, 1046, 160, 34}));
  // The Navigator switch takes the zone with it.
  shell().setLayoutNavigatorEnabled(false);
  EXPECT_FALSE(shell().notch().notchMouseMonitor);
  shell().setLayoutNavigatorEnabled(true);
  EXPECT_TRUE(shell().notch().notchMouseMonitor);
}

// An X server without XInput 2.2 grants no global monitor: the zone's local
// monitor alone is installed, once however often a switch asks, and goes
// when the zone is switched off.
TEST_F(NotchTriggerTest, WithoutGlobalMonitorsTheZoneKeepsOneLocalMonitor) {
  shell().setNotchTriggerEnabled(false);
  sim->setGlobalMonitorsAvailable(false);
  // Motions over our own window go to the local monitors.
  open(sim->launchOwnProcess(), {800, 500, 300, 200});
  queue->runPending();
  // How many monitors read the pointer for one motion over our window.
  auto readers = [&] {
    sim->clearCalls();
    moveTo({900, 600});
    const auto& calls = sim->calls();
    return std::count_if(calls.begin(), calls.end(),
                         [](const SimCall& c) { return c.name == "mouseLocation"; });
  };
  EXPECT_EQ(readers(), 0);
  shell().setNotchTriggerEnabled(true);
  EXPECT_FALSE(shell().notch().notchMouseMonitor);
  EXPECT_TRUE(shell().notch().notchMouseLocalMonitor);
  EXPECT_EQ(readers(), 1);
  // Each switch set again while the zone is on.
  shell().setNotchTriggerEnabled(true);
  shell().setLayoutNavigatorEnabled(true);
  shell().updateNotchTriggerMonitoring();
  EXPECT_EQ(readers(), 1);
  shell().setNotchTriggerEnabled(false);
  EXPECT_EQ(readers(), 0);
  shell().setNotchTriggerEnabled(true);
  EXPECT_EQ(readers(), 1);
}

// Zones are measured again on a pointer motion once they are older than 30 s.
TEST_F(NotchTriggerTest, AMotionMeasuresZonesOlderThan30SecondsAgain) {
  const double measured = shell().notch().cachedNotchZonesTimestamp;
  queue->advance(29.5);
  moveTo(kOutside);
  EXPECT_EQ(shell().notch().cachedNotchZonesTimestamp, measured) << "29.5 s old: kept";
  queue->advance(1);
  moveTo({720, 520});
  EXPECT_EQ(shell().notch().cachedNotchZonesTimestamp, queue->now()) << "older: measured";
}

TEST_F(NotchTriggerTest, EveryScreensZoneWorks) {
  sim->addScreen(simDisplay(2, "UUID-B", "B", 1440, 1920, 1080));
  queue->runPending();  // the screen change measures the zones again
  moveTo({2400, 1070});
  queue->advance(0.15);
  EXPECT_EQ(pinnedOpens(), 1);
}

TEST_F(NotchTriggerTest, WhileTheNavigatorShowsNothingIsReset) {
  moveTo(kInside);
  queue->advance(0.15);
  ASSERT_EQ(pinnedOpens(), 1);
  moveTo(kOutside);  // seen while the Navigator shows: ignored
  navigator().cancelAndHide();
  moveTo(kInside);
  queue->advance(1);
  EXPECT_EQ(pinnedOpens(), 1);
}

}  // namespace
}  // namespace tessellon::testing
