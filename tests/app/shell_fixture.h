// A manager over the simulated desktop for the shell's input paths: keys,
// modifiers and the pointer are scripted on the desktop, and what the shell
// asked of the window layout and the Navigator is read from their records.
#pragma once

#include <algorithm>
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
  const std::vector<std::string>& windowCalls() { return manager->windows().stubCalls(); }
  int windowCallCount(const std::string& call) {
    const auto& calls = windowCalls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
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
