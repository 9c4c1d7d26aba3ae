// The status menu's rows and their building from scratch on every opening.
#include "app/status_menu.h"

#include <algorithm>
#include <cstdio>

#include "app/feature_toggle_row.h"
#include "app/shell.h"
#include "base/bundle_info.h"
#include "base/text.h"
#include "core/layout_store.h"
#include "core/settings.h"
#include "core/tessellon_manager.h"
#include "model/ids.h"
#include "navigator/navigator.h"
#include "platform/keys.h"
#include "windows/window_layout.h"

namespace tessellon {

// Disabled as well as marked, so code that looks only at isEnabled cannot choose it. Its title
// stays empty; describeMenuItem prints it as "---".
std::shared_ptr<StatusMenuItem> StatusMenuItem::separator() {
  auto item = std::make_shared<StatusMenuItem>();
  item->isSeparator = true;
  item->isEnabled = false;
  return item;
}

// The menu owns its items and each item points back weakly, which avoids an ownership cycle.
// weak_from_this needs the menu itself to be held by a shared_ptr, as setupApp does with
// make_shared; on a plain object the back link would stay empty.
void StatusMenu::addItem(std::shared_ptr<StatusMenuItem> item) {
  item->menu = weak_from_this();
  items_.push_back(std::move(item));
}

// An item can outlive its place in the menu, since others may hold a shared_ptr to it. So the back
// link is cleared and a switch view is told that it is leaving before the list lets go of the
// rows. The width, delegate and closer are kept for the next build.
void StatusMenu::removeAllItems() {
  for (auto& item : items_) {
    item->menu.reset();
    if (item->view) item->view->viewWillMove(false);
  }
  items_.clear();
}

// Exact match on the title. Separators are skipped, so an empty title never finds one. Titles need
// not be unique: a layout may bear the name of another row, and then the upper one wins.
std::shared_ptr<StatusMenuItem> StatusMenu::itemWithTitle(const std::string& title) const {
  for (const auto& item : items_)
    if (!item->isSeparator && item->title == title) return item;
  return nullptr;
}

namespace {

// The order is fixed whatever the bits' order in the mask: option and command together give
// "opt+cmd+". A zero mask gives an empty string, so the key stands alone.
std::string modifierText(uint64_t mask) {
  std::string out;
  if (mask & keys::kModifierControl) out += "ctrl+";
  if (mask & keys::kModifierOption) out += "opt+";
  if (mask & keys::kModifierShift) out += "shift+";
  if (mask & keys::kModifierCommand) out += "cmd+";
  return out;
}

// Two decimals, so colours that differ by less than the rounding read the same in a comparison of
// menus.
std::string colorText(const RGBAColor& c) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f,%.2f,%.2f,%.2f", c.red, c.green, c.blue, c.alpha);
  return buffer;
}

// Leaves out the pixels: two application images with the same name and size read alike even if the
// icons differ. The size is cut to a whole number, and 0 (the image's own size) is not printed.
std::string imageText(const MenuImage& image) {
  std::string out;
  switch (image.source) {
    case MenuImage::Source::symbol:
      out = "symbol " + image.name;
      break;
    case MenuImage::Source::phosphor:
      out = "icon " + image.name;
      break;
    case MenuImage::Source::application:
      out = "app icon " + image.name;
      break;
  }
  if (image.isTemplate) out += " template";
  if (image.tint) out += " tint " + colorText(*image.tint);
  if (image.size > 0) out += " size " + std::to_string(static_cast<int>(image.size));
  return out;
}

}  // namespace

// The parts come in a fixed order and absent ones leave no gap. The refresh row reads "Refresh
// Layout | menuTriggerSnapGrid: | key opt+cmd+return | symbol arrow.clockwise template".
std::string describeMenuItem(const StatusMenuItem& item) {
  if (item.isSeparator) return "---";
  std::string out = item.title;
  if (!item.action.empty()) out += " | " + item.action;
  if (!item.keyEquivalent.empty()) {
    // A raw carriage return would break the one-line form, so it is spelled out.
    const std::string key = item.keyEquivalent == "\r" ? "return" : item.keyEquivalent;
    out += " | key " + modifierText(item.keyEquivalentModifierMask) + key;
  }
  if (item.image) out += " | " + imageText(*item.image);
  if (item.representedObject) out += " | object " + *item.representedObject;
  if (!item.isEnabled) out += " | disabled";
  if (item.state) out += " | checked";
  if (item.view) out += std::string(" | switch ") + (item.view->isOn() ? "on" : "off");
  return out;
}

