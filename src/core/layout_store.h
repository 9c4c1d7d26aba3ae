// The layout store: the saved layouts (decoded, repaired and written back),
// which layout is in force globally and per display, and the designer's and
// the Navigator's operations on the list. It keeps nothing of its own: every
// call reads the stored values afresh from the settings domain in force.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/display_layout.h"
#include "model/grid_config.h"
#include "model/ids.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"

namespace tessellon {

class TessellonManager;

class LayoutStore {
 public:
  explicit LayoutStore(TessellonManager& manager) : manager_(manager) {}

  // ---- The saved list (layout_store.cpp) ----------------------------------------
  // The stored layouts, decoded, repaired and written back when a repair changed them.
  std::vector<NamedLayout> getSavedLayouts();
  // Encodes and stores the whole list; false (nothing stored) when encoding
  // fails. A stored list that cannot be read is kept aside first.
  bool storeSavedLayouts(const std::vector<NamedLayout>& layouts);

  // ---- Active layouts per display (active_layouts.cpp) ----------------------------
  std::string getActiveLayoutId() const;
  std::map<std::string, std::string> activeLayoutAssignments() const;
  std::optional<std::string> activeLayoutID(const std::string& displayID);
  void activateLayout(const std::string& layoutId, const std::string& displayID);
  void activateLayoutOnItsSavedDisplays(const std::string& layoutId);
  void removeLayoutFromActiveAssignments(const std::string& layoutId);
  // The "No Layout" choice for every connected display: the global id and
  // each connected display's entry become the no-layout id (an entry would
  // otherwise outrank the global id and keep its layout in force).
  void activateNoLayoutEverywhere();
  bool isLayoutSuspended() const;
  void setActiveLayoutId(const std::string& layoutId);
  void recordLayoutActivation(const std::string& layoutId,
                              const std::optional<std::vector<NamedLayout>>& layouts);
  std::optional<NamedLayout> activeLayoutForEditing(const std::optional<std::string>& layoutId);
  std::optional<std::string> selectedDesignerDisplayID(const std::optional<std::string>& layoutId);
  void setSelectedDesignerDisplayID(const std::string& displayID);
  std::vector<DisplayLayout> displayLayouts(const NamedLayout& layout) const;
  bool isDisplayComboAvailable(const NamedLayout& layout) const;
  bool addDisplayToActiveLayout(const TessellonDisplayDescriptor& display,
                                const std::optional<std::string>& layoutId);
  GridConfig config(const NamedLayout& layout, const std::optional<std::string>& displayID) const;
  std::vector<ResolvedDisplayLayout> resolvedDisplayLayouts(
      const std::optional<NamedLayout>& layout);

  // ---- Designer-facing operations (layout_editing.cpp) ----------------------------
  GridConfig loadGridConfig(const std::optional<std::string>& layoutId);
  void saveGridConfig(const GridConfig& config, const std::optional<std::string>& layoutId);
  bool renameLayout(const std::string& id, const std::string& name);
  bool reorderSavedLayouts(int64_t from, int64_t to);
  bool reorderSavedLayout(const std::string& id, int64_t to);

 private:
  void storeActiveLayoutAssignments(const std::map<std::string, std::string>& assignments);
  // The display entries and the layout in force, in one write: the next
  // start, after a kill at any moment, finds them naming the same layout.
  void storeActiveLayouts(const std::map<std::string, std::string>& assignments,
                          const std::string& layoutId);
  std::string editingLayoutId(const std::optional<std::string>& layoutId) const;

  TessellonManager& manager_;
  CurrentSettingsDomain defaults;
};

}  // namespace tessellon
