// Agent-status, transfer, metrics and token-counter state of the central manager.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "model/ids.h"
#include "platform/dispatch.h"
#include "status/overlay_http_server.h"
#include "status/status_types.h"
#include "status/token_usage_stats.h"

namespace tessellon {

// Plain records with default values and no behaviour of their own. Agent status, metrics and
// transfers each keep one map by process id and one by application name; nothing here keeps the
// two in step, so code that writes one has to see to the other. Transfers and TokenCounters each
// own one of these records and hand it out read-only.
struct AgentStatusState {
  std::map<std::string, AgentStatusSnapshot> lastAgentStatusByAppName;  // normalized name
  std::map<Pid, AgentStatusSnapshot> lastAgentStatusByPID;
  // A copied state shares this server object, while a newly built one makes its own.
  std::shared_ptr<OverlayHTTPServer> overlayHTTPServer = std::make_shared<OverlayHTTPServer>();
  RepeatingTimerPtr agentStatusWatcherTimer;
  bool isInspectingAgentStatus = false;
  int64_t lastAntigravityStepIndex = 0;
};

struct MetricsState {
  RepeatingTimerPtr metricsTimer;
  std::map<Pid, ProcessMetrics> cachedProcessMetricsByPID;
  std::map<std::string, ProcessMetrics> cachedProcessMetricsByAppName;
};

struct TransferState {
  std::map<std::string, TransferProgressSnapshot> lastTransferProgressByAppName;
  std::map<Pid, TransferProgressSnapshot> lastTransferProgressByPID;
  RepeatingTimerPtr transferProgressWatcherTimer;
  std::map<std::string, WorkItemPtr> completedTransferClearTimers;
  bool activeFinderTransfer = false;
  std::map<std::string, bool> activeBrowserDownloads;
  bool isInspectingTransferProgress = false;
};

struct TokenUsageState {
  // Building this state reads the main queue's clock to stamp the seed counts.
  TokenUsageStats tokenUsageStats = TokenUsageStats::fresh();
  std::map<std::string, TokenUsageStats> appTokenUsageStats;
  bool hasScannedHistoricalTokens = false;
};

}  // namespace tessellon
