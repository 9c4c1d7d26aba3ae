// The receiving end of the accessibility notifications: one observer per
// observed window and per process, and what each window or application
// notification changes (bars, stacked-group focus, re-resolution, sticky
// resize), with the echoes of the program's own frame changes filtered out.
#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "base/log.h"
#include "base/text.h"
#include "core/layout_store.h"
#include "core/overlay_settings.h"
#include "core/settings.h"
#include "core/tessellon_manager.h"
#include "model/window_group.h"
#include "overlay/overlay_bars.h"
#include "platform/ax.h"
#include "platform/dispatch.h"
#include "platform/events.h"
#include "platform/workspace.h"
#include "windows/window_classification.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

constexpr std::array<const char*, 6> kWindowNotifications = {
    ax::kWindowResized,        ax::kWindowMoved,        ax::kWindowMiniaturized,
    ax::kWindowDeminiaturized, ax::kUIElementDestroyed, ax::kSheetCreated,
};
constexpr std::array<const char*, 4> kAppNotifications = {
    ax::kSheetCreated,
    ax::kWindowCreated,
    ax::kFocusedWindowChanged,
    ax::kMainWindowChanged,
};

// Sticky resize runs at most this often during a drag.
constexpr double kSyncInterval = 1.0 / 120.0;
// Moves this soon after our own frame write (with no button down) are its echo.
constexpr double kOwnFrameEchoWindow = 0.45;
constexpr double kExpansionEchoWindow = 0.25;
constexpr double kWindowCreatedDelay = 0.15;
constexpr double kWindowDestroyedDelay = 0.35;

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

}  // namespace

std::map<SlotID, std::set<WindowID>> WindowLayout::slotWindowIDs() const {
  std::map<SlotID, std::set<WindowID>> ids;
  for (const auto& [slotId, targets] : managed_.managedWindowsBySlot)
    for (const auto& target : targets) ids[slotId].insert(target.windowID);
  return ids;
}

bool WindowLayout::joinNewWindowsToTheirSlots() {
  const auto before = slotWindowIDs();
  if (!resolveManagedWindows()) return false;
  // The slots that gained (or lost) a window are placed again, so a window
  // opened after the layout was applied joins its slot; the others stay
  // where the user may have left them.
  const auto after = slotWindowIDs();
  for (const RuntimeSlot& runtime : runtimeSlots()) {
    auto was = before.find(runtime.slot.id), is = after.find(runtime.slot.id);
    if (is == after.end() || (was != before.end() && was->second == is->second)) continue;
    positionManagedWindows(runtime.slot, runtime.visibleFrame);
  }
  if (manager_.bars().shouldObserveWindowChanges()) setupAXObservers();
  manager_.bars().refreshOverlayPanels(std::nullopt, false);
  manager_.bars().refreshWindowSwitcherIfVisible();
  return true;
}

bool WindowLayout::resolveAfterClosedWindow() {
  const auto before = slotWindowIDs();
  if (!resolveManagedWindows()) return false;
  // A slot whose last window closed holds no observer of its application any
  // more: a window the application opened meanwhile (a main window after its
  // sign-in window) is found here, and placed. Slots that only lost a window
  // stay as they are.
  const auto after = slotWindowIDs();
  for (const RuntimeSlot& runtime : runtimeSlots()) {
    auto was = before.find(runtime.slot.id), is = after.find(runtime.slot.id);
    if (is == after.end()) continue;
    const bool gained = std::any_of(is->second.begin(), is->second.end(), [&](WindowID id) {
      return was == before.end() || was->second.count(id) == 0;
    });
    if (gained) positionManagedWindows(runtime.slot, runtime.visibleFrame);
  }
  return true;
}

