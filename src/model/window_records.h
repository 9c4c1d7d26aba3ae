// Run-time window records: the key of a managed window, a placed window, a
// window offered for choosing, an unmanaged window for the Navigator preview
// and the drag session that a bar follows. Never persisted.
#pragma once

#include "platform/ax_element.h"
#include "platform/geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

namespace tessellon {

struct OverlayTargetKey {
  int64_t slotId = 0;  // -1: an open window outside every slot
  uint32_t windowID = 0;
  bool operator==(const OverlayTargetKey&) const = default;
  bool operator<(const OverlayTargetKey& o) const {
    return std::tie(slotId, windowID) < std::tie(o.slotId, o.windowID);
  }
};

struct ManagedWindowTarget {
  OverlayTargetKey key;
  int64_t slotId = 0;
  int64_t subslotId = 0;
  int32_t pid = 0;
  std::string appName;
  AXElementRef window;
  uint32_t windowID = 0;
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
  Rect normalizedFrame;
};

struct NativeOverlayDragSession {
  OverlayTargetKey targetKey;
  Point startMouse;
  Rect startTargetFrame;
  bool isActive = false;
};

}  // namespace tessellon
