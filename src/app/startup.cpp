// The start-up sequence: settings and caches, the system observers, the event
// tap, the status item, the saved configuration, every global input path and
// the overlay settings, in that order. Applying a layout is the launch
// handler's job, afterwards.
#include "app/shell.h"
#include "app/status_item.h"
#include "base/log.h"
#include "core/layout_store.h"
#include "core/settings.h"
#include "core/tessellon_manager.h"
#include "overlay/overlay_bars.h"
#include "platform/ax.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "quota/quota.h"
#include "status/token_counters.h"
#include "windows/window_layout.h"

namespace tessellon {

void Shell::setupApp() {
  // An accessory application: on Linux the program never has a dock entry or a
  // main menu, so there is nothing to switch.
  OverlayBars& bars = manager_.bars();
  WindowLayout& windows = manager_.windows();
  bars.provideWindowSwitcherItems();
  manager_.settings().registerOverlayDefaults();
  manager_.quota().loadPersistedQuotaSnapshots();
  windows.loadObservedMinimumWindowSizes();
  manager_.tokenCounters().loadTokenUsageStats();

  // Never removed: they live as long as the process.
  using Handler = void (WindowLayout::*)(const WorkspaceNotification&);
  const std::pair<WorkspaceEvent, Handler> observed[] = {
      {WorkspaceEvent::didActivateApplication, &WindowLayout::handleAppActivation},
      {WorkspaceEvent::didHideApplication, &WindowLayout::handleWorkspaceVisibilityChange},
      {WorkspaceEvent::didUnhideApplication, &WindowLayout::handleWorkspaceVisibilityChange},
      {WorkspaceEvent::didTerminateApplication, &WindowLayout::handleAppTerminated},
      {WorkspaceEvent::activeSpaceDidChange, &WindowLayout::handleActiveSpaceDidChange},
      {WorkspaceEvent::screenParametersDidChange, &WindowLayout::handleScreenConfigurationChange},
      {WorkspaceEvent::willSleep, &WindowLayout::handleSystemWillSleep},
      {WorkspaceEvent::didWake, &WindowLayout::handleSystemDidWake},
      {WorkspaceEvent::screensDidSleep, &WindowLayout::handleScreensDidSleep},
      {WorkspaceEvent::screensDidWake, &WindowLayout::handleScreensDidWake},
      {WorkspaceEvent::sessionDidResignActive, &WindowLayout::handleSessionDidResignActive},
      {WorkspaceEvent::sessionDidBecomeActive, &WindowLayout::handleSessionDidBecomeActive},
  };
  std::weak_ptr<bool> alive = alive_;
  for (const auto& [event, handler] : observed) {
    workspaceObservers_.push_back(workspace().addObserver(
        event, [alive, w = &windows, h = handler](const WorkspaceNotification& note) {
          if (!alive.expired()) (w->*h)(note);
        }));
  }

  bars.installNativeDragMonitor();

  bool noTray = false;
  setMainMenu(std::make_shared<StatusMenu>("Tessellon"));
  auto tray = TrayStatusItem::create("Tessellon Window Manager", menu_.mainMenu, &noTray);
  if (tray) {
    menu_.statusItem = tray;
    setMenuRebuiltHandler([item = tray.get()] { item->menuRebuilt(); });
  }
  if (noTray)
    logLine(
        "No system tray found: the status menu shows once a tray appears; hot keys and the "
        "Navigator still work.");

  // The software-update framework is not started: no update feed is configured.

  manager_.settings().loadSavedConfig();
  windows.storeScreenConfigurationBaseline();
  buildMenu();
  setupGlobalHotkeys();
  installModifierHUDMonitor();
  installLayoutShortcutsMonitor();
  updateNotchTriggerMonitoring();
  bars.applyOverlaySettings();

  activationLog(std::string("setupApp completed: AXIsProcessTrusted=") +
                (accessibility().isProcessTrusted() ? "true" : "false") + ", ScreenCapture=" +
                (windowServer().preflightScreenCaptureAccess() ? "true" : "false") +
                ", activeLayout=" + manager_.layouts().getActiveLayoutId());
  logLine("Setup completed successfully.");
}

}  // namespace tessellon
