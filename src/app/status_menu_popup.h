// The status menu shown as our own popup window at the tray icon: tray menus
// over StatusNotifierItem are plain and cannot hold the painted switch rows.
// It draws the menu's rows, follows the mouse and the keyboard (up, down,
// return, space, escape, and the rows' key equivalents), closes on a click outside and tells the
// menu's delegate of opening, highlighting and closing as a menu does.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "app/status_menu.h"
#include "base/geometry.h"
#include "platform/qt/ui_image.h"

namespace tessellon {

// The image a row shows: its symbol (a template unless tinted), its icon
// filled with its tint (`rowColor` without one), or the application's icon;
// null when the symbol or icon cannot be had.
ui::Image menuItemImage(const MenuImage& image, const QColor& rowColor);

class StatusMenuPopup : public QWidget {
 public:
  explicit StatusMenuPopup(std::shared_ptr<StatusMenu> menu);
  ~StatusMenuPopup() override;

  // Opens the menu (its delegate rebuilds it) with the top-left corner at
  // `topLeft` in screen coordinates (bottom-left origin), kept on the screen;
  // where it does not fit below, it opens above `anchor` (the icon), or
  // above `topLeft` without one.
  void popUp(Point topLeft, std::optional<Rect> anchor = std::nullopt);
  // Lays the rows out again after the menu was rebuilt.
  void menuRebuilt();

  // The row under a point of this widget, or -1; the rows are the menu's items in order.
  int rowAt(QPoint point) const;
  QRect rowRect(int row) const;
  int highlightedRow() const { return highlighted_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void layoutRows();
  void setHighlighted(int row);
  void moveHighlight(int step);
  void activate(int row);
  // The enabled row whose key equivalent and modifiers the press matches, or -1.
  int rowForKeyEquivalent(const QKeyEvent& event) const;
  bool selectable(int row) const;
  std::shared_ptr<StatusMenuItem> itemAt(int row) const;
  // A point of this widget in the switch row's own coordinates (y up).
  Point pointInRow(int row, QPoint point) const;

  std::shared_ptr<StatusMenu> menu_;
  std::vector<std::shared_ptr<StatusMenuItem>> items_;
  std::vector<QRect> rects_;
  int highlighted_ = -1;
  int pressedSwitch_ = -1;
  bool open_ = false;
  bool pressedInside_ = false;
  QPoint openedAt_;  // the pointer when the menu opened, in global coordinates
};

}  // namespace tessellon
