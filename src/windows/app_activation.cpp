// An application coming forward. One of the layout's applications pulls the
// whole layout forward; an outside one either switches to the layout made for
// it or is left alone while the layout's pending work is dropped. The
// program's own activations come back as notifications too: the stamps of
// the staged activation tell them apart.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "core/layout_store.h"
#include "core/overlay_settings.h"
#include "core/settings.h"
#include "core/tessellon_manager.h"
#include "model/display_identity.h"
#include "model/settings_domain.h"
#include "overlay/overlay_bars.h"
#include "platform/ax.h"
#include "platform/dispatch.h"
#include "platform/events.h"
#include "platform/workspace.h"
#include "quota/quota.h"
#include "status/process_metrics_monitor.h"
#include "windows/app_lookup.h"
#include "windows/staged_activation.h"
#include "windows/window_classification.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

constexpr double kGroupLockExpiry = 1.5;
constexpr double kEchoWindowOtherProcesses = 1.5;
constexpr double kEchoWindowLastActivated = 0.6;
constexpr double kUserInputWindow = 1.5;
constexpr double kRestagingGap = 0.5;
// How long after one of our frame writes a window manager's focus can still
// be its answer to that move (pointer focus waits up to a second there).
constexpr double kMovedUnderPointerWindow = 1.0;
constexpr double kOrderingPassDelays[] = {0.08, 0.22};

std::string boolText(bool value) { return value ? "true" : "false"; }

// Seconds since the user last pressed a mouse button or a key.
double secondsSinceLastUserInput() {
  const Events& input = events();
  return std::min({input.secondsSinceLastEvent(EventType::leftMouseDown),
                   input.secondsSinceLastEvent(EventType::rightMouseDown),
                   input.secondsSinceLastEvent(EventType::otherMouseDown),
                   input.secondsSinceLastEvent(EventType::keyDown)});
}

// Whether the focus came to the window that our last frame write put under a
// pointer the user has not moved: a window manager whose focus follows the
// pointer does that (when a contraction bares another window under it, say).
// Within a second of that write, no button or key pressed since, and the
// pointer still for a second: a pointer that moved lately may have chosen the
// window itself, however our writes fell around the window manager's answer.
bool focusFollowedOurOwnMove(TimePoint now, TimePoint lastOwnFrameWrite) {
  const double sinceWrite = now - lastOwnFrameWrite;
  if (sinceWrite < 0 || sinceWrite >= kMovedUnderPointerWindow) return false;
  const Events& input = events();
  const double sincePointerMoved =
      std::min({input.secondsSinceLastEvent(EventType::mouseMoved),
                input.secondsSinceLastEvent(EventType::leftMouseDragged),
                input.secondsSinceLastEvent(EventType::rightMouseDragged),
                input.secondsSinceLastEvent(EventType::otherMouseDragged)});
  return sincePointerMoved >= kMovedUnderPointerWindow && secondsSinceLastUserInput() > sinceWrite;
}

// Whether the window `pid` has focused is one of its usable windows that no
// slot holds yet: one it opened since the windows were last assigned.
bool focusesUnassignedWindow(Pid pid,
                             const std::map<SlotID, std::vector<ManagedWindowTarget>>& managed) {
  const auto read = accessibility().applicationElement(pid)->readElement(ax::kFocusedWindow);
  if (!read.ok() || !*read.value) return false;
  const AXElementRef& focused = *read.value;
  for (const auto& [slot, targets] : managed) {
    for (const auto& target : targets)
      if (axEqual(target.window, focused)) return false;
  }
  const AXElementList eligible = eligibleWindowsForApp(accessibility(), pid);
  return std::any_of(eligible.begin(), eligible.end(),
                     [&](const AXElementRef& window) { return axEqual(window, focused); });
}

void cancelAll(std::vector<WorkItemPtr>& items) {
  for (auto& item : items)
    if (item) item->cancel();
  items.clear();
}

}  // namespace

