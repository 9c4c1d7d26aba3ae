// The settings feature: the four feature switches and the per-application
// layout memory mirrored from the settings domain in force, the auto-switch
// setting, and the start-up registration and loading of the settings.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/settings_state.h"
#include "model/settings_domain.h"

namespace tessellon {

class TessellonManager;

class Settings {
 public:
  explicit Settings(TessellonManager& manager) : manager_(manager) {}

  // "autoSwitchLayoutOnActivation": only a stored or registered Boolean counts.
  bool isAutoSwitchLayoutEnabled() const;
  // Writes the key (even when unchanged) and rebuilds the status menu.
  void setAutoSwitchLayoutEnabled(bool enabled);
  // Registers the 31 setting defaults into the domain in force.
  void registerOverlayDefaults();
  // Loads the active grid, the four feature switches and the per-app memory.
  void loadSavedConfig();

  bool isSyncEnabled() const { return state_.isSyncEnabled; }
  bool isLayoutMemoryEnabled() const { return state_.isLayoutMemoryEnabled; }
  bool isAnchorAppsEnabled() const { return state_.isAnchorAppsEnabled; }
  bool isRememberLastActiveLayoutEnabled() const {
    return state_.isRememberLastActiveLayoutEnabled;
  }
  // ---- Feature switches written by the status menu's commands (settings.cpp)
  // Each mirrors the value and writes it under its key at once.
  void setSyncEnabled(bool enabled);
  void setLayoutMemoryEnabled(bool enabled);
  void setAnchorAppsEnabled(bool enabled);
  void setRememberLastActiveLayoutEnabled(bool enabled);
  // ---- End of feature switches
  const std::map<std::string, std::string>& lastActiveLayoutIdByApp() const {
    return state_.lastActiveLayoutIdByApp;
  }
  // A plain store of the in-memory per-application memory; the caller writes
  // the setting itself when it means to (the self-test puts it back this way).
  void setLastActiveLayoutIdByApp(std::map<std::string, std::string> memory) {
    state_.lastActiveLayoutIdByApp = std::move(memory);
  }
  // Makes `layoutId` the last active layout of each application key
  // (lower-cased names) and stores the memory when that changed it.
  void rememberLastActiveLayout(const std::vector<std::string>& appKeys,
                                const std::string& layoutId);

 private:
  TessellonManager& manager_;
  SettingsState state_;
  CurrentSettingsDomain defaults;
};

}  // namespace tessellon
