// A layout's canvas on one display: the display's identity, the canvas's grid
// and its divider positions as fractions of the display's usable frame; and a
// canvas bound to a connected screen at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/grid_config.h"
#include "platform/screens.h"

namespace tessellon {

// Identity of a display. Equal (and hashed) over all four fields; finding the
// connected screen of a stored descriptor uses screenMatching() instead.
struct TessellonDisplayDescriptor {
  std::string id;
  std::string name;
  int64_t pixelWidth = 0;
  int64_t pixelHeight = 0;

  static TessellonDisplayDescriptor fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const TessellonDisplayDescriptor&) const = default;
};

struct DisplayLayout {
  DisplayLayout() = default;
  DisplayLayout(TessellonDisplayDescriptor display, GridConfig config,
                std::optional<std::vector<double>> normalizedDividerX = std::nullopt,
                std::optional<std::vector<double>> normalizedDividerY = std::nullopt)
      : display(std::move(display)),
        config(std::move(config)),
        normalizedDividerX(std::move(normalizedDividerX)),
        normalizedDividerY(std::move(normalizedDividerY)) {}

  TessellonDisplayDescriptor display;
  GridConfig config;
  // Interior column lines, left to right, as x = minX + f * width of the usable frame.
  std::optional<std::vector<double>> normalizedDividerX;
  // Interior row lines, top to bottom, as y = minY + f * height (so decreasing).
  std::optional<std::vector<double>> normalizedDividerY;

  static DisplayLayout fromJson(const Json& j);
  Json toJson() const;  // throws json::EncodeError on a non-finite divider
  bool operator==(const DisplayLayout&) const = default;
};

// A divider list counts only with exactly one entry per interior line
// (lineCount = columns - 1 or rows - 1); otherwise lines are equally spaced.
bool dividerListApplies(const std::optional<std::vector<double>>& dividers, int64_t lineCount);
// The same rule for a canvas's own lists against its grid as it is drawn
// (clamped counts, so a stored 10^9 columns wants 99 entries).
bool columnDividersApply(const DisplayLayout& canvas);
bool rowDividersApply(const DisplayLayout& canvas);

// A canvas bound to the connected screen it applies to. Run time only.
struct ResolvedDisplayLayout {
  std::string sourceLayoutID;
  DisplayLayout layout;
  ScreenInfo screen;
};

}  // namespace tessellon

template <>
struct std::hash<tessellon::TessellonDisplayDescriptor> {
  size_t operator()(const tessellon::TessellonDisplayDescriptor& d) const noexcept;
};
