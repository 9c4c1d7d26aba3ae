// Quota: the live snapshots and dashboard details per provider, the
// per-application cache, the refresh bookkeeping and the guarded dates of the
// provider usage request. So far it holds their state.
#pragma once

#include <string>
#include <vector>

#include "quota/quota_state.h"

namespace tessellon {

class Quota {
 public:
  const QuotaState& state() const { return state_; }
  // Loads the stored snapshots and dashboards; filled by the quota sources' issue.
  void loadPersistedQuotaSnapshots() {}
  // The quota providers of the active layout's applications; filled by the quota sources' issue.
  std::vector<std::string> codexBarProvidersForActiveLayout() const { return {}; }
  // Starts a background quota refresh; filled by the quota sources' issue.
  void refreshCodexBarQuota(bool /*force*/ = false) {}

 private:
  QuotaState state_;
};

}  // namespace tessellon
