// Saved layouts: JSON coding.
#include "model/named_layout.h"

#include <tuple>

namespace tessellon {
namespace {

constexpr auto kLayoutFields = std::tuple{
    json::field("id", &NamedLayout::id),
    json::field("name", &NamedLayout::name),
    json::field("config", &NamedLayout::config),
    json::field("customDividerX", &NamedLayout::customDividerX),
    json::field("customDividerY", &NamedLayout::customDividerY),
    json::field("displayLayouts", &NamedLayout::displayLayouts),
};

}  // namespace

NamedLayout NamedLayout::fromJson(const Json& j) {
  return json::decodeFields<NamedLayout>(j, kLayoutFields);
}
Json NamedLayout::toJson() const { return json::encodeFields(*this, kLayoutFields); }

}  // namespace tessellon
