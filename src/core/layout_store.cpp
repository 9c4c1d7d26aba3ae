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

std::optional<Rect> mainVisibleFrame() {
  if (auto screen = screens().mainScreen()) return screen->visibleFrame;
  auto all = screens().screens();
  if (!all.empty()) return all.front().visibleFrame;
  return std::nullopt;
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
  const LayoutRepairContext context{mainDisplayDescriptor(), mainVisibleFrame(),
                                    screens().screens(), usesStandardSettingsDomain()};
  for (auto& layout : layouts) changed |= repairSavedLayout(layout, context);
  // An encoding failure stores nothing; the repair is redone on the next load.
  if (changed) storeSavedLayouts(layouts);
  return layouts;
}

}  // namespace tessellon