void WindowLayout::setupAXObservers() {
  clearAXObservers();
  std::set<Pid> seen;
  std::vector<ManagedWindowTarget> targets = allManagedWindowTargets();
  if (OverlaySettings::current(*defaults).showOnAllOpenApps) {
    for (auto& target : unmanagedOpenAppWindowTargets()) targets.push_back(std::move(target));
  }
  // The observers hold the layout only weakly: a notification delivered after
  // it has gone does nothing.
  std::weak_ptr<bool> alive = alive_;
  auto callback = [this, alive](const AXElementRef& element, const std::string& notification) {
    auto living = alive.lock();
    if (living && *living) handleWindowNotification(element, notification);
  };

  for (const ManagedWindowTarget& target : targets) {
    auto created = accessibility().createObserver(target.pid, callback);
    if (created.ok() && *created.value) {
      const AXObserverRef& observer = *created.value;
      for (const char* name : kWindowNotifications) observer->addNotification(target.window, name);
      observer->scheduleOnMainLoop();
      managed_.observers.emplace_back(observer, target.window);
      const std::string shownSlot = target.slotId >= 0 ? countedFromOne(target.slotId) : "0";
      logLine("AXObserver registered for slot " + shownSlot + ", window " +
              std::to_string(target.windowID) + " (PID: " + std::to_string(target.pid) + ")");
    }
    if (target.pid <= 0 || !seen.insert(target.pid).second) continue;
    auto appCreated = accessibility().createObserver(target.pid, callback);
    if (!appCreated.ok() || !*appCreated.value) continue;
    const AXObserverRef& appObserver = *appCreated.value;
    AXElementRef app = accessibility().applicationElement(target.pid);
    for (const char* name : kAppNotifications) appObserver->addNotification(app, name);
    appObserver->scheduleOnMainLoop();
    windowEvents_.appObservers.emplace_back(appObserver, app);
  }
}

void WindowLayout::clearAXObservers() {
  for (auto& [observer, window] : managed_.observers) {
    for (const char* name : kWindowNotifications) observer->removeNotification(window, name);
    observer->unscheduleFromMainLoop();
  }
  managed_.observers.clear();
  for (auto& [observer, app] : windowEvents_.appObservers) {
    for (const char* name : kAppNotifications) observer->removeNotification(app, name);
    observer->unscheduleFromMainLoop();
  }
  windowEvents_.appObservers.clear();
}

