// The status menu's tooltips go to the shared tooltip window. What shows is
// kept here too, so code without a Qt application (unit tests of the menu,
// the self-test) can see it; the window itself needs one.
#include "app/menu_tooltip.h"

#include <QApplication>

#include "app/tooltip_window.h"

namespace tessellon {
namespace {
std::optional<ShownMenuTooltip>& shown() {
  static std::optional<ShownMenuTooltip> value;
  return value;
}
bool hasWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }
}  // namespace

void showMenuTooltip(const std::string& text, Point point) {
  shown() = ShownMenuTooltip{text, point};
  if (hasWidgets()) CustomTooltipWindow::shared().show(QString::fromStdString(text), point);
}

void hideMenuTooltip() {
  shown().reset();
  if (hasWidgets()) CustomTooltipWindow::shared().hide();
}

std::optional<ShownMenuTooltip> shownMenuTooltip() { return shown(); }

}  // namespace tessellon
