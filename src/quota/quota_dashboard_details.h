// The quota dropdown's content for one provider: a title, account and plan
// lines, when it was updated, and one row per quota window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessellon {

struct QuotaDetailItem {
  std::string id;
  std::string title;
  std::string shortLabel;
  std::optional<double> leftPercent;
  std::optional<std::string> resetDescription;
  std::optional<std::string> subtitle;
  bool isAvailable = true;
  std::optional<double> resetTime;  // wall seconds
  bool operator==(const QuotaDetailItem&) const = default;
};

struct QuotaDashboardDetails {
  std::string provider;
  std::string title;
  std::optional<std::string> account;
  std::optional<std::string> plan;
  std::optional<double> updatedAt;  // wall seconds
  std::vector<QuotaDetailItem> items;
  bool operator==(const QuotaDashboardDetails&) const = default;
};

}  // namespace tessellon
