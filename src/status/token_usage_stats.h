// Token counters for a day, a week and a month, stamped with the calendar
// period in which they were last brought up to date.
#pragma once

#include <cstdint>

namespace tessellon {

struct TokenUsageStats {
  int64_t dailyTokens = 14200;
  int64_t weeklyTokens = 98500;
  int64_t monthlyTokens = 394000;
  int64_t lastRecordedDay = 0;
  int64_t lastRecordedWeek = 0;
  int64_t lastRecordedMonth = 0;
  int64_t lastRecordedYear = 0;

  // A fresh record: the seed counts above, stamped with the day of month,
  // week of year, month and year of `wallTime` (seconds since 1970) in the
  // local calendar; the argument-less form takes the main queue's clock.
  static TokenUsageStats fresh();
  static TokenUsageStats fresh(double wallTime);

  bool operator==(const TokenUsageStats&) const = default;
};

}  // namespace tessellon
