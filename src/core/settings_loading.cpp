// Start-up preparation of the settings domain: registering the defaults and
// loading the saved feature switches and per-application layout memory.
#include "core/settings_catalog.h"
#include "core/tessellon_manager.h"

namespace tessellon {

void TessellonManager::registerOverlayDefaults() {
  defaults->registerDefaults(settings::registeredDefaults());
}

void TessellonManager::loadSavedConfig() {
  const UserDefaults& d = *defaults;
  layout.activeConfig = loadGridConfig(std::nullopt);
  // Only stores when neither a stored nor a registered value exists.
  if (!d.object(settings::enableOverlays.key)) defaults->set(settings::enableOverlays.key, true);
  featureSettings.isSyncEnabled = settings::isSyncEnabled.read(d);
  featureSettings.isLayoutMemoryEnabled = settings::isLayoutMemoryEnabled.read(d);
  featureSettings.isAnchorAppsEnabled = settings::isAnchorAppsEnabled.read(d);
  featureSettings.isRememberLastActiveLayoutEnabled =
      settings::rememberLastActiveLayoutPerApp.read(d);
  // One value that is not a string makes the whole memory read as empty.
  featureSettings.lastActiveLayoutIdByApp = settings::lastActiveLayoutIdByApp.read(d);
}

}  // namespace tessellon
