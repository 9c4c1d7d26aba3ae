// The fresh token-counter record.
#include "status/token_usage_stats.h"

#include <QDateTime>

#include "platform/dispatch.h"

namespace tessellon {

// Builds a counter record stamped with local calendar fields; the form without an argument hands
// the main queue's time to the other.
TokenUsageStats TokenUsageStats::fresh() { return fresh(mainQueue().wallTime()); }

TokenUsageStats TokenUsageStats::fresh(double wallTime) {
  TokenUsageStats stats;
  QDate today = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(wallTime)).date();
  stats.lastRecordedDay = today.day();
  // Qt counts ISO weeks: 1 January 2021 falls in week 53.
  stats.lastRecordedWeek = today.weekNumber();
  stats.lastRecordedMonth = today.month();
  stats.lastRecordedYear = today.year();
  return stats;
}

}  // namespace tessellon
