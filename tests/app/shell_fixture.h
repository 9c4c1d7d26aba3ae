// A manager over the simulated desktop for the shell's input paths: keys,
// modifiers and the pointer are scripted on the desktop, and what the shell
// asked of the window layout and the Navigator is read from their records.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/shell.h"
#include "navigator/navigator.h"
#include "platform/keys.h"
#include "windows/window_layout_fixture.h"

namespace tessellon::testing {

class ShellTest : public WindowLayoutTest {
 protected:
  Shell& shell() { return manager->shell(); }
  Navigator& navigator() { return manager->navigator(); }
  // The expansion calls the shell made (the expansion records them until it is built).
  const std::vector<std::string>& windowCalls() { return manager->windows().stubCalls(); }
  int windowCallCount(const std::string& call) {
    const auto& calls = windowCalls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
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
