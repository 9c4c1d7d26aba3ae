// Start-up preparation of the settings domain: registering the defaults and
// loading the saved feature switches and per-application layout memory.
#include "core/registered_defaults.h"
#include "core/setting_keys.h"
#include "core/tessellon_manager.h"

namespace tessellon {

void TessellonManager::registerOverlayDefaults() {
  defaults->registerDefaults(registeredSettingDefaults());
}

void TessellonManager::loadSavedConfig() {
  using namespace keys;
  UserDefaults& d = *defaults;
  layout.activeConfig = loadGridConfig(std::nullopt);
  // Only stores when neither a stored nor a registered value exists.
  if (!d.object(kEnableOverlays)) d.set(kEnableOverlays, true);

  auto switchWithFallback = [&d](const char* key, bool whenAbsent) {
    bool value = d.boolForKey(key);
    return d.object(key) ? value : whenAbsent;
  };
  settings.isSyncEnabled = switchWithFallback(kIsSyncEnabled, true);
  settings.isLayoutMemoryEnabled = d.boolForKey(kIsLayoutMemoryEnabled);
  settings.isAnchorAppsEnabled = switchWithFallback(kIsAnchorAppsEnabled, true);
  settings.isRememberLastActiveLayoutEnabled =
      switchWithFallback(kRememberLastActiveLayoutPerApp, true);

  // One value that is not a string makes the whole memory unreadable (empty).
  settings.lastActiveLayoutIdByApp.clear();
  if (auto dict = d.dictionaryForKey(kLastActiveLayoutIdByApp)) {
    std::map<std::string, std::string> memory;
    bool allStrings = true;
    for (const auto& [app, value] : *dict) {
      if (!value.asString()) {
        allStrings = false;
        break;
      }
      memory[app] = *value.asString();
    }
    if (allStrings) settings.lastActiveLayoutIdByApp = std::move(memory);
  }
}

}  // namespace tessellon
