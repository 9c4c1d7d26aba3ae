// Windows whose WM_NORMAL_HINTS ask for more than a plain minimum placed by a
// layout on a real X server: each ends inside its slot and teaches no minimum
// it does not insist on.
#include <algorithm>
#include <iostream>
#include <optional>

#include "core/overlay_settings.h"
#include "core/tessellon_manager.h"
#include "frames.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/minimum_window_sizes.h"
#include "windows/slot_geometry.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class SizeHintsE2E : public WindowLayoutE2ETest {
 protected:
  // A window of application `app` (its class the name in lower case) with the
  // e2e client's `options`; the `index`-th starts a little below and right of
  // the one before.
  std::unique_ptr<TestClient> launchApp(const std::string& app, int index,
                                        const std::vector<std::string>& options) {
    std::string lower = app;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    std::vector<std::string> args = {"--window", "--class", lower + "," + app, "--pos",
                                     std::to_string(60 + 40 * index) + ",60"};
    args.insert(args.end(), options.begin(), options.end());
    return launchTracked(*desktop, args);
  }
};

// A fixed-size window, a terminal sizing by cells from a base size in a slot
// no whole number of cells fills, and windows of static and centre gravity:
// once placed and corrected each ends inside its slot, the frame the backend
// keeps is the window's real one, and none teaches a minimum size (none
// insists on more than its slot).
TEST_F(SizeHintsE2E, WindowsWithSizeHintsEndInsideTheirSlots) {
  suite->set("enableOverlays", false);  // the slot is the window's rectangle
  struct Case {
    const char* app;
    std::vector<std::string> options;  // the e2e client's
  };
  const Case cases[] = {
      {"Fixed", {"--size", "400x300", "--min", "400x300", "--max", "400x300"}},
      {"Term", {"--size", "484x316", "--base", "4x6", "--inc", "7x13", "--min", "11x19"}},
      {"Static", {"--size", "400x300", "--gravity", "10"}},
      {"Centre", {"--size", "400x300", "--gravity", "5"}},
  };
  std::vector<std::unique_ptr<TestClient>> clients;
  GridConfig grid{2, 2, {}};
  for (int i = 0; i < 4; ++i) {
    clients.push_back(launchApp(cases[i].app, i, cases[i].options));
    ASSERT_TRUE(clients.back());
    grid.slots.push_back(WindowSlot(i, cases[i].app, i % 2, 1, i / 2, 1));
  }
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  activateLayoutOn(list[0], "Hints", grid);
  ASSERT_TRUE(placeAndSettle());
  WindowLayout& windows = manager->windows();

  const double top = list[0].frame.maxY();
  size_t checked = 0;
  for (const RuntimeSlot& runtime : windows.runtimeSlots()) {
    if (runtime.slot.id < 0 || runtime.slot.id >= 4) continue;
    const Case& c = cases[runtime.slot.id];
    SCOPED_TRACE(c.app);
    const uint32_t window = clients[static_cast<size_t>(runtime.slot.id)]->window(0);
    const XRect slot = rootRect(getFrameForSlot(runtime.slot, runtime.visibleFrame, std::nullopt,
                                                windows.runtimeContexts()),
                                top);
    const std::optional<XRect> frame = session->outerFrame(window);
    ASSERT_TRUE(frame);
    EXPECT_GE(frame->x, slot.x) << describeRect(*frame) << " in " << describeRect(slot);
    EXPECT_GE(frame->y, slot.y) << describeRect(*frame) << " in " << describeRect(slot);
    EXPECT_LE(frame->right(), slot.right()) << describeRect(*frame) << " in " << describeRect(slot);
    EXPECT_LE(frame->bottom(), slot.bottom())
        << describeRect(*frame) << " in " << describeRect(slot);
    EXPECT_EQ(desktop->outerFrame(window), frame);
    ++checked;
  }
  EXPECT_EQ(checked, 4u);
  EXPECT_FALSE(suite->object(kObservedMinimumWindowSizesKey));
}

