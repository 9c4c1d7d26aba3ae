// The shell's construction and the status menu's rebuilding.
#include "app/shell.h"

#include "app/status_item.h"
#include "core/layout_store.h"
#include "core/tessellon_manager.h"
#include "windows/window_layout.h"

namespace tessellon {

Shell::Shell(TessellonManager& manager) : manager_(manager) {}

Shell::~Shell() {
  *alive_ = false;
  if (chord_.modifierHUDWorkItem) chord_.modifierHUDWorkItem->cancel();
  if (notch_.notchDwellWorkItem) notch_.notchDwellWorkItem->cancel();
}

bool Shell::hasStatusItem() const { return tray_ != nullptr; }

void Shell::buildMenu() {
  if (statusMenuBuilder_) {
    statusMenuBuilder_();
    return;
  }
  if (!tray_) return;
  LayoutStore& store = manager_.layouts();
  WindowLayout* windows = &manager_.windows();
  tray_->rebuildMenu(store.getSavedLayouts(), store.getActiveLayoutId(),
                     [windows](const std::string& id) { windows->selectAndScheduleLayout(id); });
}

}  // namespace tessellon
