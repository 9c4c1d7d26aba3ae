// The managed windows in the shapes the rest of the program asks for (all,
// shown, outside the layout), the slot the user works in, and stepping
// through the windows of that slot's application.
#include "windows/managed_targets.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/layout_store.h"
#include "core/tessellon_manager.h"
#include "overlay/overlay_bars.h"
#include "platform/ax.h"
#include "platform/window_server.h"
#include "windows/app_lookup.h"
#include "windows/window_classification.h"
#include "windows/window_identity.h"
#include "windows/window_layout.h"
#include "windows/window_titles.h"

namespace tessellon {
namespace {

// The system's own processes: never offered as windows outside the layout.
constexpr std::array<std::string_view, 8> kSystemBundleIdentifiers = {
    "com.apple.dock",
    "com.apple.loginwindow",
    "com.apple.ScreenSaver.Engine",
    "com.apple.lockscreen",
    "com.apple.notificationcenterui",
    "com.apple.controlcenter",
    "com.apple.SystemUIServer",
    "com.apple.Spotlight",
};

// Marks a target that belongs to no slot. Targets outside the layout share this slot id, so their
// overlay keys differ by window id alone.
constexpr SlotID kOutsideSlotID = -1;

bool isSystemApplication(const RunningApplication& app) {
  // An application without a bundle identifier can't be matched against the list, so it counts as
  // an ordinary one and the caller's other filters decide.
  if (!app.bundleIdentifier) return false;
  return std::find(kSystemBundleIdentifiers.begin(), kSystemBundleIdentifiers.end(),
                   *app.bundleIdentifier) != kSystemBundleIdentifiers.end();
}

}  // namespace

std::vector<ManagedWindowTarget> shownManagedTargets(
    const std::map<SlotID, std::vector<ManagedWindowTarget>>& managedWindowsBySlot,
    const std::function<bool(SlotID)>& isStacked,
    std::map<SlotID, WindowID>& activeWindowIDBySlot) {
  std::vector<ManagedWindowTarget> out;
  for (const auto& [id, targets] : managedWindowsBySlot) {
    // Skipping here keeps front() and begin() below from being used on an empty list. It also
    // leaves whatever active window is recorded for the slot as it was.
    if (targets.empty()) continue;
    if (!isStacked(id)) {
      out.insert(out.end(), targets.begin(), targets.end());
      continue;
    }
    auto recorded = activeWindowIDBySlot.find(id);
    const WindowID wanted =
        recorded != activeWindowIDBySlot.end() ? recorded->second : targets.front().windowID;
    auto chosen = std::find_if(targets.begin(), targets.end(),
                               [&](const ManagedWindowTarget& t) { return t.windowID == wanted; });
    // The recorded window may no longer be in the slot. With windows 11 and 12 and a record of 99,
    // the search fails, 11 is shown, and the record below becomes 11.
    if (chosen == targets.end()) chosen = targets.begin();
    out.push_back(*chosen);
    // This writes into the caller's map, so asking for the shown windows also corrects stale
    // records and fills in absent ones.
    activeWindowIDBySlot[id] = chosen->windowID;
  }
  return out;
}

GroupCycle cycledWindowOrder(const std::vector<AppWindowDescriptor>& windows,
                             std::optional<WindowID> current, int step) {
  // The count is signed on purpose: with an unsigned type, a backward step from index 0 would turn
  // into a huge number before the remainder is taken.
  const auto count = static_cast<long>(windows.size());
  long index = 0;
  if (current) {
    auto found = std::find_if(windows.begin(), windows.end(),
                              [&](const AppWindowDescriptor& d) { return d.windowID == *current; });
    if (found != windows.end()) index = found - windows.begin();
  }
  // Steps larger than the group wrap as often as they need.
  const long next = ((index + step) % count + count) % count;
  // With three windows, index 0 and step -1, the remainder is -1, adding 3 gives 2, and the
  // rotated order is windows 2, 0, 1. Step 7 from index 1 gives 8 % 3, also 2.
  GroupCycle cycle;
  cycle.nextIndex = static_cast<size_t>(next);
  cycle.rotated.assign(windows.begin() + next, windows.end());
  cycle.rotated.insert(cycle.rotated.end(), windows.begin(), windows.begin() + next);
  return cycle;
}

std::vector<ManagedWindowTarget> WindowLayout::allManagedWindowTargets() const {
  std::vector<ManagedWindowTarget> out;
  // Unlike activeManagedTargets, this includes the windows of a stacked slot that are hidden
  // behind its active one, and it changes no record.
  for (const auto& [id, targets] : managed_.managedWindowsBySlot) {
    out.insert(out.end(), targets.begin(), targets.end());
  }
  return out;
}

std::vector<ManagedWindowTarget> WindowLayout::activeManagedTargets() {
  std::map<SlotID, WindowSlot> slotTable;
  // Slots are copied into the table, so the pointers the lambda takes stay valid after the list
  // walked here is gone. If an id occurs twice, emplace keeps the first slot.
  for (const auto& runtime : runtimeSlots()) slotTable.emplace(runtime.slot.id, runtime.slot);
  const auto& configSlots = layout_.runtime.activeConfig.slots;
  auto isStacked = [&](SlotID id) {
    const WindowSlot* slot = nullptr;
    if (auto it = slotTable.find(id); it != slotTable.end()) {
      slot = &it->second;
    } else {
      auto found = std::find_if(configSlots.begin(), configSlots.end(),
                                [&](const WindowSlot& s) { return s.id == id; });
      if (found != configSlots.end()) slot = &*found;
    }
    // An id found neither among the runtime slots nor in the active grid counts as stacked, so a
    // single window is shown for it.
    return !slot || slot->effectiveWindowGroup().mode == AppWindowMode::stack;
  };
  return shownManagedTargets(managed_.managedWindowsBySlot, isStacked,
                             managed_.activeWindowIDBySlot);
}

std::vector<ManagedWindowTarget> WindowLayout::unmanagedOpenAppWindowTargets() const {
  std::vector<ManagedWindowTarget> out;
  if (manager_.layouts().isLayoutSuspended()) return out;
  const Workspace& ws = workspace();
  const AppLookup lookup = appLookup();
  const std::vector<RunningApplication> apps = ws.runningApplications();
  const std::set<Pid> layoutPIDs = currentLayoutPIDs();
  const Pid own = ws.currentProcessId();

  for (const RunningApplication& app : apps) {
    // The lookup may name a different process than the application record does. The checks and the
    // window query below use this resolved pid, which falls back to the record's own.
    const Pid pid = lookup.effectivePID(app, std::nullopt).value_or(app.processIdentifier);
    if (pid <= 0 || pid == own) continue;
    // The exclusion works by process: an application that is in the layout is left out with all
    // its windows, including those no slot manages.
    if (layoutPIDs.count(pid) != 0) continue;
    if (app.activationPolicy != ActivationPolicy::regular) continue;
    if (app.isHidden) continue;
    if (isSystemApplication(app)) continue;
    if (!app.localizedName || app.localizedName->empty()) continue;
    // The accessibility query comes after the filters that need just the application record, so
    // dropped applications are not asked for their windows.
    const AXElementList windows = eligibleWindowsForApp(accessibility(), pid);
    if (windows.empty()) continue;

    const std::vector<std::string> titles =
        disambiguatedWindowTitles(windows, *app.localizedName, windowServer(), windows.size() > 1);
    for (size_t i = 0; i < windows.size(); ++i) {
      const std::optional<WindowID> number = windowID(windows[i]);
      // A target is identified by its window id, so a window without one is skipped. The index
      // still advances, which keeps titles[i] paired with windows[i].
      if (!number || *number == 0) continue;
      ManagedWindowTarget target;
      target.key = OverlayTargetKey{kOutsideSlotID, *number};
      target.slotId = kOutsideSlotID;
      target.subslotId = 0;
      target.pid = pid;
      target.appName = *app.localizedName;
      target.window = windows[i];
      target.windowID = *number;
      target.title = i < titles.size() ? titles[i] : std::string();
      out.push_back(std::move(target));
    }
  }
  return out;
}

// Tries four sources in order: the frontmost application among the runtime slots, then in `grid`,
// then the first runtime slot with an application, then the first such slot of `grid`. If the
// frontmost application is in no slot, the answer is therefore still a slot, one the user is not
// working in. The result is empty when every slot is "None".
std::optional<SlotID> WindowLayout::focusedSlotId(const GridConfig& grid) const {
  const std::vector<RuntimeSlot> slots = runtimeSlots();
  if (auto front = workspace().frontmostApplication()) {
    for (const auto& runtime : slots) {
      if (appMatchesSlotName(*front, runtime.slot.appName)) return runtime.slot.id;
    }
    for (const auto& slot : grid.slots) {
      if (appMatchesSlotName(*front, slot.appName)) return slot.id;
    }
  }
  for (const auto& runtime : slots) {
    if (runtime.slot.appName != "None") return runtime.slot.id;
  }
  for (const auto& slot : grid.slots) {
    if (slot.appName != "None") return slot.id;
  }
  return std::nullopt;
}

// Works out the step without applying it; cycleWindowInFocusedGroup does that. Empty means there
// is nothing to step through.
std::optional<WindowLayout::FocusedGroupStep> WindowLayout::focusedGroupStep(int step) const {
  const GridConfig& config = layout_.runtime.activeConfig;
  const std::optional<SlotID> focused = focusedSlotId(config);
  if (!focused) return std::nullopt;
  const SlotID id = *focused;
  std::optional<WindowSlot> slot = runtimeSlot(id);
  // focusedSlotId may have answered from the stored grid, whose ids need not be runtime ids, so
  // the same grid serves as the second source here.
  if (!slot) {
    auto found = std::find_if(config.slots.begin(), config.slots.end(),
                              [&](const WindowSlot& s) { return s.id == id; });
    if (found == config.slots.end()) return std::nullopt;
    slot = *found;
  }
  const AppLookup lookup = appLookup();
  const std::vector<AppWindowDescriptor> windows =
      windowDescriptors(slot->appName, accessibility(), lookup, windowServer(), true);
  // One window leaves nothing to step to, and an empty list would make cycledWindowOrder divide by
  // zero.
  if (windows.size() < 2) return std::nullopt;

  // Starts from the recorded active window, else from the slot's first managed one. If neither
  // exists, or the window is not among the descriptors, the step counts from index 0, so a step of
  // 1 picks the second window.
  std::optional<WindowID> current;
  if (auto active = managed_.activeWindowIDBySlot.find(id);
      active != managed_.activeWindowIDBySlot.end()) {
    current = active->second;
  } else if (auto managed = managed_.managedWindowsBySlot.find(id);
             managed != managed_.managedWindowsBySlot.end() && !managed->second.empty()) {
    current = managed->second.front().windowID;
  }
  GroupCycle cycle = cycledWindowOrder(windows, current, step);

  FocusedGroupStep out;
  out.slotId = id;
  out.sourceSlotId = id;
  out.windowID = windows[cycle.nextIndex].windowID;
  out.rotated = std::move(cycle.rotated);
  const auto& layoutIDs = layout_.runtime.runtimeLayoutIDBySlotID;
  auto layoutID = layoutIDs.find(id);
  out.layoutId =
      layoutID != layoutIDs.end() ? layoutID->second : manager_.layouts().getActiveLayoutId();
  // An id without a display is not a runtime slot, and sourceSlotId then stays equal to the id
  // itself.
  out.displayID = runtimeDisplayID(id);
  // The selection names slots by their stored ids.
  if (out.displayID) out.sourceSlotId = layout_.runtime.sourceSlotID(id);
  return out;
}

void WindowLayout::cycleWindowInFocusedGroup(int step) {
  const std::optional<FocusedGroupStep> next = focusedGroupStep(step);
  if (!next) return;
  // The two calls take different ids: the bars work with the runtime slot id, while the selection
  // below takes the stored one.
  manager_.bars().switchActiveWindow(next->slotId, next->windowID);
  applyNavigatorSelection(next->layoutId, next->displayID, {{next->sourceSlotId, next->rotated}});
}

}  // namespace tessellon
