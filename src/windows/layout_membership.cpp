// Whether an application belongs to the applied layout, over the installed platform.
#include "windows/app_lookup.h"
#include "windows/window_layout.h"

namespace tessellon {

bool WindowLayout::isAppInCurrentLayout(const RunningApplication& app) const {
  return appLookup().isAppInCurrentLayout(app, managed_.targetPIDs, runtimeSlotAppNames());
}

}  // namespace tessellon
