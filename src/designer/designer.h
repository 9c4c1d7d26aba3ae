// The layout designer and settings window. Until its own issue fills it, it
// holds only whether one of its shortcut recorders is recording, which the
// global shortcuts consult.
#pragma once

namespace tessellon {

class Designer {
 public:
  // While a recorder records, the layout and expansion shortcuts stand down.
  bool isRecordingAnyShortcut() const { return recording_; }
  // Set by the shortcut recorder when it starts and stops; filled by the designer's issue.
  void setRecordingAnyShortcut(bool recording) { recording_ = recording; }

 private:
  bool recording_ = false;
};

}  // namespace tessellon
