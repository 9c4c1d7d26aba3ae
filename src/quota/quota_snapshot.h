// The quota value types in which every quota figure travels: one quota
// window (QuotaMetric) and a provider's quota for the bars (QuotaSnapshot).
// Plain values with strict JSON coding; producers clamp, these types don't.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace tessellon {

struct QuotaMetric {
  std::string label;
  double leftPercent = 0;
  std::optional<std::string> resetTime;
  std::optional<double> resetLeftPercent;

  static QuotaMetric fromJson(const json::Json& j);
  json::Json toJson() const;  // throws EncodeError for a non-finite percentage
  // Numeric equality: NaN never equals anything, itself included.
  bool operator==(const QuotaMetric&) const = default;
};

struct QuotaSnapshot {
  std::string provider;
  std::string text;
  std::vector<QuotaMetric> metrics;

  static QuotaSnapshot fromJson(const json::Json& j);
  json::Json toJson() const;
  bool operator==(const QuotaSnapshot&) const = default;
};

}  // namespace tessellon
