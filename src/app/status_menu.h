// The status menu as data: its rows (title, action, key equivalent, image,
// enabled flag, represented object, switch row) in the order the shell builds
// them, and the status item that anchors it. The popup window renders these
// rows; tests compare them directly. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "core/rgba_color.h"
#include "platform/pixel_image.h"

namespace tessellon {

class FeatureToggleMenuItemView;

// A row's image: a named symbol (marked template or tinted), a tinted
// Phosphor icon, or the icon of a running application.
struct MenuImage {
  enum class Source { symbol, phosphor, application };
  Source source = Source::symbol;
  std::string name;  // symbol or icon name, or the application's name
  bool isTemplate = false;
  std::optional<RGBAColor> tint;
  double size = 0;  // 0: the image's own size
  // The application's icon, copied when the menu was built.
  std::optional<PixelImage> pixels;
  bool operator==(const MenuImage&) const = default;
};

class StatusMenu;
class StatusMenuItem;

// The menu's delegate and its items' target: the shell.
class StatusMenuDelegate {
 public:
  virtual ~StatusMenuDelegate() = default;
  virtual void menuWillOpen(StatusMenu& menu) = 0;
  // `item` is none when nothing is highlighted.
  virtual void menuWillHighlight(StatusMenu& menu, const std::shared_ptr<StatusMenuItem>& item) = 0;
  virtual void menuDidClose(StatusMenu& menu) = 0;
  // Runs the item's action with the item as sender.
  virtual void sendAction(const std::shared_ptr<StatusMenuItem>& item) = 0;
};

class StatusMenuItem {
 public:
  static std::shared_ptr<StatusMenuItem> separator();

  bool isSeparator = false;
  std::string title;
  // The command's selector name ("toggleSync:"); empty for a row without one.
  std::string action;
  std::string keyEquivalent;
  uint64_t keyEquivalentModifierMask = 0;
  std::optional<MenuImage> image;
  bool isEnabled = true;
  bool state = false;  // the check mark; every row keeps it off
  std::optional<std::string> representedObject;
  // The switch row drawn in place of the title, for the three feature switches.
  std::shared_ptr<FeatureToggleMenuItemView> view;
  // The menu the item is in; none once it was removed.
  std::weak_ptr<StatusMenu> menu;
};

class StatusMenu : public std::enable_shared_from_this<StatusMenu> {
 public:
  explicit StatusMenu(std::string title) : title_(std::move(title)) {}

  const std::string& title() const { return title_; }
  const std::vector<std::shared_ptr<StatusMenuItem>>& items() const { return items_; }
  void addItem(std::shared_ptr<StatusMenuItem> item);
  void removeAllItems();
  // The first item with this title, none when there is none.
  std::shared_ptr<StatusMenuItem> itemWithTitle(const std::string& title) const;

  // The width the menu is shown at; the popup sets it from its rows.
  double width() const { return width_; }
  void setWidth(double width) { width_ = width; }

  StatusMenuDelegate* delegate() const { return delegate_; }
  void setDelegate(StatusMenuDelegate* delegate) { delegate_ = delegate; }

  // Closes the menu wherever it shows (the popup installs the closer).
  void cancelTracking() const {
    if (closer_) closer_();
  }
  void setCancelTrackingHandler(std::function<void()> closer) { closer_ = std::move(closer); }

 private:
  std::string title_;
  std::vector<std::shared_ptr<StatusMenuItem>> items_;
  double width_ = 0;
  StatusMenuDelegate* delegate_ = nullptr;
  std::function<void()> closer_;
};

// The status item: the tray icon that anchors the menu.
class StatusItem {
 public:
  virtual ~StatusItem() = default;
  // The icon's frame on screen (bottom-left origin); where the tray gives no
  // geometry, an empty one at the last click on the icon, none before any.
  virtual std::optional<Rect> buttonFrame() const = 0;
  virtual void setButtonHighlighted(bool highlighted) = 0;
  // Shows the menu with its top-left corner at `topLeft` (screen coordinates).
  virtual void popUpMenu(const std::shared_ptr<StatusMenu>& menu, Point topLeft) = 0;
};

// One line per row for comparing whole menus: the title, then the action,
// key equivalent, image, represented object, disabled mark and switch row
// where present, separated by " | ".
std::string describeMenuItem(const StatusMenuItem& item);
std::vector<std::string> describeMenu(const StatusMenu& menu);

}  // namespace tessellon
