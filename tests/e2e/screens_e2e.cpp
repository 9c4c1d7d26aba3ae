// Displays read from a real X server with two RandR monitors.
#include <xcb/randr.h>

#include "e2e_fixture.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_screens.h"

namespace tessellon::testing::e2e {
namespace {

class ScreensE2E : public E2ETest {};

TEST_F(ScreensE2E, TwoMonitorsWithDistinctStableIdsAndFrames) {
  // icewm maps its taskbar a moment after it starts managing windows: wait
  // until its work area leaves the taskbar out before reading the screens.
  double taskbar = 0;
  if (windowManagerName() == "icewm") {
    ASSERT_TRUE(waitFor([&] {
      auto area = session->cardinals(session->root(), "_NET_WORKAREA");
      if (!area || area->size() < 4) return false;
      taskbar = 1080.0 - (*area)[1] - (*area)[3];
      return taskbar > 0;
    }));
  }
  X11Screens screens(x);
  auto list = screens.screens();
  ASSERT_EQ(list.size(), 2u);
  // LEFT is primary: its bottom-left is the origin; RIGHT is 56 shorter, top-aligned.
  EXPECT_EQ(list[0].frame, Rect(0, 0, 1920, 1080));
  EXPECT_EQ(list[1].frame, Rect(1920, 56, 1280, 1024));
  EXPECT_EQ(list[0].name, "screen");  // the output's connector name
  EXPECT_EQ(list[1].name, "RIGHT");
  EXPECT_NE(list[0].displayId, list[1].displayId);
  EXPECT_NE(list[0].uuid, list[1].uuid);
  EXPECT_EQ(list[0].pixelWidth, 1920);
  // Without panels the visible frames are the whole monitors; icewm's own
  // taskbar takes the bottom of LEFT (its work area says how much).
  Rect leftVisible = list[0].frame;
  if (windowManagerName() == "icewm") leftVisible = Rect(0, taskbar, 1920, 1080 - taskbar);
  EXPECT_EQ(list[0].visibleFrame, leftVisible);
  EXPECT_EQ(list[1].visibleFrame, list[1].frame);

  // Another connection (a restart) reads the same identities.
  auto other = connect();
  X11Screens again(other);
  EXPECT_EQ(again.screens(), list);

  // So does a new X server with the same monitors (a new session).
  std::string error;
  SessionOptions bare;
  bare.windowManager = false;
  auto secondSession = XSession::start(bare, &error);
  ASSERT_TRUE(secondSession) << error;
  auto secondConnection = X11Connection::open(secondSession->display().c_str(), &error);
  ASSERT_TRUE(secondConnection) << error;
  X11Screens fresh(secondConnection);
  ASSERT_EQ(fresh.screens().size(), 2u);
  EXPECT_EQ(fresh.screens()[0].displayId, list[0].displayId);
  EXPECT_EQ(fresh.screens()[1].uuid, list[1].uuid);
}

// The main screen follows the window manager's active window, read from the
// window model's cache without a round trip; the primary one without it.
TEST_F(ScreensE2E, MainScreenIsTheOneHoldingTheActiveWindow) {
  auto screens = std::make_shared<X11Screens>(x);
  auto list = screens->screens();
  ASSERT_EQ(list.size(), 2u);
  auto desktop = std::make_shared<X11Desktop>(x, screens);
  auto left = session->launch({"--window", "--size", "300x200", "--pos", "100,100"});
  ASSERT_TRUE(left);
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == left->window(0); }));
  const uint64_t before = x->roundTrips();
  EXPECT_EQ(screens->mainScreen()->displayId, list[0].displayId);
  EXPECT_EQ(x->roundTrips(), before);
  TESSELLON_E2E_SKIP_WHERE_RIGHT_IS_UNSEEN();
  auto right = session->launch({"--window", "--size", "300x200", "--pos", "2400,300"});
  ASSERT_TRUE(right);
  ASSERT_TRUE(waitFor([&] { return screens->mainScreen()->displayId == list[1].displayId; }))
      << "the window manager placed the window at " << session->outerFrame(right->window(0))->x;
  desktop.reset();
  EXPECT_EQ(screens->mainScreen()->displayId, list[0].displayId);
}

