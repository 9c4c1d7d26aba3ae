// The pure halves of the managed-window lists and of focused-group cycling:
// which windows a slot shows, and the order one step through a group gives.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "model/ids.h"
#include "model/window_records.h"

namespace tessellon {

// The shown windows of every slot by ascending id: all of them where
// `isStacked` is false, else the recorded active window (the first when the
// record names no managed window), whose id is then recorded.
std::vector<ManagedWindowTarget> shownManagedTargets(
    const std::map<SlotID, std::vector<ManagedWindowTarget>>& managedWindowsBySlot,
    const std::function<bool(SlotID)>& isStacked, std::map<SlotID, WindowID>& activeWindowIDBySlot);

struct GroupCycle {
  size_t nextIndex = 0;
  // The windows from the chosen one on, then the ones before it.
  std::vector<AppWindowDescriptor> rotated;
};

// One step of `step` from the window `current` (index 0 when it is not
// among `windows`). `windows` must not be empty.
GroupCycle cycledWindowOrder(const std::vector<AppWindowDescriptor>& windows,
                             std::optional<WindowID> current, int step);

}  // namespace tessellon
