// The layout designer and settings window. Until its own issue fills it, it
// holds only whether one of its shortcut recorders is recording, which the
// global shortcuts consult.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/grid_config.h"
#include "platform/defaults/user_defaults.h"

namespace tessellon {

// What the status menu's "Layout Designer" command hands the window: the
// grid to edit, the layout it belongs to and the settings to restore when
// the window closes without saving.
struct DesignerHandOff {
  GridConfig activeConfig;
  std::optional<std::string> layoutId;
  std::vector<std::pair<std::string, DefaultsValue>> originalOverlaySettings;
};

class Designer {
 public:
  // While a recorder records, the layout and expansion shortcuts stand down.
  bool isRecordingAnyShortcut() const { return recording_; }
  // Set by the shortcut recorder when it starts and stops; filled by the designer's issue.
  void setRecordingAnyShortcut(bool recording) { recording_ = recording; }

  // Loads the hand-off into the editor and shows the window; filled by the designer's issue.
  void showWithHandOff(const DesignerHandOff& handOff) { handOffs_.push_back(handOff); }
  const std::vector<DesignerHandOff>& handOffs() const { return handOffs_; }

 private:
  bool recording_ = false;
  std::vector<DesignerHandOff> handOffs_;
};

}  // namespace tessellon
