// The order in which a slot's usable windows fill its group: the window the
// user last had in front, then the order remembered from the last time the
// slot was arranged, then the group's preferred fingerprints, then ascending
// window number. Pure: the caller reads the windows and the tables.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/ids.h"
#include "platform/ax.h"

namespace tessellon {

// One usable window of a slot's application during a resolution.
struct AssignmentCandidate {
  size_t position = 0;  // in the eligible list (ascending window number)
  AXElementRef window;
  WindowID windowID = 0;
  std::string fingerprint;
};

// The candidates sorted. The active window is `activeWindowID`, else
// `previousFirstWindowID` (the slot's lead window before this resolution).
std::vector<AssignmentCandidate> orderedAssignmentCandidates(
    std::vector<AssignmentCandidate> candidates, std::optional<WindowID> activeWindowID,
    std::optional<WindowID> previousFirstWindowID, const std::vector<WindowID>& rememberedIDs,
    const std::vector<std::string>& preferredFingerprints);

// The remembered order to store for a slot: its windows in group order with
// the active one moved to the front.
std::vector<WindowID> rememberedWindowOrder(const std::vector<WindowID>& windowIDs,
                                            std::optional<WindowID> activeWindowID);

}  // namespace tessellon
