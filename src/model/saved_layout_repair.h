// The pure parts of loading saved layouts: the built-in layouts, the upgrade
// of legacy window-group settings, the conversion of legacy absolute dividers
// into a canvas's fractions, and the whole repair of one stored layout.
#pragma once

#include <optional>
#include <vector>

#include "base/geometry.h"
#include "model/display_layout.h"
#include "model/named_layout.h"
#include "platform/screens.h"

namespace tessellon {

// The first built-in layout's id: the active layout until another is chosen.
inline constexpr const char* kDefaultLayoutID = "default-2x2";

// "default-2x2" (2 x 2) and "default-3col" (3 x 1), empty slots, no canvases.
std::vector<NamedLayout> builtInLayouts();

struct UpgradedSlots {
  std::vector<WindowSlot> slots;
  bool changed = false;
};

// Slots that name an application get the stack preset when they have no
// group, and mode stack instead of the legacy single; "None" and blank slots
// are left alone.
UpgradedSlots upgradedSlots(const std::vector<WindowSlot>& slots);

// Absolute legacy dividers as fractions of a visible frame: x from its left
// edge over its width, y from its bottom edge over its height. Absent when
// the list is absent, there is no frame, or the frame has no extent that way.
std::optional<std::vector<double>> normalizedLegacyDividersX(
    const std::optional<std::vector<double>>& dividers, const std::optional<Rect>& visibleFrame);
std::optional<std::vector<double>> normalizedLegacyDividersY(
    const std::optional<std::vector<double>>& dividers, const std::optional<Rect>& visibleFrame);

// Whether a slot's name is an application: not exactly "None" and not blank.
bool namesApplication(const std::string& appName);

// What the repair of a stored layout needs to know besides the layout.
struct LayoutRepairContext {
  std::optional<TessellonDisplayDescriptor> mainDisplay;  // the main screen's, else the first
  std::optional<Rect> mainVisibleFrame;                   // the same screen's visible frame
  std::vector<ScreenInfo> screens;                        // the connected screens
  bool standardDomain = false;  // the standard settings domain is in force
};

// The repairs of one stored layout, in order; true when anything changed.
// A. duplicate applications leave the top-level grid; B, C. legacy window
// groups are upgraded (grid and canvases); D. a layout without canvases gets
// one on the main display, its legacy dividers as fractions of the main
// visible frame; E. (standard domain only) canvases of the self-test's
// displays, and a single canvas whose display is gone, move to the main
// display; F. slot ids become unique across canvases and the top-level grid
// follows the primary canvas (an empty primary canvas left by a display
// disconnect takes the top-level grid back instead).
bool repairSavedLayout(NamedLayout& layout, const LayoutRepairContext& context);

}  // namespace tessellon
