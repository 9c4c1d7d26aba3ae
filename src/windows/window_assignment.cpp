// Which window belongs to which runtime slot, in which order and sub-slot:
// each slot's application is found, its usable windows listed and ordered
// (active window, remembered order, preferred fingerprints, window number),
// and the result recorded in the managed-window tables that placement,
// raising, observers and bars work from. Also the order memory, the lighter
// re-resolve and re-place paths, and the test for an outside application in
// front that background passes respect.
#include <sstream>

#include "base/log.h"
#include "base/text.h"
#include "core/layout_store.h"
#include "core/tessellon_manager.h"
#include "overlay/overlay_bars.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "windows/app_lookup.h"
#include "windows/window_assignment_order.h"
#include "windows/window_classification.h"
#include "windows/window_identity.h"
#include "windows/window_layout.h"
#include "windows/window_titles.h"

namespace tessellon {
namespace {

using WindowIDsBySlot = std::map<SlotID, std::vector<WindowID>>;

// Keeps each slot's window ids in target order, so comparing two results also notices a
// reordering. A slot with no targets still gets an entry with an empty list, which compares as
// different from a slot that is absent.
WindowIDsBySlot windowIDsBySlot(const std::map<SlotID, std::vector<ManagedWindowTarget>>& table) {
  WindowIDsBySlot out;
  for (const auto& [slot, targets] : table) {
    auto& ids = out[slot];
    for (const auto& target : targets) ids.push_back(target.windowID);
  }
  return out;
}

template <typename T>
std::string listText(const std::vector<T>& values) {
  std::ostringstream out;
  out << "[";
  for (size_t i = 0; i < values.size(); ++i) out << (i ? ", " : "") << values[i];
  out << "]";
  return out.str();
}

// Slot and pid pairs in ascending slot order, as the map iterates: {1: 400, 2: 512} gives "[1:
// 400, 2: 512]", and an empty map gives "[]".
std::string pidsText(const std::map<SlotID, Pid>& pids) {
  std::ostringstream out;
  out << "[";
  bool first = true;
  for (const auto& [slot, pid] : pids) {
    out << (first ? "" : ", ") << slot << ": " << pid;
    first = false;
  }
  out << "]";
  return out.str();
}

std::string windowsText(const WindowIDsBySlot& windows) {
  std::ostringstream out;
  out << "[";
  bool first = true;
  for (const auto& [slot, ids] : windows) {
    out << (first ? "" : ", ") << slot << ": " << listText(ids);
    first = false;
  }
  out << "]";
  return out.str();
}

// One log line from its parts, each written as a stream writes it.
template <typename... Parts>
std::string joined(const Parts&... parts) {
  std::ostringstream out;
  (out << ... << parts);
  return out.str();
}

}  // namespace

// Builds the new tables in locals and puts them in place only after the last slot, so the
// front-application test called inside the loop still reads the previous target pids. A slot
// skipped by one of the `continue`s is absent from the new tables, and its former windows stop
// being managed. Returns whether the window ids of some slot, or their order, changed.
bool WindowLayout::resolveManagedWindows(
    const std::optional<std::vector<RunningApplication>>& runningApps) {
  const std::vector<RunningApplication> apps =
      runningApps ? *runningApps : workspace().runningApplications();
  const AppLookup lookup = appLookup();
  // Must be taken before the tables are replaced: it supplies each slot's former first window
  // below and is the other side of the final comparison.
  const WindowIDsBySlot previous = windowIDsBySlot(managed_.managedWindowsBySlot);
  std::map<SlotID, Pid> newPIDs;
  std::map<SlotID, AXElementRef> newWindows;
  std::map<SlotID, std::vector<ManagedWindowTarget>> newTargets;
  // Shared by all slots of this pass, so a window taken by one slot is not offered to a later one.
  std::set<WindowID> claimed;

  std::vector<RuntimeSlot> slots = runtimeSlots();
  {
    std::ostringstream list;
    list << "[";
    for (size_t i = 0; i < slots.size(); ++i)
      list << (i ? ", " : "") << slots[i].slot.id << ":" << slots[i].slot.appName;
    list << "]";
    activationLog(joined("resolveManagedWindows: runtimeSlots count=", slots.size(),
                         " | slots=", list.str()));
  }
  // The order decides who claims first when two slots name the same application: the lower slot id
  // picks, and the higher one gets only what is left, possibly nothing.
  std::stable_sort(slots.begin(), slots.end(), [](const RuntimeSlot& l, const RuntimeSlot& r) {
    return l.slot.id < r.slot.id;
  });

  for (const RuntimeSlot& runtime : slots) {
    const WindowSlot& slot = runtime.slot;
    const std::string& appName = slot.appName;
    if (appName == kEmptySlotAppName) continue;
    const std::string n = countedFromOne(slot.id);  // slots are numbered from 1 in messages

    const std::optional<RunningApplication> app = lookup.runningApplication(appName, apps);
    const std::optional<Pid> pid = lookup.effectivePID(app, appName);
    // The slot's remembered order is left untouched here, so it still applies when the application
    // is running again.
    if (!pid) {
      activationLog(
          joined("resolveManagedWindows: could not find PID for slot ", n, " '", appName, "'"));
      logLine(joined("Could not apply slot ", n, ": ", appName, " is not running."));
      continue;
    }

    // The lookup can yield a pid without a usable application record; the record is then fetched
    // by that pid, because the hidden state and the unhide call need one.
    const std::optional<RunningApplication> owner =
        (app && app->processIdentifier > 0) ? app : workspace().runningApplication(*pid);
    // A hidden application is shown again only if no application outside the layout is in front.
    // That test comes last because it does lookups of its own, which are needed only for hidden
    // applications.
    if (owner && owner->isHidden && !isUnmanagedExternalAppFrontmost()) {
      workspace().unhide(owner->processIdentifier);
    }

    const WindowGroupConfiguration group = slot.effectiveWindowGroup();
    const std::string key = layoutSlotRuntimeKey(slot.id);
    std::vector<WindowID> remembered;
    if (auto it = managed_.preferredWindowIDsByLayoutSlot.find(key);
        it != managed_.preferredWindowIDsByLayoutSlot.end()) {
      remembered = it->second;
    }

    std::vector<AssignmentCandidate> candidates;
    const AXElementList eligible = eligibleWindowsForApp(accessibility(), *pid);
    // `position` is the index among all eligible windows, not among the kept ones: if the second
    // of three is already claimed, the candidates carry positions 0 and 2. Windows without a
    // readable frame or an id are dropped, since placement and the tables depend on both.
    for (size_t position = 0; position < eligible.size(); ++position) {
      const AXElementRef& window = eligible[position];
      if (!getWindowFrame(window)) continue;
      const std::optional<WindowID> id = windowID(window);
      if (!id || claimed.count(*id) != 0) continue;
      candidates.push_back(AssignmentCandidate{position, window, *id, windowFingerprint(window)});
    }

    std::optional<WindowID> active;
    if (auto it = managed_.activeWindowIDBySlot.find(slot.id);
        it != managed_.activeWindowIDBySlot.end()) {
      active = it->second;
    }
    std::optional<WindowID> previousFirst;
    if (auto it = previous.find(slot.id); it != previous.end() && !it->second.empty()) {
      previousFirst = it->second.front();
    }
    candidates = orderedAssignmentCandidates(std::move(candidates), active, previousFirst,
                                             remembered, group.preferredWindowFingerprints);

    // As with a missing pid, the slot drops out of the tables but keeps its remembered order for a
    // later pass.
    if (candidates.empty()) {
      activationLog(joined("resolveManagedWindows: candidates EMPTY for '", appName,
                           "' (pid: ", *pid, ") in slot ", n));
      logLine(
          joined("Could not apply slot ", n, ": ", appName, " has no accessible standard window."));
      continue;
    }

    // Titles are requested for the windows in their final order, so that title i belongs to
    // candidate i in the loop below.
    AXElementList sortedWindows;
    for (const auto& candidate : candidates) sortedWindows.push_back(candidate.window);
    const std::vector<std::string> titles =
        disambiguatedWindowTitles(sortedWindows, appName, windowServer(), false);

    std::vector<ManagedWindowTarget> targets;
    for (size_t i = 0; i < candidates.size(); ++i) {
      ManagedWindowTarget target;
      target.key = OverlayTargetKey{slot.id, candidates[i].windowID};
      target.slotId = slot.id;
      // The sub-slot follows from the window's place in the order, so a changed order can also
      // move windows between sub-slots.
      target.subslotId = subslotIdForWindow(group, static_cast<int64_t>(i));
      target.pid = *pid;
      target.appName = appName;
      target.window = candidates[i].window;
      target.windowID = candidates[i].windowID;
      // The application name stands in should fewer titles than windows come back.
      target.title = i < titles.size() ? titles[i] : appName;
      claimed.insert(target.windowID);
      targets.push_back(std::move(target));
    }

    // The first window in the order represents the slot in the single-window tables. `lead` refers
    // into `targets`, and the log lines read its size, so `targets` is moved away only as the last
    // step.
    const ManagedWindowTarget& lead = targets.front();
    newPIDs[slot.id] = lead.pid;
    newWindows[slot.id] = lead.window;
    std::vector<WindowID> ids;
    ids.reserve(targets.size());
    for (const auto& target : targets) ids.push_back(target.windowID);
    // The result becomes the remembered order of the next pass. It replaces the old list as a
    // whole, so an id that was not resolved this time loses its remembered place.
    managed_.preferredWindowIDsByLayoutSlot[key] = ids;
    activationLog(joined("resolveManagedWindows: resolved ", targets.size(), " window(s) for '",
                         appName, "' (pid: ", *pid, ", wid: ", lead.windowID, ") in slot ", n));
    logLine(joined("Resolved ", targets.size(), " window(s) for ", appName, " in slot ", n));
    newTargets[slot.id] = std::move(targets);
  }

  managed_.targetPIDs = std::move(newPIDs);
  managed_.targetWindows = std::move(newWindows);
  managed_.managedWindowsBySlot = std::move(newTargets);
  const WindowIDsBySlot current = windowIDsBySlot(managed_.managedWindowsBySlot);
  // A window no slot holds any more (most often one closed while full screen)
  // says nothing of the next window the X server gives its number.
  std::erase_if(motion_.fullScreenWindowIDs,
                [&claimed](WindowID id) { return claimed.count(id) == 0; });
  activationLog(joined("resolveManagedWindows completed: targetPIDs=",
                       pidsText(managed_.targetPIDs), " | managedWindows=", windowsText(current)));
  // Only ids count: going from [10, 11] to [11, 10] in a slot returns true, while a changed title
  // or sub-slot alone returns false.
  return current != previous;
}

void WindowLayout::rememberCurrentWindowOrder() {
  if (layout_.isApplyingLayout) return;  // an application in progress keeps the order it set
  for (const auto& [slot, targets] : managed_.managedWindowsBySlot) {
    // A slot without windows would overwrite its remembered order with an empty one.
    if (targets.empty()) continue;
    std::vector<WindowID> ids;
    for (const auto& target : targets) ids.push_back(target.windowID);
    std::optional<WindowID> active;
    if (auto it = managed_.activeWindowIDBySlot.find(slot);
        it != managed_.activeWindowIDBySlot.end()) {
      active = it->second;
    }
    managed_.preferredWindowIDsByLayoutSlot[layoutSlotRuntimeKey(slot)] =
        rememberedWindowOrder(ids, active);
  }
}

// Resolving and remembering both build their key here, so they meet on the same entry. Slot 3 of
// layout "a" on display "b" gives "a:b:3"; the order is thus kept separately per layout and
// display. A slot without a runtime layout uses the active layout, and one without a display uses
// "legacy".
std::string WindowLayout::layoutSlotRuntimeKey(SlotID slotId) const {
  const auto& layoutIDs = layout_.runtime.runtimeLayoutIDBySlotID;
  auto layoutID = layoutIDs.find(slotId);
  const std::string layout =
      layoutID != layoutIDs.end() ? layoutID->second : manager_.layouts().getActiveLayoutId();
  const std::string display = runtimeDisplayID(slotId).value_or("legacy");
  return layout + ":" + display + ":" + std::to_string(slotId);
}

// Windows are placed again and observers set up only when resolving reports a change; otherwise
// nothing is moved. The display contexts come first because resolving takes its slots from the
// runtime state.
void WindowLayout::refreshManagedWindowsIfNeeded() {
  if (manager_.layouts().isLayoutSuspended()) return;
  prepareRuntimeDisplayContexts();
  if (!resolveManagedWindows()) return;
  snapLayoutToScreen();
  if (manager_.bars().shouldObserveWindowChanges()) setupAXObservers();
}

// Places what the tables already hold and does not look for new windows, so a caller that expects
// some must resolve first. The bars are updated after the windows have been placed.
void WindowLayout::snapLayoutToScreen() {
  if (manager_.layouts().isLayoutSuspended()) return;
  prepareRuntimeDisplayContexts();
  // With no layout active on any display there is nothing to place, and the overlay panels are
  // removed instead of updated.
  if (layout_.runtime.activeDisplayLayouts.empty()) {
    manager_.bars().teardownOverlayPanels();
    return;
  }
  for (const RuntimeSlot& runtime : runtimeSlots()) {
    positionManagedWindows(runtime.slot, runtime.visibleFrame);
  }
  manager_.bars().updateOverlayPositions(false, true);
}

// One entry per runtime slot, so names can repeat and the name used for empty slots is included.
std::vector<std::string> WindowLayout::runtimeSlotAppNames() const {
  std::vector<std::string> names;
  for (const RuntimeSlot& runtime : runtimeSlots()) names.push_back(runtime.slot.appName);
  return names;
}

// Joins the pids recorded by the last resolve with a fresh lookup by name. The lookup adds
// applications that the tables lack, such as one started since then or one that had no usable
// window.
std::set<Pid> WindowLayout::currentLayoutPIDs() const {
  std::set<Pid> pids;
  for (const auto& [slot, pid] : managed_.targetPIDs) {
    if (pid > 0) pids.insert(pid);
  }
  const AppLookup lookup = appLookup();
  const std::vector<RunningApplication> apps = workspace().runningApplications();
  for (const RuntimeSlot& runtime : runtimeSlots()) {
    const std::string& name = runtime.slot.appName;
    if (name == kEmptySlotAppName) continue;
    if (auto pid = lookup.effectivePID(lookup.runningApplication(name, apps), name);
        pid && *pid > 0)
      pids.insert(*pid);
  }
  return pids;
}

// The bare decision on values the caller has gathered: with layout pids {400, 512}, a front pid of
// 500 gives true and 400 gives false. Pids below 1 and this process itself never count as outside.
bool WindowLayout::isUnmanagedExternalAppFrontmost(Pid frontmostPID,
                                                   const std::set<Pid>& layoutPIDs,
                                                   bool isEditorVisible) const {
  if (layout_.isApplyingLayout || activation_.isActivatingGroup || isEditorVisible) return false;
  if (frontmostPID < 1 || frontmostPID == workspace().currentProcessId()) return false;
  return layoutPIDs.count(frontmostPID) == 0;
}

// Gathers the inputs for the overload above, leaving early on the flags before any application is
// looked up. When in doubt, as with no front application, the answer is false.
bool WindowLayout::isUnmanagedExternalAppFrontmost() const {
  if (!usesStandardSettingsDomain()) return false;
  if (layout_.isApplyingLayout || activation_.isActivatingGroup) return false;
  if (isDesignerWindowVisible()) return false;
  const std::optional<RunningApplication> front = workspace().frontmostApplication();
  if (!front) return false;
  const AppLookup lookup = appLookup();
  // Falls back to the pid the front application reports itself when the lookup has none.
  const Pid pid = lookup.effectivePID(front, std::nullopt).value_or(front->processIdentifier);
  if (isSystemProcessBundleIdentifier(front->bundleIdentifier)) return false;
  // Membership is tested twice, here against the recorded pids and slot names, and below against
  // the freshly looked-up pids; a match in either makes the application part of the layout.
  if (lookup.isAppInCurrentLayout(*front, managed_.targetPIDs, runtimeSlotAppNames())) return false;
  // The editor flag can be false because a visible designer window has already returned above.
  return isUnmanagedExternalAppFrontmost(pid, currentLayoutPIDs(), false);
}

}  // namespace tessellon
