// Application-shell state of the central manager: the status item and menu,
// global hot keys and shortcut monitors, the modifier chord and the
// top-of-screen hot zone.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "model/ids.h"
#include "platform/dispatch.h"
#include "platform/handles.h"

namespace tessellon {

// Objects that later parts of the shell define where they make them.
class UpdaterController;  // the software-update framework's controller
class StatusItem;
class StatusMenu;
class StatusMenuItem;

struct StatusMenuState {
  std::shared_ptr<StatusItem> statusItem;
  std::shared_ptr<StatusMenu> mainMenu;
  std::map<const StatusMenuItem*, std::string> menuItemTooltips;
  WorkItemPtr tooltipWorkItem;
  bool isStatusMenuOpen = false;
  bool shouldKeepMenuOpen = false;
  std::shared_ptr<UpdaterController> updaterController;
  std::shared_ptr<void> delegateStrongRef;  // the application delegate, kept for the process
};

struct HotKeyState {
  std::vector<MonitorToken> layoutShortcutMonitors;
  std::vector<CarbonHotKeyRef> layoutHotKeyRefs;
  std::map<uint32_t, std::string> layoutHotKeyLayoutIDs;
  // The Navigator keys with the chosen modifiers.
  CarbonHotKeyRef upHotKeyRef, downHotKeyRef, leftHotKeyRef, rightHotKeyRef, tabHotKeyRef,
      escapeHotKeyRef, refreshHotKeyRef, refreshKeypadHotKeyRef;
  // The same keys without modifiers while the Navigator shows.
  CarbonHotKeyRef hudPlainUpHotKeyRef, hudPlainDownHotKeyRef, hudPlainLeftHotKeyRef,
      hudPlainRightHotKeyRef, hudPlainTabHotKeyRef, hudPlainEscapeHotKeyRef,
      hudPlainReturnHotKeyRef, hudPlainEnterHotKeyRef;
  // Window expansion keys.
  CarbonHotKeyRef expandWindowHotKeyRef, expandWindowKeypadHotKeyRef, contractWindowHotKeyRef,
      contractWindowKeypadHotKeyRef;
  // When the contract key last contracted (seconds on the main queue's clock).
  std::optional<double> lastContractTime;
};

struct ModifierChordState {
  std::vector<MonitorToken> modifierFlagMonitors;
  WorkItemPtr modifierHUDWorkItem;
  bool isNavigationChordHeld = false;
  bool navigationChordHandledQuickly = false;
};

struct NotchState {
  MonitorToken notchMouseMonitor;
  MonitorToken notchMouseLocalMonitor;
  std::optional<ObserverToken> notchScreenObserver;
  std::optional<double> notchHoverStartTime;
  WorkItemPtr notchDwellWorkItem;
  bool hasTriggeredForCurrentNotchEntry = false;
  std::vector<Rect> cachedNotchZones;
  double cachedNotchZonesTimestamp = 0;  // seconds of uptime
};

}  // namespace tessellon
