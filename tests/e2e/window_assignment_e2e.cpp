// A saved layout applied through the window layout on a real X server with
// two monitors: the windows of two applications (separate processes with
// their own WM_CLASS) are assigned to the layout's slots on both monitors and
// end at their slot rectangles less the bar strip, as outer frames.
#include <algorithm>
#include <memory>
#include <optional>

#include "base/json.h"
#include "base/log.h"
#include "core/layout_store.h"
#include "core/overlay_settings.h"
#include "core/tessellon_manager.h"
#include "frames.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "platform/platform.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"
#include "support/temporary_home.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/minimum_window_sizes.h"
#include "windows/slot_geometry.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class WindowAssignmentE2E : public WindowLayoutE2ETest {
 protected:
  // Where each managed window should be: its group rectangle less the bar
  // strip, in root coordinates.
  ExpectedFrames expectedFrames(double primaryTop) {
    WindowLayout& windows = manager->windows();
    const auto& managed = windows.managed().managedWindowsBySlot;
    const double reserved = getOverlayReservedHeight(OverlaySettings::current());
    ExpectedFrames expected;
    for (const RuntimeSlot& runtime : windows.runtimeSlots()) {
      auto targets = managed.find(runtime.slot.id);
      if (targets == managed.end()) continue;
      const auto frames = subslotFrames(runtime.slot, static_cast<int64_t>(targets->second.size()),
                                        runtime.visibleFrame, windows.runtimeContexts());
      for (size_t i = 0; i < targets->second.size(); ++i)
        expected.emplace_back(targets->second[i].windowID,
                              rootRect(windowFrame(frames[i], reserved), primaryTop));
    }
    return expected;
  }
  // Stores `left` and `right` as one saved layout of the two monitors, makes
  // it theirs and assigns the windows to its slots; whether that changed the
  // assignment.
  bool assignOnBoth(const GridConfig& left, const GridConfig& right) {
    const std::vector<ScreenInfo> list = screens->screens();
    EXPECT_EQ(list.size(), 2u);
    if (list.size() != 2) return false;
    activateLayoutOnBoth(list[0], left, list[1], right);
    WindowLayout& windows = manager->windows();
    windows.prepareRuntimeDisplayContexts();
    return windows.resolveManagedWindows();
  }
  // Places every slot and waits until the `count` managed windows are in place.
  void snapAndExpectInPlace(size_t count) {
    manager->windows().snapLayoutToScreen();
    ExpectedFrames expected = expectedFrames(screens->screens()[0].frame.maxY());
    ASSERT_EQ(expected.size(), count);
    EXPECT_TRUE(waitFor([&] { return framesAre(*session, expected); }))
        << describeFrames(*session, expected);
  }
};

