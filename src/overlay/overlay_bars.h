// The overlay bars over managed windows: the bars by window, their coalesced
// updates, drag tracking and the thumbnail and icon caches. So far it holds
// their state.
#pragma once

#include "overlay/overlay_state.h"

namespace tessellon {

class OverlayBars {
 public:
  const OverlayState& state() const { return state_; }

 private:
  OverlayState state_;
};

}  // namespace tessellon
