// Overlay-bar state of the central manager: the bars by window, the coalesced
// updates, drag tracking and the thumbnail and icon caches.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/ids.h"
#include "model/window_records.h"
#include "platform/ax_element.h"
#include "platform/dispatch.h"
#include "platform/handles.h"
#include "platform/pixel_image.h"

namespace tessellon {

class WindowOverlayPanel;

struct OverlayState {
  // The manager owns the bars.
  std::unordered_map<OverlayTargetKey, std::shared_ptr<WindowOverlayPanel>> overlayPanels;
  RepeatingTimerPtr overlayVisibilityTimer;
  std::vector<AXElementRef> pendingOverlayElements;
  bool overlayPositionUpdateScheduled = false;
  RepeatingTimerPtr overlayDragTrackingTimer;
  TimePoint overlayDragTrackingUntil = kDistantPast;
  bool overlayDragTrackingUsesLiveBounds = false;
  std::vector<MonitorToken> nativeDragEventMonitors;
  MonitorToken nativeDragEventTap;
  // The tap delivers on the main queue by itself; kept for symmetry with its removal.
  MonitorToken nativeDragEventTapSource;
  std::optional<NativeOverlayDragSession> nativeOverlayDragSession;
  bool isDraggingOverlayBar = false;
  std::vector<WorkItemPtr> overlayOrderingWorkItems;
  uint16_t activeOverlayPort = 0;  // 0 while the endpoint is stopped
  std::map<WindowID, std::shared_ptr<const PixelImage>> windowThumbnailCache;
  std::map<std::string, std::shared_ptr<const PixelImage>> appIconCache;
  bool hasRequestedScreenCaptureAccess = false;
};

}  // namespace tessellon