TEST_F(WindowAssignmentE2E, TwoApplicationsArePlacedIntoASavedLayoutOnBothMonitors) {
  TESSELLON_E2E_SKIP_WHERE_RIGHT_IS_UNSEEN();
  auto editor =
      launchTracked(*desktop, {"--window", "--class", "editor,Editor", "--title", "One", "--size",
                               "300x200", "--pos", "40,40", "--window", "--class", "editor,Editor",
                               "--title", "Two", "--size", "320x220", "--pos", "80,80"});
  ASSERT_TRUE(editor);
  auto mail = launchTracked(*desktop, {"--window", "--class", "mail,Mail", "--title", "Inbox",
                                       "--size", "350x250", "--pos", "120,120"});
  ASSERT_TRUE(mail);
  ASSERT_NE(editor->pid(), mail->pid());

  // Editor's two windows tile the left half of LEFT; Mail fills RIGHT.
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_EQ(list.size(), 2u);
  GridConfig left{2, 1, {}};
  left.slots = {WindowSlot(0, "Editor", 0, 1, 0, 1, WindowGroupConfiguration(AppWindowMode::tile)),
                WindowSlot(1, "None", 1, 1, 0, 1)};
  GridConfig right{1, 1, {}};
  right.slots = {WindowSlot(2, "Mail", 0, 1, 0, 1)};
  activateLayoutOnBoth(list[0], left, list[1], right);
  ASSERT_EQ(manager->layouts().getSavedLayouts().size(), 1u);

  WindowLayout& windows = manager->windows();
  windows.prepareRuntimeDisplayContexts();
  ASSERT_EQ(windows.runtimeSlots().size(), 3u);
  EXPECT_TRUE(windows.resolveManagedWindows());
  const auto& managed = windows.managed().managedWindowsBySlot;
  ASSERT_EQ(managed.count(0), 1u);
  ASSERT_EQ(managed.count(2), 1u);
  ASSERT_EQ(managed.at(0).size(), 2u);
  ASSERT_EQ(managed.at(2).size(), 1u);
  EXPECT_EQ(managed.at(0)[0].pid, editor->pid());
  EXPECT_EQ(managed.at(2)[0].pid, mail->pid());
  EXPECT_EQ(managed.at(2)[0].windowID, mail->window(0));
  windows.snapLayoutToScreen();

  ExpectedFrames expected = expectedFrames(list[0].frame.maxY());
  ASSERT_EQ(expected.size(), 3u);
  // The tiles of LEFT's left half are stacked (a portrait half); Mail is on RIGHT.
  EXPECT_EQ(expected[0].second.x, 0);
  EXPECT_EQ(expected[0].second.width, 960);
  EXPECT_EQ(expected[1].second.x, 0);
  EXPECT_GT(expected[1].second.y, expected[0].second.y);
  EXPECT_EQ(expected[2].second.x, 1920);

  auto allInPlace = [&] {
    return framesAre(*session, expected) && windows.motion().frameCorrectionWorkItems.empty();
  };
  EXPECT_TRUE(waitFor(allInPlace)) << describeFrames(*session, expected);
  // The corrections have run and left everything where it is.
  const auto settled = std::chrono::steady_clock::now();
  waitFor(
      [&] { return std::chrono::steady_clock::now() - settled > std::chrono::milliseconds(300); });
  EXPECT_TRUE(allInPlace());

  // Nothing changed since: a refresh neither re-assigns nor moves anything.
  EXPECT_FALSE(windows.resolveManagedWindows());
}

// A terminal that runs a process for each window (as xterm does) is one
// application: its slot takes the windows of every one of its processes.
TEST_F(WindowAssignmentE2E, AnApplicationRunningAProcessPerWindowFillsItsSlotWithThemAll) {
  TESSELLON_E2E_SKIP_WHERE_RIGHT_IS_UNSEEN();
  auto first = launchTracked(*desktop, {"--window", "--class", "xterm,XTerm", "--title", "One",
                                        "--size", "300x200", "--pos", "40,40"});
  ASSERT_TRUE(first);
  auto second = launchTracked(*desktop, {"--window", "--class", "xterm,XTerm", "--title", "Two",
                                         "--size", "320x220", "--pos", "80,80"});
  ASSERT_TRUE(second);
  auto mail = launchTracked(*desktop, {"--window", "--class", "mail,Mail", "--title", "Inbox",
                                       "--size", "350x250", "--pos", "120,120"});
  ASSERT_TRUE(mail);

  GridConfig left{2, 1, {}};
  left.slots = {WindowSlot(0, "XTerm", 0, 1, 0, 1, WindowGroupConfiguration(AppWindowMode::tile)),
                WindowSlot(1, "None", 1, 1, 0, 1)};
  GridConfig right{1, 1, {}};
  right.slots = {WindowSlot(2, "Mail", 0, 1, 0, 1)};
  EXPECT_TRUE(assignOnBoth(left, right));
  const auto& managed = manager->windows().managed().managedWindowsBySlot;
  ASSERT_EQ(managed.count(0), 1u);
  std::vector<WindowID> tiled;
  for (const auto& target : managed.at(0)) {
    EXPECT_EQ(target.pid, first->pid());
    tiled.push_back(target.windowID);
  }
  std::sort(tiled.begin(), tiled.end());
  std::vector<WindowID> both{first->window(0), second->window(0)};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(tiled, both);
  snapAndExpectInPlace(3);
}

