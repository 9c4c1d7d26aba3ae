// Process metrics shown on the bars: the sampling timer and the last figures
// per process and application. So far it holds their state.
#pragma once

#include "status/status_state.h"

namespace tessellon {

class ProcessMetricsMonitor {
 public:
  const MetricsState& state() const { return state_; }
  // Samples the bars' processes afresh; filled by the process metrics' own issue.
  void refreshProcessMetrics() {}

 private:
  MetricsState state_;
};

}  // namespace tessellon
