// Construction and the one instance of the central manager, and the one
// computed setting declared among its properties.
#include "core/tessellon_manager.h"

#include "core/settings_catalog.h"

namespace tessellon {

TessellonManager& TessellonManager::shared() {
  // Function-local statics are initialised once, safely against concurrent first use.
  static TessellonManager* instance = new TessellonManager();
  return *instance;
}

// Every member takes its initial value from its declaration; construction reads
// no setting and registers, starts or creates nothing else.
TessellonManager::TessellonManager() = default;

bool TessellonManager::isAutoSwitchLayoutEnabled() const {
  return settings::autoSwitchLayoutOnActivation.read(*defaults);
}

void TessellonManager::setAutoSwitchLayoutEnabled(bool enabled) {
  defaults->set(settings::autoSwitchLayoutOnActivation.key, enabled);
  buildMenu();
}

void TessellonManager::buildMenu() {
  if (statusMenuBuilder) statusMenuBuilder();
}

}  // namespace tessellon
