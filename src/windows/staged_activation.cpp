// Bringing the layout's windows in front: the staged activation of its
// applications (the others first, 0.045 s apart, the active one last), the
// surfacing check that reactivates applications an outside window still
// covers, and the program's one way of activating another application.
#include "windows/staged_activation.h"

#include <algorithm>

#include "base/log.h"
#include "core/layout_store.h"
#include "core/tessellon_manager.h"
#include "overlay/overlay_bars.h"
#include "platform/ax.h"
#include "platform/dispatch.h"
#include "platform/workspace.h"
#include "windows/app_lookup.h"
#include "windows/window_classification.h"
#include "windows/window_layout.h"
#include "windows/window_titles.h"

namespace tessellon {
namespace {

constexpr double kStageInterval = 0.045;
constexpr double kSurfacingDelay = 0.08;
constexpr double kReleaseDelay = 0.12;
constexpr double kCoverMinimum = 100;   // smaller windows neither cover nor are covered
constexpr double kOverlapMinimum = 50;  // an overlap this thin does not block

// The application of a process id: from the list read at the start of the
// call, else asked of the workspace.
std::optional<RunningApplication> lookUpApplication(const std::vector<RunningApplication>& apps,
                                                    Pid pid) {
  for (const auto& app : apps) {
    if (app.processIdentifier == pid) return app;
  }
  return workspace().runningApplication(pid);
}

std::vector<Pid> sortedList(const std::set<Pid>& pids) { return {pids.begin(), pids.end()}; }

}  // namespace

// Slots are walked in id order whatever order they arrive in, then the remaining targets; the
// first mention of a process fixes its place. With slot 1 on process 20, slot 2 on 30, targets of
// 20 and 40 and 30 active, the result is 20, 40.
std::vector<Pid> stagedBackgroundPIDs(std::vector<StagedSlot> slots,
                                      const std::map<SlotID, Pid>& targetPIDs,
                                      const std::vector<ManagedWindowTarget>& targets,
                                      Pid activePID) {
  std::stable_sort(slots.begin(), slots.end(),
                   [](const StagedSlot& a, const StagedSlot& b) { return a.id < b.id; });
  std::vector<Pid> out;
  auto add = [&](Pid pid) {
    if (pid == 0 || pid == activePID) return;
    if (std::find(out.begin(), out.end(), pid) == out.end()) out.push_back(pid);
  };
  for (const auto& slot : slots) {
    // A slot without an application is passed over even if a process is still recorded for it.
    // That process can still enter through the targets below.
    if (slot.appName == "None") continue;
    if (auto it = targetPIDs.find(slot.id); it != targetPIDs.end()) add(it->second);
  }
  for (const auto& target : targets) add(target.pid);
  return out;
}

// Delays count from the moment of scheduling, not from the step before. Two background processes
// start at 0 and 0.045, the active one follows at 0.09, the surfacing check at 0.17 and the
// release at 0.29. With no background process a single settle step at 0.12 does the check and the
// release.
std::vector<StageStep> stagedActivationSchedule(const std::vector<Pid>& backgroundPIDs) {
  if (backgroundPIDs.empty()) return {StageStep{StageKind::settle, kReleaseDelay, 0}};
  std::vector<StageStep> steps;
  const double n = static_cast<double>(backgroundPIDs.size());
  for (size_t i = 0; i < backgroundPIDs.size(); ++i) {
    steps.push_back(StageStep{StageKind::background, static_cast<double>(i) * kStageInterval,
                              backgroundPIDs[i]});
  }
  const double active = n * kStageInterval;
  steps.push_back(StageStep{StageKind::active, active, 0});
  steps.push_back(StageStep{StageKind::surfacing, active + kSurfacingDelay, 0});
  steps.push_back(StageStep{StageKind::release, active + kSurfacingDelay + kReleaseDelay, 0});
  return steps;
}

// Needs windowList in front-to-back order: covering holds the unmanaged windows met so far, so a
// managed window is compared with those in front of it and not with those behind. One pass is
// therefore enough, and changing the order of the list would change the answer.
std::set<Pid> blockedManagedPIDs(const SurfacingInputs& in) {
  std::vector<Rect> covering;
  std::set<Pid> blocked;
  for (const WindowInfo& entry : in.windowList) {
    // Entries on other layers, or without an owner or bounds, are left out altogether.
    if (!entry.layer || *entry.layer != 0 || !entry.ownerPid || !entry.bounds) continue;
    const Rect& bounds = *entry.bounds;
    if (bounds.width() <= kCoverMinimum || bounds.height() <= kCoverMinimum) continue;
    const Pid owner = *entry.ownerPid;
    // The program's own windows would otherwise be taken as unmanaged ones covering the layout.
    if (owner == in.ownPID) continue;
    if (in.managedPIDs.count(owner) == 0) {
      covering.push_back(bounds);
      continue;
    }
    // Other windows of managed applications neither cover nor are tested.
    if (!in.managedWindowIDs.empty() && in.managedWindowIDs.count(entry.windowNumber) == 0) {
      continue;
    }
    // The frame read through accessibility is preferred over the listed bounds for the overlap,
    // although the size test above has already used the listed bounds.
    auto kept = in.managedFrames.find(entry.windowNumber);
    const Rect frame = kept != in.managedFrames.end() ? kept->second : bounds;
    for (const Rect& cover : covering) {
      if (!frame.intersects(cover)) continue;
      const Rect overlap = frame.intersection(cover);
      // Both directions must exceed 50: an overlap 60 by 200 blocks, one 50 by 600 does not. One
      // blocking window is enough to mark the owner.
      if (overlap.width() > kOverlapMinimum && overlap.height() > kOverlapMinimum) {
        blocked.insert(owner);
        break;
      }
    }
  }
  return blocked;
}

std::string bracketedPIDList(const std::vector<Pid>& pids) {
  std::string out = "[";
  for (size_t i = 0; i < pids.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(pids[i]);
  }
  return out + "]";
}

namespace {

// Raises every target of `pid` with focus, in target order; true when it had any.
bool raiseTargetsOf(WindowLayout& layout, const std::vector<ManagedWindowTarget>& targets,
                    Pid pid) {
  bool any = false;
  for (const auto& target : targets) {
    if (target.pid != pid) continue;
    layout.raiseWindow(target.window, true);
    any = true;
  }
  // False lets the caller fall back to a window that is not among the targets.
  return any;
}

// The targets in order, except that the window `pid` has focused comes after
// its other targets: raising each with focus leaves the focus on the last one
// raised, and that should stay the window the user was working in.
std::vector<ManagedWindowTarget> focusedTargetLast(std::vector<ManagedWindowTarget> targets,
                                                   Pid pid, const AXElementRef& focused) {
  if (!focused) return targets;
  auto it = std::find_if(targets.begin(), targets.end(), [&](const ManagedWindowTarget& t) {
    return t.pid == pid && axEqual(t.window, focused);
  });
  // Moves the one element to the end and keeps the order of the rest: A, B, C with B focused
  // becomes A, C, B.
  if (it != targets.end()) std::rotate(it, it + 1, targets.end());
  return targets;
}

}  // namespace

std::vector<ManagedWindowTarget> WindowLayout::activeTargetsFocusedLast(Pid pid) {
  AXElementRef focused;
  // If the focused window cannot be read, focused stays empty and the targets keep their usual
  // order.
  if (auto read = accessibility().applicationElement(pid)->readElement(ax::kFocusedWindow);
      read.ok())
    focused = *read.value;
  return focusedTargetLast(activeManagedTargets(), pid, focused);
}

// Works in two ways. Without activateAllManagedApps the other applications are merely unhidden and
// the active one is activated at once. With it, the windows are raised immediately and the
// applications are then activated in timed steps ending with the active one, so that it finishes
// in front. Steps from an earlier call are cancelled first.
void WindowLayout::bringAllTargetWindowsToFront(Pid activePID, bool activateAllManagedApps) {
  const bool applying = layout_.isApplyingLayout;
  // The designer's window holds the layout back, except while a layout is being applied, when the
  // windows have to come forward regardless.
  if (!applying && designerWindowIsKey_ && designerWindowIsKey_()) {
    activationLog("bringAllTargetWindowsToFront SKIPPED: Layout Designer is active");
    logLine("Skipping bringAllTargetWindowsToFront because Layout Designer is active.");
    return;
  }
  // So that a stacked group of the active application shows its focused window.
  if (!applying) updateActiveStackWindow(activePID);

  // This list serves the work done within this call. The delayed steps read a new one, since
  // applications can start or quit in the meantime.
  const std::vector<RunningApplication> apps = workspace().runningApplications();
  const std::vector<ManagedWindowTarget> targets = activeTargetsFocusedLast(activePID);
  std::set<Pid> uniquePIDs;
  for (const auto& target : targets) uniquePIDs.insert(target.pid);
  activationLog("bringAllTargetWindowsToFront: activePID=" + std::to_string(activePID) +
                " | activateAllManagedApps=" + (activateAllManagedApps ? "true" : "false") +
                " | uniquePIDs=" + bracketedPIDList(sortedList(uniquePIDs)));

  auto unhideIfHidden = [&](Pid pid) {
    auto app = lookUpApplication(apps, pid);
    if (app && app->isHidden) workspace().unhide(app->processIdentifier);
  };
  auto activateActive = [&] {
    activation_.programmaticActivationTimesByPID[activePID] = mainQueue().now();
    if (auto app = lookUpApplication(apps, activePID)) activateRunningApplication(*app, false);
    raiseTargetsOf(*this, targets, activePID);
  };

  if (!activateAllManagedApps) {
    for (Pid pid : uniquePIDs) {
      if (pid != activePID) unhideIfHidden(pid);
    }
    // A process without a target window is not activated on this path, though the bars are still
    // refreshed for it.
    if (uniquePIDs.count(activePID) != 0) activateActive();
    manager_.bars().refreshOverlayPanels(activePID, false);
    scheduleOverlayOrderingPasses(activePID);
    return;
  }

  // Marks the whole staging as the program's doing; it stays set across the delayed steps and is
  // cleared by a later one.
  activation_.isActivatingGroup = true;
  activation_.lastActivationTime = mainQueue().now();
  activation_.lastActivatedPID = activePID;
  // Steps of an earlier staging would bring its applications forward in the middle of this one.
  // Its release step is cancelled as well, and the new schedule brings its own final step.
  for (auto& item : layout_.layoutActivationWorkItems) {
    if (item) item->cancel();
  }
  layout_.layoutActivationWorkItems.clear();

  std::vector<StagedSlot> slots;
  for (const auto& runtime : runtimeSlots()) {
    slots.push_back(StagedSlot{runtime.slot.id, runtime.slot.appName});
  }
  const std::vector<Pid> backgroundPIDs =
      stagedBackgroundPIDs(slots, managed_.targetPIDs, targets, activePID);

  // The union is needed because a background process may come from a slot's recorded process
  // without having a target window, and the active one may have none either.
  std::set<Pid> toUnhide = uniquePIDs;
  toUnhide.insert(backgroundPIDs.begin(), backgroundPIDs.end());
  toUnhide.insert(activePID);
  for (Pid pid : toUnhide) unhideIfHidden(pid);

  activationLog("bringAllTargetWindowsToFront staging: backgroundPIDs=" +
                bracketedPIDList(backgroundPIDs));

  // The others are raised without focus and the active application's windows last and with focus,
  // so the right windows are on top before the first activation takes effect.
  for (const auto& target : targets) {
    if (target.pid != activePID) raiseWindow(target.window, false);
  }
  raiseTargetsOf(*this, targets, activePID);
  manager_.bars().refreshOverlayPanels(activePID, false);

  // The schedule for an empty list has no active step, so the activation and the ordering passes
  // have to happen here.
  if (backgroundPIDs.empty()) {
    activateActive();
    scheduleOverlayOrderingPasses(activePID);
  }

  std::weak_ptr<bool> alive = alive_;
  for (const StageStep& step : stagedActivationSchedule(backgroundPIDs)) {
    std::function<void()> work;
    switch (step.kind) {
      case StageKind::background:
        // The work keeps its own copy of the targets, because it can run after this call has
        // returned. Suspension is tested when the step runs, as the layout may have been suspended
        // since it was scheduled.
        work = [this, pid = step.pid, targets] {
          if (manager_.layouts().isLayoutSuspended()) return;
          activation_.programmaticActivationTimesByPID[pid] = mainQueue().now();
          if (auto app = lookUpApplication(workspace().runningApplications(), pid)) {
            activateRunningApplication(*app, false);
          }
          // A process known from its slot alone has no target to raise, so its first eligible
          // window is raised instead.
          if (!raiseTargetsOf(*this, targets, pid)) {
            const AXElementList windows = eligibleWindowsForApp(accessibility(), pid);
            if (!windows.empty()) raiseWindow(windows.front(), true);
          }
        };
        break;
      case StageKind::active:
        work = [this, activePID, targets] {
          if (manager_.layouts().isLayoutSuspended()) return;
          // The time is stamped again right before the activation; the stamp from the start of the
          // staging would be older by all the background steps.
          activation_.programmaticActivationTimesByPID[activePID] = mainQueue().now();
          if (auto app = lookUpApplication(workspace().runningApplications(), activePID)) {
            activateRunningApplication(*app, false);
          }
          raiseTargetsOf(*this, targets, activePID);
          manager_.bars().refreshOverlayPanels(activePID, false);
          scheduleOverlayOrderingPasses(activePID);
        };
        break;
      case StageKind::surfacing:
        work = [this, activePID, targets] {
          if (manager_.layouts().isLayoutSuspended()) return;
          ensureManagedWindowsSurfaced(targets, activePID);
          manager_.bars().refreshOverlayPanels(activePID, false);
        };
        break;
      case StageKind::release:
        // Runs also after a suspension: the lock must not outlive the staging.
        work = [this] { activation_.isActivatingGroup = false; };
        break;
      case StageKind::settle:
        work = [this, activePID, targets] {
          if (manager_.layouts().isLayoutSuspended()) return;
          ensureManagedWindowsSurfaced(targets, activePID);
          activation_.isActivatingGroup = false;
        };
        break;
    }
    // The first background step has delay 0 and runs inside this call, so it needs neither a queue
    // entry nor the liveness test below.
    if (step.delay == 0) {
      work();
      continue;
    }
    // The items are kept so that the next staging can cancel those still waiting.
    layout_.layoutActivationWorkItems.push_back(
        mainQueue().asyncAfter(step.delay, [alive, work = std::move(work)] {
          if (alive.expired() || !*alive.lock()) return;
          work();
        }));
  }
}

// Compares the windows on screen with the managed ones and reactivates the applications found
// behind an unmanaged window, the active one last. It makes one attempt and does not schedule
// itself again.
void WindowLayout::ensureManagedWindowsSurfaced(
    const std::vector<ManagedWindowTarget>& managedTargets, Pid activePID) {
  if (manager_.layouts().isLayoutSuspended()) return;
  const auto list =
      windowServer().windowList(kWindowListOnScreenOnly | kWindowListExcludeDesktopElements, 0);
  if (!list) return;

  std::vector<ManagedWindowTarget> targets = activeTargetsFocusedLast(activePID);
  // The current targets are preferred, since they may have changed after the step was scheduled;
  // the list passed in serves when there are none now.
  if (targets.empty()) targets = managedTargets;

  const Workspace& ws = workspace();
  const std::vector<RunningApplication> apps = ws.runningApplications();
  const AppLookup lookup = appLookup();
  SurfacingInputs inputs;
  inputs.windowList = *list;
  inputs.ownPID = ws.currentProcessId();
  for (const auto& target : targets) inputs.managedPIDs.insert(target.pid);
  // Applications of slots without a resolved window have to count as managed too, or their windows
  // would be taken for outside ones covering the layout. The recorded process id is used where
  // there is one, else the application is looked up by name.
  for (const auto& runtime : runtimeSlots()) {
    if (runtime.slot.appName == "None") continue;
    std::optional<Pid> pid;
    if (auto it = managed_.targetPIDs.find(runtime.slot.id); it != managed_.targetPIDs.end()) {
      pid = it->second;
    } else {
      pid = lookup.effectivePID(lookup.runningApplication(runtime.slot.appName, apps),
                                runtime.slot.appName);
    }
    if (pid && *pid != 0) inputs.managedPIDs.insert(*pid);
  }
  for (const auto& target : targets) inputs.managedWindowIDs.insert(target.windowID);

  if (auto front = ws.frontmostApplication()) {
    const Pid pid = front->processIdentifier;
    // When an outside application is in front, nothing is reasserted, because doing so would take
    // the front away from it. This program's own process being in front does not stop the check.
    if (pid != inputs.ownPID && inputs.managedPIDs.count(pid) == 0) return;
  }

  // A window whose frame cannot be read gets no entry, and the overlap test then uses its listed
  // bounds.
  for (const auto& target : targets) {
    if (auto frame = rawAccessibilityFrame(target.window)) {
      inputs.managedFrames.emplace(target.windowID, *frame);
    }
  }

  const std::set<Pid> blocked = blockedManagedPIDs(inputs);
  if (blocked.empty()) return;
  const std::string pids = bracketedPIDList(sortedList(blocked));
  activationLog(
      "ensureManagedWindowsSurfaced: detected blocked managed application(s) behind unmanaged "
      "windows: " +
      pids + ". Reasserting...");
  logLine("Detected blocked managed application(s) behind unmanaged windows: " + pids +
          ". Reasserting...");

  for (Pid pid : blocked) {
    // Left for after the loop: activating it here would let a later blocked process take the front
    // again.
    if (pid == activePID) continue;
    activation_.programmaticActivationTimesByPID[pid] = mainQueue().now();
    if (auto app = lookUpApplication(apps, pid)) activateRunningApplication(*app, false);
    if (!raiseTargetsOf(*this, targets, pid)) {
      const AXElementList windows = eligibleWindowsForApp(accessibility(), pid);
      if (!windows.empty()) raiseWindow(windows.front(), true);
    }
  }
  // Done even when the active application was not blocked itself, since the activations above may
  // have put others in front of it.
  if (auto app = lookUpApplication(apps, activePID)) {
    activation_.programmaticActivationTimesByPID[activePID] = mainQueue().now();
    activateRunningApplication(*app, false);
    raiseTargetsOf(*this, targets, activePID);
  }
}

// The order matters: the application is unhidden first, then activation is yielded to it, then it
// is asked to activate, and last its frontmost attribute is set through accessibility. Callers
// stamp programmaticActivationTimesByPID themselves beforehand.
void WindowLayout::activateRunningApplication(const RunningApplication& app, bool allWindows) {
  Workspace& ws = workspace();
  if (app.isHidden) ws.unhide(app.processIdentifier);
  ws.yieldActivation(app.processIdentifier);
  const AppLookup lookup = appLookup();
  // The effective process may differ from the application's own. The activation request goes to
  // the application's id, the accessibility attribute to the effective one.
  const Pid pid = lookup.effectivePID(app, std::nullopt).value_or(app.processIdentifier);
  const uint32_t options =
      allWindows ? (kActivateAllWindows | kActivateIgnoringOtherApps) : kActivateIgnoringOtherApps;
  // A refusal is noted once; the staging and the surfacing check decide
  // whether to ask again, never a loop here.
  if (!ws.activate(app.processIdentifier, options)) {
    activationLog("activateRunningApplication: activation refused for pid " +
                  std::to_string(app.processIdentifier));
  }
  // Set whether or not the activation was refused, which gives a refused request a second way to
  // the front.
  if (pid >= 1) accessibility().applicationElement(pid)->setBool(ax::kFrontmost, true);
}

// Brings a single window forward at once, without staging. The group flag spans the calls in
// between and is cleared before returning. If the application is not found, the window is still
// raised.
void WindowLayout::activateOverlayTarget(Pid pid, const AXElementRef& window) {
  activation_.isActivatingGroup = true;
  activation_.lastActivationTime = mainQueue().now();
  if (auto app = workspace().runningApplication(pid)) {
    if (app->isHidden) workspace().unhide(app->processIdentifier);
    activateRunningApplication(*app, false);
  }
  raiseWindow(window, true);
  manager_.bars().refreshOverlayVisibility(pid);
  activation_.isActivatingGroup = false;
}

void WindowLayout::sendAppleEventActivate(Pid pid) {
  // Zero and negative numbers do not name a single process, so no request is sent for them.
  if (pid < 1) return;
  workspace().sendActivateRequest(pid);
}

}  // namespace tessellon
