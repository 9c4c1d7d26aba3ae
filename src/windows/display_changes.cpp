// Workspace events that are not about one window: applications hidden,
// shown or quit, a change of virtual desktop, sleep and wake of the system,
// the screens and the session, and display changes in three delayed passes
// per notification, compared by topology and geometry fingerprints.
#include <string>

#include "base/log.h"
#include "core/layout_store.h"
#include "core/overlay_settings.h"
#include "core/tessellon_manager.h"
#include "model/display_identity.h"
#include "model/settings_domain.h"
#include "navigator/navigator.h"
#include "overlay/overlay_bars.h"
#include "platform/ax.h"
#include "platform/dispatch.h"
#include "platform/workspace.h"
#include "windows/window_layout.h"

namespace tessellon {

namespace {

// After a screen-parameter notification the displays may still be settling,
// so the change is looked at three times.
constexpr double kScreenConfigurationPassDelays[] = {0.45, 1.15, 2.25};
// Sets both how many passes are scheduled and which one counts as the last, so a delay added to or
// taken from the table needs no other change.
constexpr size_t kScreenConfigurationPassCount = std::size(kScreenConfigurationPassDelays);
// Wake notifications come in bursts (system, screens, session); one recovery follows the last.
constexpr double kWakeRecoveryDelay = 0.6;

std::optional<Pid> applicationPid(const WorkspaceNotification& note) {
  if (!note.application) return std::nullopt;
  return note.application->processIdentifier;
}

}  // namespace

// With bars on all open applications the panels themselves are refreshed. Otherwise only their
// visibility is, and the ordering passes are held back while an unmanaged outside application is
// in front. A notification without an application still refreshes the bars, but schedules no
// ordering passes, since those need a pid.
void WindowLayout::handleWorkspaceVisibilityChange(const WorkspaceNotification& note) {
  const std::optional<Pid> pid = applicationPid(note);
  const OverlaySettings settings = OverlaySettings::current(*defaults);
  if (settings.showOnAllOpenApps) {
    manager_.bars().refreshOverlayPanels(pid, true);
    if (pid) scheduleOverlayOrderingPasses(*pid);
    return;
  }
  manager_.bars().refreshOverlayVisibility(pid);
  if (pid && !isUnmanagedExternalAppFrontmost()) scheduleOverlayOrderingPasses(*pid);
}

void WindowLayout::handleAppTerminated(const WorkspaceNotification& /*note*/) {
  // With bars on layout applications only, the closing windows' own
  // notifications take their bars away.
  if (!OverlaySettings::current(*defaults).showOnAllOpenApps) return;
  manager_.bars().refreshOverlayPanels(std::nullopt, false);
}

void WindowLayout::handleActiveSpaceDidChange(const WorkspaceNotification& /*note*/) {
  // A desktop change concerns no single application, so both calls go without a pid.
  manager_.bars().refreshOverlayPanels(std::nullopt, false);
  manager_.bars().refreshOverlayVisibility(std::nullopt);
}

// Shared by system sleep, screen sleep and session lock. The flag stays set until
// scheduleWakeRecovery clears it, and the dialog and sheet passes do nothing in the meantime. A
// recovery still waiting is cancelled, so a short wake followed by another sleep does not settle
// the layout.
void WindowLayout::enterSleep(const std::string& logMessage) {
  activationLog(logMessage);
  activation_.isSystemSleeping = true;
  if (activation_.systemWakeWorkItem) activation_.systemWakeWorkItem->cancel();
  activation_.systemWakeWorkItem.reset();
}

void WindowLayout::handleSystemWillSleep(const WorkspaceNotification& /*note*/) {
  enterSleep("handleSystemWillSleep: system entering sleep");
  cancelPendingTransitionWorkItems();
  // The cancelled passes leave the stored fingerprints as they were, so a display change they had
  // not yet looked at still shows as a difference after the next notification.
  for (auto& item : windowEvents_.screenConfigurationWorkItems)
    if (item) item->cancel();
  windowEvents_.screenConfigurationWorkItems.clear();
}

// Screens asleep or session locked: pending layout and display work may still finish.
void WindowLayout::handleScreensDidSleep(const WorkspaceNotification& /*note*/) {
  enterSleep("handleScreensDidSleep: screens entering sleep");
}

void WindowLayout::handleSessionDidResignActive(const WorkspaceNotification& /*note*/) {
  enterSleep("handleSessionDidResignActive: session locked / resigned active");
}

void WindowLayout::handleSystemDidWake(const WorkspaceNotification& /*note*/) {
  activationLog("handleSystemDidWake: system woke from sleep");
  scheduleWakeRecovery();
}

void WindowLayout::handleScreensDidWake(const WorkspaceNotification& /*note*/) {
  activationLog("handleScreensDidWake: screens woke from sleep");
  scheduleWakeRecovery();
}

void WindowLayout::handleSessionDidBecomeActive(const WorkspaceNotification& /*note*/) {
  activationLog("handleSessionDidBecomeActive: session unlocked / became active");
  scheduleWakeRecovery();
}

// The sleeping flag is cleared at once, not after the delay, so dialog and sheet passes can work
// again before the recovery runs. Each call replaces the waiting item: wakes at 0, 0.2 and 0.5 s
// give a single recovery at 1.1 s.
void WindowLayout::scheduleWakeRecovery() {
  activation_.isSystemSleeping = false;
  if (activation_.systemWakeWorkItem) activation_.systemWakeWorkItem->cancel();
  // The work item holds a plain this pointer and may come due after the layout is gone; the weak
  // flag is tested before any member is touched.
  std::weak_ptr<bool> alive = alive_;
  activation_.systemWakeWorkItem = mainQueue().asyncAfter(kWakeRecoveryDelay, [this, alive] {
    auto living = alive.lock();
    if (!living || !*living) return;
    // The layout may have been suspended during the delay, so the state is tested when the item
    // runs and not when it is scheduled.
    if (manager_.layouts().isLayoutSuspended() || activation_.isSystemSleeping) return;
    if (usesStandardSettingsDomain()) {
      // Someone working in an outside application after wake keeps it in front.
      if (auto front = workspace().frontmostApplication()) {
        const Pid pid = front->processIdentifier;
        // Tessellon itself in front does not count as an outside application. In that case, and
        // when nothing is frontmost, the full settling below runs.
        if (pid != workspace().currentProcessId() && !currentLayoutPIDs().count(pid)) {
          activationLog("scheduleWakeRecovery: user focused on unmanaged app (pid: " +
                        std::to_string(pid) + ") after wake; refreshing layout in place");
          refreshManagedWindowsIfNeeded();
          manager_.bars().refreshOverlayPanels(std::nullopt, false);
          manager_.bars().refreshOverlayVisibility(pid);
          return;
        }
      }
    }
    activationLog("scheduleWakeRecovery: settling layout after wake");
    triggerSnapGrid();
  });
}

void WindowLayout::handleScreenConfigurationChange(const WorkspaceNotification& /*note*/) {
  // The three markers below hold the generation in which something happened, so a marker equal to
  // the current generation means it was done for this notification. The fingerprints are not
  // reset: they describe the displays as last handled, across notifications.
  const int64_t generation = ++windowEvents_.screenConfigurationGeneration;
  windowEvents_.screenTopologyChangedGeneration.reset();
  windowEvents_.screenTopologyTriggeredGeneration.reset();
  windowEvents_.screenGeometryRefreshedGeneration.reset();
  for (auto& item : windowEvents_.screenConfigurationWorkItems)
    if (item) item->cancel();
  windowEvents_.screenConfigurationWorkItems.clear();
  std::weak_ptr<bool> alive = alive_;
  for (size_t index = 0; index < kScreenConfigurationPassCount; ++index) {
    // All passes are queued now, so the delays count from the notification and not from one
    // another.
    windowEvents_.screenConfigurationWorkItems.push_back(mainQueue().asyncAfter(
        kScreenConfigurationPassDelays[index], [this, alive, generation, index] {
          auto living = alive.lock();
          if (!living || !*living) return;
          runScreenConfigurationPass(generation, index);
        }));
  }
}

// Sorts a pass into topology change, follow-up to one, geometry change alone, or nothing new. If
// the first pass finds a new topology, it starts the full activation; the second, with the
// topology unchanged, only refreshes windows and bars. A further topology change in the third pass
// also gets just the refresh, because the activation was already triggered for this generation.
void WindowLayout::runScreenConfigurationPass(int64_t generation, size_t index) {
  WindowEventsState& state = windowEvents_;
  if (state.screenConfigurationGeneration != generation) return;
  const bool lastPass = index + 1 == kScreenConfigurationPassCount;
  const std::string topology = currentScreenConfigurationFingerprint();
  const std::string geometry = currentScreenGeometryFingerprint();
  const bool topologyChanged = state.lastScreenConfigurationFingerprint != topology;
  const bool geometryChanged = state.lastScreenGeometryFingerprint != geometry;
  // Read before the marker is set below, so it is true only when an earlier pass of the same
  // notification found the topology changed.
  const bool seen = state.screenTopologyChangedGeneration == generation;

  if (topologyChanged) {
    state.lastScreenConfigurationFingerprint = topology;
    // Stored together with the topology; otherwise the next pass would take the same frames for a
    // new geometry change.
    state.lastScreenGeometryFingerprint = geometry;
    state.screenTopologyChangedGeneration = generation;
    logLine("Display topology changed; scheduling one full layout activation.");
  } else if (seen) {
    // This branch does not return: a pass after a topology change goes on to the steps below even
    // when the frames stayed the same.
    if (geometryChanged) state.lastScreenGeometryFingerprint = geometry;
  } else if (geometryChanged) {
    state.lastScreenGeometryFingerprint = geometry;
    if (state.screenGeometryRefreshedGeneration != generation) {
      state.screenGeometryRefreshedGeneration = generation;
      logLine("Display geometry changed; refreshing positions without reapplying layout.");
      refreshManagedWindowPositions();
      manager_.bars().refreshOverlayPanels(std::nullopt, false);
      manager_.bars().refreshOverlayVisibility(std::nullopt);
    }
    return;
  } else {
    if (lastPass) logLine("Ignoring unchanged screen-parameter notification.");
    return;
  }

  if (state.screenTopologyChangedGeneration != generation) return;
  // Runs before the suspension and access checks, so the navigator follows the displays in either
  // case.
  manager_.navigator().refreshAfterScreenConfigurationChange();
  if (manager_.layouts().isLayoutSuspended()) {
    // The triggered marker stays unset here, so a later pass of this notification can still start
    // the full activation if the layout is resumed by then.
    suspendLayoutManagement();
    return;
  }
  if (accessibility().isProcessTrusted()) {
    if (state.screenTopologyTriggeredGeneration == generation) {
      // Applied already for this change; a later pass only follows the frames.
      if (geometryChanged)
        refreshManagedWindowPositions();
      else
        refreshManagedWindowsIfNeeded();
      manager_.bars().refreshOverlayPanels(std::nullopt, false);
      manager_.bars().refreshOverlayVisibility(std::nullopt);
    } else {
      // Set only on this path, which keeps the full activation to one per notification.
      state.screenTopologyTriggeredGeneration = generation;
      cancelPendingTransitionWorkItems();
      triggerSnapGrid();
    }
    return;
  }
  manager_.bars().teardownOverlayPanels();
  // Earlier passes only take the bars down. If access is granted before a later pass, that pass
  // runs the activation and no request is made.
  if (!lastPass) return;
  logLine("Display topology changed, but Accessibility access is unavailable.");
  std::weak_ptr<bool> alive = alive_;
  requestAccessibilityAccess([this, alive] {
    auto living = alive.lock();
    if (living && *living) triggerSnapGrid();
  });
}

// The frames moved under the windows: re-place them even when each window
// keeps its slot, which re-resolving alone would not do.
void WindowLayout::refreshManagedWindowPositions() {
  if (manager_.layouts().isLayoutSuspended()) return;
  prepareRuntimeDisplayContexts();
  // Windows are assigned to slots before the snap, so the snap places the new assignment.
  const bool reassigned = resolveManagedWindows();
  snapLayoutToScreen();
  // The observers are set up again only when the assignment changed and the bars need window
  // changes; a mere move of the frames leaves them alone.
  if (reassigned && manager_.bars().shouldObserveWindowChanges()) setupAXObservers();
}

}  // namespace tessellon
