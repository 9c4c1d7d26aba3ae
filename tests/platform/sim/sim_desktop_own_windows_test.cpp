// Our own windows on the simulated desktop: in its stacking order, directly
// above or below another application's window, levels kept in front, traits
// recorded; and captures: a covered window keeps its own pixels, a window off
// screen has none. The end-to-end twins are in tests/e2e/own_windows_e2e.cpp.
#include <algorithm>

#include "sim_fixture.h"

namespace tessellon {
namespace {

using testing::SimDesktopTest;

class SimOwnWindowsTest : public SimDesktopTest {
 protected:
  SimOwnWindowsTest() {
    own = platform.ownWindows;
    ownPid = desktop->launchOwnProcess();
    editor = launch("Editor");
    viewer = launch("Viewer");
    a = open(editor, {100, 100, 600, 400}, "A");
    b = open(viewer, {200, 150, 600, 400}, "B");
    queue->runPending();
  }
  // Position in the stacking order, front first; -1 when absent.
  int place(uint32_t window) const {
    auto order = desktop->stackingOrder();
    auto it = std::find(order.begin(), order.end(), window);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
  }
  uint32_t number(NativeWindowId native) const {
    return desktop->ownWindowNumber(native).value_or(0);
  }

  std::shared_ptr<OwnWindows> own;
  int32_t ownPid = 0, editor = 0, viewer = 0;
  uint32_t a = 0, b = 0;
  static constexpr NativeWindowId kBar = 0x2a00001, kHud = 0x2a00002;
};

TEST_F(SimOwnWindowsTest, OurPanelSitsDirectlyAboveItsWindowAfterTheWindowIsRaised) {
  ASSERT_TRUE(own->setTraits(kBar, {}));
  uint32_t bar = number(kBar);
  ASSERT_NE(bar, 0u);
  EXPECT_EQ(place(bar), -1);  // not shown before it is ordered in

  desktop->focusWindow(a);
  ASSERT_TRUE(own->orderRelativeTo(kBar, OrderPlace::above, a));
  EXPECT_EQ(place(bar) + 1, place(a));
  EXPECT_EQ(place(bar), 0);

  // Another window comes forward over both; the bar stays on its window.
  desktop->focusWindow(b);
  EXPECT_EQ(desktop->stackingOrder().front(), b);
  EXPECT_EQ(place(bar) + 1, place(a));

  // Its window is raised over the bar; ordering the bar again puts it on top of it.
  desktop->focusWindow(a);
  EXPECT_EQ(place(a), 0);
  ASSERT_TRUE(own->orderRelativeTo(kBar, OrderPlace::above, a));
  EXPECT_EQ(place(bar), 0);
  EXPECT_EQ(place(a), 1);

  ASSERT_TRUE(own->orderRelativeTo(kBar, OrderPlace::below, a));
  EXPECT_EQ(place(bar), place(a) + 1);
  EXPECT_EQ(desktop->callsNamed("ownWindows", "order").back().text(),
            "ownWindows.order native " + std::to_string(kBar) + " below " + std::to_string(a));
}

// A full-screen window with the focus stands in front of the others: a bar
// ordered on it stays on it when another window is raised without the focus,
// behind the full-screen window.
TEST_F(SimOwnWindowsTest, OurPanelStaysOnAFullScreenWindowWhenAnotherIsRaisedBehindIt) {
  ASSERT_TRUE(own->setTraits(kBar, {}));
  const uint32_t bar = number(kBar);
  desktop->focusWindow(a);
  desktop->setFullScreen(a, true);
  ASSERT_TRUE(own->orderRelativeTo(kBar, OrderPlace::above, a));
  ASSERT_EQ(window(b)->performAction(ax::kRaise), AXError::success);
  EXPECT_EQ(place(bar), 0);
  EXPECT_EQ(place(a), 1);
  EXPECT_EQ(place(b), 2);
}

// As on X11: two bars ordered above one window sit together directly above
// it, the last ordered nearer to it there as well.
TEST_F(SimOwnWindowsTest, TwoPanelsOnOneWindowSitTogetherAboveIt) {
  constexpr NativeWindowId kOtherBar = 0x2a00003;
  ASSERT_TRUE(own->setTraits(kBar, {}));
  ASSERT_TRUE(own->setTraits(kOtherBar, {}));
  uint32_t first = number(kBar), second = number(kOtherBar);
  auto bothOnA = [&] {
    return std::max(place(first), place(second)) + 1 == place(a) &&
           std::min(place(first), place(second)) + 2 == place(a);
  };

  desktop->focusWindow(a);
  ASSERT_TRUE(own->orderRelativeTo(kBar, OrderPlace::above, a));
  ASSERT_TRUE(own->orderRelativeTo(kOtherBar, OrderPlace::above, a));
  EXPECT_TRUE(bothOnA());
  EXPECT_EQ(place(second) + 1, place(a));

  // Another window comes forward over all three; both bars stay on their window.
  desktop->focusWindow(b);
  EXPECT_EQ(place(b), 0);
  EXPECT_TRUE(bothOnA());

  // Their window is raised over them; ordering both again puts them on top of it.
  desktop->focusWindow(a);
  EXPECT_EQ(place(a), 0);
  ASSERT_TRUE(own->orderRelativeTo(kOtherBar, OrderPlace::above, a));
  ASSERT_TRUE(own->orderRelativeTo(kBar, OrderPlace::above, a));
  EXPECT_TRUE(bothOnA());
  EXPECT_EQ(place(a), 2);
}

TEST_F(SimOwnWindowsTest, PanelsAboveTheNormalLevelStayInFrontOfRaisedWindows) {
  OwnWindowTraits status;
  status.level = kStatusWindowLevel;
  ASSERT_TRUE(own->setTraits(kHud, status));
  ASSERT_TRUE(own->setTraits(kBar, {}));
  ASSERT_TRUE(own->orderFront(kHud));
  ASSERT_TRUE(own->orderFront(kBar));  // in front of the normal level only
  EXPECT_EQ(place(number(kHud)), 0);
  EXPECT_EQ(place(number(kBar)), 1);

  desktop->focusWindow(a);
  uint32_t c = open(editor, {300, 300, 200, 200}, "C");
  queue->runPending();
  EXPECT_EQ(place(number(kHud)), 0);
  EXPECT_EQ(place(a), 2);
  EXPECT_EQ(place(c), 1);
  // A dock stays in front of the ordinary windows and behind the status panel.
  SimWindowSpec dockSpec;
  dockSpec.title = "Strip";
  dockSpec.type = SimWindowType::dock;
  dockSpec.frame = {0, 0, 800, 30};
  uint32_t dock = desktop->openWindow(editor, dockSpec);
  desktop->focusWindow(a);
  queue->runPending();
  EXPECT_EQ(place(number(kHud)), 0);
  EXPECT_EQ(place(dock), 1);
  EXPECT_EQ(place(a), 2);
}

TEST_F(SimOwnWindowsTest, TraitsAreRecordedAndPanelsAreNoApplicationsWindows) {
  OwnWindowTraits tooltip{kScreenSaverWindowLevel, true, true, true, true};
  ASSERT_TRUE(own->setTraits(kBar, tooltip));
  ASSERT_TRUE(own->orderFront(kBar));
  EXPECT_EQ(desktop->ownWindowTraits(kBar), tooltip);
  EXPECT_EQ(desktop->callsNamed("ownWindows", "setTraits").back().detail,
            "native " + std::to_string(kBar) +
                " level 1000 allDesktops skipTaskbar neverFocused clickThrough");
  // Like override-redirect windows on X11: not in the window list, not an application's window.
  auto list = platform.windowServer->windowList(kWindowListAll);
  ASSERT_TRUE(list);
  for (const auto& info : *list) EXPECT_NE(info.windowNumber, number(kBar));
  EXPECT_TRUE(desktop->windowsOf(ownPid).empty());
}

// A window of ours that takes the focus (the designer window) is the window
// manager's on X11: the window list shows it under the number its input
// carries, on the normal layer or the floating one above it, and a bar can be
// ordered directly below it by that number.
TEST_F(SimOwnWindowsTest, AFocusableWindowOfOursIsListedUnderItsNumber) {
  constexpr NativeWindowId kDesigner = 0x2a00004;
  OwnWindowTraits focusable;
  focusable.neverFocused = false;
  focusable.onAllDesktops = false;
  focusable.skipsTaskbarAndPager = false;
  ASSERT_TRUE(own->setTraits(kDesigner, focusable));
  ASSERT_TRUE(desktop->placeOwnWindow(kDesigner, {300, 300, 400, 300}));
  ASSERT_TRUE(own->orderFront(kDesigner));
  // One above the normal level: the floating layer, as X11 lists it.
  constexpr NativeWindowId kPalette = 0x2a00008;
  OwnWindowTraits floating = focusable;
  floating.level = kFloatingWindowLevel;
  ASSERT_TRUE(own->setTraits(kPalette, floating));
  ASSERT_TRUE(desktop->placeOwnWindow(kPalette, {800, 300, 200, 300}));
  ASSERT_TRUE(own->orderFront(kPalette));
  ASSERT_TRUE(own->setTraits(kBar, {}));
  ASSERT_TRUE(desktop->placeOwnWindow(kBar, {300, 700, 400, 20}));
  ASSERT_TRUE(own->orderFront(kBar));
  const uint32_t designer = number(kDesigner);
  ASSERT_NE(designer, 0u);
  EXPECT_EQ(own->windowNumber(kDesigner), designer);
  EXPECT_EQ(own->windowNumber(kBar), number(kBar));
  EXPECT_FALSE(own->windowNumber(0x2a00099));

  auto list = platform.windowServer->windowList(kWindowListOnScreenOnly |
                                                kWindowListExcludeDesktopElements);
  ASSERT_TRUE(list);
  auto entry = std::find_if(list->begin(), list->end(),
                            [&](const WindowInfo& info) { return info.windowNumber == designer; });
  ASSERT_NE(entry, list->end()) << "a shown focusable window of ours is listed, as on X11";
  EXPECT_EQ(entry->ownerPid, ownPid);
  EXPECT_EQ(entry->layer, kNormalWindowLayer);
  auto floatingEntry = std::find_if(list->begin(), list->end(), [&](const WindowInfo& info) {
    return info.windowNumber == number(kPalette);
  });
  ASSERT_NE(floatingEntry, list->end());
  EXPECT_EQ(floatingEntry->layer, kFloatingWindowLevel);
  for (const auto& info : *list) EXPECT_NE(info.windowNumber, number(kBar));

  ASSERT_TRUE(own->orderRelativeTo(kBar, OrderPlace::below, designer));
  EXPECT_EQ(place(number(kBar)), place(designer) + 1);

  // Kept above the normal level, it is on the floating layer, as X11 lists it.
  focusable.level = kStatusWindowLevel;
  ASSERT_TRUE(own->setTraits(kDesigner, focusable));
  list = platform.windowServer->windowList(kWindowListOnScreenOnly);
  ASSERT_TRUE(list);
  entry = std::find_if(list->begin(), list->end(),
                       [&](const WindowInfo& info) { return info.windowNumber == designer; });
  ASSERT_NE(entry, list->end());
  EXPECT_EQ(entry->layer, kFloatingWindowLevel);

  // Hidden by the toolkit, it is off the screen.
  ASSERT_TRUE(desktop->placeOwnWindow(kDesigner, {}));
  list = platform.windowServer->windowList(kWindowListOnScreenOnly);
  ASSERT_TRUE(list);
  for (const auto& info : *list) EXPECT_NE(info.windowNumber, designer);
}

TEST_F(SimOwnWindowsTest, OrderingUnknownWindowsFails) {
  EXPECT_FALSE(own->orderRelativeTo(kBar, OrderPlace::above, a));  // no traits given yet
  EXPECT_FALSE(own->orderFront(kBar));
  EXPECT_FALSE(own->setTraits(0, {}));
  ASSERT_TRUE(own->setTraits(kBar, {}));
  EXPECT_FALSE(own->orderRelativeTo(kBar, OrderPlace::above, 9999));
  EXPECT_FALSE(own->orderRelativeTo(kBar, OrderPlace::above, number(kBar)));
  desktop->closeWindow(number(kBar));
  EXPECT_FALSE(desktop->ownWindowNumber(kBar));
}

TEST_F(SimOwnWindowsTest, CapturesShowTheWindowsOwnPixelsAndNothingOffScreen) {
  desktop->setCapturePaths(true, true);
  SimWindowSpec red;
  red.frame = {100, 100, 40, 30};
  red.contentColour = 0xffff0000u;
  uint32_t covered = desktop->openWindow(editor, red);
  SimWindowSpec green = red;
  green.contentColour = 0xff00ff00u;
  uint32_t cover = desktop->openWindow(viewer, green);
  desktop->focusWindow(cover);
  ASSERT_LT(place(cover), place(covered));

  auto image = platform.windowServer->createWindowImage(covered);
  ASSERT_TRUE(image);
  EXPECT_EQ(*image, PixelImage::filled(40, 30, 0xffff0000u));
  auto list = platform.windowServer->captureWindowList({covered, cover});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], PixelImage::filled(40, 30, 0xffff0000u));

  desktop->setMinimized(covered, true);
  EXPECT_FALSE(platform.windowServer->createWindowImage(covered));
  EXPECT_EQ(platform.windowServer->captureWindowList({covered}).size(), 0u);
  desktop->hideApplication(viewer);
  EXPECT_FALSE(platform.windowServer->createWindowImage(cover));
}

}  // namespace
}  // namespace tessellon
