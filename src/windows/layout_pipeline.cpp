// Applying the active layouts: from a clean slate, map the layouts onto the
// screens, show hidden applications, assign windows to slots, restore
// minimized ones, place them, bring the layout forward with one chosen
// application in front, and check once more 0.25 s later.
#include <algorithm>

#include "app/shell.h"
#include "base/log.h"
#include "base/text.h"
#include "core/layout_store.h"
#include "core/tessellon_manager.h"
#include "model/settings_domain.h"
#include "overlay/overlay_bars.h"
#include "platform/ax.h"
#include "platform/dispatch.h"
#include "platform/workspace.h"
#include "windows/app_lookup.h"
#include "windows/window_classification.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

// The whole run hangs on triggerSnapGrid, which rebuilds the shared managed_ maps from nothing,
// places the windows found and picks one pid. That pid then goes to the activation, the overlay
// bars and the delayed safety pass, so all three agree on the application in front. The safety
// pass works from the state the run left behind and is guarded by isSyncing and by a check of
// where the user has turned. Callbacks that may outlive this object hold a weak alive token and do
// nothing once it is gone or false.
constexpr double kTransitionSafetyPassDelay = 0.25;

}  // namespace

void WindowLayout::triggerSnapGrid() {
  if (manager_.layouts().isLayoutSuspended()) {
    suspendLayoutManagement();
    return;
  }
  logLine("Snapping layout to screen...");
  if (!accessibility().isProcessTrusted()) {
    // Permission may be granted long after this call, so the callback checks the token before it
    // touches the object, then starts the run again from the top.
    std::weak_ptr<bool> alive = alive_;
    requestAccessibilityAccess([this, alive] {
      auto living = alive.lock();
      if (living && *living) triggerSnapGrid();
    });
    return;
  }

  // Observers come off before any window is moved and are set up again only near the end, once the
  // windows are placed. The order of windows is remembered before the maps describing them are
  // emptied.
  clearAXObservers();
  rememberCurrentWindowOrder();
  managed_.targetPIDs.clear();
  managed_.targetWindows.clear();
  managed_.managedWindowsBySlot.clear();

  prepareRuntimeDisplayContexts();
  // No display has a layout to apply. The observers are already off and the maps empty, so only
  // the panels and the menu are left to bring up to date.
  if (layout_.runtime.activeDisplayLayouts.empty()) {
    manager_.bars().teardownOverlayPanels();
    manager_.shell().buildMenu();
    return;
  }

  const std::vector<RunningApplication> running = workspace().runningApplications();
  const AppLookup lookup = appLookup();
  // Hidden applications are shown before windows are assigned to slots below. A slot named "None"
  // has no application to show.
  for (const RuntimeSlot& runtime : runtimeSlots()) {
    const std::string& name = runtime.slot.appName;
    if (name == "None") continue;
    auto app = lookup.runningApplication(name, running);
    if (!app || !app->isHidden) continue;
    logLine("Unhiding application for active layout: " + name +
            " (PID: " + std::to_string(app->processIdentifier) + ")");
    workspace().unhide(app->processIdentifier);
  }

  // The order matters: restoring needs the windows just assigned, and a minimized window has to be
  // back before it is placed.
  resolveManagedWindows(running);
  unminimizeTargetWindows();
  snapLayoutToScreen();

  const std::optional<Pid> finalActivePID = chooseApplicationToBringForward(running);
  if (finalActivePID)
    bringAllTargetWindowsToFront(*finalActivePID, true);
  else
    activation_.isActivatingGroup = false;
  // The preference counts for one run only. The early return for missing permission does not reach
  // this line, so the retry after the grant still finds it.
  layout_.preferredActivationDisplayID.reset();

  if (manager_.bars().shouldObserveWindowChanges()) setupAXObservers();
  manager_.bars().refreshOverlayPanels(finalActivePID, false);
  scheduleTransitionSafetyPasses(finalActivePID);
}

// Candidates rank as follows: the preferred display's application, the frontmost one if the layout
// manages it, the first managed one, and last a configured application that has an eligible
// window. If slots 1 and 2 hold pids 50 and 60 and 60 is frontmost, 60 is chosen unless the
// preferred display says otherwise.
std::optional<Pid> WindowLayout::chooseApplicationToBringForward(
    const std::vector<RunningApplication>& running) const {
  const auto& targetPIDs = managed_.targetPIDs;
  const std::vector<RuntimeSlot> slots = runtimeSlots();
  auto byID = slots;
  std::stable_sort(byID.begin(), byID.end(), [](const RuntimeSlot& a, const RuntimeSlot& b) {
    return a.slot.id < b.slot.id;
  });

  // The display the Navigator committed on decides first.
  std::optional<Pid> preferred;
  if (const auto& display = layout_.preferredActivationDisplayID) {
    for (const RuntimeSlot& runtime : byID) {
      if (runtimeDisplayID(runtime.slot.id) != *display) continue;
      auto found = targetPIDs.find(runtime.slot.id);
      // A pid of 0 stands for a slot without a process, so the search moves on to the display's
      // next slot.
      if (found != targetPIDs.end() && found->second != 0) {
        preferred = found->second;
        break;
      }
    }
  }
  std::optional<Pid> frontmost;
  if (auto front = workspace().frontmostApplication()) {
    for (const auto& [slotId, pid] : targetPIDs)
      if (pid == front->processIdentifier) frontmost = pid;
  }
  std::optional<Pid> firstManaged;
  for (const auto& [slotId, pid] : targetPIDs) {  // keys ascending
    if (pid == 0) continue;
    firstManaged = pid;
    break;
  }
  if (preferred) return preferred;
  if (frontmost) return frontmost;
  if (firstManaged) return firstManaged;

  // Reached only when no slot has a usable pid. The slots are then tried by ascending id straight
  // from their configured names.
  const AppLookup lookup = appLookup();
  for (const RuntimeSlot& runtime : byID) {
    const std::string& name = runtime.slot.appName;
    if (name == "None") continue;
    auto app = lookup.runningApplication(name, running);
    if (!app) continue;
    auto pid = lookup.effectivePID(app, name);
    if (!pid) continue;
    // An application without an eligible window has nothing to bring forward, so the next slot is
    // tried.
    if (eligibleWindowsForApp(accessibility(), *pid).empty()) continue;
    return pid;
  }
  return std::nullopt;
}

