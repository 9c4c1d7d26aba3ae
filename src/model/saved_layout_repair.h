// The pure parts of loading saved layouts: the built-in layouts, the upgrade
// of legacy window-group settings, and the conversion of legacy absolute
// dividers into a canvas's fractions.
#pragma once

#include "model/named_layout.h"
#include "base/geometry.h"

#include <optional>
#include <vector>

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

}  // namespace tessellon
