// A manager over the simulated desktop for the shell's input paths: keys,
// modifiers and the pointer are scripted on the desktop, and what the shell
// asked of the window layout and the Navigator is read from their records.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/shell.h"
#include "base/json.h"
#include "core/layout_store.h"
#include "model/named_layout.h"
#include "navigator/navigator.h"
#include "platform/keys.h"
#include "windows/window_layout_fixture.h"

namespace tessellon::testing {

class ShellTest : public WindowLayoutTest {
 protected:
  Shell& shell() { return manager->shell(); }
  Navigator& navigator() { return manager->navigator(); }
  // Editor's window, focused and managed in the left slot (720 points wide) of
  // a two-slot layout "solo" on the main display, next to the stored layouts;
  // the expansion keys act on it.
  uint32_t openExpandableEditor() {
    std::vector<NamedLayout> layouts = manager->layouts().getSavedLayouts();
    layouts.emplace_back("solo", "Solo", gridNaming({"Editor", "None"}));
    storeSavedLayouts(layouts);
    manager->layouts().activateLayout("solo", "UUID-MAIN");
    WindowLayout& windows = manager->windows();
    windows.prepareRuntimeDisplayContexts();
    const int32_t pid = launch("Editor");
    const uint32_t id = open(pid, {100, 100, 600, 400});
    sim->focusWindow(id);
    ManagedWindowTarget target;
    target.key = OverlayTargetKey{0, id};
    target.pid = pid;
    target.appName = "Editor";
    target.window = window(id);
    target.windowID = id;
    windows.setManagedWindows(0, {target});
    for (const auto& runtime : windows.runtimeSlots())
      windows.positionManagedWindows(runtime.slot, runtime.visibleFrame);
    queue->advance(1);
    sim->clearCalls();
    return id;
  }
  // The expanded slots by display.
  const std::map<std::string, SlotID>& expandedSlots() {
    return manager->windows().motion().expandedSlotIDByDisplayID;
  }
  // What the window layout did while `act` ran and the clock then moved on
  // past the layout switch's debounce: the layouts applied (one entry per
  // debounced application) and how often the application pipeline started.
  struct Applied {
    std::vector<std::string> layouts;
    int snaps = 0;
    std::string out;  // standard output meanwhile
  };
  Applied applied(const std::function<void()>& act) {
    ::testing::internal::CaptureStdout();
    act();
    queue->advance(0.2);
    Applied result;
    result.out = ::testing::internal::GetCapturedStdout();
    const std::string executed = "[Tessellon] Executing debounced layout transition for: ";
    size_t start = 0;
    while (start < result.out.size()) {
      size_t end = result.out.find('\n', start);
      if (end == std::string::npos) end = result.out.size();
      const std::string line = result.out.substr(start, end - start);
      if (line.rfind(executed, 0) == 0) result.layouts.push_back(line.substr(executed.size()));
      // The pipeline's first line, or its suspension line when no layout is in force.
      if (line == "[Tessellon] Snapping layout to screen..." ||
          line.rfind("[Tessellon] Layout management suspended.", 0) == 0)
        ++result.snaps;
      start = end + 1;
    }
    return result;
  }
  // No layout switch is waiting for its debounce.
  bool noSwitchPending() { return !manager->windows().layoutState().layoutSwitchDebounceWorkItem; }
  int navigatorCallCount(const std::string& call) {
    const auto& calls = navigator().calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
  // The registered hot keys with this key code and Carbon mask.
  int registrations(uint16_t keyCode, uint32_t mask) const {
    auto keys = sim->registeredHotKeys();
    return static_cast<int>(std::count(keys.begin(), keys.end(), std::make_pair(keyCode, mask)));
  }
  // Another application's window has the focus, so key presses go to the
  // global monitors as well as to the taps.
  void focusAnotherApplication() {
    int32_t pid = launch("Terminal");
    sim->focusWindow(open(pid, {0, 0, 600, 400}));
    queue->runPending();
  }

 public:
  static constexpr uint64_t kOption = keys::kModifierOption;
  static constexpr uint64_t kShift = keys::kModifierShift;
  static constexpr uint64_t kCommand = keys::kModifierCommand;
  static constexpr uint64_t kControl = keys::kModifierControl;
  // The default chord, Shift + Option, as a Carbon mask.
  static constexpr uint32_t kChordMask = keys::kCarbonOptionKey | keys::kCarbonShiftKey;
};

}  // namespace tessellon::testing