TEST_F(ScreensE2E, VisibleFramesLeaveOutDockStrutsAndChangesAreAnnounced) {
  X11Screens screens(x);
  int changes = 0;
  screens.addChangeObserver([&] { ++changes; });
  // A 40-pixel panel along the top of RIGHT, and a 30-pixel one along the bottom of LEFT
  // (LEFT ends 120 above the root's bottom edge).
  auto dock = [&](const char* size, const char* pos, const char* strut) {
    return session->launch({"--window", "--class", "panel,Panel", "--type", "dock", "--size", size,
                            "--pos", pos, "--strut", strut});
  };
  auto top = dock("1280x40", "1920,0", "0,0,40,0,0,0,0,0,1920,3199,0,0");
  ASSERT_TRUE(top);
  auto bottom = dock("1920x30", "0,1050", "0,0,0,150,0,0,0,0,0,0,0,1919");
  ASSERT_TRUE(bottom);
  ASSERT_TRUE(waitFor([&] {
    auto list = screens.screens();
    return list.size() == 2 && list[0].visibleFrame == Rect(0, 30, 1920, 1050) &&
           list[1].visibleFrame == Rect(1920, 56, 1280, 984);
  })) << "visible frames: "
      << screens.screens()[0].visibleFrame.origin.y << " "
      << screens.screens()[1].visibleFrame.size.height;
  EXPECT_GE(changes, 1);

  // A dock on RIGHT's left edge: measured from the root's left edge, its strut
  // reaches across all of LEFT, which keeps its own panel all the same.
  auto inner = dock("48x680", "1920,200", "1968,0,0,0,200,879,0,0,0,0,0,0");
  ASSERT_TRUE(inner);
  ASSERT_TRUE(waitFor([&] {
    auto list = screens.screens();
    return list.size() == 2 && list[1].visibleFrame == Rect(1968, 56, 1232, 984);
  }));
  EXPECT_EQ(screens.screens()[0].visibleFrame, Rect(0, 30, 1920, 1050));
  inner->quit();

  bottom->quit();
  ASSERT_TRUE(waitFor([&] {
    auto list = screens.screens();
    return list[0].visibleFrame == Rect(0, 0, 1920, 1080) &&
           list[1].visibleFrame == Rect(1920, 56, 1280, 984);
  })) << "RIGHT's visible frame from x "
      << screens.screens()[1].visibleFrame.origin.x;

  // The top panel, listed long since, grows by 40 and writes its new strut:
  // RIGHT's visible frame follows.
  const Rect right = screens.screens()[1].visibleFrame;
  const uint32_t taller[12] = {0, 0, 80, 0, 0, 0, 0, 0, 1920, 3199, 0, 0};
  xcb_change_property(session->connection(), XCB_PROP_MODE_REPLACE, top->window(0),
                      session->atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, taller);
  xcb_flush(session->connection());
  // (Its top edge: the origin is at the bottom, where it stays.)
  const Rect expected(right.origin.x, right.origin.y, right.size.width, right.size.height - 40);
  EXPECT_TRUE(waitFor([&] { return screens.screens()[1].visibleFrame == expected; }))
      << "RIGHT's visible frame from x " << screens.screens()[1].visibleFrame.origin.x << ", y "
      << screens.screens()[1].visibleFrame.origin.y << ", height "
      << screens.screens()[1].visibleFrame.size.height;
}

TEST_F(ScreensE2E, PanelsWithoutStrutsAreLeftOutThroughTheWorkArea) {
  // icewm's taskbar is no client and sets no strut; only the work area shows it.
  if (windowManagerName() != "icewm") GTEST_SKIP() << "only icewm has a panel without strut";
  X11Screens screens(x);
  // icewm publishes the work area once its taskbar is up, which may be after it manages windows.
  int bottom = 0;
  ASSERT_TRUE(waitFor([&] {
    auto area = session->cardinals(session->root(), "_NET_WORKAREA");
    if (!area || area->size() < 4) return false;
    bottom = static_cast<int>((*area)[1] + (*area)[3]);
    return bottom < 1080;
  })) << "the taskbar along the bottom of LEFT";
  ASSERT_GT(bottom, 1000);
  ASSERT_TRUE(waitFor([&] {
    auto list = screens.screens();
    return list.size() == 2u && list[0].visibleFrame == Rect(0, 1080 - bottom, 1920, bottom);
  }));
  auto list = screens.screens();
  EXPECT_EQ(list[1].visibleFrame, list[1].frame);  // RIGHT ends above the taskbar's edge

  // A window given LEFT's visible frame shows its title bar and stays clear of the taskbar.
  X11Desktop desktop(x, std::make_shared<X11Screens>(x));
  auto client = launchTracked(desktop, {"--window", "--class", "editor,Editor"});
  ASSERT_TRUE(client);
  desktop.setOuterFrame(client->window(0), std::make_pair(0, 0), std::make_pair(1920, bottom));
  ASSERT_TRUE(waitFor([&] {
    return session->outerFrame(client->window(0)) == XRect{0, 0, 1920, bottom};
  })) << "frame y "
      << session->outerFrame(client->window(0)).value_or(XRect{}).y;
}

TEST_F(ScreensE2E, MonitorChangesReachObservers) {
  X11Screens screens(x);
  int changes = 0;
  screens.addChangeObserver([&] { ++changes; });
  // The harness's own connection removes RIGHT, as a user unplugging it would.
  xcb_randr_delete_monitor(session->connection(), session->root(), session->atom("RIGHT"));
  xcb_flush(session->connection());
  ASSERT_TRUE(waitFor([&] { return screens.screens().size() == 1 && changes >= 1; }));
  EXPECT_EQ(screens.screens()[0].frame, Rect(0, 0, 1920, 1080));
}

}  // namespace
}  // namespace tessellon::testing::e2e
