// The application shell: the start-up sequence, the status item and its
// menu, the global hot keys and their one dispatcher, the layout and window
// expansion shortcuts, the Navigator's modifier chord, the top-of-screen hot
// zone and divider memory. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/status_menu.h"
#include "base/geometry.h"
#include "model/layout_shortcut.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "platform/events.h"
#include "platform/screens.h"

namespace tessellon {

class TessellonManager;
class TessellonAccessibilityAssistant;

// The signature every hot key is registered under (the characters F, O, P, G).
inline constexpr uint32_t kHotKeySignature = 0x464F5047;

// Hot-key ids: the Navigator's chord keys, the expansion keys, the Navigator's
// plain keys while it shows, and the layouts' keys from 2000 up.
enum HotKeyId : uint32_t {
  kHotKeyNavigatorUp = 101,
  kHotKeyNavigatorDown = 102,
  kHotKeyNavigatorReturn = 103,
  kHotKeyNavigatorEnter = 104,
  kHotKeyNavigatorLeft = 105,
  kHotKeyNavigatorRight = 106,
  kHotKeyNavigatorTab = 107,
  kHotKeyNavigatorEscape = 108,
  kHotKeyExpand = 109,
  kHotKeyExpandTwin = 110,
  kHotKeyContract = 111,
  kHotKeyContractTwin = 112,
  kHotKeyPlainUp = 121,
  kHotKeyPlainDown = 122,
  kHotKeyPlainReturn = 123,
  kHotKeyPlainEnter = 124,
  kHotKeyPlainLeft = 125,
  kHotKeyPlainRight = 126,
  kHotKeyPlainTab = 127,
  kHotKeyPlainEscape = 128,
  kHotKeyFirstLayout = 2000,
};

// The built-in expand and contract shortcuts (option and command with + and -).
LayoutShortcut defaultExpandWindowShortcut();
LayoutShortcut defaultContractWindowShortcut();

// The hot zone of one screen: around the camera housing when the screen has
// one, else 160 x 34 points at the top centre; it always touches the top edge.
Rect notchHotZone(const ScreenInfo& screen);

// Divider memory on one layout: each canvas whose display is connected gets
// its live dividers as fractions of that display's usable frame (cleared when
// their count no longer fits its grid); the top-level lists take the designer
// display's live dividers when both are known.
void storeDividersInLayout(NamedLayout& layout, const std::vector<ScreenInfo>& screens,
                           const std::map<std::string, std::vector<double>>& dividerX,
                           const std::map<std::string, std::vector<double>>& dividerY,
                           const std::optional<std::string>& designerDisplayID);

class Shell : public StatusMenuDelegate {
 public:
  explicit Shell(TessellonManager& manager);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // ---- Start-up (startup.cpp) ------------------------------------------------
  // The start-up sequence, once per process, before the launch path.
  void setupApp();

  // ---- Status item and menu (status_item.cpp) -------------------------------
  // Rebuilds the status menu from scratch (status_menu.cpp); nothing while
  // there is no menu. The installed builder hook is told first (tests count
  // the builds through it).
  void buildMenu();
  void setStatusMenuBuilder(std::function<void()> builder) {
    statusMenuBuilder_ = std::move(builder);
  }
  // Whether a tray shows the status item (false where none exists).
  bool hasStatusItem() const;