void WindowLayout::handleWindowNotification(const AXElementRef& element,
                                            const std::string& notification) {
  OverlayBars& bars = manager_.bars();
  std::weak_ptr<bool> alive = alive_;
  auto stillAlive = [alive] {
    auto living = alive.lock();
    return living && *living;
  };
  // A delayed step finds the layout as it is when it runs: "No Layout" chosen
  // in between leaves the windows alone.
  auto stillManaging = [this, stillAlive] {
    return stillAlive() && !manager_.layouts().isLayoutSuspended();
  };

  if (isUnmanagedExternalAppFrontmost()) {
    if (notification == ax::kUIElementDestroyed) {
      bars.removeOverlayForDestroyedWindow(element);
    } else if (OverlaySettings::current(*defaults).showOnAllOpenApps &&
               isOneOf(notification, {ax::kWindowResized, ax::kWindowMoved, ax::kWindowMiniaturized,
                                      ax::kWindowDeminiaturized})) {
      bars.updateOverlay(element);
    }
    return;
  }

  if (isOneOf(notification, {ax::kWindowMiniaturized, ax::kWindowDeminiaturized})) {
    bars.updateOverlay(element);
    return;
  }

  if (isOneOf(notification, {ax::kFocusedWindowChanged, ax::kMainWindowChanged})) {
    syncActiveWindowInSlotIfNeeded(element);
    const std::set<Pid> layoutPIDs = currentLayoutPIDs();
    std::optional<int32_t> pid = element ? element->pid() : std::nullopt;
    if (pid && *pid > 0 && layoutPIDs.count(*pid)) {
      Pid activated = *pid;
      if (auto front = workspace().frontmostApplication();
          front && layoutPIDs.count(front->processIdentifier)) {
        activated = front->processIdentifier;
      }
      bars.refreshOverlayPanels(activated, false);
    }
    scheduleDialogAndSheetReconciliation(element);
    return;
  }

  if (isOneOf(notification, {ax::kSheetCreated, ax::kWindowCreated})) {
    scheduleDialogAndSheetReconciliation(element);
    if (notification != ax::kWindowCreated) return;
    // Not stored: the guards are checked when it runs.
    mainQueue().asyncAfter(kWindowCreatedDelay, [this, stillManaging] {
      if (!stillManaging() || isUnmanagedExternalAppFrontmost()) return;
      joinNewWindowsToTheirSlots();
    });
    return;
  }

  if (notification == ax::kUIElementDestroyed) {
    const bool removed = bars.removeOverlayForDestroyedWindow(element);
    const WindowID id = windowID(element).value_or(0);
    const std::optional<std::string> role = stringAttribute(ax::kRole, element);
    // A destroyed element can rarely be read any more: count it as a window.
    const bool windowLike = !role || *role == ax::kRoleWindow || *role == ax::kRoleSheet;
    const bool tracked = id != 0 && (windowEvents_.windowsWithActiveSheetByID.count(id) ||
                                     windowEvents_.centeredDialogWindows.count(id));
    if (!removed && !tracked && !windowLike) return;
    scheduleDialogAndSheetReconciliation(element);
    if (resolveAfterClosedWindow()) {
      if (bars.shouldObserveWindowChanges()) setupAXObservers();
      bars.refreshWindowSwitcherIfVisible();
    }
    mainQueue().asyncAfter(kWindowDestroyedDelay, [this, stillManaging] {
      if (!stillManaging() || isUnmanagedExternalAppFrontmost()) return;
      reconcileDialogsAndSheetsForActiveLayout(nullptr);
      if (resolveAfterClosedWindow()) manager_.bars().refreshWindowSwitcherIfVisible();
      manager_.bars().refreshOverlayPanels(std::nullopt, false);
      if (manager_.bars().shouldObserveWindowChanges()) setupAXObservers();
    });
    return;
  }

  // Moved or resized.
  const double now = mainQueue().now();
  const bool buttonDown = events().pressedMouseButtons() != 0;
  if (motion_.isAnimatingWindowExpansion ||
      (!buttonDown && now - motion_.lastWindowExpansionEndTime < kExpansionEchoWindow)) {
    return;
  }
  bars.scheduleOverlayUpdate(element);

  if (!manager_.settings().isSyncEnabled() || motion_.isSettingWindowFrame ||
      layout_.isApplyingLayout || activation_.isSyncing || activation_.isActivatingGroup ||
      activation_.isSystemSleeping) {
    return;
  }

  // A window with an open sheet never drives sticky resize.
  AXElementRef parent = parentWindowForElement(element);
  if (hasActiveSheet(element) || (parent && hasActiveSheet(parent))) {
    if (motion_.finalSnapWorkItem) motion_.finalSnapWorkItem->cancel();
    motion_.finalSnapWorkItem.reset();
    motion_.syncPending = false;
    scheduleDialogAndSheetReconciliation(element);
    return;
  }

  std::optional<SlotID> stickySlot;
  for (const RuntimeSlot& runtime : runtimeSlots()) {
    if (!supportsStickyResize(runtime.slot.effectiveWindowGroup().mode)) continue;
    auto managed = managed_.managedWindowsBySlot.find(runtime.slot.id);
    if (managed == managed_.managedWindowsBySlot.end()) continue;
    bool holds = false;
    for (const auto& target : managed->second)
      if (axEqual(target.window, element)) holds = true;
    if (holds) {
      stickySlot = runtime.slot.id;
      break;
    }
  }
  if (!stickySlot) {
    scheduleDialogAndSheetReconciliation(element);
    return;
  }
  if (expandedSlotID(*stickySlot)) return;

  // A window back from full screen or from being maximized goes back into its
  // slot, in front or not, and right after a write of ours too: its next
  // resize is the user's again.
  if (const std::optional<WindowID> id = windowID(element);
      id && motion_.fullScreenWindowIDs.count(*id) != 0 && !isWindowSizedByWindowManager(element)) {
    syncResponsiveGrid(*stickySlot, element);
    return;
  }

  // Only windows of the frontmost application drive sticky resize.
  std::optional<int32_t> pid = element ? element->pid() : std::nullopt;
  auto front = workspace().frontmostApplication();
  if (!pid || !front || front->processIdentifier != *pid) return;

  // With a button down the move is the user's, even right after our own write.
  // So is the last step of the drag's window before its final snap: a window
  // manager applies it as the button comes up, and we wrote only the
  // neighbours meanwhile. Our write's echo says nothing of the user; a window
  // gone full screen (or maximized) meanwhile is so all the same.
  const bool dragTail = motion_.finalSnapWorkItem && !motion_.finalSnapWorkItem->isCancelled() &&
                        motion_.pendingTriggeredWindow &&
                        axEqual(motion_.pendingTriggeredWindow, element);
  if (!buttonDown && !dragTail &&
      now - motion_.lastProgrammaticFrameSetTime < kOwnFrameEchoWindow) {
    if (isWindowSizedByWindowManager(element)) windowIsFullScreen(*stickySlot, element);
    return;
  }

  if (notification == ax::kWindowMoved) scheduleDialogAndSheetReconciliation(element);

  if (!motion_.pendingTriggeredWindow || !axEqual(motion_.pendingTriggeredWindow, element))
    motion_.pendingSawResize = false;  // what another window did says nothing of this one
  motion_.pendingTriggeredIndex = *stickySlot;
  motion_.pendingTriggeredWindow = element;
  if (notification == ax::kWindowResized) motion_.pendingSawResize = true;

  const double elapsed = now - motion_.lastSyncTime;
  if (elapsed < kSyncInterval) {
    if (motion_.syncPending) return;  // the pending sync takes the newest window
    motion_.syncPending = true;
    mainQueue().asyncAfter(kSyncInterval - elapsed, [this, stillAlive] {
      if (!stillAlive() || !motion_.syncPending || !motion_.pendingTriggeredIndex ||
          !motion_.pendingTriggeredWindow) {
        return;
      }
      motion_.lastSyncTime = mainQueue().now();
      motion_.syncPending = false;
      const bool sawResize = std::exchange(motion_.pendingSawResize, false);
      syncResponsiveGrid(*motion_.pendingTriggeredIndex, motion_.pendingTriggeredWindow, sawResize);
    });
    return;
  }
  motion_.lastSyncTime = now;
  motion_.syncPending = false;
  syncResponsiveGrid(*stickySlot, element, std::exchange(motion_.pendingSawResize, false));
}

