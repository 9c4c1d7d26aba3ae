// The tray icon and its menu, over Qt's QSystemTrayIcon.
#include "app/status_item.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "core/rgba_color.h"

namespace tessellon {
namespace {

// No SVG icon ships yet: a window split in three columns, drawn in the brand colour.
QIcon statusIcon() {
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

// Menu titles show `&` as itself, not as a mnemonic.
QString menuTitle(const std::string& text) {
  return QString::fromStdString(text).replace('&', QStringLiteral("&&"));
}

class QtTrayStatusItem : public TrayStatusItem {
 public:
  explicit QtTrayStatusItem(const std::string& tooltip) {
    menu_.setTitle(QStringLiteral("Tessellon"));
    tray_.setIcon(statusIcon());
    tray_.setToolTip(QString::fromStdString(tooltip));
    tray_.setContextMenu(&menu_);
    // A left click opens the same menu, as the status item does.
    QObject::connect(&tray_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       if (reason == QSystemTrayIcon::Trigger)
                         menu_.popup(tray_.geometry().bottomLeft());
                     });
    tray_.show();
  }

  void rebuildMenu(const std::vector<NamedLayout>& layouts, const std::string& activeId,
                   std::function<void(const std::string&)> onSelectLayout) override {
    menu_.clear();
    for (const NamedLayout& layout : layouts) {
      QAction* action = menu_.addAction(menuTitle(layout.name));
      action->setCheckable(true);
      action->setChecked(layout.id == activeId);
      const std::string id = layout.id;
      QObject::connect(action, &QAction::triggered, [onSelectLayout, id] { onSelectLayout(id); });
    }
    menu_.addSeparator();
    QAction* quit = menu_.addAction(QStringLiteral("Quit"));
    QObject::connect(quit, &QAction::triggered, [] { QApplication::quit(); });
  }

 private:
  QMenu menu_;
  QSystemTrayIcon tray_;
};

}  // namespace

std::unique_ptr<TrayStatusItem> TrayStatusItem::create(const std::string& tooltip, bool* noTray) {
  *noTray = false;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    *noTray = true;
    return nullptr;
  }
  return std::make_unique<QtTrayStatusItem>(tooltip);
}

}  // namespace tessellon
