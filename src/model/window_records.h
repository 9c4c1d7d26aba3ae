// Records of windows while the program runs (never persisted): the key of a
// window in a slot, a window the layout placed, a window offered for choosing,
// an unmanaged window in the Navigator preview, and a native title-bar drag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/geometry.h"
#include "base/hash.h"
#include "model/window_group.h"
#include "platform/ax_element.h"

namespace tessellon {

// The slot id of an open window that is in no slot of the active layouts.
inline constexpr int64_t kOutsideSlotId = -1;

// One window in one place; keys the overlay bars, the frame corrections and
// the drag session. Window number 0 only occurs for bars of no real window.
struct OverlayTargetKey {
  int64_t slotId = 0;
  uint32_t windowID = 0;
  bool operator==(const OverlayTargetKey&) const = default;
};

struct ManagedWindowTarget {
  OverlayTargetKey key;
  int64_t slotId = 0;     // key.slotId
  int64_t subslotId = 0;  // see subslotIdForWindow(); 0 outside every slot
  int32_t pid = 0;
  std::string appName;  // as the slot names it, else the application's name
  AXElementRef window;
  uint32_t windowID = 0;  // key.windowID
  std::string title;
};

struct AppWindowDescriptor {
  uint32_t windowID = 0;
  std::string title;
  std::string fingerprint;
};

struct NavigatorFreeformWindow {
  std::string appName;
  std::string title;
  // The part inside its display's visible frame, as fractions of that frame
  // from its bottom-left corner.
  Rect normalizedFrame;
};

struct NativeOverlayDragSession {
  OverlayTargetKey targetKey;
  Point startMouse;
  Rect startTargetFrame;
  // False while the press is only a candidate drag, until the window moves.
  bool isActive = false;
};

// Where the window at `position` (from 0) among a slot's windows sits: in a
// custom group with sub-slots, the id of sub-slot min(position, count - 1), so
// windows beyond the last share it; otherwise the position itself.
int64_t subslotIdForWindow(const WindowGroupConfiguration& effectiveGroup, int64_t position);

}  // namespace tessellon

template <>
struct std::hash<tessellon::OverlayTargetKey> {
  size_t operator()(const tessellon::OverlayTargetKey& key) const noexcept {
    size_t h = std::hash<int64_t>{}(key.slotId);
    tessellon::hashCombine(h, std::hash<uint32_t>{}(key.windowID));
    return h;
  }
};