// One process serving two applications (an office suite) fills a slot for each.
TEST_F(WindowAssignmentE2E, EachApplicationOfAProcessServingTwoFillsItsOwnSlot) {
  auto suite =
      launchTracked(*desktop, {"--window", "--class", "suite,Writer", "--title", "Letter", "--size",
                               "300x200", "--pos", "40,40", "--window", "--class", "suite,Calc",
                               "--title", "Sums", "--size", "320x220", "--pos", "80,80"});
  ASSERT_TRUE(suite);
  GridConfig left{2, 1, {}};
  left.slots = {WindowSlot(0, "Calc", 0, 1, 0, 1), WindowSlot(1, "Writer", 1, 1, 0, 1)};
  GridConfig right{1, 1, {}};
  right.slots = {WindowSlot(2, "None", 0, 1, 0, 1)};
  EXPECT_TRUE(assignOnBoth(left, right));
  const auto& managed = manager->windows().managed().managedWindowsBySlot;
  ASSERT_EQ(managed.count(0), 1u);
  ASSERT_EQ(managed.count(1), 1u);
  ASSERT_EQ(managed.at(0).size(), 1u);
  ASSERT_EQ(managed.at(1).size(), 1u);
  EXPECT_EQ(managed.at(0)[0].windowID, suite->window(1));
  EXPECT_EQ(managed.at(1)[0].windowID, suite->window(0));
  snapAndExpectInPlace(2);
}

TEST_F(WindowAssignmentE2E, AWindowTallerThanItsRowStaysOnTheMonitor) {
  // Two windows insist on 600 pixels in the bottom one of two rows, each
  // about 540 high: they may overlap the row above, never go past the bottom.
  // The viewer also keeps to a maximum width narrower than its slot. What
  // each teaches is its own height with the title bar, never a frame the
  // window manager passed through on the way.
  suite->set("enableOverlays", false);
  auto editor = launchTracked(*desktop, {"--window", "--class", "editor,Editor", "--size",
                                         "500x650", "--pos", "100,50", "--min", "300x600"});
  auto viewer =
      launchTracked(*desktop, {"--window", "--class", "viewer,Viewer", "--size", "450x650", "--pos",
                               "1100,50", "--min", "300x600", "--max", "500x1000"});
  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,Mail", "--size", "500x300", "--pos", "700,50"});
  ASSERT_TRUE(editor && viewer && mail);
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  GridConfig grid{2, 2, {}};
  grid.slots = {WindowSlot(0, "Mail", 0, 2, 0, 1), WindowSlot(1, "Editor", 0, 1, 1, 1),
                WindowSlot(2, "Viewer", 1, 1, 1, 1)};
  activateLayoutOn(list[0], "Rows", grid);
  ASSERT_TRUE(placeAndSettle());
  WindowLayout& windows = manager->windows();

  const Rect visible = list[0].visibleFrame;
  const int visibleBottom = static_cast<int>(list[0].frame.maxY() - visible.minY());
  const struct {
    const TestClient& client;
    const char* app;
  } cases[] = {{*editor, "Editor"}, {*viewer, "Viewer"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app);
    const std::optional<XRect> frame = session->outerFrame(c.client.window(0));
    ASSERT_TRUE(frame);
    EXPECT_GE(frame->height, 600);
    EXPECT_LE(frame->bottom(), visibleBottom) << frame->y << " + " << frame->height;
    EXPECT_GE(frame->y, static_cast<int>(list[0].frame.maxY() - visible.maxY()));
    const std::optional<Size> learned = windows.minimumWindowSize(c.app);
    ASSERT_TRUE(learned);
    EXPECT_EQ(learned->height, frame->height);
  }
}

