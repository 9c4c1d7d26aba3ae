// The panel of one bar over a managed window. So far its window level, which
// the bars' own issue gives every bar panel it builds.
#pragma once

#include "platform/qt/ui_types.h"

namespace tessellon {

class WindowOverlayPanel {
 public:
  // The bars share the normal level with the windows they sit on, below the
  // status level at which the Navigator's panels float.
  static constexpr int overlayWindowLevel = ui::kNormalLevel;
};

}  // namespace tessellon
