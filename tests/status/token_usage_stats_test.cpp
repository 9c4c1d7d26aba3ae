// The fresh token-counter record: the seed counts, stamped with the local
// calendar period of the time it is given (or of the main queue's clock).
#include "status/token_usage_stats.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "platform/dispatch_manual.h"

namespace tessellon {
namespace {

double localNoon(int year, int month, int day) {
  return static_cast<double>(QDateTime(QDate(year, month, day), QTime(12, 0)).toSecsSinceEpoch());
}

TEST(TokenUsageStatsFresh, StampsTheLocalCalendarPeriodOfTheGivenTime) {
  struct Case {
    int year, month, day;
    int64_t week;
  };
  // 30 December 2024 already lies in the first week of 2025; the year stamp
  // stays the calendar year.
  const Case cases[] = {{2024, 3, 15, 11}, {2024, 12, 30, 1}, {2021, 1, 1, 53}};
  for (const auto& c : cases) {
    TokenUsageStats stats = TokenUsageStats::fresh(localNoon(c.year, c.month, c.day));
    EXPECT_EQ(stats.lastRecordedDay, c.day);
    EXPECT_EQ(stats.lastRecordedWeek, c.week) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(stats.lastRecordedMonth, c.month);
    EXPECT_EQ(stats.lastRecordedYear, c.year);
    EXPECT_EQ(stats.dailyTokens, 14200);
    EXPECT_EQ(stats.weeklyTokens, 98500);
    EXPECT_EQ(stats.monthlyTokens, 394000);
  }
}

TEST(TokenUsageStatsFresh, WithoutATimeReadsTheMainQueuesClock) {
  auto saved = sharedMainQueue();
  installQueues(std::make_shared<ManualMainQueue>(localNoon(2023, 7, 4)), nullptr);
  TokenUsageStats stats = TokenUsageStats::fresh();
  installQueues(saved, nullptr);
  EXPECT_EQ(stats, TokenUsageStats::fresh(localNoon(2023, 7, 4)));
  EXPECT_EQ(stats.lastRecordedYear, 2023);
}

}  // namespace
}  // namespace tessellon
