// The pure half of choosing a stacked group's active window after an
// activation: the stacked slots' windows and the sources tried in order.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "model/ids.h"
#include "model/window_records.h"
#include "platform/ax_element.h"
#include "platform/window_server.h"

namespace tessellon {

// The managed windows of one stacked slot, the slots in runtime order.
struct StackedSlotWindows {
  SlotID slotId = 0;
  std::vector<ManagedWindowTarget> targets;
};

// What is known of the activated application: its focused and main windows
// (null when unreadable) and the window server's list, front to back (none
// when unreadable).
struct ActivatedAppWindows {
  Pid pid = 0;
  AXElementRef focusedWindow;
  AXElementRef mainWindow;
  std::optional<std::vector<WindowInfo>> windowList;
};

// The slot and window that become the stacked group's active window: the
// focused window, else the main window, else the frontmost normal-layer window
// of the application that a stacked slot holds. The first slot holding it wins.
std::optional<std::pair<SlotID, WindowID>> chooseActiveStackWindow(
    const std::vector<StackedSlotWindows>& stackedSlots, const ActivatedAppWindows& app);

}  // namespace tessellon
