// The simulated desktop's URL opening, activation yielding, captures with
// option words, display bounds in the window server's top-left coordinates,
// the main screen, and panels' struts.
#include <functional>
#include <utility>

#include "sim_fixture.h"
#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::SimDesktopTest;

TEST_F(SimDesktopTest, OpeningAURLIsRecordedAndFollowsTheDesktopsHandler) {
  const std::string pane =
      "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_"
      "Accessibility";
  EXPECT_TRUE(platform.workspace->openURL(pane));
  desktop->setOpensURLs(false);
  EXPECT_FALSE(platform.workspace->openURL("https://example.org/"));
  auto calls = desktop->callsNamed("workspace", "openURL");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].detail, pane);
  EXPECT_EQ(calls[1].detail, "https://example.org/");
}

TEST_F(SimDesktopTest, YieldingActivationChangesNothingButIsRecorded) {
  int32_t first = launch("First");
  open(first, Rect{0, 0, 400, 300});
  int32_t second = launch("Second");
  open(second, Rect{100, 100, 400, 300});
  queue->runPending();
  auto frontBefore = desktop->frontmostPid();
  platform.workspace->yieldActivation(first);
  queue->runPending();
  EXPECT_EQ(desktop->frontmostPid(), frontBefore);
  auto calls = desktop->callsNamed("workspace", "yieldActivation");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].detail, std::to_string(first));
}

TEST_F(SimDesktopTest, CapturesWithOptionWordsRecordThemUnchangedAndCaptureAsWithout) {
  int32_t pid = launch("Notes");
  uint32_t id = open(pid, Rect{0, 0, 320, 200});
  auto& server = *platform.windowServer;
  auto images = server.captureWindowListWithOptions({id}, 0x900);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 320);
  EXPECT_FALSE(server.createWindowImageWithOptions(id, 8, 1 | 16))
      << "the fallback path is off by default";
  desktop->setCapturePaths(false, true);
  EXPECT_TRUE(server.captureWindowListWithOptions({id}, 0x900).empty());
  auto fallback = server.createWindowImageWithOptions(id, 8, 1 | 16);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->height, 200);

  auto primary = desktop->callsNamed("windowServer", "captureWindowList");
  ASSERT_EQ(primary.size(), 2u);
  EXPECT_EQ(primary[0].detail, std::to_string(id) + " options 0x900");
  auto second = desktop->callsNamed("windowServer", "createWindowImage");
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1].detail, std::to_string(id) + " list 0x8 image 0x11");
}

