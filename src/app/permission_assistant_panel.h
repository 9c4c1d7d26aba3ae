// The permission assistant's floating panel: a borderless window at the
// floating level that never becomes the key or main window, so clicks in it
// leave the keyboard with the settings window; shown on every desktop and
// over full-screen windows. Its frame is kept in the program's bottom-left
// coordinates.
#pragma once

#include <QWidget>

#include "base/geometry.h"
#include "platform/own_windows.h"

namespace tessellon {

class TessellonPermissionAssistantContentView;

class TessellonPermissionAssistantPanel : public QWidget {
 public:
  // Takes the card as its content.
  explicit TessellonPermissionAssistantPanel(TessellonPermissionAssistantContentView* content);

  bool canBecomeKey() const { return false; }
  bool canBecomeMain() const { return false; }
  const OwnWindowTraits& traits() const { return traits_; }
  int level() const { return traits_.level; }
  TessellonPermissionAssistantContentView* content() const { return content_; }

  // The frame last set, bottom-left coordinates.
  const Rect& frame() const { return frame_; }
  // Moves the panel; `animate` slides it there.
  void setFrame(const Rect& frame, bool animate);
  bool lastFrameChangeAnimated() const { return lastAnimated_; }
  // Shows the panel in front of its level whether or not the program is active.
  void orderFront();
  void orderOut();
  bool isShown() const { return isVisible(); }

 private:
  QRect qtGeometry(const Rect& frame) const;

  TessellonPermissionAssistantContentView* content_;
  OwnWindowTraits traits_;
  Rect frame_;
  bool lastAnimated_ = false;
};

}  // namespace tessellon
