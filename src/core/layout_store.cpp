// The saved-layout store: every read of "savedLayouts" decodes it, repairs
// each layout in a fixed order and writes the list back only when a repair
// changed something. A stored list that cannot be read is never lost: loads
// leave it alone and work with the built-ins in memory, and the save that
// replaces it first keeps it under a backup key of its own.
#include "core/layout_store.h"

#include <string>

#include "base/json.h"
#include "base/log.h"
#include "core/layout_store_keys.h"
#include "model/display_identity.h"
#include "model/saved_layout_repair.h"
#include "platform/screens.h"

namespace tessellon {
namespace {

std::optional<Rect> mainVisibleFrame() {
  if (auto screen = screens().mainScreen()) return screen->visibleFrame;
  auto all = screens().screens();
  if (!all.empty()) return all.front().visibleFrame;
  return std::nullopt;
}

bool isReadableList(const DefaultsValue& value) {
  auto text = value.dataText();
  return text && json::decodeText<std::vector<NamedLayout>>(*text).has_value();
}

// "savedLayouts.unreadable" while it is free; after that the time of the save,
// with a count when several are kept within one second. Backups are never
// overwritten, so each key is one that holds nothing yet.
std::string freeBackupKey(const UserDefaults& defaults) {
  std::string first = storekeys::kSavedLayoutsUnreadable;
  if (!defaults.hasStoredValue(first)) return first;
  const std::string stamped = first + "-" + formatCurrentTime("%Y%m%dT%H%M%SZ", true);
  std::string key = stamped;
  for (int n = 2; defaults.hasStoredValue(key); ++n) key = stamped + "-" + std::to_string(n);
  return key;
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
  // hold the user's layouts in a form a later version reads.
  if (defaults->hasStoredValue(storekeys::kSavedLayouts)) {
    auto stored = defaults->object(storekeys::kSavedLayouts);
    if (stored && !isReadableList(*stored)) {
      std::string key = freeBackupKey(*defaults);
      defaults->set(key, *stored);
      logLine("Saved layouts could not be read; kept them under \"" + key + "\".");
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
    // Work with the built-ins. They are stored when nothing is stored, or a
    // value that is not data (which the store keeps aside first); a list that
    // cannot be decoded stays as it is until a save replaces it.
    auto builtIns = builtInLayouts();
    if (!text) storeSavedLayouts(builtIns);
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
