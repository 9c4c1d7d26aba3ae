// The status item on Linux: a tray icon (StatusNotifierItem over D-Bus, or the
// XEmbed tray, whichever Qt finds) with the status menu. For now the menu
// lists the saved layouts and Quit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/named_layout.h"

namespace tessellon {

class TrayStatusItem {
 public:
  // None when the process has no Qt application (the self-test, unit tests)
  // or the desktop has no tray at all; only the latter sets `noTray`.
  static std::unique_ptr<TrayStatusItem> create(const std::string& tooltip, bool* noTray);
  virtual ~TrayStatusItem() = default;

  // Fills the menu: one checkable entry per layout (the active one checked),
  // then Quit.
  virtual void rebuildMenu(const std::vector<NamedLayout>& layouts, const std::string& activeId,
                           std::function<void(const std::string&)> onSelectLayout) = 0;
};

}  // namespace tessellon
