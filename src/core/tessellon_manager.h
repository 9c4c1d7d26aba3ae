// TessellonManager: the one object that holds the program's run-time state.
// Its state is a set of feature-owned structures (each declared in its
// feature's folder, written only by that feature); its methods are declared
// here grouped by feature and defined in the feature's own files.
// Main thread only, except where a feature's state says otherwise.
#pragma once

#include "app/app_state.h"
#include "core/settings_state.h"
#include "model/grid_config.h"
#include "model/named_layout.h"
#include "overlay/overlay_state.h"
#include "model/settings_domain.h"
#include "quota/quota_state.h"
#include "status/status_state.h"
#include "windows/window_state.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessellon {

// The no-layout id: "No Layout" wherever a layout id is stored or compared.
inline constexpr const char* tessellonNoLayoutID = "__tessellon_no_layout__";

class TessellonManager {
 public:
  // The one instance, made on first use (thread-safe) and never released.
  static TessellonManager& shared();

  TessellonManager();  // only shared() and tests make one
  TessellonManager(const TessellonManager&) = delete;
  TessellonManager& operator=(const TessellonManager&) = delete;

  // ---- State, by owning feature -------------------------------------------------
  StatusMenuState menu;           // status item and menu (app/)
  SettingsState featureSettings;  // feature switches and per-app memory (core/)
  // The settings domain in force (model/settings_domain.h).
  CurrentSettingsDomain defaults;
  ActivationState activation;      // windows/ activation bookkeeping
  LayoutState layout;              // active layout, runtime slots, layout switching
  ManagedWindowState managed;      // managed windows per slot
  OverlayState overlay;            // overlay bars (overlay/)
  AgentStatusState agentStatus;    // status/
  MetricsState metrics;            // status/
  QuotaState quota;                // quota/
  HotKeyState hotKeyRefs;          // app/
  WindowMotionState motion;        // windows/ geometry and motion
  ModifierChordState chord;        // app/
  WindowEventsState windowEvents;  // windows/ events, sheets, display changes
  NotchState notch;                // app/
  TransferState transfers;         // status/
  TokenUsageState tokenUsage;      // status/

  // True while the standard settings domain is in force (not the self-test's).
  bool usesStandardDefaults() const { return usesStandardSettingsDomain(); }

  // ---- Settings (core/) --------------------------------------------------------
  // "autoSwitchLayoutOnActivation": only a stored or registered Boolean counts.
  bool isAutoSwitchLayoutEnabled() const;
  // Writes the key (even when unchanged) and rebuilds the status menu.
  void setAutoSwitchLayoutEnabled(bool enabled);
  // Registers the 31 setting defaults into the current `defaults`.
  void registerOverlayDefaults();
  // Loads the active grid, the four feature switches and the per-app memory.
  void loadSavedConfig();

  // ---- Saved-layout store (core/layout_store.cpp) -------------------------------
  // The stored layouts, decoded, repaired and written back when a repair changed them.
  std::vector<NamedLayout> getSavedLayouts();

  // ---- Active layouts per display (core/active_layouts.cpp) ---------------------
  std::string getActiveLayoutId() const;
  std::map<std::string, std::string> activeLayoutAssignments() const;
  std::optional<std::string> activeLayoutID(const std::string& displayID);
  void activateLayout(const std::string& layoutId, const std::string& displayID);
  void activateLayoutOnItsSavedDisplays(const std::string& layoutId);
  void removeLayoutFromActiveAssignments(const std::string& layoutId);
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

  // ---- Designer-facing layout operations (core/layout_editing.cpp) --------------
  GridConfig loadGridConfig(const std::optional<std::string>& layoutId);
  void saveGridConfig(const GridConfig& config, const std::optional<std::string>& layoutId);
  bool renameLayout(const std::string& id, const std::string& name);
  bool reorderSavedLayouts(int64_t from, int64_t to);
  bool reorderSavedLayout(const std::string& id, int64_t to);

  // ---- Status menu (app/) -------------------------------------------------------
  // Rebuilds the status menu through the builder that the shell installs; does
  // nothing before the shell exists (and in the self-test).
  void buildMenu();
  std::function<void()> statusMenuBuilder;

 private:
  void storeActiveLayoutAssignments(const std::map<std::string, std::string>& assignments);
  std::string editingLayoutId(const std::optional<std::string>& layoutId) const;
  // Encodes and stores the whole list; false (nothing stored) when encoding fails.
  bool storeSavedLayouts(const std::vector<NamedLayout>& layouts);
};

}  // namespace tessellon
