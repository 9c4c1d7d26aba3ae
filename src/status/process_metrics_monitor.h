// Process metrics shown on the bars: the sampling timer and the last figures
// per process and application. So far it holds their state.
#pragma once

#include "status/status_state.h"

namespace tessellon {

class ProcessMetricsMonitor {
 public:
  const MetricsState& state() const { return state_; }

 private:
  MetricsState state_;
};

}  // namespace tessellon
