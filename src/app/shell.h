// The application shell: the status item and its menu, the global hot keys
// and shortcut monitors, the modifier chord and the top-of-screen hot zone.
// So far it holds their state and rebuilds the menu through the builder that
// the status menu installs.
#pragma once

#include <functional>
#include <utility>

#include "app/app_state.h"

namespace tessellon {

class Shell {
 public:
  // Rebuilds the status menu through the installed builder; does nothing
  // before the status menu exists (and in the self-test).
  void buildMenu();
  void setStatusMenuBuilder(std::function<void()> builder) {
    statusMenuBuilder_ = std::move(builder);
  }

  // Shows the guided permission assistant; filled by the assistant's issue.
  void presentAccessibilityAssistant(bool /*forceVisible*/,
                                     const std::function<void()>& /*onGranted*/) {}
  // Opens the layout designer window; filled by the designer's issue.
  void openLayoutDesigner() {}

  const StatusMenuState& menu() const { return menu_; }
  const HotKeyState& hotKeyRefs() const { return hotKeyRefs_; }
  const ModifierChordState& chord() const { return chord_; }
  const NotchState& notch() const { return notch_; }

 private:
  StatusMenuState menu_;
  HotKeyState hotKeyRefs_;
  ModifierChordState chord_;
  NotchState notch_;
  std::function<void()> statusMenuBuilder_;
};

}  // namespace tessellon
