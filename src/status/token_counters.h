// Token counters: the totals for a day, a week and a month, overall and per
// application. So far it holds their state.
#pragma once

#include "status/status_state.h"

namespace tessellon {

class TokenCounters {
 public:
  const TokenUsageState& state() const { return state_; }
  // Loads the stored counters and starts their rescan; filled by the token counters' issue.
  void loadTokenUsageStats() {}

 private:
  TokenUsageState state_;
};

}  // namespace tessellon
