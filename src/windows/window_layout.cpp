// The window layout's snapshot and restore.
#include "windows/window_layout.h"

namespace tessellon {

WindowLayout::Snapshot WindowLayout::snapshot() const {
  return Snapshot{managed_.targetPIDs, managed_.targetWindows, layout_.activeConfig};
}

void WindowLayout::restore(const Snapshot& snapshot) {
  managed_.targetPIDs = snapshot.targetPIDs;
  managed_.targetWindows = snapshot.targetWindows;
  layout_.activeConfig = snapshot.activeConfig;
}

}  // namespace tessellon
