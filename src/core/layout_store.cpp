// The saved-layout store: every read of "savedLayouts" decodes it, repairs
// each layout in a fixed order and writes the list back only when a repair
// changed something. An unreadable stored list is never lost: before any
// write replaces it, it is kept under "savedLayouts.unreadable".
#include "core/layout_store.h"
#include "core/layout_store_keys.h"
#include "model/display_identity.h"
#include "model/saved_layout_repair.h"
#include "base/json.h"
#include "base/log.h"
#include "platform/screens.h"

namespace tessellon {
namespace {

constexpr std::string_view kSelfTestDisplayPrefix = "self-test-display-";
constexpr std::string_view kSelfTestPrefix = "self-test-";

std::optional<Rect> mainVisibleFrame() {
  if (auto screen = screens().mainScreen()) return screen->visibleFrame;
  auto all = screens().screens();
  if (!all.empty()) return all.front().visibleFrame;
  return std::nullopt;
}

// Steps A to F for one layout; returns whether anything changed.
bool repairLayout(NamedLayout& layout, const std::optional<TessellonDisplayDescriptor>& main,
                  bool standardDomain) {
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
    auto frame = mainVisibleFrame();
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
      if (canvas.display.id.starts_with(kSelfTestDisplayPrefix) && !(canvas.display == *main)) {
        canvas.display = *main;
        moved = true;
      }
    }
    if (canvases.size() == 1 && !screenMatching(canvases[0].display) &&
        !canvases[0].display.id.starts_with(kSelfTestPrefix) && !(canvases[0].display == *main)) {
      canvases[0].display = *main;
      moved = true;
    }
    changed |= moved;
  }

  // F. Slot ids unique across canvases; the top-level grid follows the primary canvas.
  if (layout.displayLayouts) {
    auto renumbered = globallyUniqueSlotIDs(*layout.displayLayouts);
    if (renumbered != *layout.displayLayouts) {
      layout.displayLayouts = renumbered;
      changed = true;
    }
    auto& canvases = *layout.displayLayouts;
    if (!canvases.empty() && !(layout.config == canvases[0].config)) {
      bool placeholderPrimary = canvases.size() >= 2 &&
                                !configHasAssignedApps(canvases[0].config) &&
                                configHasAssignedApps(layout.config);
      if (placeholderPrimary) {
        canvases[0].config = layout.config;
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

}  // namespace

bool LayoutStore::storeSavedLayouts(const std::vector<NamedLayout>& layouts) {
  std::string text;
  try {
    text = json::dumpStrict(json::encode(layouts));
  } catch (const json::EncodeError&) {
    return false;
  }
  // Keep a stored list that cannot be read before it is replaced: it may
  // hold the user's layouts in a form a later version reads. The first
  // unreadable copy is kept; a later one never overwrites it.
  if (auto stored = defaults->object(storekeys::kSavedLayouts)) {
    auto storedText = stored->dataText();
    bool readable =
        storedText && json::decodeText<std::vector<NamedLayout>>(*storedText).has_value();
    if (!readable) {
      if (!defaults->hasStoredValue(storekeys::kSavedLayoutsUnreadable)) {
        defaults->set(storekeys::kSavedLayoutsUnreadable, *stored);
        logLine("Saved layouts could not be read; kept them under \"savedLayouts.unreadable\".");
      } else {
        logLine("Saved layouts could not be read; an earlier unreadable copy is already kept.");
      }
    }
  }
  defaults->set(storekeys::kSavedLayouts, DefaultsValue::data(text));
  return true;
}

std::vector<NamedLayout> LayoutStore::getSavedLayouts() {
  auto stored = defaults->object(storekeys::kSavedLayouts);
  std::optional<std::string> text;
  if (stored) text = stored->dataText();
  // Not a data value counts as nothing stored.
  std::optional<std::vector<NamedLayout>> decoded;
  if (text) decoded = json::decodeText<std::vector<NamedLayout>>(*text);
  if (!decoded) {
    // Work with the built-ins; an unreadable value is kept aside by the store.
    auto builtIns = builtInLayouts();
    storeSavedLayouts(builtIns);
    return builtIns;
  }

  std::vector<NamedLayout> layouts = std::move(*decoded);
  bool changed = false;
  auto main = mainDisplayDescriptor();
  bool standardDomain = usesStandardSettingsDomain();
  for (auto& layout : layouts) changed |= repairLayout(layout, main, standardDomain);
  // An encoding failure stores nothing; the repair is redone on the next load.
  if (changed) storeSavedLayouts(layouts);
  return layouts;
}

}  // namespace tessellon