void WindowLayout::unminimizeTargetWindows() {
  for (const ManagedWindowTarget& target : allManagedWindowTargets()) {
    if (!target.window) continue;
    // A value that cannot be read, or is no Boolean, leaves the window alone.
    AXResult<bool> minimized = target.window->readBool(ax::kMinimized);
    if (!minimized.ok() || !*minimized.value) continue;
    logLine("Unminimizing " + target.appName + " window in slot " + countedFromOne(target.slotId) +
            " before snap");
    target.window->setBool(ax::kMinimized, false);
  }
}

void WindowLayout::scheduleTransitionSafetyPasses(std::optional<Pid> finalActivePID) {
  if (manager_.layouts().isLayoutSuspended()) return;
  for (auto& item : layout_.layoutTransitionWorkItems)
    if (item) item->cancel();
  // At most one pass stays queued: a later run cancels the earlier one, whose chosen pid may be
  // out of date. Keeping the item in this list also lets a layout switch cancel it.
  layout_.layoutTransitionWorkItems.clear();
  std::weak_ptr<bool> alive = alive_;
  layout_.layoutTransitionWorkItems.push_back(
      mainQueue().asyncAfter(kTransitionSafetyPassDelay, [this, alive, finalActivePID] {
        auto living = alive.lock();
        if (living && *living) executeTransitionSafetyPass(finalActivePID);
      }));
}

void WindowLayout::executeTransitionSafetyPass(std::optional<Pid> finalActivePID) {
  // Asked again because the layout may have been suspended during the delay. A sync already in
  // progress also ends the pass here, before isSyncing is touched.
  if (manager_.layouts().isLayoutSuspended() || activation_.isSyncing) return;

  // The user has turned to an application outside the layout: leave the screen alone.
  if (usesStandardSettingsDomain() && !activation_.isActivatingGroup) {
    if (auto front = workspace().frontmostApplication()) {
      const Pid pid = front->processIdentifier;
      // Having this program itself in front does not count as leaving the layout.
      if (pid != workspace().currentProcessId() && currentLayoutPIDs().count(pid) == 0) {
        activationLog("executeTransitionSafetyPass SKIPPED: user focused on unmanaged app (pid: " +
                      std::to_string(pid) + ")");
        return;
      }
    }
  }

  // Held until the end of the pass, so another pass that starts meanwhile gives up. No return may
  // be added between here and the reset below, or later passes would stay blocked.
  activation_.isSyncing = true;
  logLine("Executing transition safety pass...");
  refreshManagedWindowsIfNeeded();
  snapLayoutToScreen();
  // The active application's focused window is raised last, so it keeps the focus.
  const std::vector<ManagedWindowTarget> targets =
      finalActivePID ? activeTargetsFocusedLast(*finalActivePID) : activeManagedTargets();
  if (finalActivePID) ensureManagedWindowsSurfaced(targets, *finalActivePID);
  // With targets of pids 10, 20 and 30 and 20 chosen, 10 and 30 are raised first and 20 after
  // them. Without a chosen pid every target is raised here and none is singled out.
  for (const ManagedWindowTarget& target : targets)
    if (!finalActivePID || target.pid != *finalActivePID) raiseWindow(target.window, false);
  if (finalActivePID) {
    for (const ManagedWindowTarget& target : targets)
      if (target.pid == *finalActivePID) raiseWindow(target.window, true);
  }
  manager_.bars().refreshOverlayPanels(finalActivePID, false);
  activation_.isSyncing = false;
}

void WindowLayout::requestAccessibilityAccess(const std::function<void()>& onGranted) {
  logLine("Accessibility permission required. Opening guided setup.");
  manager_.shell().presentAccessibilityAssistant(false, onGranted);
}

void WindowLayout::beginInitialLayoutFlow() {
  std::weak_ptr<bool> alive = alive_;
  // Shared by both branches below, so the designer opens only after the layout run, and without
  // permission neither happens until access is granted.
  auto flow = [this, alive] {
    auto living = alive.lock();
    if (!living || !*living) return;
    triggerSnapGrid();
    manager_.shell().openLayoutDesigner();
  };
  if (accessibility().isProcessTrusted())
    flow();
  else
    requestAccessibilityAccess(flow);
}

}  // namespace tessellon
