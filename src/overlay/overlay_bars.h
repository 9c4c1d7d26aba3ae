// The overlay bars over managed windows: the bars by window, their coalesced
// updates, drag tracking and the thumbnail and icon caches. So far it holds
// their state.
#pragma once

#include "base/geometry.h"
#include "model/window_records.h"
#include "overlay/overlay_state.h"

namespace tessellon {

class OverlayBars {
 public:
  const OverlayState& state() const { return state_; }

  // Places the bar of a window over the window's frame; filled by the bars' own issue.
  void setOverlayFrame(const OverlayTargetKey& /*key*/, const Rect& /*targetFrame*/,
                       bool /*display*/) {}

  // Drops the pending bar ordering passes.
  void cancelOverlayOrderingPasses() {
    for (auto& item : state_.overlayOrderingWorkItems)
      if (item) item->cancel();
    state_.overlayOrderingWorkItems.clear();
  }
  // Forgets a bar drag in progress.
  void endOverlayDrag() {
    state_.nativeOverlayDragSession.reset();
    state_.isDraggingOverlayBar = false;
  }

 private:
  OverlayState state_;
};

}  // namespace tessellon
