// JSON coding of the quota value types.
#include "quota/quota_snapshot.h"

#include <tuple>

namespace tessellon {
namespace {

// Both directions of each type's JSON coding run off one table pairing a key with a member, so
// reading and writing can't drift apart. A member added to either struct reaches the JSON only
// once its table has an entry for it.
constexpr auto kMetricFields = std::tuple{
    json::field("label", &QuotaMetric::label),
    json::field("leftPercent", &QuotaMetric::leftPercent),
    json::field("resetTime", &QuotaMetric::resetTime),
    json::field("resetLeftPercent", &QuotaMetric::resetLeftPercent),
};

// The strings fix the JSON keys independently of the member names.
constexpr auto kSnapshotFields = std::tuple{
    json::field("provider", &QuotaSnapshot::provider),
    json::field("text", &QuotaSnapshot::text),
    json::field("metrics", &QuotaSnapshot::metrics),
};

}  // namespace

QuotaMetric QuotaMetric::fromJson(const json::Json& j) {
  return json::decodeFields<QuotaMetric>(j, kMetricFields);
}
json::Json QuotaMetric::toJson() const { return json::encodeFields(*this, kMetricFields); }

QuotaSnapshot QuotaSnapshot::fromJson(const json::Json& j) {
  return json::decodeFields<QuotaSnapshot>(j, kSnapshotFields);
}
json::Json QuotaSnapshot::toJson() const { return json::encodeFields(*this, kSnapshotFields); }

}  // namespace tessellon
