// Which saved layout is in force: globally, per display and while layout
// management is suspended ("No Layout"); the last real layout, the
// per-application memory and the display the designer edits. Nothing is
// cached: every call reads the stored values afresh.
#include <algorithm>
#include <set>

#include "base/json.h"
#include "base/text.h"
#include "core/layout_store.h"
#include "core/layout_store_keys.h"
#include "core/settings.h"
#include "core/tessellon_manager.h"
#include "model/display_identity.h"
#include "model/provider_names.h"
#include "model/saved_layout_repair.h"

namespace tessellon {
namespace {

// Works out which layout applies from two stored values: a map from display id to layout id, and
// one global id used where the map has no entry. The no-layout id is an ordinary stored value in
// both places, so a suspended display differs from one without an entry. Activation reads the map,
// edits a copy and hands it with the new global id to storeActiveLayouts, which also updates the
// per-application memory. The editing calls resolve an id through editingLayoutId first, and then
// choose a canvas within that layout.
DefaultsDictionary assignmentsValue(const std::map<std::string, std::string>& assignments) {
  DefaultsDictionary dict;
  for (const auto& [display, id] : assignments) dict[display] = id;
  return dict;
}

std::set<std::string> connectedDisplayIDs() {
  std::set<std::string> ids;
  for (const auto& descriptor : currentDisplayDescriptors()) ids.insert(descriptor.id);
  return ids;
}

}  // namespace

// A missing value or one that is not a string gives the default id. The result is not checked
// against the saved list, so it may be the no-layout id or name a layout that no longer exists.
std::string LayoutStore::getActiveLayoutId() const {
  auto value = defaults->object(storekeys::kActiveLayoutId);
  if (value && value->asString()) return *value->asString();
  return kDefaultLayoutID;
}

std::map<std::string, std::string> LayoutStore::activeLayoutAssignments() const {
  std::map<std::string, std::string> out;
  auto value = defaults->object(storekeys::kActiveLayoutIDsByDisplay);
  if (!value || !value->asDictionary()) return out;
  for (const auto& [display, id] : *value->asDictionary()) {
    // One value that is not a string discards the whole map, including entries already copied, so
    // that every display then follows the global id.
    if (!id.asString()) return {};
    out[display] = *id.asString();
  }
  return out;
}

void LayoutStore::storeActiveLayoutAssignments(
    const std::map<std::string, std::string>& assignments) {
  defaults->set(storekeys::kActiveLayoutIDsByDisplay, assignmentsValue(assignments));
}

void LayoutStore::storeActiveLayouts(const std::map<std::string, std::string>& assignments,
                                     const std::string& layoutId) {
  DefaultsDictionary values{{storekeys::kActiveLayoutIDsByDisplay, assignmentsValue(assignments)},
                            {storekeys::kActiveLayoutId, layoutId}};
  // The no-layout id must not reach this key: editingLayoutId reads it during suspension to find
  // the last real layout.
  if (layoutId != tessellonNoLayoutID) values[storekeys::kLastActiveLayoutId] = layoutId;
  defaults->setValues(values);
  recordLayoutActivation(layoutId, std::nullopt);
}

// A display's own entry is returned without checking that its layout is still saved, while a
// global id must be found in the list. Empty means that no layout applies to this display.
std::optional<std::string> LayoutStore::activeLayoutID(const std::string& displayID) {
  auto assignments = activeLayoutAssignments();
  if (auto it = assignments.find(displayID); it != assignments.end()) {
    if (it->second == tessellonNoLayoutID) return std::nullopt;
    return it->second;
  }
  std::string global = getActiveLayoutId();
  if (global == tessellonNoLayoutID) return std::nullopt;
  auto layouts = getSavedLayouts();
  const NamedLayout* layout = findLayout(layouts, global);
  if (!layout) return std::nullopt;
  auto canvases = displayLayouts(*layout);
  // A layout with no canvas or one canvas applies to any display without an entry. With two or
  // more it covers only the displays it names: canvases for A and B leave a display C with no
  // layout.
  if (canvases.size() < 2) return global;
  for (const auto& canvas : canvases)
    if (canvas.display.id == displayID) return global;
  return std::nullopt;
}

void LayoutStore::activateLayout(const std::string& layoutId, const std::string& displayID) {
  auto assignments = activeLayoutAssignments();
  if (layoutId == tessellonNoLayoutID) {
    assignments[displayID] = tessellonNoLayoutID;
    // Another display that keeps a real layout makes that layout the global one.
    std::string global = tessellonNoLayoutID;
    // The map is ordered by display id, so the first real entry wins, whether or not its display
    // is connected. With A set to no layout, B to x and C to y, the global id becomes x.
    for (const auto& [display, id] : assignments) {
      if (id != tessellonNoLayoutID) {
        global = id;
        break;
      }
    }
    storeActiveLayouts(assignments, global);
    return;
  }
  auto layouts = getSavedLayouts();
  const NamedLayout* layout = findLayout(layouts, layoutId);
  // An unknown id leaves all stored values as they were.
  if (!layout) return;
  auto canvases = displayLayouts(*layout);
  if (canvases.size() < 2) {
    assignments[displayID] = layoutId;
  } else {
    // A layout with several canvases takes over each display it names, connected or not. The
    // requested display gets an entry only if it is one of them.
    for (const auto& canvas : canvases) assignments[canvas.display.id] = layoutId;
  }
  storeActiveLayouts(assignments, layoutId);
}

void LayoutStore::activateLayoutOnItsSavedDisplays(const std::string& layoutId) {
  auto layouts = getSavedLayouts();
  const NamedLayout* layout = findLayout(layouts, layoutId);
  // Without a saved layout there are no canvases to assign, so only the global id changes and
  // existing display entries stay in force.
  if (layoutId == tessellonNoLayoutID || !layout) {
    setActiveLayoutId(layoutId);
    return;
  }
  auto assignments = activeLayoutAssignments();
  auto canvases = displayLayouts(*layout);
  for (const auto& canvas : canvases) assignments[canvas.display.id] = layoutId;
  auto connected = connectedDisplayIDs();
  bool anyConnected = std::any_of(canvases.begin(), canvases.end(), [&](const DisplayLayout& c) {
    return connected.count(c.display.id) > 0;
  });
  // Such a layout also gets an entry for the designer's display, or for the main display when
  // there is none. The entries made above for its saved displays remain beside it.
  if (canvases.size() <= 1 || !anyConnected) {
    // Answered for the layout that was active before this call.
    std::optional<std::string> target = selectedDesignerDisplayID(std::nullopt);
    if (!target) {
      if (auto main = mainDisplayDescriptor()) target = main->id;
    }
    if (target) assignments[*target] = layoutId;
  }
  storeActiveLayouts(assignments, layoutId);
}

// Entries of displays that are away keep their real layouts. When no entry needs changing, the map
// is not rewritten and only the global id is set.
void LayoutStore::activateNoLayoutEverywhere() {
  auto assignments = activeLayoutAssignments();
  const auto connected = connectedDisplayIDs();
  bool changed = false;
  for (auto& [display, id] : assignments) {
    if (!connected.count(display) || id == tessellonNoLayoutID) continue;
    id = tessellonNoLayoutID;
    changed = true;
  }
  if (changed)
    storeActiveLayouts(assignments, tessellonNoLayoutID);
  else
    setActiveLayoutId(tessellonNoLayoutID);
}

// A display whose entry is erased falls back to the global id. Neither that id nor the last active
// one is touched here, so a caller deleting a layout has to deal with them itself.
void LayoutStore::removeLayoutFromActiveAssignments(const std::string& layoutId) {
  auto assignments = activeLayoutAssignments();
  std::erase_if(assignments, [&](const auto& entry) { return entry.second == layoutId; });
  storeActiveLayoutAssignments(assignments);
}

// Only entries of connected displays count, and a single real one means not suspended, whatever
// the global id says. The global id decides only when no connected display has an entry.
bool LayoutStore::isLayoutSuspended() const {
  auto connected = connectedDisplayIDs();
  bool anyEntry = false;
  for (const auto& [display, id] : activeLayoutAssignments()) {
    if (!connected.count(display)) continue;
    anyEntry = true;
    if (id != tessellonNoLayoutID) return false;
  }
  if (anyEntry) return true;
  return getActiveLayoutId() == tessellonNoLayoutID;
}

// Leaves the per-display map alone, so a display with its own entry does not follow this change.
void LayoutStore::setActiveLayoutId(const std::string& layoutId) {
  if (layoutId == tessellonNoLayoutID) {
    defaults->set(storekeys::kActiveLayoutId, layoutId);
    return;
  }
  defaults->setValues(
      {{storekeys::kActiveLayoutId, layoutId}, {storekeys::kLastActiveLayoutId, layoutId}});
  recordLayoutActivation(layoutId, std::nullopt);
}

void LayoutStore::recordLayoutActivation(const std::string& layoutId,
                                         const std::optional<std::vector<NamedLayout>>& given) {
  if (layoutId == tessellonNoLayoutID) return;
  std::vector<NamedLayout> layouts = given ? *given : getSavedLayouts();
  const NamedLayout* layout = findLayout(layouts, layoutId);
  if (!layout) return;

  // Slots are gathered from the layout's own grid and from each canvas, since an application may
  // be placed in only one of them. The pointers refer into the local list, which must outlive the
  // loop below.
  std::vector<const WindowSlot*> slots;
  for (const auto& slot : layout->config.slots) slots.push_back(&slot);
  if (layout->displayLayouts)
    for (const auto& canvas : *layout->displayLayouts)
      for (const auto& slot : canvas.config.slots) slots.push_back(&slot);

  std::vector<std::string> appKeys;
  for (const WindowSlot* slot : slots) {
    auto name = assignedAppName(*slot);
    if (!name) continue;
    appKeys.push_back(lowercased(*name));
    // Such a slot is remembered under both fixed keys as well as its own name, so a lookup by
    // either key finds this layout.
    if (isChatGPTAppName(*name)) {
      appKeys.push_back("codex");
      appKeys.push_back("chatgpt");
    }
  }
  manager_.settings().rememberLastActiveLayout(appKeys, layoutId);
}

// A given id is returned unchecked. During suspension the global id may name no layout to edit, so
// the last real one is used instead.
std::string LayoutStore::editingLayoutId(const std::optional<std::string>& layoutId) const {
  if (layoutId) return *layoutId;
  if (isLayoutSuspended())
    return defaults->stringForKey(storekeys::kLastActiveLayoutId).value_or("");
  return getActiveLayoutId();
}

std::optional<NamedLayout> LayoutStore::activeLayoutForEditing(
    const std::optional<std::string>& layoutId) {
  std::string id = editingLayoutId(layoutId);
  auto layouts = getSavedLayouts();
  if (const NamedLayout* layout = findLayout(layouts, id)) return *layout;
  return std::nullopt;
}

// One stored selection serves all layouts, so it counts only if this layout has a canvas for that
// display; otherwise the first canvas is used. The stored value is not corrected. Empty means that
// the layout was not found or has no canvases.
std::optional<std::string> LayoutStore::selectedDesignerDisplayID(
    const std::optional<std::string>& layoutId) {
  auto layout = activeLayoutForEditing(layoutId);
  if (!layout) return std::nullopt;
  auto canvases = displayLayouts(*layout);
  if (auto stored = defaults->object(storekeys::kSelectedLayoutDisplayID);
      stored && stored->asString()) {
    for (const auto& canvas : canvases)
      if (canvas.display.id == *stored->asString()) return *stored->asString();
  }
  if (canvases.empty()) return std::nullopt;
  return canvases.front().display.id;
}

void LayoutStore::setSelectedDesignerDisplayID(const std::string& displayID) {
  defaults->set(storekeys::kSelectedLayoutDisplayID, displayID);
}

std::vector<DisplayLayout> LayoutStore::displayLayouts(const NamedLayout& layout) const {
  return layout.displayLayouts.value_or(std::vector<DisplayLayout>{});
}

bool LayoutStore::isDisplayComboAvailable(const NamedLayout& layout) const {
  auto canvases = displayLayouts(layout);
  if (canvases.size() < 2) return true;
  return std::all_of(canvases.begin(), canvases.end(), [](const DisplayLayout& canvas) {
    return screenMatching(canvas.display).has_value();
  });
}

bool LayoutStore::addDisplayToActiveLayout(const TessellonDisplayDescriptor& display,
                                           const std::optional<std::string>& layoutId) {
  std::string id = editingLayoutId(layoutId);
  auto layouts = getSavedLayouts();
  NamedLayout* layout = findLayout(layouts, id);
  if (!layout) return false;
  auto canvases = displayLayouts(*layout);
  for (const auto& canvas : canvases) {
    if (canvas.display.id == display.id) {
      setSelectedDesignerDisplayID(display.id);
      return true;
    }
  }
  // A layout without a canvas list starts from an empty one; the store gives
  // every layout a list whenever a display is known, so this is rare.
  canvases.push_back(DisplayLayout{display, makeEmptyGridConfig(6, 4), std::nullopt, std::nullopt});
  // Ids are made unique across the canvases after the new one is added, because the slots of a
  // fresh grid may share ids with existing ones.
  layout->displayLayouts = globallyUniqueSlotIDs(canvases);
  if (!storeSavedLayouts(layouts)) return false;
  setSelectedDesignerDisplayID(display.id);
  return true;
}

// A display without a canvas gets the first canvas's grid, so the result alone does not show that
// the display was found. The layout's own grid is used only when there are no canvases.
GridConfig LayoutStore::config(const NamedLayout& layout,
                               const std::optional<std::string>& displayID) const {
  auto canvases = displayLayouts(layout);
  if (displayID) {
    for (const auto& canvas : canvases)
      if (canvas.display.id == *displayID) return canvas.config;
  }
  if (!canvases.empty()) return canvases.front().config;
  return layout.config;
}

// Canvases whose display matches no screen are left out, so the result may be shorter than the
// canvas list or empty. Without a given layout, a suspended state resolves the last real layout.
std::vector<ResolvedDisplayLayout> LayoutStore::resolvedDisplayLayouts(
    const std::optional<NamedLayout>& given) {
  std::optional<NamedLayout> layout = given ? given : activeLayoutForEditing(std::nullopt);
  std::vector<ResolvedDisplayLayout> out;
  if (!layout) return out;
  for (const auto& canvas : displayLayouts(*layout))
    if (auto screen = screenMatching(canvas.display))
      out.push_back(ResolvedDisplayLayout{layout->id, canvas, *screen});
  return out;
}

}  // namespace tessellon