void WindowLayout::handleAppActivation(const WorkspaceNotification& note) {
  LayoutStore& store = manager_.layouts();
  if (store.isLayoutSuspended()) {
    activationLog("handleAppActivation IGNORED: isLayoutSuspended=true");
    return;
  }
  if (activation_.isSystemSleeping) {
    activationLog("handleAppActivation IGNORED: isSystemSleeping=true");
    return;
  }
  if (motion_.isAnimatingWindowExpansion) {
    activationLog("handleAppActivation IGNORED: isAnimatingWindowExpansion=true");
    return;
  }
  if (activation_.isActivatingGroup) {
    if (mainQueue().now() - activation_.lastActivationTime > kGroupLockExpiry) {
      activationLog("handleAppActivation: isActivatingGroup lock expired (>1.5s). Auto-clearing.");
      activation_.isActivatingGroup = false;
    } else {
      activationLog("handleAppActivation IGNORED: isActivatingGroup=true");
      return;
    }
  }
  if (!note.application) {
    manager_.bars().refreshOverlayVisibility(std::nullopt);
    return;
  }
  const RunningApplication& app = *note.application;
  const AppLookup lookup = appLookup();
  const Pid pid = lookup.effectivePID(app, std::nullopt).value_or(app.processIdentifier);
  if (pid == workspace().currentProcessId()) return;
  if (isSystemProcessBundleIdentifier(app.bundleIdentifier)) {
    activationLog("handleAppActivation IGNORED: system process '" + *app.bundleIdentifier + "'");
    return;
  }

  const std::string name = app.localizedName.value_or("");
  const TimePoint now = mainQueue().now();
  if (auto stamped = activation_.programmaticActivationTimesByPID.find(pid);
      stamped != activation_.programmaticActivationTimesByPID.end()) {
    const double age = now - stamped->second;
    const bool isLastActivated = activation_.lastActivatedPID == pid;
    if ((!isLastActivated && age < kEchoWindowOtherProcesses) || age < kEchoWindowLastActivated) {
      activationLog("handleAppActivation IGNORED: programmatic staging echo for '" + name +
                    "' (pid: " + std::to_string(pid) + ")");
      return;
    }
  }

  const std::optional<Pid> previous = activation_.lastFrontmostAppPID;
  activation_.lastFrontmostAppPID = pid;
  const bool inLayout =
      lookup.isAppInCurrentLayout(app, managed_.targetPIDs, runtimeSlotAppNames());
  activationLog("handleAppActivation: app='" + name + "' (pid: " + std::to_string(pid) +
                ", bundle: " + app.bundleIdentifier.value_or("") + ") | previousFrontmostPID=" +
                std::to_string(previous.value_or(-1)) + " | inLayout=" + boolText(inLayout));

  if (inLayout) {
    // Companions hidden earlier come back with the layout.
    bool unhidAny = false;
    const std::vector<RunningApplication> running = workspace().runningApplications();
    for (const RuntimeSlot& runtime : runtimeSlots()) {
      const std::string& slotApp = runtime.slot.appName;
      if (slotApp == kEmptySlotAppName) continue;
      auto companion = lookup.runningApplication(slotApp, running);
      if (!companion || !companion->isHidden) continue;
      logLine("Unhiding companion app for in-layout activation: " + slotApp +
              " (PID: " + std::to_string(companion->processIdentifier) + ")");
      workspace().unhide(companion->processIdentifier);
      unhidAny = true;
    }

    const bool isTargetPID = std::any_of(managed_.targetPIDs.begin(), managed_.targetPIDs.end(),
                                         [pid](const auto& entry) { return entry.second == pid; });
    const bool hasManagedWindow = std::any_of(
        managed_.managedWindowsBySlot.begin(), managed_.managedWindowsBySlot.end(),
        [pid](const auto& entry) {
          return std::any_of(entry.second.begin(), entry.second.end(),
                             [pid](const ManagedWindowTarget& t) { return t.pid == pid; });
        });
    const bool resolvesAgain = unhidAny || !isTargetPID || !hasManagedWindow;
    // The window manager activates a window the application has just opened
    // (and so the application): it joins its slot before the staging raises
    // the slot's windows, so that it keeps the focus and is the one its
    // stacked group shows. (Re-resolving below takes it in as well.)
    if (!resolvesAgain && focusesUnassignedWindow(pid, managed_.managedWindowsBySlot))
      joinNewWindowsToTheirSlots();

    updateActiveStackWindow(pid);
    manager_.bars().refreshOverlayVisibility(pid);
    manager_.metrics().refreshProcessMetrics();
    if (!manager_.quota().codexBarProvidersForActiveLayout().empty())
      manager_.quota().refreshCodexBarQuota(false);

    if (resolvesAgain) refreshManagedWindowsIfNeeded();

    const std::vector<ManagedWindowTarget> targets = activeManagedTargets();
    std::set<Pid> layoutPIDs;
    for (const auto& target : targets) layoutPIDs.insert(target.pid);

    const bool wasExternalTransition = !previous || layoutPIDs.count(*previous) == 0;
    bool isUserInitiated = true;
    if (wasExternalTransition && usesStandardSettingsDomain()) {
      const double idle = secondsSinceLastUserInput();
      if (idle > kUserInputWindow) {
        isUserInitiated = false;
        activationLog(
            "handleAppActivation: background activation without user interaction "
            "(eventAge=" +
            std::to_string(idle) + "s). Suppressing companion app staging.");
      }
    }
    const bool anchorApps = manager_.settings().isAnchorAppsEnabled();
    const bool shouldActivateAll =
        anchorApps && isUserInitiated &&
        (wasExternalTransition ||
         (layoutPIDs.size() > 1 &&
          layoutPIDs.count(activation_.lastActivatedPID.value_or(0)) == 0));

    std::string targetList = "[";
    for (size_t i = 0; i < targets.size(); ++i) {
      if (i > 0) targetList += ", ";
      targetList += "\"" + targets[i].appName + ":" + std::to_string(targets[i].pid) + "\"";
    }
    targetList += "]";
    activationLog("inLayout branch: managedTargets=" + targetList + " | uniquePIDs=" +
                  bracketedPIDList(std::vector<Pid>(layoutPIDs.begin(), layoutPIDs.end())) +
                  " | wasExternalTransition=" + boolText(wasExternalTransition) +
                  " | isUserInitiated=" + boolText(isUserInitiated) + " | shouldActivateAll=" +
                  boolText(shouldActivateAll) + " | isAnchorAppsEnabled=" + boolText(anchorApps));

    const bool stage = activation_.lastActivatedPID != pid || wasExternalTransition ||
                       now - activation_.lastActivationTime > kRestagingGap;
    if (stage) {
      activation_.isActivatingGroup = true;
      activation_.lastActivationTime = now;
      activation_.lastActivatedPID = pid;
      bringAllTargetWindowsToFront(pid, shouldActivateAll);
      // With every application staged, the staging's own release clears the lock.
      if (!shouldActivateAll) activation_.isActivatingGroup = false;
    } else {
      manager_.bars().refreshOverlayPanels(pid, false);
      scheduleOverlayOrderingPasses(pid);
    }
    return;
  }

  // The window manager's answer to our own move is no choice of the user's.
  const bool movedUnderPointer = manager_.settings().isAutoSwitchLayoutEnabled() &&
                                 usesStandardSettingsDomain() &&
                                 focusFollowedOurOwnMove(now, motion_.lastProgrammaticFrameSetTime);
  if (movedUnderPointer)
    activationLog("handleAppActivation: '" + name +
                  "' took the focus under the still pointer after our own move. No auto-switch.");
  if (manager_.settings().isAutoSwitchLayoutEnabled() && !movedUnderPointer) {
    if (std::optional<NamedLayout> match = matchingSavedLayout(app)) {
      std::string display = store.selectedDesignerDisplayID(std::nullopt).value_or("");
      if (display.empty()) {
        if (auto main = mainDisplayDescriptor()) display = main->id;
      }
      const std::optional<std::string> current = store.activeLayoutID(display);
      activationLog("matchingSavedLayout matched: '" + match->name + "' (" + match->id +
                    ") | currentDisplayLayoutID=" + current.value_or("nil") + " | inLayout=false");
      logLine("Activated app '" + name + "' matches saved layout '" + match->name + "' (" +
              match->id + "). Auto-switching layout.");
      activation_.lastActivationTime = now;
      activation_.lastActivatedPID = pid;
      selectAndScheduleLayout(match->id);
      return;
    }
  }

  // The user works elsewhere: the layout stays where it is, its pending work goes.
  activationLog("unmanaged external app: '" + name + "' (pid: " + std::to_string(pid) +
                ") - refreshing overlays");
  cancelPendingTransitionWorkItems();
  manager_.bars().cancelOverlayOrderingPasses();
  cancelAll(windowEvents_.sheetReconcileWorkItems);
  stopSheetReconcileTimer();
  for (auto& [key, item] : motion_.frameCorrectionWorkItems)
    if (item) item->cancel();
  motion_.frameCorrectionWorkItems.clear();
  motion_.frameCorrectionGenerationByKey.clear();
  manager_.bars().stopOverlayDragTracking();
  activation_.isActivatingGroup = false;

  if (OverlaySettings::current(*defaults).showOnAllOpenApps) {
    manager_.bars().refreshOverlayPanels(pid, true);
    scheduleOverlayOrderingPasses(pid);
    if (manager_.bars().shouldObserveWindowChanges()) setupAXObservers();
  } else {
    manager_.bars().refreshOverlayVisibility(pid);
  }
}

void WindowLayout::scheduleOverlayOrderingPasses(std::optional<Pid> pid) {
  manager_.bars().cancelOverlayOrderingPasses();
  std::weak_ptr<bool> alive = alive_;
  for (double delay : kOrderingPassDelays) {
    manager_.bars().addOverlayOrderingPass(mainQueue().asyncAfter(delay, [this, alive, pid] {
      auto living = alive.lock();
      if (!living || !*living) return;
      if (manager_.layouts().isLayoutSuspended()) return;
      if (usesStandardSettingsDomain() && !activation_.isActivatingGroup) {
        // The user went on to an application outside the layout.
        if (auto front = workspace().frontmostApplication()) {
          const Pid frontPID = front->processIdentifier;
          if (frontPID != workspace().currentProcessId() &&
              currentLayoutPIDs().count(frontPID) == 0)
            return;
        }
      }
      if (pid && !layout_.isApplyingLayout) updateActiveStackWindow(*pid);
      manager_.bars().refreshOverlayPanels(pid, false);
      manager_.bars().refreshOverlayVisibility(pid);
    }));
  }
}

}  // namespace tessellon
