// The settings window locator: the window chosen from the window list, the
// conversion to bottom-left coordinates on the right screen, and the
// fallback place; over the simulated desktop where the desktop is involved.
#include "app/settings_window_locator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "windows/window_layout_fixture.h"

namespace tessellon::testing {
namespace {

namespace locator = TessellonSettingsWindowLocator;

// Both rectangles are in bottom-left coordinates, where y grows upwards and the primary screen
// starts at 0, 0. The other fields keep their defaults.
ScreenInfo screenAt(uint32_t id, Rect frame, Rect visible) {
  ScreenInfo s;
  s.displayId = id;
  s.frame = frame;
  s.visibleFrame = visible;
  return s;
}

// Display bounds as the window server gives them, from the frames (the
// primary screen's top is the reference).
locator::DisplayBoundsReader boundsOf(const std::vector<ScreenInfo>& screens) {
  // The reader holds its own copy of the screens, so it stays valid after the caller's list is
  // gone, as with the temporary list in the test without screens.
  return [screens](uint32_t id) -> std::optional<Rect> {
    if (screens.empty()) return std::nullopt;
    // The first screen is taken as the reference, so a list that starts with another screen gives
    // right results only if that screen's top is at the same height.
    const double top = screens.front().frame.maxY();
    for (const ScreenInfo& s : screens)
      if (s.displayId == id)
        return Rect{s.frame.minX(), top - s.frame.maxY(), s.frame.width(), s.frame.height()};
    return std::nullopt;
  };
}

// The visible frame is 25 lower than the full one at the top, so a test can tell which of the two
// was returned.
const ScreenInfo kPrimary = screenAt(1, {0, 0, 1440, 900}, {0, 0, 1440, 875});
// A second screen standing on top of the primary one.
const ScreenInfo kAbove = screenAt(2, {0, 900, 1920, 1080}, {0, 900, 1920, 1055});
// A second screen to the right of the primary one.
const ScreenInfo kRight = screenAt(3, {1440, 0, 1440, 900}, {1440, 0, 1440, 900});

// A frame's y is the primary top less the window's top and height: 900 - 50 - 600 = 250 in the
// first case and 900 + 1000 - 600 = 1300 on the upper screen. The chosen screen decides the
// visible frame.
TEST(SettingsWindowLocator, ConvertsOnTheScreenShowingMostOfTheWindow) {
  struct Case {
    const char* what;
    std::vector<ScreenInfo> screens;
    Rect windowServer;
    Rect frame;
    Rect visible;
  };
  // The window that starts at 1300 has 140 of its width on the primary screen and 660 on the right
  // one. The one that starts at 1040 has 400 on each, so the order of the list decides.
  const std::vector<Case> cases{
      {"primary screen",
       {kPrimary},
       {100, 50, 800, 600},
       {100, 250, 800, 600},
       kPrimary.visibleFrame},
      // Its top-left corner keeps its place on the upper screen: 80 below that screen's top.
      {"screen above",
       {kPrimary, kAbove},
       {200, -1000, 800, 600},
       {200, 1300, 800, 600},
       kAbove.visibleFrame},
      {"mostly on the right screen",
       {kPrimary, kRight},
       {1300, 100, 800, 600},
       {1300, 200, 800, 600},
       kRight.visibleFrame},
      {"equal shares: the first screen",
       {kPrimary, kRight},
       {1040, 100, 800, 600},
       {1040, 200, 800, 600},
       kPrimary.visibleFrame},
      {"on no screen: the first screen",
       {kRight, kPrimary},
       {5000, 5000, 400, 300},
       {5000, -4400, 400, 300},
       kRight.visibleFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto snapshot = locator::appKitSnapshot(c.windowServer, c.screens, boundsOf(c.screens));
    // Stops the test if there is no snapshot, since the next lines read through it.
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->frame, c.frame);
    EXPECT_EQ(snapshot->visibleFrame, c.visible);
  }
}

TEST(SettingsWindowLocator, ScreensWithoutBoundsAreSkippedAndNoScreenGivesNone) {
  EXPECT_FALSE(locator::appKitSnapshot({100, 50, 800, 600}, {}, boundsOf({})).has_value());
  // The primary screen has no readable bounds: the right one is the only candidate.
  auto onlyRight = [](uint32_t id) -> std::optional<Rect> {
    // The bounds are written out by hand; for this screen they equal its frame, because its top is
    // level with the primary one's.
    if (id == 3) return Rect{1440, 0, 1440, 900};
    return std::nullopt;
  };
  auto snapshot = locator::appKitSnapshot({100, 50, 800, 600}, {kPrimary, kRight}, onlyRight);
  ASSERT_TRUE(snapshot.has_value());
  // The window lies wholly within the primary screen, yet the right one is chosen: a lone
  // candidate wins even with no overlap.
  EXPECT_EQ(snapshot->visibleFrame, kRight.visibleFrame);
  EXPECT_EQ(snapshot->frame, (Rect{100, 250, 800, 600}));
}

// Bounds and layer can be left without a value, as in a window list entry that lacks them. The
// layer defaults to 0, the one that qualifies.
WindowInfo windowOf(uint32_t number, int32_t pid, std::optional<Rect> bounds,
                    std::optional<int> layer = 0) {
  WindowInfo info;
  info.windowNumber = number;
  info.ownerPid = pid;
  info.bounds = bounds;
  info.layer = layer;
  return info;
}

TEST(SettingsWindowLocator, ChoosesTheLargestQualifyingWindowOfTheApplication) {
  // The snapshot keeps the window-server rectangle, so the choice shows plainly.
  auto identity = [](const Rect& r) {
    // The visible frame is a dummy, as this test looks at the frame alone.
    return std::optional<TessellonSettingsWindowSnapshot>({r, {0, 0, 1, 1}});
  };
  const Rect main{10, 10, 900, 700};
  struct Case {
    const char* what;
    std::vector<WindowInfo> windows;
    std::optional<Rect> chosen;
  };
  // The lists run from front to back. A height of 260 fails against 280, and 700 x 900 and 900 x
  // 700 are both 630000, so the first one listed wins. In the long case the small window wins
  // because each larger one fails some other test.
  const std::vector<Case> cases{
      {"a sheet fails the height test",
       {windowOf(1, 7, Rect{50, 50, 500, 260}), windowOf(2, 7, main)},
       main},
      {"the larger wins whatever the order",
       {windowOf(1, 7, Rect{0, 0, 400, 300}), windowOf(2, 7, main)},
       main},
      {"of equal areas the frontmost",
       {windowOf(1, 7, Rect{0, 0, 700, 900}), windowOf(2, 7, main)},
       Rect{0, 0, 700, 900}},
      {"sizes must exceed 360 x 280",
       {windowOf(1, 7, Rect{0, 0, 360, 900}), windowOf(2, 7, Rect{0, 0, 900, 280})},
       std::nullopt},
      {"other owners, other layers, no bounds and no layer do not count",
       {windowOf(1, 8, Rect{0, 0, 1200, 900}), windowOf(2, 7, Rect{0, 0, 1200, 900}, 3),
        windowOf(3, 7, std::nullopt), windowOf(4, 7, Rect{0, 0, 1200, 900}, std::nullopt),
        windowOf(5, 7, Rect{0, 0, 361, 281})},
       Rect{0, 0, 361, 281}},
      {"an empty list", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto chosen = locator::chooseWindow(c.windows, 7, identity);
    // Both must agree on whether there is a window before either is read; otherwise the frame
    // check could read an empty result.
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
    if (c.chosen) {
      EXPECT_EQ(chosen->frame, *c.chosen);
    }
  }
}

TEST(SettingsWindowLocator, AWindowThatDoesNotConvertIsPassedOver) {
  auto refuseLarge = [](const Rect& r) -> std::optional<TessellonSettingsWindowSnapshot> {
    // Refuses the larger of the two windows although it passes the tests for owner, layer and
    // size. The choice must then fall on the smaller one and not come back empty.
    if (r.width() > 1000) return std::nullopt;
    return TessellonSettingsWindowSnapshot{r, {}};
  };
  auto chosen = locator::chooseWindow(
      {windowOf(1, 7, Rect{0, 0, 1200, 900}), windowOf(2, 7, Rect{0, 0, 800, 600})}, 7,
      refuseLarge);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->frame, (Rect{0, 0, 800, 600}));
}

TEST(SettingsWindowLocator, FallbackIsTheMainScreensVisibleFrameInset) {
  auto onScreen = locator::fallbackWindow(kPrimary);
  // The inset applies on both sides: 1440 - 2 x 72 = 1296 across and 875 - 2 x 58 = 759 up.
  EXPECT_EQ(onScreen.frame, (Rect{72, 58, 1296, 759}));
  EXPECT_EQ(onScreen.visibleFrame, kPrimary.visibleFrame);
  auto noScreen = locator::fallbackWindow(std::nullopt);
  // Without a screen the same inset is taken from a built-in area of 1100 x 800, so callers still
  // get a usable frame.
  EXPECT_EQ(noScreen.frame, (Rect{72, 58, 956, 684}));
  EXPECT_EQ(noScreen.visibleFrame, (Rect{0, 0, 1100, 800}));
  // Two pixels a point: inset by twice as many pixels.
  EXPECT_EQ(locator::fallbackWindow(kPrimary, 2).frame, (Rect{144, 116, 1152, 643}));
}

// ---- Over the simulated desktop --------------------------------------------------

class SettingsWindowOnDesktopTest : public WindowLayoutTest {
 protected:
  // Starts the application without opening a window. The identifier comes from the locator's own
  // constant, so the simulated application is the one the locator looks for.
  int32_t launchSettings() {
    SimAppSpec spec;
    spec.name = "System Settings";
    spec.bundleIdentifier = locator::bundleIdentifier;
    return sim->launchApplication(spec);
  }
};

TEST_F(SettingsWindowOnDesktopTest, FindsTheWindowOnlyWhileTheSettingsAreInFront) {
  EXPECT_FALSE(locator::frontmostWindow().has_value()) << "not running";
  int32_t settings = launchSettings();
  uint32_t window = open(settings, {100, 150, 900, 700});
  // At 260 high it is below the height limit, so the locator must look past it to the main window
  // although it belongs to the same application.
  open(settings, {300, 400, 500, 260});  // a sheet-sized window in front of it
  int32_t other = launch("Terminal");
  sim->focusWindow(open(other, {0, 0, 600, 400}));
  // The focus change is worked through in the queue; asking before this could give the previous
  // front application.
  queue->runPending();
  EXPECT_FALSE(locator::isSystemSettingsFrontmost());
  EXPECT_FALSE(locator::frontmostWindow().has_value()) << "another application in front";

  sim->focusWindow(window);
  queue->runPending();
  EXPECT_TRUE(locator::isSystemSettingsFrontmost());
  auto snapshot = locator::frontmostWindow();
  ASSERT_TRUE(snapshot.has_value());
  // The rectangle comes back as it was opened, in bottom-left coordinates, after going through the
  // window list and being converted back.
  EXPECT_EQ(snapshot->frame, (Rect{100, 150, 900, 700}));
  EXPECT_EQ(snapshot->visibleFrame, screens().screens().front().visibleFrame);

  // The settings are still in front at this point, so the empty answer comes from the missing list
  // and not from the front check.
  sim->setWindowListAvailable(false);
  EXPECT_FALSE(locator::frontmostWindow().has_value()) << "no window list";
}

}  // namespace
}  // namespace tessellon::testing
