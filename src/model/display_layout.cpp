// Display descriptors and canvases: coding and hashing.
#include "model/display_layout.h"

#include <tuple>

#include "base/hash.h"

namespace tessellon {
namespace {

// Both fromJson and toJson walk this one table, so a member added to the struct but not here would
// still count in the defaulted == yet be lost on saving and loading.
constexpr auto kDescriptorFields = std::tuple{
    json::field("id", &TessellonDisplayDescriptor::id),
    json::field("name", &TessellonDisplayDescriptor::name),
    json::field("pixelWidth", &TessellonDisplayDescriptor::pixelWidth),
    json::field("pixelHeight", &TessellonDisplayDescriptor::pixelHeight),
};

// The strings are the keys of the stored form: changing one changes what is written and which key
// is looked for in layouts already saved.
constexpr auto kCanvasFields = std::tuple{
    json::field("display", &DisplayLayout::display),
    json::field("config", &DisplayLayout::config),
    json::field("normalizedDividerX", &DisplayLayout::normalizedDividerX),
    json::field("normalizedDividerY", &DisplayLayout::normalizedDividerY),
};

}  // namespace

TessellonDisplayDescriptor TessellonDisplayDescriptor::fromJson(const Json& j) {
  return json::decodeFields<TessellonDisplayDescriptor>(j, kDescriptorFields);
}
Json TessellonDisplayDescriptor::toJson() const {
  return json::encodeFields(*this, kDescriptorFields);
}

DisplayLayout DisplayLayout::fromJson(const Json& j) {
  return json::decodeFields<DisplayLayout>(j, kCanvasFields);
}
Json DisplayLayout::toJson() const { return json::encodeFields(*this, kCanvasFields); }

// The presence test comes first because the size is read through the optional. A present but empty
// list applies to zero lines, so it fits a single-column grid, while three columns need exactly
// two entries.
bool dividerListApplies(const std::optional<std::vector<double>>& dividers, int64_t lineCount) {
  return dividers && lineCount >= 0 && static_cast<int64_t>(dividers->size()) == lineCount;
}

bool columnDividersApply(const DisplayLayout& canvas) {
  // Clamping keeps the count at 1 or more, so the line count never goes below 0: a stored 0
  // columns is drawn as 1 and asks for no entries.
  return dividerListApplies(canvas.normalizedDividerX, canvas.config.clampedColumns() - 1);
}

bool rowDividersApply(const DisplayLayout& canvas) {
  return dividerListApplies(canvas.normalizedDividerY, canvas.config.clampedRows() - 1);
}

}  // namespace tessellon

// Hashes the same four fields that == compares. Equal descriptors must hash alike, so a field may
// be hashed here only if == compares it too.
size_t std::hash<tessellon::TessellonDisplayDescriptor>::operator()(
    const tessellon::TessellonDisplayDescriptor& d) const noexcept {
  size_t h = std::hash<std::string>{}(d.id);
  tessellon::hashCombine(h, std::hash<std::string>{}(d.name));
  tessellon::hashCombine(h, std::hash<int64_t>{}(d.pixelWidth));
  tessellon::hashCombine(h, std::hash<int64_t>{}(d.pixelHeight));
  return h;
}
