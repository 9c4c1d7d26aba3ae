// Self-test checks of window geometry on the central manager: the screen a
// rectangle belongs to, known and learned minimum window sizes, slots too
// small for their application, browsers, the process id of an empty name and
// the overflow of a custom window group, and the shown window of a stacked slot.
#include <cstdio>
#include <set>
#include <string>

#include "core/tessellon_manager.h"
#include "model/grid_config.h"
#include "model/window_slot.h"
#include "platform/ax.h"
#include "selftest/self_test_checks.h"
#include "windows/app_lookup.h"
#include "windows/frame_setter.h"
#include "windows/minimum_window_sizes.h"
#include "windows/slot_geometry.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

// Feeds fixed rectangles, application names and slots to the window layout and its helper
// functions, and compares the answers with figures worked out by hand. Minimum sizes are looked up
// first, then set against the slot that a grid yields, and the later parts cover sub-slot frames
// and the active window of a stacked slot. The layout belongs to the shared manager, so a recorded
// size or a replaced window map is visible to later code. This helper treats an absent size as a
// mismatch and compares exactly, which suits the whole numbers used here.
bool sizeIs(const std::optional<Size>& size, double width, double height) {
  return size && size->width == width && size->height == height;
}

// Turns a frame into text so that a `std::set` can count distinct ones. `%g` keeps six significant
// digits, so frames differing by less than that would count as one.
std::string describe(const Rect& r) {
  char text[128];
  std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", r.origin.x, r.origin.y, r.size.width,
                r.size.height);
  return text;
}

}  // namespace

