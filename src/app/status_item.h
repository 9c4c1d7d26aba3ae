// The status item on Linux: a tray icon (StatusNotifierItem over D-Bus, or the
// XEmbed tray, whichever Qt finds). A click opens the status menu as our own
// popup window at the icon.
#pragma once

#include <QIcon>
#include <memory>
#include <string>

#include "app/status_menu.h"

namespace tessellon {

// The program's own icon, drawn in the brand colour: the tray shows it, and
// the permission card offers it with the program's file.
QIcon tessellonIcon();

class TrayStatusItem : public StatusItem {
 public:
  // None when the process has no Qt application (the self-test, unit tests).
  // `noTray` is set when the desktop has no tray yet; the icon docks in one
  // that appears later.
  static std::shared_ptr<TrayStatusItem> create(const std::string& tooltip,
                                                std::shared_ptr<StatusMenu> menu, bool* noTray);
  // Called after every build of the menu, so an open popup shows the new rows.
  virtual void menuRebuilt() = 0;
  // What a click on the icon does: opens the menu below it, or at the pointer
  // where the tray gives no geometry.
  virtual void iconClicked() = 0;
};

}  // namespace tessellon
