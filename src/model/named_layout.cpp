// Saved layouts: JSON coding.
#include "model/named_layout.h"

#include <tuple>

namespace tessellon {
namespace {

// Codes a saved layout to and from JSON with one field table that both directions share, and finds
// a layout by id with a linear scan. A key renamed here therefore changes reading and writing
// together, and layouts stored under the old key no longer supply that field.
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

const NamedLayout* findLayout(const std::vector<NamedLayout>& layouts, const std::string& id) {
  for (const auto& layout : layouts)
    if (layout.id == id) return &layout;
  return nullptr;
}

NamedLayout* findLayout(std::vector<NamedLayout>& layouts, const std::string& id) {
  const auto& constant = layouts;
  // The cast is sound because the vector came in non-const. The pointer aims into that vector, so
  // growing it can leave the pointer dangling.
  return const_cast<NamedLayout*>(findLayout(constant, id));
}

}  // namespace tessellon
