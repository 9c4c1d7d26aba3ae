// Built-in layouts and the repairs of stored layouts, given what they need to
// know about the displays and the domain.
#include "model/saved_layout_repair.h"

#include "base/log.h"
#include "base/text.h"
#include "model/display_identity.h"

namespace tessellon {
namespace {

// Supplies the built-in layouts and repairs a stored layout in place, reporting whether it
// changed. repairSavedLayout() first cleans the top-level grid and upgrades window groups, and
// only then copies that grid into a canvas for layouts that have none, so the new canvas starts
// out upgraded. Displays are reassigned next, and slot ids and the top-level grid are reconciled
// last, once the set of canvases is final. What it knows about screens and the settings domain
// comes from the context argument.
constexpr std::string_view kSelfTestDisplayPrefix = "self-test-display-";
constexpr std::string_view kSelfTestPrefix = "self-test-";

NamedLayout builtIn(const char* id, const char* name, int64_t columns, int64_t rows) {
  NamedLayout layout;
  layout.id = id;
  layout.name = name;
  layout.config = makeEmptyGridConfig(columns, rows);
  return layout;
}

}  // namespace

std::vector<NamedLayout> builtInLayouts() {
  return {builtIn(kDefaultLayoutID, "Default 2x2 Grid", 2, 2),
          builtIn("default-3col", "Default 3 Columns", 3, 1)};
}

bool namesApplication(const std::string& appName) {
  // Compared before trimming, so " None " with spaces counts as an application.
  if (appName == "None") return false;
  return !trimmed(appName).empty();
}

UpgradedSlots upgradedSlots(const std::vector<WindowSlot>& slots) {
  // Works on a copy; the caller decides whether to store it.
  UpgradedSlots out{slots, false};
  for (auto& slot : out.slots) {
    if (!namesApplication(slot.appName)) continue;
    if (!slot.windowGroup) {
      slot.windowGroup = WindowGroupConfiguration::stack();
      out.changed = true;
    } else if (slot.windowGroup->mode == AppWindowMode::single) {
      // Only the mode changes here: columns, sub-slots and the other settings of the existing
      // group survive. Modes tile and custom are left alone.
      slot.windowGroup->mode = AppWindowMode::stack;
      out.changed = true;
    }
  }
  return out;
}

std::optional<std::vector<double>> normalizedLegacyDividersX(
    const std::optional<std::vector<double>>& dividers, const std::optional<Rect>& frame) {
  // The negated comparison rejects a NaN width as well as zero and negative ones, before the
  // division below.
  if (!dividers || !frame || !(frame->size.width > 0)) return std::nullopt;
  std::vector<double> out;
  // With a left edge of 100 and a width of 1000, a divider at 600 becomes 0.5. Nothing is clamped,
  // so a divider outside the frame gives a fraction below 0 or above 1.
  for (double x : *dividers) out.push_back((x - frame->minX()) / frame->width());
  return out;
}

std::optional<std::vector<double>> normalizedLegacyDividersY(
    const std::optional<std::vector<double>>& dividers, const std::optional<Rect>& frame) {
  if (!dividers || !frame || !(frame->size.height > 0)) return std::nullopt;
  std::vector<double> out;
  for (double y : *dividers) out.push_back((y - frame->minY()) / frame->height());
  return out;
}

bool repairSavedLayout(NamedLayout& layout, const LayoutRepairContext& context) {
  const std::optional<TessellonDisplayDescriptor>& main = context.mainDisplay;
  const bool standardDomain = context.standardDomain;
  bool changed = false;

  // A. Duplicate applications (top-level grid only).
  DeduplicatedGrid deduplicated = removingDuplicateAppAssignments(layout.config);
  layout.config = deduplicated.config;
  changed |= deduplicated.changed;

  // B and C. Legacy window-group settings.
  UpgradedSlots top = upgradedSlots(layout.config.slots);
  if (top.changed) {
    layout.config.slots = top.slots;
    changed = true;
  }
  if (layout.displayLayouts) {
    bool anyCanvas = false;
    for (auto& canvas : *layout.displayLayouts) {
      UpgradedSlots upgraded = upgradedSlots(canvas.config.slots);
      if (upgraded.changed) {
        canvas.config.slots = upgraded.slots;
        anyCanvas = true;
      }
    }
    changed |= anyCanvas;
  }

  // D. Layouts from before canvases get one on the main display.
  if (!layout.displayLayouts && main) {
    // The frame may be absent even when the display is known; the canvas is then still made, but
    // without custom dividers. The legacy coordinates stay in the layout either way.
    const std::optional<Rect>& frame = context.mainVisibleFrame;
    DisplayLayout canvas{*main, layout.config,
                         normalizedLegacyDividersX(layout.customDividerX, frame),
                         normalizedLegacyDividersY(layout.customDividerY, frame)};
    layout.displayLayouts = std::vector<DisplayLayout>{canvas};
    changed = true;
  }

  // E. Canvases on displays that are gone (real runs only).
  if (standardDomain && main && layout.displayLayouts) {
    bool moved = false;
    auto& canvases = *layout.displayLayouts;
    for (auto& canvas : canvases) {
      // The comparison with the main display keeps a canvas that is already there from being
      // reported as a change.
      if (canvas.display.id.starts_with(kSelfTestDisplayPrefix) && !(canvas.display == *main)) {
        canvas.display = *main;
        moved = true;
      }
    }
    // Applies to a lone canvas only; with two or more, a canvas keeps its missing display. Ids
    // with the broader self-test prefix are exempt too.
    if (canvases.size() == 1 && !screenMatching(canvases[0].display, context.screens) &&
        !canvases[0].display.id.starts_with(kSelfTestPrefix) && !(canvases[0].display == *main)) {
      canvases[0].display = *main;
      moved = true;
    }
    changed |= moved;
  }

  // F. Slot ids unique across canvases; the top-level grid follows the primary canvas.
  if (layout.displayLayouts) {
    auto renumbered = globallyUniqueSlotIDs(*layout.displayLayouts);
    // Compared by value, so a layout whose ids were already unique is not marked as changed.
    if (renumbered != *layout.displayLayouts) {
      layout.displayLayouts = renumbered;
      changed = true;
    }
    auto& canvases = *layout.displayLayouts;
    if (!canvases.empty() && !(layout.config == canvases[0].config)) {
      // Canvas 0 is the primary. It counts as a placeholder only if another canvas exists, it has
      // no applications and the top-level grid has some. A lone empty canvas instead overwrites
      // the top-level grid below.
      bool placeholderPrimary = canvases.size() >= 2 &&
                                !configHasAssignedApps(canvases[0].config) &&
                                configHasAssignedApps(layout.config);
      if (placeholderPrimary) {
        canvases[0].config = layout.config;
        // The recovered grid brings back its own slot ids, which may clash with those of other
        // canvases, so they are renumbered again. The result is then copied back, or the top-level
        // grid would differ from the primary canvas.
        canvases = globallyUniqueSlotIDs(canvases);
        layout.config = canvases[0].config;
        logLine("Recovered primary canvas for " + layout.name + " after a display disconnect.");
      } else {
        layout.config = canvases[0].config;
      }
      changed = true;
    }
  }
  return changed;
}

}  // namespace tessellon