  // ---- Status menu and its commands (status_menu.cpp, status_menu_actions.cpp)
  // The shell becomes the menu's delegate.
  void setMainMenu(std::shared_ptr<StatusMenu> menu) {
    if (menu) menu->setDelegate(this);
    menu_.mainMenu = std::move(menu);
  }
  void setStatusItem(std::shared_ptr<StatusItem> item) { menu_.statusItem = std::move(item); }
  // Told after every build, so an open popup shows the new rows.
  void setMenuRebuiltHandler(std::function<void()> handler) { menuRebuilt_ = std::move(handler); }
  // The menu's delegate: opening rebuilds, highlighting schedules the row's
  // tooltip 2.0 s later, closing reopens the menu when a command asked to.
  void menuWillOpen(StatusMenu& menu) override;
  void menuWillHighlight(StatusMenu& menu, const std::shared_ptr<StatusMenuItem>& item) override;
  void menuDidClose(StatusMenu& menu) override;
  // Runs the command named by the item's action, with the item as sender.
  void sendAction(const std::shared_ptr<StatusMenuItem>& item) override;
  // Commands bound to rows; those taking a sender keep an open menu open.
  void openLayoutDesigner();
  void menuSwitchLayout(const StatusMenuItem* sender);
  void showLayoutNavigator();
  void menuSelectPreviousAppWindow();
  void menuSelectNextAppWindow();
  void toggleSync();
  void toggleLayoutMemory();
  void toggleAnchorApps();
  void menuTriggerSnapGrid();
  void checkForUpdates();
  void quitApp();
  // Plain commands, also called without a menu (the Navigator's toolbar).
  void selectPreviousAppWindow();
  void selectNextAppWindow();
  void toggleStickyWindows();
  void toggleLayoutMemoryPreference();
  void toggleAnchorAppsPreference();
  void toggleRememberLastActiveLayoutPreference();
  void toggleOverlayBars();
  // How "Quit Tessellon" ends the program (tests replace it).
  void setTerminateHandler(std::function<void()> handler) { terminate_ = std::move(handler); }
  // ---- End of status menu

  // ---- Global hot keys (global_hotkeys.cpp) ----------------------------------
  // Installs the one hot-key handler and registers the Navigator, layout and
  // expansion hot keys as the settings allow.
  void setupGlobalHotkeys();
  void registerNavigatorHotkeys();
  void unregisterNavigatorHotkeys();
  // The Navigator's keys without modifiers, while it shows.
  void registerHUDActivePlainHotkeys();
  void unregisterHUDActivePlainHotkeys();
  // The dispatcher of every hot-key press.
  void handleGlobalHotkey(uint32_t id);
  // "enableLayoutNavigator": only a stored Boolean counts; on otherwise.
  bool isLayoutNavigatorEnabled() const;
  void setLayoutNavigatorEnabled(bool enabled);

  // ---- Layout and expansion shortcuts (layout_shortcuts.cpp) -----------------
  bool isWindowExpandEnabled() const;
  void setWindowExpandEnabled(bool enabled);
  bool isLayoutShortcutsEnabled() const;
  void setLayoutShortcutsEnabled(bool enabled);
  // None once cleared; the stored shortcut when readable, else the built-in one.
  std::optional<LayoutShortcut> loadExpandWindowShortcut() const;
  std::optional<LayoutShortcut> loadContractWindowShortcut() const;
  // None clears the shortcut (the built-in one is not used until another is saved).
  void saveExpandWindowShortcut(const std::optional<LayoutShortcut>& shortcut);
  void saveContractWindowShortcut(const std::optional<LayoutShortcut>& shortcut);
  // Layout id to shortcut; one unreadable entry empties the whole map.
  std::map<std::string, LayoutShortcut> loadLayoutShortcuts() const;
  void saveLayoutShortcuts(const std::map<std::string, LayoutShortcut>& shortcuts);
  void registerWindowExpandHotkeys();
  void unregisterWindowExpandHotkeys();
  void registerLayoutHotkeys();
  void unregisterLayoutHotkeys();
  // The key-down monitors that recognise the same shortcuts.
  void installLayoutShortcutsMonitor();
  // The event tap's check of every key press; true when the press was taken.
  bool handleGlobalKeyDown(const InputEvent& event);

  // ---- Navigator modifier chord (modifier_chord.cpp) -------------------------
  void installModifierHUDMonitor();
  void handleNavigationModifierFlags(uint64_t flags);
  // The chord let go (or the Navigator switched off): no pending open, and
  // a Navigator opened by the hold commits and hides unless pinned.
  void endNavigationChordHold();

