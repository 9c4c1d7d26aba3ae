// Token counters: the totals for a day, a week and a month, overall and per
// application. So far it holds their state.
#pragma once

#include "status/status_state.h"

namespace tessellon {

class TokenCounters {
 public:
  const TokenUsageState& state() const { return state_; }

 private:
  TokenUsageState state_;
};

}  // namespace tessellon
