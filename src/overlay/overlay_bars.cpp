/*
 * Decides whether window changes are followed by asking the layouts and both settings objects
 * afresh on each call, caching nothing.
 */
#include "overlay/overlay_bars.h"

#include "core/layout_store.h"
#include "core/overlay_settings.h"
#include "core/settings.h"
#include "core/tessellon_manager.h"

namespace tessellon {

bool OverlayBars::shouldObserveWindowChanges() const {
  if (manager_.layouts().isLayoutSuspended()) return false;
  return manager_.settings().isSyncEnabled() || OverlaySettings::current().enabled;
}

}  // namespace tessellon
