// The permission assistant's floating panel: a borderless panel at the
// floating level that never becomes the key or main window, so clicks in it
// leave the keyboard with the settings window; shown on every desktop and
// over full-screen windows.
#pragma once

#include "base/geometry.h"
#include "platform/qt/ui_panel.h"

namespace tessellon {

class TessellonPermissionAssistantContentView;

class TessellonPermissionAssistantPanel : public ui::Panel {
 public:
  // Takes the card as its content view.
  explicit TessellonPermissionAssistantPanel(TessellonPermissionAssistantContentView* content);
  ~TessellonPermissionAssistantPanel() override;

  TessellonPermissionAssistantContentView* content() const { return content_; }

  // The frame last set, bottom-left coordinates: where the panel is, or is
  // sliding to.
  const Rect& frame() const { return frame_; }
  // Moves the panel; `animate` slides it there.
  void setFrame(const Rect& frame, bool animate);
  bool lastFrameChangeAnimated() const { return lastAnimated_; }
  bool isShown() const { return isVisible(); }

 private:
  TessellonPermissionAssistantContentView* content_;
  Rect frame_;
  bool lastAnimated_ = false;
};

}  // namespace tessellon
