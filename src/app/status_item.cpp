// The tray icon over Qt's QSystemTrayIcon, opening the status menu's popup.
#include "app/status_item.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "app/status_menu_popup.h"
#include "core/rgba_color.h"
#include "platform/events.h"
#include "platform/qt/qt_coordinates.h"

namespace tessellon {

// No SVG icon ships yet: a window split in three columns, drawn in the brand colour.
QIcon tessellonIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const RGBAColor& c = tessellonBrandYellow;
  QPen pen(QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue), 0.84f));
  pen.setWidthF(2.5);
  painter.setPen(pen);
  painter.drawRoundedRect(QRectF(3, 6, 26, 20), 3, 3);
  painter.drawLine(QPointF(11.7, 6), QPointF(11.7, 26));
  painter.drawLine(QPointF(20.3, 6), QPointF(20.3, 26));
  return QIcon(pixmap);
}

namespace {

class QtTrayStatusItem : public TrayStatusItem {
 public:
  QtTrayStatusItem(const std::string& tooltip, std::shared_ptr<StatusMenu> menu)
      : menu_(std::move(menu)), popup_(menu_) {
    tray_.setIcon(tessellonIcon());
    tray_.setToolTip(QString::fromStdString(tooltip));
    // Either click opens the menu below the icon, as the status item does.
    QObject::connect(&tray_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                         iconClicked();
                     });
    tray_.show();
  }

  void iconClicked() override {
    setButtonHighlighted(true);
    // A tray over StatusNotifierItem gives no geometry: the place of the
    // click stands in for the icon's, also when a command that keeps the
    // menu open brings it back (the pointer is on the chosen row by then).
    if (tray_.geometry().isEmpty()) clickedAt_ = events().mouseLocation();
    const Rect button = buttonFrame().value_or(Rect(events().mouseLocation(), Size{0, 0}));
    popUpMenu(menu_, Point{button.minX(), button.minY()});
  }

  std::optional<Rect> buttonFrame() const override {
    const QRect g = tray_.geometry();
    if (!g.isEmpty()) return ui::fromQtRect(g);
    if (clickedAt_) return Rect(*clickedAt_, Size{0, 0});
    return std::nullopt;
  }
  void setButtonHighlighted(bool /*highlighted*/) override {}  // tray icons show no pressed state
  void popUpMenu(const std::shared_ptr<StatusMenu>& /*menu*/, Point topLeft) override {
    popup_.popUp(topLeft, buttonFrame());
  }
  void menuRebuilt() override { popup_.menuRebuilt(); }

 private:
  std::shared_ptr<StatusMenu> menu_;
  StatusMenuPopup popup_;
  QSystemTrayIcon tray_;
  // Where the icon was last clicked, for a tray that gives no geometry.
  std::optional<Point> clickedAt_;
};

}  // namespace

std::shared_ptr<TrayStatusItem> TrayStatusItem::create(const std::string& tooltip,
                                                       std::shared_ptr<StatusMenu> menu,
                                                       bool* noTray) {
  *noTray = false;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  // Without a tray yet the icon is made and shown all the same: Qt docks a
  // shown icon in a tray that appears later.
  *noTray = !QSystemTrayIcon::isSystemTrayAvailable();
  return std::make_shared<QtTrayStatusItem>(tooltip, std::move(menu));
}

}  // namespace tessellon
