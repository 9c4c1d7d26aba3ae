// The frame setter on the simulated desktop: the order of the writes by the
// direction of the change, the skip threshold, the deferred check with its one
// second pass, the screen-update pause, the enhanced-interface switch, and the
// frame reads in the program's coordinates; and the screen and live-window
// lookups with their worked numbers.
#include "windows/frame_setter.h"

#include <gtest/gtest.h>

#include "model/settings_domain.h"
#include "windows/window_layout.h"
#include "windows/window_layout_fixture.h"

namespace tessellon {
namespace {

using testing::WindowLayoutTest;

class FrameSetterTest : public WindowLayoutTest {
 protected:
  void SetUp() override {
    WindowLayoutTest::SetUp();
    pid = launch("Editor");
    id = open(pid, Rect{100, 100, 800, 600});  // AX position (100, 200)
    queue->runPending();
    sim->clearCalls();
  }
  WindowLayout& windows() { return manager->windows(); }
  void set(const Rect& r) {
    windows().setWindowFrame(window(id), r.origin.x, r.origin.y, r.size.width, r.size.height);
  }

  int32_t pid = 0;
  uint32_t id = 0;
};

TEST_F(FrameSetterTest, WritesInTheOrderTheChangeNeeds) {
  struct Case {
    const char* name;
    Rect target;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {"shrinking: size first",
       {100, 100, 600, 500},
       {"AXSize (600 x 500)", "AXPosition (100, 300)"}},
      {"moving right and down",
       {200, 50, 800, 600},
       {"AXSize (800 x 600)", "AXPosition (200, 250)"}},
      {"widening to the left", {50, 100, 850, 600}, {"AXPosition (50, 200)", "AXSize (850 x 600)"}},
      {"raising the top edge",
       {100, 100, 800, 650},
       {"AXPosition (100, 150)", "AXSize (800 x 650)"}},
      {"0.8 points wider only",
       {100, 100, 800.8, 600},
       {"AXSize (800.8 x 600)", "AXPosition (100, 200)"}},
      {"left edge 0.4 points out: not outward",
       {99.6, 100, 801.4, 600},
       {"AXSize (801.4 x 600)", "AXPosition (99.6, 200)"}},
      {"within 0.74 points everywhere: nothing", {100.74, 99.26, 800.74, 599.26}, {}},
      {"0.75 points right: written",
       {100.75, 100, 800, 600},
       {"AXSize (800 x 600)", "AXPosition (100.75, 200)"}},
  };
  for (const auto& c : cases) {
    sim->resizeWindowAsUser(id, Rect{100, 100, 800, 600});
    queue->advance(1);
    sim->clearCalls();
    set(c.target);
    EXPECT_EQ(frameWrites(id), c.writes) << c.name;
    queue->advance(1);  // the check finds the window in place: no second pass
    EXPECT_EQ(frameWrites(id), c.writes) << c.name;
  }
}

TEST_F(FrameSetterTest, MovingToAnotherScreenWritesThePositionTwice) {
  sim->addScreen(testing::simDisplay(2, "UUID-B", "Display B", 1440));
  queue->runPending();
  sim->clearCalls();
  set(Rect{1600, 100, 700, 500});
  EXPECT_EQ(frameWrites(id),
            (std::vector<std::string>{"AXPosition (1600, 300)", "AXSize (700 x 500)",
                                      "AXPosition (1600, 300)"}));
  EXPECT_EQ(sim->windowFrame(id), (Rect{1600, 100, 700, 500}));
}

TEST_F(FrameSetterTest, PlacesTheWindowInTheProgramsCoordinates) {
  set(Rect{0, 0, 720, 875});
  EXPECT_EQ(sim->windowFrame(id), (Rect{0, 0, 720, 875}));
  EXPECT_EQ(sim->windowAXFrame(id), (Rect{0, 25, 720, 875}));
  EXPECT_EQ(windows().getWindowFrame(window(id)), (Rect{0, 0, 720, 875}));
}

TEST_F(FrameSetterTest, StampsWritesAndRestoresTheSettingFlag) {
  queue->advance(3);
  set(Rect{100.5, 100, 800, 600});  // below the threshold: skipped
  EXPECT_EQ(windows().motion().lastProgrammaticFrameSetTime, kDistantPast);
  EXPECT_FALSE(windows().motion().isSettingWindowFrame);
  EXPECT_TRUE(sim->callsNamed("ax", "set").empty());

  set(Rect{0, 0, 500, 400});
  EXPECT_EQ(windows().motion().lastProgrammaticFrameSetTime, 3);
  EXPECT_FALSE(windows().motion().isSettingWindowFrame);
  // The application's enhanced interface is switched off before the move.
  auto sets = sim->callsNamed("ax", "set");
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.front().detail,
            "AXEnhancedUserInterface application " + std::to_string(pid) + " = false");
}

TEST_F(FrameSetterTest, AWriteThatDidNotLandGetsOneSecondPassLater) {
  sim->ignoreNextFrameWrites(id, 2);
  queue->advance(2);
  set(Rect{0, 0, 500, 400});
  EXPECT_EQ(sim->windowFrame(id), (Rect{100, 100, 800, 600}));  // nothing landed yet
  EXPECT_TRUE(windows().frameSetter().hasPendingCheck(window(id)));
  queue->advance(0.03);
  EXPECT_EQ(frameWrites(id).size(), 2u);
  queue->advance(0.01);
  // The left edge moves out: position first, in both passes.
  EXPECT_EQ(frameWrites(id),
            (std::vector<std::string>{"AXPosition (0, 500)", "AXSize (500 x 400)",
                                      "AXPosition (0, 500)", "AXSize (500 x 400)"}));
  EXPECT_EQ(sim->windowFrame(id), (Rect{0, 0, 500, 400}));
  // The second pass is a write of its own: stamped, flag restored.
  EXPECT_GT(windows().motion().lastProgrammaticFrameSetTime, 2.03);
  EXPECT_FALSE(windows().motion().isSettingWindowFrame);
  EXPECT_FALSE(windows().frameSetter().hasPendingCheck(window(id)));
}

TEST_F(FrameSetterTest, ThereIsNoThirdPass) {
  sim->ignoreNextFrameWrites(id, 4);
  set(Rect{0, 0, 500, 400});
  queue->advance(1);
  EXPECT_EQ(frameWrites(id).size(), 4u);
  EXPECT_EQ(sim->windowFrame(id), (Rect{100, 100, 800, 600}));
}

TEST_F(FrameSetterTest, SecondPassOnlyBeyondOnePoint) {
  // A window whose size snaps down to multiples of 10 (a terminal).
  SimWindowSpec spec;
  spec.frame = Rect{100, 100, 800, 600};
  spec.sizeStep = Size{10, 10};
  uint32_t stepped = sim->openWindow(pid, spec);
  struct Case {
    double width;
    size_t writes;
  };
  // 501 lands on 500: one point off exactly is no reason for a second pass.
  for (const Case& c : {Case{500.9, 2}, Case{501, 2}, Case{501.5, 4}}) {
    sim->resizeWindowAsUser(stepped, Rect{100, 100, 800, 600});
    queue->advance(1);
    sim->clearCalls();
    windows().setWindowFrame(window(stepped), 100, 100, c.width, 600);
    queue->advance(1);
    EXPECT_EQ(frameWrites(stepped).size(), c.writes) << c.width;
  }
}

TEST_F(FrameSetterTest, AWindowThatRefusesToShrinkGetsTheSecondPass) {
  uint32_t stubborn = open(pid, Rect{100, 100, 800, 600}, Size{700, 0});
  sim->clearCalls();
  windows().setWindowFrame(window(stubborn), 0, 0, 500, 400);
  queue->advance(1);
  EXPECT_EQ(frameWrites(stubborn).size(), 4u);
  EXPECT_EQ(sim->windowFrame(stubborn), (Rect{0, 0, 700, 400}));
}

TEST_F(FrameSetterTest, AnUnreadableWindowIsWrittenSizeFirstAndAlwaysChecked) {
  sim->overrideAttribute(pid, id, ax::kPosition, AXError::cannotComplete);
  set(Rect{50, 100, 850, 650});  // would be outward, but the frame is unknown
  queue->advance(1);
  EXPECT_EQ(frameWrites(id),
            (std::vector<std::string>{"AXSize (850 x 650)", "AXPosition (50, 150)",
                                      "AXSize (850 x 650)", "AXPosition (50, 150)"}));
  EXPECT_EQ(windows().getWindowFrame(window(id)), std::nullopt);
}

TEST_F(FrameSetterTest, ANewerFrameCancelsThePendingCheckOfAnOlderOne) {
  sim->ignoreNextFrameWrites(id, 2);
  set(Rect{0, 0, 500, 400});  // dropped by the window
  set(Rect{300, 200, 600, 500});
  const std::vector<std::string> written = frameWrites(id);
  ASSERT_EQ(written.size(), 4u);
  queue->advance(1);
  EXPECT_EQ(sim->windowFrame(id), (Rect{300, 200, 600, 500}));
  // The older frame is never written again: its check went with it, and the
  // newer one found its frame in place.
  EXPECT_EQ(frameWrites(id), written);
  EXPECT_FALSE(windows().frameSetter().hasPendingCheck(window(id)));
}

TEST_F(FrameSetterTest, PausesScreenUpdatesOnlyForTheUsersSessionWithNoButtonHeld) {
  auto pauses = [&] { return sim->callsNamed("windowServer", "disableUpdate").size(); };
  set(Rect{0, 0, 500, 400});  // the test's scratch domain: no pause
  EXPECT_EQ(pauses(), 0u);
  {
    ScopedSettingsDomain standard(UserDefaults::standard());
    set(Rect{10, 0, 500, 400});
    EXPECT_EQ(pauses(), 1u);
    EXPECT_EQ(sim->callsNamed("windowServer", "reenableUpdate").size(), 1u);
    EXPECT_EQ(sim->updatePauseDepth(), 0);
    set(Rect{10.5, 0, 500, 400});  // skipped: no pause either
    EXPECT_EQ(pauses(), 1u);
    sim->mouseDown(Point{1300, 800});
    set(Rect{20, 0, 500, 400});
    EXPECT_EQ(pauses(), 1u);
    sim->mouseUp(Point{1300, 800});
    sim->setWindowServerConnection(0);
    set(Rect{30, 0, 500, 400});
    EXPECT_EQ(pauses(), 1u);
    EXPECT_EQ(sim->windowFrame(id), (Rect{30, 0, 500, 400}));
  }
}

TEST(ScreenIndexTest, CentreThenLargestOverlap) {
  const std::vector<Rect> screens = {Rect{0, 0, 1440, 900}, Rect{0, 900, 900, 1600},
                                     Rect{1440, 0, 1920, 1080}};
  struct Case {
    Rect rect;
    std::optional<size_t> expected;
  };
  const Case cases[] = {
      {{100, 1200, 400, 400}, 1},   // centre on the portrait screen above the primary one
      {{1000, 100, 600, 200}, 0},   // centre at x 1300 on the primary
      {{1200, 100, 1000, 200}, 2},  // centre at x 1700
      {{1340, -300, 200, 400}, 0},  // centre below every screen; 100 x 100 on the primary
      {{1390, -300, 200, 400}, 2},  // 150 x 100 on the right one, 50 x 100 on the primary
      {{-5000, -5000, 10, 10}, 0},  // touches none
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screenIndex(c.rect, screens), c.expected)
        << c.rect.origin.x << "," << c.rect.origin.y;
  }
  EXPECT_EQ(screenIndex(Rect{0, 0, 10, 10}, {}), std::nullopt);
}

TEST_F(FrameSetterTest, LiveWindowFrameFromTheWindowServer) {
  // In front of the qualifying one: a floating window and windows 40 points
  // narrow or 40 points low, which never qualify.
  open(pid, Rect{600, 300, 400, 300});
  SimWindowSpec floating;
  floating.frame = Rect{10, 10, 300, 300};
  floating.layer = 3;
  sim->openWindow(pid, floating);
  open(pid, Rect{0, 0, 40, 300});
  open(pid, Rect{0, 0, 300, 40});
  EXPECT_EQ(liveWindowFrame(pid, std::nullopt), (Rect{600, 300, 400, 300}));
  EXPECT_EQ(liveWindowFrame(pid, Rect{120, 120, 780, 590}), (Rect{100, 100, 800, 600}));
  EXPECT_EQ(liveWindowFrame(pid + 1000, std::nullopt), std::nullopt);
  sim->setWindowListAvailable(false);
  EXPECT_EQ(liveWindowFrame(pid, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tessellon
