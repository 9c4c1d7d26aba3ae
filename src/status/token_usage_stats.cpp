// The fresh token-counter record.
#include "status/token_usage_stats.h"

#include "platform/dispatch.h"

#include <QDateTime>

namespace tessellon {

TokenUsageStats TokenUsageStats::fresh() {
  TokenUsageStats stats;
  QDate today = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(mainQueue().wallTime())).date();
  stats.lastRecordedDay = today.day();
  stats.lastRecordedWeek = today.weekNumber();
  stats.lastRecordedMonth = today.month();
  stats.lastRecordedYear = today.year();
  return stats;
}

}  // namespace tessellon
