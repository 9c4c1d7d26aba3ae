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

  // A fresh record: the seed counts above, stamped with today's day of month,
  // week of year, month and year in the local calendar.
  static TokenUsageStats fresh();

  bool operator==(const TokenUsageStats&) const = default;
};

}  // namespace tessellon
