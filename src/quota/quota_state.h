// Quota state of the central manager: the live snapshots and dashboard
// details per provider, the per-application cache, the refresh bookkeeping and
// the guarded dates of the provider usage request.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "model/ids.h"
#include "platform/dispatch.h"
#include "quota/quota_dashboard_details.h"
#include "quota/quota_snapshot.h"

namespace tessellon {

struct QuotaState {
  RepeatingTimerPtr quotaTimer;
  std::map<std::string, QuotaSnapshot> quotaSnapshots;  // by provider id
  std::map<std::string, QuotaSnapshot> cachedQuotaSnapshotsByAppName;
  bool isRefreshingQuota = false;
  TimePoint lastQuotaRefreshTime = kDistantPast;
  std::map<std::string, QuotaDashboardDetails> quotaDashboardDetails;  // by provider id

  const std::string persistedQuotaSnapshotsKey = "TessellonPersistedQuotaSnapshots";
  const std::string persistedQuotaDashboardDetailsKey = "TessellonPersistedQuotaDashboardDetails";

  // The program's only lock: it guards the two dates below, which the provider
  // usage request reads and writes from a background queue.
  std::mutex claudeUsageLock;
  TimePoint claudeUsageLastAttempt = kDistantPast;
  TimePoint claudeUsageBackoffUntil = kDistantPast;
};

}  // namespace tessellon