// A window that keeps its proportions (an aspect-ratio hint, as video players
// set) in slots of other proportions, one wider and one taller: window
// managers size such a window in ways of their own when asked a size of
// other proportions (openbox keeps the width and makes it taller than its
// slot, sending no event for a write that leaves it as it is), so the write
// asks a size within the proportions that fits the slot. The window ends
// inside each slot, the frame the backend keeps is its real one, and it
// teaches no minimum.
TEST_F(SizeHintsE2E, AWindowKeepingItsProportionsEndsInsideItsSlot) {
  suite->set("enableOverlays", false);
  auto client = launchTracked(*desktop, {"--window", "--class", "video,Video", "--pos", "60,60",
                                         "--size", "400x300", "--aspect", "4:3"});
  ASSERT_TRUE(client);
  const uint32_t window = client->window(0);
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  const double top = list[0].frame.maxY();
  struct Case {
    const char* what;
    GridConfig grid;
  };
  const Case cases[] = {
      {"wide",
       {2,
        2,
        {WindowSlot(0, "Video", 0, 1, 0, 1), WindowSlot(1, "None", 1, 1, 0, 1),
         WindowSlot(2, "None", 0, 1, 1, 1), WindowSlot(3, "None", 1, 1, 1, 1)}}},
      // Another slot number, so that the window is placed anew.
      {"tall", {4, 1, {WindowSlot(0, "None", 1, 3, 0, 1), WindowSlot(1, "Video", 0, 1, 0, 1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    activateLayoutOn(list[0], c.what, c.grid);
    ASSERT_TRUE(placeAndSettle());
    WindowLayout& windows = manager->windows();
    std::optional<XRect> slot;
    // The first monitor's slot: the layout shows on the second one too,
    // where the one window has no second to place.
    for (const RuntimeSlot& runtime : windows.runtimeSlots()) {
      if (runtime.slot.appName != "Video") continue;
      slot = rootRect(getFrameForSlot(runtime.slot, runtime.visibleFrame, std::nullopt,
                                      windows.runtimeContexts()),
                      top);
      break;
    }
    ASSERT_TRUE(slot);
    const std::optional<XRect> frame = session->outerFrame(window);
    ASSERT_TRUE(frame);
    const std::string where = describeRect(*frame) + " in " + describeRect(*slot);
    EXPECT_GE(frame->x, slot->x) << where;
    EXPECT_GE(frame->y, slot->y) << where;
    EXPECT_LE(frame->right(), slot->right()) << where;
    EXPECT_LE(frame->bottom(), slot->bottom()) << where;
    // It fills its slot along the side that limits it, give or take a pixel.
    EXPECT_TRUE(frame->width >= slot->width - 2 || frame->height >= slot->height - 2) << where;
    EXPECT_EQ(desktop->outerFrame(window), frame);
  }
  EXPECT_FALSE(suite->object(kObservedMinimumWindowSizesKey));
}

// Windows that resize themselves once placed, as a toolkit does when its
// content asks for another size (the size alone, where the window stands):
// each keeps its place, whatever its gravity. Qt gives every window static
// gravity; one placed by its frame's position was moved by openbox up and
// left by its decorations on its next resize of its own, its title bar off
// the monitor (and the sticky resize took the moved edge for the user's).
TEST_F(SizeHintsE2E, AWindowResizingItselfKeepsItsPlace) {
  suite->set("enableOverlays", false);
  struct Case {
    const char* app;
    std::vector<std::string> options;  // the e2e client's
  };
  const Case cases[] = {
      {"Plain", {}},
      {"Static", {"--gravity", "10"}},
  };
  std::vector<std::unique_ptr<TestClient>> clients;
  GridConfig grid{2, 2, {}};
  for (int i = 0; i < 2; ++i) {
    std::vector<std::string> options = {"--size", "400x300"};
    options.insert(options.end(), cases[i].options.begin(), cases[i].options.end());
    clients.push_back(launchApp(cases[i].app, i, options));
    ASSERT_TRUE(clients.back());
    // The lower row: its slots' top edges lie on a line of the grid.
    grid.slots.push_back(WindowSlot(i, cases[i].app, i, 1, 1, 1));
  }
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  activateLayoutOn(list[0], "Resizing", grid);
  ASSERT_TRUE(placeAndSettle());

  for (size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE(cases[i].app);
    const uint32_t window = clients[i]->window(0);
    const std::optional<XRect> placed = session->outerFrame(window);
    const std::optional<XRect> client = session->rootRect(window);
    ASSERT_TRUE(placed && client);
    ASSERT_TRUE(clients[i]->command("resize 0 " + std::to_string(client->width - 40) + "x" +
                                    std::to_string(client->height)));
    const XRect expected{placed->x, placed->y, placed->width - 40, placed->height};
    EXPECT_TRUE(waitFor([&] { return session->outerFrame(window) == expected; }))
        << describeRect(session->outerFrame(window).value_or(XRect{})) << ", expected "
        << describeRect(expected);
    ASSERT_TRUE(waitForQuiet(0.5));
    EXPECT_EQ(session->outerFrame(window), expected);
  }
}

// Windows whose minimum height exceeds their slot's: one in the upper row,
// one in the lower. Each keeps to its slot's left edge; the lower one keeps
// to its slot's bottom edge and rises into the row above, while the upper
// one, kept to its slot's bottom, would rise past the top of the monitor, its
// title bar out of reach (openbox and icewm let it go there): its top stays
// on the monitor's visible top and it hangs into the row below.
TEST_F(SizeHintsE2E, AWindowTallerThanItsSlotKeepsItsTitleBarOnTheMonitor) {
  suite->set("enableOverlays", false);
  const std::vector<std::string> apps = {"Upper", "Lower"};
  std::vector<std::unique_ptr<TestClient>> clients;
  GridConfig grid{2, 2, {}};
  for (size_t i = 0; i < apps.size(); ++i) {
    clients.push_back(
        launchApp(apps[i], static_cast<int>(i), {"--size", "600x700", "--min", "600x700"}));
    ASSERT_TRUE(clients.back());
    grid.slots.push_back(
        WindowSlot(static_cast<SlotID>(i), apps[i], 0, 1, static_cast<int64_t>(i), 1));
  }
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  activateLayoutOn(list[0], "Tall", grid);
  ASSERT_TRUE(placeAndSettle());
  WindowLayout& windows = manager->windows();

  const double top = list[0].frame.maxY();
  const XRect visible = rootRect(list[0].visibleFrame, top);
  size_t checked = 0;
  for (const RuntimeSlot& runtime : windows.runtimeSlots()) {
    // The first monitor's slots: the layout shows on the second one too.
    const Point middle{runtime.visibleFrame.midX(), runtime.visibleFrame.midY()};
    if (!list[0].frame.contains(middle) || runtime.slot.id < 0 || runtime.slot.id > 1) continue;
    const size_t i = static_cast<size_t>(runtime.slot.id);
    SCOPED_TRACE(apps[i]);
    const XRect slot = rootRect(getFrameForSlot(runtime.slot, runtime.visibleFrame, std::nullopt,
                                                windows.runtimeContexts()),
                                top);
    const std::optional<XRect> frame = session->outerFrame(clients[i]->window(0));
    ASSERT_TRUE(frame);
    const std::string where = describeRect(*frame) + " in " + describeRect(slot);
    ASSERT_GT(frame->height, slot.height) << where;
    EXPECT_EQ(frame->x, slot.x) << where;
    if (i == 0) {
      EXPECT_EQ(frame->y, visible.y) << where;
    } else {
      EXPECT_EQ(frame->bottom(), slot.bottom()) << where;
    }
    EXPECT_EQ(desktop->outerFrame(clients[i]->window(0)), frame);
    ++checked;
  }
  EXPECT_EQ(checked, 2u);
}

}  // namespace
}  // namespace tessellon::testing::e2e
