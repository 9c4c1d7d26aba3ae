// Start-up preparation of the settings domain: registering the defaults and
// loading the saved feature switches and per-application layout memory.
#include "core/settings_catalog.h"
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
  this->settings.isSyncEnabled = settings::isSyncEnabled.read(d);
  this->settings.isLayoutMemoryEnabled = settings::isLayoutMemoryEnabled.read(d);
  this->settings.isAnchorAppsEnabled = settings::isAnchorAppsEnabled.read(d);
  this->settings.isRememberLastActiveLayoutEnabled = settings::rememberLastActiveLayoutPerApp.read(d);
  // One value that is not a string makes the whole memory read as empty.
  this->settings.lastActiveLayoutIdByApp = settings::lastActiveLayoutIdByApp.read(d);
}

}  // namespace tessellon
