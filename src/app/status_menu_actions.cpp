// The status menu's delegate (opening, highlighting, closing and the reopen
// after a command that keeps the menu open) and the commands behind its rows.
#include <QCoreApplication>
#include <array>
#include <map>

#include "app/feature_toggle_row.h"
#include "app/menu_tooltip.h"
#include "app/shell.h"
#include "base/log.h"
#include "core/hud_appearance_settings.h"
#include "core/layout_store.h"
#include "core/overlay_settings.h"
#include "core/settings.h"
#include "core/tessellon_manager.h"
#include "designer/designer.h"
#include "model/navigator_shortcut_preset.h"
#include "navigator/navigator.h"
#include "overlay/overlay_bars.h"
#include "platform/events.h"
#include "platform/workspace.h"
#include "windows/window_layout.h"

namespace tessellon {

namespace {
const char* boolText(bool value) { return value ? "true" : "false"; }
}  // namespace

// The flag is what keepMenuOpenIfShowing goes by, and the rebuild makes the rows show the settings
// as they are at this moment.
void Shell::menuWillOpen(StatusMenu& /*menu*/) {
  menu_.isStatusMenuOpen = true;
  buildMenu();
}

// Rows are compared by identity, so `item` has to be one of the current rows; none clears the
// highlight everywhere. Each change of highlight first drops the pending tooltip and hides the
// shown one. Moving from one row to the next after 1.5 s thus cancels the first text, and the
// second is due 2 s after the move.
void Shell::menuWillHighlight(StatusMenu& menu, const std::shared_ptr<StatusMenuItem>& item) {
  for (const auto& row : menu.items())
    if (row->view) row->view->setHighlightedByMenu(row == item);
  if (menu_.tooltipWorkItem) menu_.tooltipWorkItem->cancel();
  menu_.tooltipWorkItem.reset();
  hideMenuTooltip();
  if (!item) return;
  auto tip = menu_.menuItemTooltips.find(item.get());
  if (tip == menu_.menuItemTooltips.end()) return;
  // The point where the pointer was at highlight time, not at display time.
  const Point location = events().mouseLocation();
  // The text is copied into the task, because a rebuild during the wait clears the map that `tip`
  // points into.
  menu_.tooltipWorkItem = mainQueue().asyncAfter(
      2.0, [text = tip->second, location] { showMenuTooltip(text, location); });
}

// Either ends the menu's showing or, when a command asked for it, brings the menu back. A command
// has to run before this call: afterwards isStatusMenuOpen is false and its request to stay open
// is ignored.
void Shell::menuDidClose(StatusMenu& menu) {
  menu_.isStatusMenuOpen = false;
  for (const auto& row : menu.items())
    if (row->view) row->view->setHighlightedByMenu(false);
  if (menu_.tooltipWorkItem) menu_.tooltipWorkItem->cancel();
  menu_.tooltipWorkItem.reset();
  hideMenuTooltip();
  if (menu_.shouldKeepMenuOpen) {
    // One request is good for one reopening. Left set, the flag would bring the menu back after
    // every later close.
    menu_.shouldKeepMenuOpen = false;
    std::weak_ptr<bool> alive = alive_;
    // Queued so that the closing finishes before the menu pops up again. The shell may be gone
    // when the task runs, hence the check of the alive token before `this` is used.
    mainQueue().async([this, alive] {
      if (!alive.expired()) reopenStatusMenu();
    });
    // Leaves the button highlighted, as the menu is about to return.
    return;
  }
  if (menu_.statusItem) menu_.statusItem->setButtonHighlighted(false);
}

// Rebuilds before showing, so the rows carry the result of the command that kept the menu open.
// Does nothing without a status item, as in a process that has no Qt application.
void Shell::reopenStatusMenu() {
  if (!menu_.statusItem || !menu_.mainMenu) return;
  buildMenu();
  menu_.statusItem->setButtonHighlighted(true);
  // Just below the icon's lower-left corner; at the pointer when the tray
  // gives no geometry.
  const std::optional<Rect> button = menu_.statusItem->buttonFrame();
  const Rect anchor = button ? *button : Rect(events().mouseLocation(), Size{0, 0});
  // The origin is at the bottom left, so minY is the icon's lower edge: an icon at x 100 reaching
  // from y 1050 to 1074 puts the menu's top-left corner at (100, 1050). An empty rectangle gives
  // the point itself.
  menu_.statusItem->popUpMenu(menu_.mainMenu, Point{anchor.minX(), anchor.minY()});
}

// The check matters when a command runs with the menu closed: the flag would otherwise wait for
// the next ordinary close and reopen the menu then.
void Shell::keepMenuOpenIfShowing() {
  if (menu_.isStatusMenuOpen) menu_.shouldKeepMenuOpen = true;
}

// Looks the action up by its exact name. An empty or unknown one is ignored without a log line.
void Shell::sendAction(const std::shared_ptr<StatusMenuItem>& item) {
  if (!item) return;
  using Command = void (Shell::*)();
  static const std::map<std::string, Command> commands{
      {"openLayoutDesigner", &Shell::openLayoutDesigner},
      {"showLayoutNavigator", &Shell::showLayoutNavigator},
      {"menuSelectPreviousAppWindow:", &Shell::menuSelectPreviousAppWindow},
      {"menuSelectNextAppWindow:", &Shell::menuSelectNextAppWindow},
      {"toggleSync:", &Shell::toggleSync},
      {"toggleLayoutMemory:", &Shell::toggleLayoutMemory},
      {"toggleAnchorApps:", &Shell::toggleAnchorApps},
      {"menuTriggerSnapGrid:", &Shell::menuTriggerSnapGrid},
      {"checkForUpdates", &Shell::checkForUpdates},
      {"quitApp", &Shell::quitApp},
  };
  // Kept out of the table because it is the one command that needs its sender, for the layout id.
  if (item->action == "menuSwitchLayout:") {
    menuSwitchLayout(item.get());
    return;
  }
  auto command = commands.find(item->action);
  if (command != commands.end()) (this->*command->second)();
}

// A sender without an id switches nothing, though the menu is still kept open.
void Shell::menuSwitchLayout(const StatusMenuItem* sender) {
  keepMenuOpenIfShowing();
  if (sender && sender->representedObject)
    manager_.windows().selectAndScheduleLayout(*sender->representedObject);
}

// Does not ask for the menu to stay open, unlike the commands that act on the layout or flip a
// switch.
void Shell::showLayoutNavigator() {
  if (isLayoutNavigatorEnabled()) manager_.navigator().present(true);
}

// Separate from the menu versions below, so that a caller other than the menu can cycle windows
// without touching the keep-open flag. -1 steps back and 1 steps forward.
void Shell::selectPreviousAppWindow() { manager_.windows().cycleWindowInFocusedGroup(-1); }
void Shell::selectNextAppWindow() { manager_.windows().cycleWindowInFocusedGroup(1); }

void Shell::menuSelectPreviousAppWindow() {
  keepMenuOpenIfShowing();
  selectPreviousAppWindow();
}

void Shell::menuSelectNextAppWindow() {
  keepMenuOpenIfShowing();
  selectNextAppWindow();
}

// The request comes first in each of these commands, while the menu still counts as open; the
// toggle itself then rebuilds the rows.
void Shell::toggleSync() {
  keepMenuOpenIfShowing();
  toggleStickyWindows();
}

void Shell::toggleLayoutMemory() {
  keepMenuOpenIfShowing();
  toggleLayoutMemoryPreference();
}

void Shell::toggleAnchorApps() {
  keepMenuOpenIfShowing();
  toggleAnchorAppsPreference();
}

void Shell::menuTriggerSnapGrid() {
  keepMenuOpenIfShowing();
  manager_.windows().triggerSnapGrid();
}

// No update feed is configured, so there is never an updater to ask.
void Shell::checkForUpdates() {}

// An installed terminate_ handler takes the place of Qt's quit. With neither a handler nor a Qt
// application, only the log line is written.
void Shell::quitApp() {
  logLine("Terminating app.");
  if (terminate_)
    terminate_();
  else if (QCoreApplication::instance())
    QCoreApplication::quit();
}

// The window observers serve the overlay bars too, so the bars decide whether they are needed:
// switching sync off does not by itself remove them. The setting is stored before the question is
// asked, so the answer can take it into account.
void Shell::toggleStickyWindows() {
  Settings& settings = manager_.settings();
  settings.setSyncEnabled(!settings.isSyncEnabled());
  logLine(std::string("Sync status toggled to: ") + boolText(settings.isSyncEnabled()));
  if (manager_.bars().shouldObserveWindowChanges())
    manager_.windows().setupAXObservers();
  else
    manager_.windows().clearAXObservers();
  buildMenu();
}

// The two directions act differently on the windows. Switching on saves the dividers as they stand
// now, so the present arrangement is the first one remembered; switching off snaps the grid
// instead.
void Shell::toggleLayoutMemoryPreference() {
  Settings& settings = manager_.settings();
  settings.setLayoutMemoryEnabled(!settings.isLayoutMemoryEnabled());
  const bool on = settings.isLayoutMemoryEnabled();
  logLine(std::string("Layout memory status toggled to: ") + boolText(on));
  buildMenu();
  if (on)
    saveCurrentDividersToMemory();
  else
    manager_.windows().triggerSnapGrid();
}

// Switching on acts at once, but only if the frontmost application belongs to the current layout;
// its process id is then passed on to bring the layout's windows forward. Switching off moves no
// window.
void Shell::toggleAnchorAppsPreference() {
  Settings& settings = manager_.settings();
  settings.setAnchorAppsEnabled(!settings.isAnchorAppsEnabled());
  const bool on = settings.isAnchorAppsEnabled();
  logLine(std::string("Anchor apps status toggled to: ") + boolText(on));
  buildMenu();
  if (!on) return;
  const std::optional<RunningApplication> front = workspace().frontmostApplication();
  if (front && manager_.windows().isAppInCurrentLayout(*front))
    manager_.windows().bringAllTargetWindowsToFront(front->processIdentifier, true);
}

// No rebuild here, since the status menu has no row for this setting.
void Shell::toggleRememberLastActiveLayoutPreference() {
  Settings& settings = manager_.settings();
  settings.setRememberLastActiveLayoutEnabled(!settings.isRememberLastActiveLayoutEnabled());
  logLine(std::string("Remember last active layout per app status toggled to: ") +
          boolText(settings.isRememberLastActiveLayoutEnabled()));
}

// applyOverlaySettings takes no argument, so the new value has to be stored before the call.
void Shell::toggleOverlayBars() {
  const OverlaySettings current = OverlaySettings::current(*defaults);
  UserDefaults::standard()->set("enableOverlays", !current.enabled);
  manager_.bars().applyOverlaySettings();
  buildMenu();
}

// Collects what the designer starts from: the active grid, the layout's id and the present
// settings. While the layout is suspended the id is the stored last active one, not the store's
// active id.
void Shell::openLayoutDesigner() {
  LayoutStore& store = manager_.layouts();
  DesignerHandOff handOff;
  handOff.activeConfig = store.loadGridConfig(std::nullopt);
  if (store.isLayoutSuspended())
    handOff.layoutId = defaults->stringForKey("lastActiveLayoutId");
  else
    handOff.layoutId = store.getActiveLayoutId();
  // What the window restores when it closes without saving. The transfer
  // progress setting is not among them.
  static const std::array<const char*, 19> overlayKeys{"enableOverlays",
                                                       "overlayShowOnAllOpenApps",
                                                       "overlaySize",
                                                       "overlayStyle",
                                                       "overlayOpacity",
                                                       "overlayQuotaSource",
                                                       "overlayQuotaDisplayMode",
                                                       "overlayPort",
                                                       "overlayShowMetrics",
                                                       "overlayShowAgentStatus",
                                                       "overlayAppStyles",
                                                       "overlayAppQuotaProviders",
                                                       "overlayCustomColor",
                                                       "overlayAppCustomColors",
                                                       "overlayShowQuotaResetTime",
                                                       "overlayCornerRadius",
                                                       "overlayBorderLuminosity",
                                                       "overlayShowTokenCounter",
                                                       "overlayTokenCounterTimeframe"};
  // The array's size must match its list. A longer list does not compile, but a shorter one leaves
  // null pointers at the end, from which no string may be built here.
  std::vector<std::string> keys(overlayKeys.begin(), overlayKeys.end());
  for (const char* key : HUDAppearanceSettings::preferenceKeys()) keys.emplace_back(key);
  keys.emplace_back(kNavigatorShortcutPresetPreferenceKey);
  const std::shared_ptr<UserDefaults> standard = UserDefaults::standard();
  // A key for which the store returns nothing is left out, not recorded with an empty value, so
  // its absence from the hand-off means there was none.
  for (const std::string& key : keys)
    if (auto value = standard->object(key))
      handOff.originalOverlaySettings.emplace_back(key, *value);
  // Shown only after the settings are collected, so that they are the values from before any edit
  // in the window.
  manager_.designer().showWithHandOff(handOff);
  manager_.bars().refreshOverlayVisibility(std::nullopt);
}

}  // namespace tessellon