void WindowLayout::syncActiveWindowInSlotIfNeeded(const AXElementRef& element) {
  if (manager_.layouts().isLayoutSuspended() || layout_.isApplyingLayout ||
      activation_.isActivatingGroup) {
    return;
  }
  AXElementRef window = element;
  if (!windowID(element)) {
    if (auto focused = accessibilityElementAttribute(ax::kFocusedWindow, element))
      window = focused;
    else if (auto main = accessibilityElementAttribute(ax::kMainWindow, element))
      window = main;
  }
  const std::optional<WindowID> id = windowID(window);
  if (!id || *id == 0) return;

  for (const auto& [slotId, targets] : managed_.managedWindowsBySlot) {
    if (targets.size() < 2) continue;
    const ManagedWindowTarget* match = nullptr;
    for (const auto& target : targets)
      if (target.windowID == *id) match = &target;
    if (!match) continue;
    const std::optional<WindowSlot> slot = runtimeSlot(slotId);
    const AppWindowMode mode = slot ? slot->effectiveWindowGroup().mode : AppWindowMode::stack;
    if (mode != AppWindowMode::stack) continue;
    auto active = managed_.activeWindowIDBySlot.find(slotId);
    if (active != managed_.activeWindowIDBySlot.end() && active->second == *id) return;
    managed_.activeWindowIDBySlot[slotId] = *id;
    managed_.targetWindows[slotId] = match->window;
    managed_.targetPIDs[slotId] = match->pid;
    const Pid pid = match->pid;
    manager_.bars().refreshOverlayPanels(pid, false);
    manager_.bars().refreshOverlayVisibility(pid);
    return;
  }
}

void WindowLayout::performFinalSnap(SlotID slotId) {
  if (!manager_.settings().isSyncEnabled() || motion_.isAnimatingWindowExpansion ||
      expandedSlotID(slotId) || !runtimeVisibleFrame(slotId) || activation_.isSyncing) {
    return;
  }
  activation_.isSyncing = true;
  logLine("Performing final snapping pass for all windows including slot " +
          countedFromOne(slotId));
  if (const std::optional<std::string> display = runtimeDisplayID(slotId)) {
    for (const RuntimeSlot& runtime : runtimeSlots()) {
      if (runtimeDisplayID(runtime.slot.id) == display)
        positionManagedWindows(runtime.slot, runtime.visibleFrame);
    }
  }
  reconcileDialogsAndSheetsForActiveLayout(nullptr);
  activation_.isSyncing = false;
}

}  // namespace tessellon