// A top panel's strut is an exact cut: the window of a one-slot layout starts
// right below the panel, not a pixel inside it.
TEST_F(WindowAssignmentE2E, AOneSlotLayoutsWindowStartsRightBelowATopPanel) {
  suite->set("enableOverlays", false);  // the window fills its slot
  auto panel =
      session->launch({"--window", "--class", "panel,Panel", "--type", "dock", "--size", "1920x24",
                       "--pos", "0,0", "--strut", "0,0,24,0,0,0,0,0,0,1919,0,0"});
  ASSERT_TRUE(panel);
  ASSERT_TRUE(waitFor([&] {
    const auto list = screens->screens();
    return !list.empty() && list[0].frame.maxY() - list[0].visibleFrame.maxY() == 24;
  }));
  auto editor = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--size", "400x300", "--pos", "200,200"});
  ASSERT_TRUE(editor);
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(list[0].hasMenuBarStrip);
  activateLayoutOn(list[0], "Solo", GridConfig{1, 1, {WindowSlot(0, "Editor", 0, 1, 0, 1)}});
  WindowLayout& windows = manager->windows();
  windows.prepareRuntimeDisplayContexts();
  ASSERT_TRUE(windows.resolveManagedWindows());
  windows.snapLayoutToScreen();

  // LEFT's visible frame (less a taskbar at the bottom where the window manager has one).
  const Rect visible = list[0].visibleFrame;
  const XRect wanted{0, 24, 1920, static_cast<int>(visible.height())};
  const ExpectedFrames expected{{editor->window(0), wanted}};
  EXPECT_TRUE(waitFor([&] {
    return framesAre(*session, expected) && windows.motion().frameCorrectionWorkItems.empty();
  })) << describeFrames(*session, expected);
  EXPECT_EQ(session->outerFrame(editor->window(0)).value_or(XRect{}).y, 24);
}

// A full-screen window keeps its monitor: the layout leaves it where it is,
// and its size, too big for its slot, teaches its application (one with a
// built-in minimum, which could learn the monitor's size) nothing.
TEST_F(WindowAssignmentE2E, AFullScreenWindowIsLeftInPlaceAndTeachesNoMinimum) {
  suite->set("enableOverlays", false);
  const std::string app = "Bambu Studio";
  auto slicer = launchTracked(*desktop, {"--window", "--class", "bambu-studio," + app, "--size",
                                         "400x300", "--pos", "40,40", "--fullscreen", "1"});
  ASSERT_TRUE(slicer);
  const uint32_t window = slicer->window(0);
  ASSERT_TRUE(waitFor([&] {
    return session->hasState(window, "_NET_WM_STATE_FULLSCREEN") &&
           session->outerFrame(window).value_or(XRect{}).width == 1920;
  }));
  ASSERT_TRUE(waitForQuiet(0.3));
  const std::optional<XRect> fullScreen = session->outerFrame(window);

  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_EQ(list.size(), 2u);
  activateLayoutOn(
      list[0], "Half",
      GridConfig{2, 1, {WindowSlot(0, app, 0, 1, 0, 1), WindowSlot(1, "None", 1, 1, 0, 1)}});
  WindowLayout& windows = manager->windows();
  windows.prepareRuntimeDisplayContexts();
  ASSERT_TRUE(windows.resolveManagedWindows());
  const auto& managed = windows.managed().managedWindowsBySlot;
  ASSERT_EQ(managed.count(0), 1u);
  ASSERT_EQ(managed.at(0).size(), 1u);
  ASSERT_EQ(managed.at(0)[0].windowID, window);
  windows.snapLayoutToScreen();

  // Any correction would have run 0.08 s after the placement.
  const auto placed = std::chrono::steady_clock::now();
  waitFor(
      [&] { return std::chrono::steady_clock::now() - placed > std::chrono::milliseconds(500); });
  EXPECT_TRUE(windows.motion().frameCorrectionWorkItems.empty());
  EXPECT_EQ(session->outerFrame(window), fullScreen);
  EXPECT_TRUE(session->hasState(window, "_NET_WM_STATE_FULLSCREEN"));
  EXPECT_EQ(windows.minimumWindowSize(app), (Size{1000, 600}));  // the built-in one
  EXPECT_FALSE(suite->object(kObservedMinimumWindowSizesKey));
}

}  // namespace
}  // namespace tessellon::testing::e2e