TEST(ScreensDisplayBoundsTest, ConvertsEachFrameAgainstThePrimaryTop) {
  auto queue = std::make_shared<ManualMainQueue>();
  SimScreens source(queue);
  EXPECT_FALSE(source.displayBounds(1)) << "no screens";

  // Primary 1440x900; one screen above it, one to its right hanging 200 points lower.
  source.setScreens({testing::bareScreen(1, Rect{0, 0, 1440, 900}),
                     testing::bareScreen(2, Rect{0, 900, 1920, 1080}),
                     testing::bareScreen(3, Rect{1440, -200, 1280, 1024})});
  struct Case {
    uint32_t id;
    std::optional<Rect> expected;
  } cases[] = {
      {1, Rect{0, 0, 1440, 900}},
      {2, Rect{0, -1080, 1920, 1080}},
      {3, Rect{1440, 76, 1280, 1024}},
      {4, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(source.displayBounds(c.id), c.expected) << "display " << c.id;
}

TEST(ScreensChangeObserversTest, AnObserverRemovedByAnEarlierOneIsNotCalled) {
  auto queue = std::make_shared<ManualMainQueue>();
  SimScreens source(queue);
  int first = 0, second = 0, later = 0;
  int secondToken = 0;
  source.addChangeObserver([&] {
    ++first;
    source.removeChangeObserver(secondToken);
  });
  secondToken = source.addChangeObserver([&] { ++second; });
  source.setScreens({testing::bareScreen(1, Rect{0, 0, 1440, 900})});
  queue->runPending();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0) << "removed while the notice was being delivered";
  // One removed before the notice arrives is not called either.
  const int laterToken = source.addChangeObserver([&] { ++later; });
  source.addScreen(testing::bareScreen(2, Rect{1440, 0, 1920, 1080}));
  source.removeChangeObserver(laterToken);
  queue->runPending();
  EXPECT_EQ(first, 2);
  EXPECT_EQ(later, 0);
}

// As on X11, the main screen is the one holding most of the active window,
// the primary one while no window is active, unless a test names one.
TEST_F(SimDesktopTest, TheMainScreenFollowsTheActiveWindow) {
  desktop->addScreen(testing::bareScreen(2, Rect{1440, 0, 1920, 1080}));
  auto main = [&] { return platform.screens->mainScreen()->displayId; };
  EXPECT_EQ(main(), 1u);
  const int32_t notes = launch("Notes");
  const uint32_t left = open(notes, Rect{100, 100, 400, 300});
  EXPECT_EQ(main(), 1u);
  // Mostly on the right-hand screen, though it starts on the left.
  const uint32_t right = open(notes, Rect{1340, 100, 400, 300});
  EXPECT_EQ(main(), 2u);
  desktop->focusWindow(left);
  EXPECT_EQ(main(), 1u);
  desktop->focusWindow(right);
  desktop->simScreens().setMainScreen(1);
  EXPECT_EQ(main(), 1u);
  desktop->simScreens().setMainScreen(std::nullopt);
  EXPECT_EQ(main(), 2u);
  // Moved, it takes the main screen with it.
  desktop->moveWindowAsUser(right, Point{200, 100});
  EXPECT_EQ(main(), 1u);
  desktop->moveWindowAsUser(right, Point{1600, 100});
  EXPECT_EQ(main(), 2u);
  // With no window active, the primary screen.
  desktop->setMinimized(left, true);
  desktop->setMinimized(right, true);
  EXPECT_EQ(desktop->frontmostPid(), std::nullopt);
  EXPECT_EQ(main(), 1u);
}

// A panel's strut keeps its edge of the screens its frame lies on while it is
// open, as an X11 window manager counts a client's strut: the visible frame
// ends at it, and each change of a visible frame is announced once.
TEST_F(SimDesktopTest, FullScreenFillsTheScreenHoldingTheWindowsCentre) {
  desktop->addScreen(testing::bareScreen(2, Rect{1440, 0, 1920, 1080}));
  int32_t pid = launch("Keynote");
  // Mostly on the right-hand screen, and its centre there too.
  uint32_t id = open(pid, Rect{1300, 100, 800, 600});
  EXPECT_EQ(window(id)->setBool(ax::kFullScreen, true), AXError::success);
  EXPECT_EQ(desktop->windowFrame(id), (Rect{1440, 0, 1920, 1080}));
}

TEST_F(SimDesktopTest, APanelsStrutKeepsItsEdgeOfTheScreensItLiesOnWhileItIsOpen) {
  desktop->addScreen(testing::bareScreen(2, Rect{1440, 0, 1920, 1080}));
  queue->runPending();
  int announced = 0;
  platform.screens->addChangeObserver([&] { ++announced; });
  auto visible = [&](uint32_t displayId) {
    for (const ScreenInfo& s : platform.screens->screens())
      if (s.displayId == displayId) return s.visibleFrame;
    return Rect{};
  };
  const int32_t panels = launch("Panels");
  auto openPanel = [&](Rect frame, SimStrut strut) {
    SimWindowSpec spec;
    spec.type = SimWindowType::dock;
    spec.frame = frame;
    spec.strut = strut;
    return desktop->openWindow(panels, spec);
  };
  const Rect left{0, 0, 1440, 875}, right{1440, 0, 1920, 1080};
  uint32_t top = 0, bottom = 0;
  struct Step {
    const char* what;
    std::function<void()> act;
    int announcements;
    Rect left, right;  // the two screens' visible frames after it
  } steps[] = {
      {"along the top of the right-hand screen: only that screen is cut",
       [&] {
         top = openPanel(Rect{1440, 1040, 1920, 40}, SimStrut{.top = 40});
       },
       1, left, Rect{1440, 0, 1920, 1040}},
      {"within the menu bar's gap: nothing changes, nothing is announced",
       [&] {
         openPanel(Rect{0, 890, 1440, 10}, SimStrut{.top = 10});
       },
       0, left, Rect{1440, 0, 1920, 1040}},
      {"a side that would leave nothing of its screen is ignored",
       [&] {
         openPanel(Rect{1440, 0, 40, 1080}, SimStrut{.left = 2000});
       },
       0, left, Rect{1440, 0, 1920, 1040}},
      {"along the bottom of the left-hand screen",
       [&] {
         bottom = openPanel(Rect{0, 0, 1440, 30}, SimStrut{.bottom = 30});
       },
       1, Rect{0, 30, 1440, 845}, Rect{1440, 0, 1920, 1040}},
      {"a side exactly as wide as its screen is ignored; the screen keeps its other struts",
       [&] {
         openPanel(Rect{0, 100, 40, 700}, SimStrut{.left = 1440});
       },
       0, Rect{0, 30, 1440, 845}, Rect{1440, 0, 1920, 1040}},
      {"minimized and on another desktop, it keeps its strut",
       [&] {
         desktop->setMinimized(bottom, true);
         desktop->moveWindowToDesktop(bottom, 3);
       },
       0, Rect{0, 30, 1440, 845}, Rect{1440, 0, 1920, 1040}},
      {"moved, it keeps the strip of the screen it lies on",
       [&] {
         desktop->moveWindowAsUser(bottom, Point{1440, 0});
       },
       1, left, Rect{1440, 30, 1920, 1010}},
      {"closed", [&] { desktop->closeWindow(top); }, 1, left, Rect{1440, 30, 1920, 1050}},
      {"taken off the screen", [&] { desktop->withdrawWindow(bottom); }, 1, left, right},
      {"shown again", [&] { desktop->showWithdrawnWindow(bottom); }, 1, left,
       Rect{1440, 30, 1920, 1050}},
      {"the screens change: the panel stays where it is on the desktop",
       [&] {
         // The primary screen grows 300 taller (the panels' frames, kept
         // from its top, are 300 higher), and the right-hand screen moves up 200.
         ScreenInfo primary = SimScreens::standardScreen();
         primary.frame.size.height += 300;
         primary.visibleFrame.size.height += 300;
         desktop->simScreens().setScreens(
             {primary, testing::bareScreen(2, Rect{1440, 200, 1920, 1080})});
       },
       1, Rect{0, 0, 1440, 1175}, Rect{1440, 230, 1920, 1050}},
      {"its application quits", [&] { desktop->quitApplication(panels); }, 1,
       Rect{0, 0, 1440, 1175}, Rect{1440, 200, 1920, 1080}},
  };
  for (const Step& step : steps) {
    step.act();
    queue->runPending();
    EXPECT_EQ(std::exchange(announced, 0), step.announcements) << step.what;
    EXPECT_EQ(visible(1), step.left) << step.what;
    EXPECT_EQ(visible(2), step.right) << step.what;
  }
}

}  // namespace
}  // namespace tessellon
