// The settings feature: the auto-switch setting, the start-up registration of
// the defaults, the loading of the saved feature switches and per-application
// layout memory, and the writing of that memory.
#include "core/settings.h"

#include "app/shell.h"
#include "core/layout_store.h"
#include "core/settings_catalog.h"
#include "core/tessellon_manager.h"
#include "windows/window_layout.h"

namespace tessellon {

bool Settings::isAutoSwitchLayoutEnabled() const {
  return settings::autoSwitchLayoutOnActivation.read(*defaults);
}

void Settings::setAutoSwitchLayoutEnabled(bool enabled) {
  defaults->set(settings::autoSwitchLayoutOnActivation.key, enabled);
  manager_.shell().buildMenu();
}

void Settings::registerOverlayDefaults() {
  defaults->registerDefaults(settings::registeredDefaults());
}

void Settings::loadSavedConfig() {
  const UserDefaults& d = *defaults;
  manager_.windows().setActiveConfig(manager_.layouts().loadGridConfig(std::nullopt));
  // Only stores when neither a stored nor a registered value exists.
  if (!d.object(settings::enableOverlays.key)) defaults->set(settings::enableOverlays.key, true);
  state_.isSyncEnabled = settings::isSyncEnabled.read(d);
  state_.isLayoutMemoryEnabled = settings::isLayoutMemoryEnabled.read(d);
  state_.isAnchorAppsEnabled = settings::isAnchorAppsEnabled.read(d);
  state_.isRememberLastActiveLayoutEnabled = settings::rememberLastActiveLayoutPerApp.read(d);
  // One value that is not a string makes the whole memory read as empty.
  state_.lastActiveLayoutIdByApp = settings::lastActiveLayoutIdByApp.read(d);
}

void Settings::setSyncEnabled(bool enabled) {
  state_.isSyncEnabled = enabled;
  defaults->set(settings::isSyncEnabled.key, enabled);
}

void Settings::setLayoutMemoryEnabled(bool enabled) {
  state_.isLayoutMemoryEnabled = enabled;
  defaults->set(settings::isLayoutMemoryEnabled.key, enabled);
}

void Settings::setAnchorAppsEnabled(bool enabled) {
  state_.isAnchorAppsEnabled = enabled;
  defaults->set(settings::isAnchorAppsEnabled.key, enabled);
}

void Settings::setRememberLastActiveLayoutEnabled(bool enabled) {
  state_.isRememberLastActiveLayoutEnabled = enabled;
  defaults->set(settings::rememberLastActiveLayoutPerApp.key, enabled);
}

void Settings::rememberLastActiveLayout(const std::vector<std::string>& appKeys,
                                        const std::string& layoutId) {
  auto& memory = state_.lastActiveLayoutIdByApp;
  bool changed = false;
  for (const auto& key : appKeys) {
    auto it = memory.find(key);
    if (it != memory.end() && it->second == layoutId) continue;
    memory[key] = layoutId;
    changed = true;
  }
  if (!changed) return;
  DefaultsDictionary dict;
  for (const auto& [app, id] : memory) dict[app] = id;
  defaults->set(settings::lastActiveLayoutIdByApp.key, dict);
}

}  // namespace tessellon
