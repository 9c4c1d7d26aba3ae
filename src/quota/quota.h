// Quota: the live snapshots and dashboard details per provider, the
// per-application cache, the refresh bookkeeping and the guarded dates of the
// provider usage request. So far it holds their state.
#pragma once

#include "quota/quota_state.h"

namespace tessellon {

class Quota {
 public:
  const QuotaState& state() const { return state_; }
  // Loads the stored snapshots and dashboards; filled by the quota sources' issue.
  void loadPersistedQuotaSnapshots() {}

 private:
  QuotaState state_;
};

}  // namespace tessellon
