// The layout operations of the designer and the Navigator: loading and saving
// one layout's grid for the designer's display, renaming and reordering.
// Each reads the saved list, changes it and stores it whole.
#include <algorithm>
#include <set>

#include "app/shell.h"
#include "base/log.h"
#include "base/text.h"
#include "core/layout_store.h"
#include "core/layout_store_keys.h"
#include "core/tessellon_manager.h"
#include "model/display_identity.h"
#include "model/saved_layout_repair.h"

namespace tessellon {

// Loads and saves the grid the designer is editing, and renames or moves layouts in the saved
// list. Loading and saving both settle on a layout id first and then on the canvas of the selected
// designer display, so the selection must be stored before either call. The first canvas and the
// layout's own grid are kept the same on save, as readers without a canvas use the latter. Moving
// a layout also rebuilds the menu once the new order is stored.
GridConfig LayoutStore::loadGridConfig(const std::optional<std::string>& layoutId) {
  std::string id = editingLayoutId(layoutId);
  auto layouts = getSavedLayouts();
  for (const auto& layout : layouts)
    if (layout.id == id) return config(layout, selectedDesignerDisplayID(id));
  if (!layouts.empty()) return layouts.front().config;
  return makeEmptyGridConfig(2, 2);
}

void LayoutStore::saveGridConfig(const GridConfig& given,
                                 const std::optional<std::string>& layoutId) {
  std::string targetId;
  // An explicit id wins. During suspension the last real layout is the target, then the first
  // saved one, then the default id, so a save always has an id to work with.
  if (layoutId) {
    targetId = *layoutId;
  } else if (isLayoutSuspended()) {
    if (auto last = defaults->stringForKey(storekeys::kLastActiveLayoutId)) {
      targetId = *last;
    } else {
      auto layouts = getSavedLayouts();
      targetId = layouts.empty() ? kDefaultLayoutID : layouts.front().id;
    }
  } else {
    targetId = getActiveLayoutId();
  }

  auto layouts = getSavedLayouts();
  GridConfig grid = removingDuplicateAppAssignments(given).config;
  auto it = std::find_if(layouts.begin(), layouts.end(),
                         [&](const NamedLayout& l) { return l.id == targetId; });
  // Saving under an unknown id creates a layout with that id instead of failing. It starts without
  // canvases, so its grid is held only in config.
  if (it == layouts.end()) {
    NamedLayout created;
    created.id = targetId;
    created.name = "Custom Layout";
    created.config = grid;
    layouts.push_back(created);
    storeSavedLayouts(layouts);
    return;
  }
  NamedLayout& layout = *it;

  // The lookup uses the target's id rather than the active layout, because the caller may be
  // saving a layout that is not in force.
  std::optional<std::string> targetDisplay = selectedDesignerDisplayID(targetId);
  if (!targetDisplay && layout.displayLayouts && !layout.displayLayouts->empty())
    targetDisplay = layout.displayLayouts->front().display.id;

  std::optional<size_t> canvasIndex;
  if (targetDisplay && layout.displayLayouts) {
    for (size_t i = 0; i < layout.displayLayouts->size(); ++i)
      if ((*layout.displayLayouts)[i].display.id == *targetDisplay) {
        canvasIndex = i;
        break;
      }
  }

  if (canvasIndex) {
    auto& canvases = *layout.displayLayouts;
    DisplayLayout& canvas = canvases[*canvasIndex];
    // An empty grid must not wipe the canvas of a display that is away.
    if (!screenMatching(canvas.display) && configHasAssignedApps(canvas.config) &&
        !configHasAssignedApps(grid)) {
      logLine("Ignoring empty save for disconnected display " + canvas.display.name + ".");
      return;
    }
    canvas.config = grid;
    std::set<std::string> assigned;
    for (const auto& slot : grid.slots)
      if (auto name = assignedAppName(slot)) assigned.insert(lowercased(*name));
    // An application is placed on one display of a layout at a time.
    for (size_t i = 0; i < canvases.size(); ++i) {
      if (i == *canvasIndex) continue;
      for (auto& slot : canvases[i].config.slots) {
        // Names are compared in lower case: saving "Editor" on one display empties a slot holding
        // "editor" on another. The window group goes too, so the emptied slot keeps nothing of the
        // old assignment.
        if (assigned.count(lowercased(slot.appName))) {
          slot.appName = std::string(kEmptySlotAppName);
          slot.windowGroup.reset();
        }
      }
    }
    canvases = globallyUniqueSlotIDs(canvases);
    // The layout's own grid mirrors the first canvas only; saving any other canvas must leave it
    // alone.
    if (*canvasIndex == 0) layout.config = grid;
  } else if (layout.displayLayouts && layout.displayLayouts->size() == 1) {
    (*layout.displayLayouts)[0].config = grid;
    layout.config = grid;
  } else if (layout.displayLayouts && layout.displayLayouts->size() >= 2) {
    logLine("Ignoring save with no matching display canvas for " + layout.name + ".");
    return;
  } else {
    layout.config = grid;
  }
  storeSavedLayouts(layouts);
}

// Returns false for an unknown id or a failed store. The new name is not compared with other
// layouts' names.
bool LayoutStore::renameLayout(const std::string& id, const std::string& name) {
  auto layouts = getSavedLayouts();
  auto it = std::find_if(layouts.begin(), layouts.end(),
                         [&](const NamedLayout& l) { return l.id == id; });
  if (it == layouts.end()) return false;
  it->name = name;
  return storeSavedLayouts(layouts);
}

// The target is the final position, counted after the layout has been taken out. Moving 0 to 2 in
// A, B, C, D first leaves B, C, D and then gives B, C, A, D. Equal or out-of-range positions
// return false and store nothing.
bool LayoutStore::reorderSavedLayouts(int64_t from, int64_t to) {
  auto layouts = getSavedLayouts();
  int64_t count = static_cast<int64_t>(layouts.size());
  if (from < 0 || from >= count || to < 0 || to >= count || from == to) return false;
  NamedLayout moved = layouts[from];
  layouts.erase(layouts.begin() + from);
  layouts.insert(layouts.begin() + to, moved);
  if (!storeSavedLayouts(layouts)) return false;
  manager_.shell().buildMenu();
  return true;
}

// Finds the position by id, so a caller need not know the current order. An unknown id returns
// false, as does a layout already at the target position.
bool LayoutStore::reorderSavedLayout(const std::string& id, int64_t to) {
  auto layouts = getSavedLayouts();
  for (size_t i = 0; i < layouts.size(); ++i)
    if (layouts[i].id == id) return reorderSavedLayouts(static_cast<int64_t>(i), to);
  return false;
}

}  // namespace tessellon
