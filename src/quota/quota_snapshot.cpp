// JSON coding of the quota value types.
#include "quota/quota_snapshot.h"

namespace tessellon {

QuotaMetric QuotaMetric::fromJson(const json::Json& j) {
  QuotaMetric m;
  m.label = json::required<std::string>(j, "label");
  m.leftPercent = json::required<double>(j, "leftPercent");
  m.resetTime = json::optional<std::string>(j, "resetTime");
  m.resetLeftPercent = json::optional<double>(j, "resetLeftPercent");
  return m;
}

json::Json QuotaMetric::toJson() const {
  json::Json j = json::Json::object();
  j["label"] = label;
  j["leftPercent"] = json::encode(leftPercent);
  json::putOptional(j, "resetTime", resetTime);
  json::putOptional(j, "resetLeftPercent", resetLeftPercent);
  return j;
}

QuotaSnapshot QuotaSnapshot::fromJson(const json::Json& j) {
  QuotaSnapshot s;
  s.provider = json::required<std::string>(j, "provider");
  s.text = json::required<std::string>(j, "text");
  s.metrics = json::required<std::vector<QuotaMetric>>(j, "metrics");
  return s;
}

json::Json QuotaSnapshot::toJson() const {
  json::Json j = json::Json::object();
  j["provider"] = provider;
  j["text"] = text;
  j["metrics"] = json::encode(metrics);
  return j;
}

}  // namespace tessellon