void runWindowGeometryChecks(SelfTestRun& run) {
  WindowLayout& windows = TessellonManager::shared().windows();

  // The second screen is 1080 wide and 1920 high, starting at the first one's right edge; its y
  // range runs from -803 to 1117.
  const std::vector<Rect> screenFrames{{0, 0, 1728, 1117}, {1728, -803, 1080, 1920}};
  run.check(
      [&] {
        // This rectangle spans x 1800 to 2700 and y -700 to 1000, wholly within the second screen,
        // hence index 1.
        return screenIndex(Rect{1800, -700, 900, 1700}, screenFrames) == 1u;
      },
      "Cross-display placement must recognize a portrait display positioned above the "
      "primary display");
  run.check(
      [&] {
        // Spanning x 1600 to 2100, the window has 128 points of width on the first screen and 372
        // on the second. Its full height fits both, so the second holds the larger area.
        return screenIndex(Rect{1600, 200, 500, 500}, screenFrames) == 1u;
      },
      "Screen selection must fall back to the display containing most of a spanning "
      "window");

  run.check([&] { return sizeIs(windows.minimumWindowSize("Numbers"), 540, 320); },
            "Numbers minimum size must be registered");
  run.check([&] { return sizeIs(windows.minimumWindowSize("Bambu Studio"), 1000, 600); },
            "Bambu Studio minimum size must be registered");
  run.check([&] { return !windows.minimumWindowSize("unknown_custom_app").has_value(); },
            "Unknown apps should have nil default minimum size");
  // Recording must come before the lookup; the name is made up, so the size found can only be the
  // one recorded here.
  windows.recordObservedMinimumSize("TestClampedApp", 620, 410);
  run.check([&] { return sizeIs(windows.minimumWindowSize("TestClampedApp"), 620, 410); },
            "Dynamically observed minimum size must be learned and retrievable");

  const Rect visibleFrame{0, 0, 1440, 900};
  // Three columns over a width of 1440 give 480 for each, and the single row keeps the full height
  // of 900.
  const GridConfig grid3x1 = makeEmptyGridConfig(3, 1);
  const WindowSlot bambu{0, "Bambu Studio", 0, 1, 0, 1};
  const WindowSlot numbers{1, "Numbers", 1, 1, 0, 1};
  const WindowSlot fullBambu{0, "Bambu Studio", 0, 3, 0, 1};
  auto constrained = [&](const WindowSlot& slot, const Rect& frame, const GridConfig& grid) {
    return windows.isSlotConstrained(slot, frame, grid);
  };
  const auto bambuInfo = constrained(bambu, visibleFrame, grid3x1);
  // The width decides: 480 is less than the 1000 needed, while the height of 900 exceeds 600.
  run.check([&] { return bambuInfo && bambuInfo->constrained; },
            "Bambu Studio in 480pt slot must be detected as constrained");
  run.check(
      [&] {
        return bambuInfo && bambuInfo->requiredSize.width == 1000 &&
               bambuInfo->requiredSize.height == 600;
      },
      "Constrained info must report required size 1000x600");
  run.check(
      [&] {
        auto info = constrained(numbers, visibleFrame, grid3x1);
        return info && info->constrained;
      },
      "Numbers in 480pt slot must be detected as constrained (needs 540pt)");
  run.check(
      [&] {
        auto info = constrained(fullBambu, visibleFrame, grid3x1);
        // A result must be present even when the slot is large enough, so an empty optional fails
        // here too. The three-column span gives 1440 by 900 against 1000 by 600.
        return info && !info->constrained;
      },
      "Bambu Studio in full 1440pt slot must NOT be constrained");

  struct BrowserCase {
    const char* message;
    const char* name;
    bool browser;
  };
  // The last entry expects false, so a test that accepted every name would fail.
  for (const BrowserCase& c :
       {BrowserCase{"Google Chrome must be recognized as browser", "Google Chrome", true},
        BrowserCase{"Brave Browser must be recognized as browser", "Brave Browser", true},
        BrowserCase{"Safari must be recognized as browser", "Safari", true},
        BrowserCase{"Bambu Studio must NOT be recognized as browser", "Bambu Studio", false}})
    run.check([&] { return isBrowserApp(c.name) == c.browser; }, c.message);

  run.check([&] { return sizeIs(windows.minimumWindowSize("Google Chrome"), 320, 240); },
            "Google Chrome minimum size must be mobile width 320x240");
  run.check([&] { return sizeIs(windows.minimumWindowSize("Brave Browser"), 320, 240); },
            "Brave Browser minimum size must be mobile width 320x240");
  const WindowSlot chrome{2, "Google Chrome", 0, 1, 0, 1};
  run.check(
      [&] {
        auto info = constrained(chrome, visibleFrame, grid3x1);
        return info && !info->constrained;
      },
      "Google Chrome in 480pt slot must NOT be constrained (yellow)");
  run.check(
      [&] {
        // A grid of one cell hands the slot the whole 300 by 200 frame, which is below 320 by 240
        // in both directions.
        auto info = constrained(chrome, Rect{0, 0, 300, 200}, makeEmptyGridConfig(1, 1));
        return info && info->constrained;
      },
      "Google Chrome in <320pt slot should be constrained");

  run.check([&] { return !appLookup().effectivePID(std::nullopt, std::string()).has_value(); },
            "Empty app name must return nil PID");

  // The shared group is 2 x 2 with one sub-slot two rows high, which leaves three sub-slots for
  // the five windows requested below.
  const WindowSlot groupSlot{42, "ChatGPT", 0, 1, 0, 1, selfTestCustomWindowGroup()};
  const Rect groupFrame{0, 0, 600, 400};
  run.check(
      [&] {
        auto frames = windows.subslotFrames(groupSlot, 5, groupFrame);
        // The size is tested first so that indexes 2 to 4 exist. Index 2 is the third and last
        // sub-slot, and windows four and five must share its frame.
        return frames.size() == 5 && frames[2] == frames[3] && frames[3] == frames[4];
      },
      "Custom overflow must stack extra windows in the last numbered slot");
  // Differs from the group slot only in its overflow behaviour, so any change in the frames comes
  // from that.
  WindowSlot expandingSlot = groupSlot;
  expandingSlot.windowGroup->overflow = WindowOverflowBehavior::expand;
  run.check(
      [&] {
        auto frames = windows.subslotFrames(expandingSlot, 5, groupFrame);
        std::set<std::string> texts;
        for (const Rect& frame : frames) texts.insert(describe(frame));
        // Five frames and five distinct texts together mean that no two windows share a frame.
        return frames.size() == 5 && texts.size() == 5;
      },
      "Expandable custom overflow must auto-tile every window into a distinct frame");

  // Slot 999 belongs to no layout, so it counts as stacked: only its active
  // window shows. Its entries go again afterwards: both maps are as found.
  const auto managedWas = windows.managed().managedWindowsBySlot;
  const auto activeWas = windows.managed().activeWindowIDBySlot;
  // The slot and window ids go into both the key and the separate fields, and the two must agree.
  // The system-wide element merely fills the window field.
  auto stacked = [](WindowID windowID, SlotID subslot, const std::string& title) {
    ManagedWindowTarget target;
    target.key = OverlayTargetKey{999, windowID};
    target.slotId = 999;
    target.subslotId = subslot;
    target.pid = 1234;
    target.appName = "Brave";
    target.window = accessibility().systemWideElement();
    target.windowID = windowID;
    target.title = title;
    return target;
  };
  windows.setManagedWindows(999, {stacked(201, 0, "Tab 1"), stacked(202, 1, "Tab 2")});
  // The second window is made active, so code that simply took the first one would fail the check.
  windows.setActiveWindowID(999, 202);
  run.check(
      [&] {
        std::vector<ManagedWindowTarget> shown;
        // Other slots may have targets of their own, so only those of slot 999 are counted.
        for (const ManagedWindowTarget& target : windows.activeManagedTargets())
          if (target.slotId == 999) shown.push_back(target);
        return shown.size() == 1 && shown.front().windowID == 202;
      },
      "activeManagedTargets must only yield the active window in a stacked slot");
  // Both maps go back together, so that the active ids match the windows they refer to.
  windows.replaceWindowMaps(managedWas, activeWas);
}

}  // namespace tessellon