  // ---- Top-of-screen hot zone (notch_trigger.cpp) ----------------------------
  // "enableNotchTrigger": only a stored or registered Boolean counts; on otherwise.
  bool isNotchTriggerEnabled() const;
  void setNotchTriggerEnabled(bool enabled);
  void refreshNotchZonesCache();
  void updateNotchTriggerMonitoring();
  void installNotchTriggerMonitor();
  void removeNotchTriggerMonitor();
  void evaluateNotchTrigger(Point point);

  // ---- Divider memory (divider_memory.cpp) -----------------------------------
  // Writes the live dividers into the active saved layout.
  void saveCurrentDividersToMemory();

  // ---- Launch paths that later issues fill -----------------------------------
  // ---- Permission assistant (permission_assistant.cpp) -------------------------
  // Shows the guided permission assistant, or runs `onGranted` at once when
  // access is there and nothing forces the panel.
  void presentAccessibilityAssistant(bool forceVisible, const std::function<void()>& onGranted);
  // The assistant, built on first use.
  TessellonAccessibilityAssistant& accessibilityAssistant();
  // The interface fixtures that environment variables ask for; filled by their issue.
  void runAccessibilitySnapshotFixture() {}
  void presentMetricsUITest() {}
  void runDesignerFixture(const std::string& /*value*/) {}
  void runWindowGroupFixture(const std::string& /*value*/) {}
  void runNavigatorFixture() {}

  const StatusMenuState& menu() const { return menu_; }
  const HotKeyState& hotKeyRefs() const { return hotKeyRefs_; }
  const ModifierChordState& chord() const { return chord_; }
  const NotchState& notch() const { return notch_; }

 private:
  bool isRecordingShortcut() const;
  // What a key press is among the shortcuts, first match first.
  struct ShortcutMatch {
    enum Kind { expand, contract, layout } kind;
    std::string layoutId;
  };
  std::optional<ShortcutMatch> matchShortcut(const InputEvent& event, uint64_t modifiers) const;
  // Which of the program's own keys a layout shortcut's combination is, named
  // for the log: the expand or contract key while the expansion is on (it
  // comes first on every path), or a Navigator key the Navigator holds. Such
  // a shortcut gets no hot key and no match, so one press does one thing.
  std::optional<std::string> ownKeyOf(const LayoutShortcut& shortcut) const;
  // Whether a registered Navigator chord key has this key code and mask.
  bool navigatorHotKeyHolds(uint16_t keyCode, uint32_t carbonModifiers) const;
  // The expansion keys registered before the layouts', which leave theirs alone.
  void registerWindowExpandThenLayoutHotkeys();
  // Runs the shortcut's action from the main queue; the tap's path commits a
  // shown Navigator before a layout switch, the monitors' do not.
  void scheduleShortcut(const ShortcutMatch& match, bool commitNavigator);
  // The key-down monitors' handling; true when an action was scheduled.
  bool handleShortcutKeyDownMonitorEvent(const InputEvent& event);
  // The contract key's action, once per press whichever paths carry it.
  void contractExpandedWindowOnce();
  // Registers a hot key; a refused one (none returned) is logged with its
  // status, named as `what`.
  CarbonHotKeyRef registerHotKeyOrLog(uint16_t keyCode, uint32_t carbonModifiers, uint32_t id,
                                      const std::string& what);
  void stepThroughSavedLayouts(uint32_t id);
  bool isNotchTriggerActive() const;
  bool pointInNotchZone(Point point, double grownBy) const;
  void runNotchDwell();

  TessellonManager& manager_;
  StatusMenuState menu_;
  HotKeyState hotKeyRefs_;
  ModifierChordState chord_;
  NotchState notch_;
  std::function<void()> statusMenuBuilder_;
  std::shared_ptr<TessellonAccessibilityAssistant> assistant_;
  std::function<void()> menuRebuilt_;
  std::function<void()> terminate_;
  void keepMenuOpenIfShowing();
  void reopenStatusMenu();
  std::vector<int> workspaceObservers_;
  CurrentSettingsDomain defaults;
  // Lets pending work see that the shell has gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessellon
