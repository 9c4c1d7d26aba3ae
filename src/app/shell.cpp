// The shell's construction.
#include "app/shell.h"

namespace tessellon {

// Teardown lowers the shared alive flag first, then cancels the three delayed work items and
// detaches the shell from the menu, which others may still own.
Shell::Shell(TessellonManager& manager) : manager_(manager) {}

Shell::~Shell() {
  *alive_ = false;
  if (chord_.modifierHUDWorkItem) chord_.modifierHUDWorkItem->cancel();
  if (notch_.notchDwellWorkItem) notch_.notchDwellWorkItem->cancel();
  if (menu_.tooltipWorkItem) menu_.tooltipWorkItem->cancel();
  if (menu_.mainMenu) menu_.mainMenu->setDelegate(nullptr);
}

bool Shell::hasStatusItem() const { return menu_.statusItem != nullptr; }

}  // namespace tessellon
