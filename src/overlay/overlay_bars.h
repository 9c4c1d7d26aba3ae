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
  // Closes every bar; filled by the bars' own issue.
  void teardownOverlayPanels() {}
  // Re-places every bar from its window's frame; filled by the bars' own issue.
  void updateOverlayPositions(bool /*useLiveWindowBounds*/ = false,
                              bool /*refreshVisibility*/ = true) {}
  // Whether window changes are followed (bars or Sticky Windows on); filled by the bars' own issue.
  bool shouldObserveWindowChanges() const { return false; }

 private:
  OverlayState state_;
};

}  // namespace tessellon