std::vector<std::string> describeMenu(const StatusMenu& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu.items()) out.push_back(describeMenuItem(*item));
  return out;
}

// Empties and refills the same StatusMenu object, so whoever holds the menu keeps a valid one,
// while each row is a new object. A row pointer taken before a build is no longer in the menu
// afterwards and has no tooltip entry.
void Shell::buildMenu() {
  // Runs ahead of the check for a main menu, so the hook is called even when there is no menu to
  // fill.
  if (statusMenuBuilder_) statusMenuBuilder_();
  const std::shared_ptr<StatusMenu> menu = menu_.mainMenu;
  if (!menu) return;
  menu->removeAllItems();
  // The tooltips are keyed by the row's address. They must go together with the rows, because a
  // new row may be allocated at the address of a freed one and would inherit its text.
  menu_.menuItemTooltips.clear();
  menu->setDelegate(this);

  // Appends the row at once and returns it for the caller to complete, so the order of the calls
  // below is the order of the rows.
  auto add = [&](const std::string& title, const std::string& action) {
    auto item = std::make_shared<StatusMenuItem>();
    item->title = title;
    item->action = action;
    // Rows without a command cannot be chosen.
    item->isEnabled = !action.empty();
    menu->addItem(item);
    return item;
  };
  auto symbol = [](const std::string& name, bool isTemplate) {
    return MenuImage{MenuImage::Source::symbol, name, isTemplate, std::nullopt, 0, std::nullopt};
  };
  auto tooltip = [&](const std::shared_ptr<StatusMenuItem>& item, const std::string& text) {
    menu_.menuItemTooltips[item.get()] = text;
  };

  auto designer = add("Layout Designer", "openLayoutDesigner");
  designer->keyEquivalent = ",";
  designer->keyEquivalentModifierMask = keys::kModifierCommand;
  designer->image = symbol("square.grid.3x3.fill", true);
  tooltip(designer,
          "Open the Layout Designer window to customize grid sizes, app slots, and layouts.");
  menu->addItem(StatusMenuItem::separator());

  LayoutStore& store = manager_.layouts();
  const std::vector<NamedLayout> layouts = store.getSavedLayouts();
  const std::string activeId = store.getActiveLayoutId();
  // With layout shortcuts switched off the map is empty, and the layout rows then show no key.
  const std::map<std::string, LayoutShortcut> shortcuts =
      isLayoutShortcutsEnabled() ? loadLayoutShortcuts() : std::map<std::string, LayoutShortcut>{};
  // The active layout is shown by the image, a brand-coloured filled circle against a grey open
  // one, and not by the check mark. If the active id matches neither a saved layout nor the
  // no-layout id, every row gets the grey one.
  auto marker = [&](bool active) {
    return active ? MenuImage{MenuImage::Source::symbol,
                              "record.circle",
                              false,
                              tessellonBrandYellow,
                              0,
                              std::nullopt}
                  : MenuImage{MenuImage::Source::symbol,        "circle", false,
                              FeatureToggleSystemColors{}.grey, 0,        std::nullopt};
  };
  auto noLayout = add("No Layout", "menuSwitchLayout:");
  noLayout->image = marker(activeId == tessellonNoLayoutID);
  // The id travels in representedObject, which menuSwitchLayout reads back. Layouts are therefore
  // told apart by id even when two share a name.
  noLayout->representedObject = std::string(tessellonNoLayoutID);
  for (const NamedLayout& layout : layouts) {
    auto row = add(layout.name, "menuSwitchLayout:");
    auto shortcut = shortcuts.find(layout.id);
    if (shortcut != shortcuts.end()) {
      row->keyEquivalent = shortcut->second.keyEquivalent();
      row->keyEquivalentModifierMask = shortcut->second.modifierFlags();
    }
    row->image = marker(layout.id == activeId);
    row->representedObject = layout.id;
    row->state = false;
  }
  menu->addItem(StatusMenuItem::separator());

  // Fetched once for all slots, so the rows agree on what is running.
  const std::vector<RunningApplication> running = workspace().runningApplications();
  for (const WindowSlot& slot : manager_.windows().activeConfig().slots) {
    auto row = add("Slot " + countedFromOne(slot.id) + " [C:" + countedFromOne(slot.colStart) +
                       " R:" + countedFromOne(slot.rowStart) + "]: " + slot.appName,
                   "");
    if (slot.appName == "None") {
      row->image = symbol("square.dashed", true);
    } else {
      // Exact, case-sensitive: the menu shows the icon of the application the slot
      // names, the first one running under that name; none when it has no icon.
      auto app = std::find_if(running.begin(), running.end(), [&](const RunningApplication& a) {
        return a.localizedName && *a.localizedName == slot.appName;
      });
      // Stays empty when no application matches. Then, or when the icon is not valid, the row has
      // no image at all.
      std::optional<PixelImage> icon;
      if (app != running.end()) icon = workspace().applicationIcon(app->processIdentifier);
      if (icon && icon->isValid())
        row->image = MenuImage{
            MenuImage::Source::application, slot.appName, false, std::nullopt, 16, std::move(icon)};
    }
  }
  menu->addItem(StatusMenuItem::separator());

  auto navigator = add("Navigator", "showLayoutNavigator");
  navigator->image = symbol("rectangle.3.group", false);
  // Replaces the value set by add. showLayoutNavigator asks the same question again, as the
  // setting may change while the row is on screen.
  navigator->isEnabled = isLayoutNavigatorEnabled();
  tooltip(navigator, "Preview layouts and windows before applying them.");
  add("Previous App Window", "menuSelectPreviousAppWindow:")->image = symbol("chevron.left", false);
  add("Next App Window", "menuSelectNextAppWindow:")->image = symbol("chevron.right", false);
  menu->addItem(StatusMenuItem::separator());

  Settings& settings = manager_.settings();
  // The action must equal a key of the table in sendAction, colon included; a name that is not
  // there does nothing when chosen. `on` is read as the table is filled, so a row shows the
  // setting as of this build, and the toggles rebuild the menu after a change.
  struct SwitchRow {
    const char* title;
    const char* action;
    const char* icon;
    bool on;
    const char* tip;
  };
  const SwitchRow switchRows[] = {
      {"Sticky Windows", "toggleSync:", "magnet", settings.isSyncEnabled(),
       "Keeps grid windows glued together. Dragging or focusing any window automatically moves "
       "and brings the others with it."},
      {"Layout Memory", "toggleLayoutMemory:", "brain", settings.isLayoutMemoryEnabled(),
       "Remembers custom window resizing/divider adjustments for each layout. Toggling off "
       "resets to equal proportions."},
      {"Anchor Apps", "toggleAnchorApps:", "anchor", settings.isAnchorAppsEnabled(),
       "Brings all participating apps in a layout forward together whenever any one of them is "
       "focused."},
  };
  for (const SwitchRow& s : switchRows) {
    auto row = add(s.title, s.action);
    row->image = MenuImage{MenuImage::Source::phosphor,
                           s.icon,
                           false,
                           s.on ? tessellonBrandYellow : FeatureToggleSystemColors{}.grey,
                           16,
                           std::nullopt};
    row->state = false;
    row->view = std::make_shared<FeatureToggleMenuItemView>(s.title, s.icon, s.on, row);
    tooltip(row, s.tip);
  }

  auto refresh = add("Refresh Layout", "menuTriggerSnapGrid:");
  refresh->keyEquivalent = "\r";
  refresh->keyEquivalentModifierMask = keys::kModifierOption | keys::kModifierCommand;
  refresh->image = symbol("arrow.clockwise", true);
  tooltip(refresh,
          "Instantly snap all layout windows back to their designated positions on the screen.");
  if (menu_.updaterController)
    add("Check for Updates...", "checkForUpdates")->image = symbol("arrow.down.circle", false);
  menu->addItem(StatusMenuItem::separator());

  const std::string version = bundle_info::shortVersion();
  const std::string build = bundle_info::buildNumber();
  // Without bundle information the row reads "Tessellon Development (0)". Its empty action keeps
  // it from being chosen.
  add("Tessellon " + (version.empty() ? std::string("Development") : version) + " (" +
          (build.empty() ? std::string("0") : build) + ")",
      "");
  auto quit = add("Quit Tessellon", "quitApp");
  quit->keyEquivalent = "q";
  quit->keyEquivalentModifierMask = keys::kModifierCommand;
  quit->image = symbol("power", true);
  tooltip(quit, "Quit the Tessellon utility.");

  // The toggles end up here through buildMenu, so a Navigator on screen follows a setting changed
  // from the menu.
  if (manager_.navigator().isPresented()) manager_.navigator().updateToolbarStates();

  // The menu keeps its last width across builds. Before one has been set it is 0 and the minimum
  // applies; later the switch rows stretch to the wider of the two.
  const double width = std::max(FeatureToggleMenuItemView::kMinimumWidth, menu->width());
  for (const auto& item : menu->items())
    if (item->view) item->view->setFrameWidth(width);
  // Last, because the handler makes an open popup show the rows, which must be complete and have
  // their widths by then.
  if (menuRebuilt_) menuRebuilt_();
}

}  // namespace tessellon
