// One saved layout: id, name, top-level grid, the legacy absolute dividers and
// its canvases, one per display. Saved layouts are a JSON array of these.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/display_layout.h"

namespace tessellon {

struct NamedLayout {
  NamedLayout() = default;
  NamedLayout(std::string id, std::string name, GridConfig config,
              std::optional<std::vector<double>> customDividerX = std::nullopt,
              std::optional<std::vector<double>> customDividerY = std::nullopt,
              std::optional<std::vector<DisplayLayout>> displayLayouts = std::nullopt)
      : id(std::move(id)),
        name(std::move(name)),
        config(std::move(config)),
        customDividerX(std::move(customDividerX)),
        customDividerY(std::move(customDividerY)),
        displayLayouts(std::move(displayLayouts)) {}

  std::string id;
  std::string name;
  GridConfig config;  // equal to the primary canvas's grid when there are canvases
  // Legacy absolute divider coordinates (global points) from before canvases.
  std::optional<std::vector<double>> customDividerX;
  std::optional<std::vector<double>> customDividerY;
  // Absent marks a layout from before canvases existed; empty stays empty.
  std::optional<std::vector<DisplayLayout>> displayLayouts;

  static NamedLayout fromJson(const Json& j);
  Json toJson() const;  // throws json::EncodeError on a non-finite divider
};

// The layout with this id among `layouts`; null when none has it.
const NamedLayout* findLayout(const std::vector<NamedLayout>& layouts, const std::string& id);
NamedLayout* findLayout(std::vector<NamedLayout>& layouts, const std::string& id);

}  // namespace tessellon
