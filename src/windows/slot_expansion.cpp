// Expanding a slot's active window over its display's layout area and
// contracting it back. One slot per display is expanded at a time; the map
// from display to slot lives in memory only and counts only while the
// window-expand setting is on. The movement is the expansion transition.
#include <algorithm>
#include <vector>

#include "core/layout_store.h"
#include "core/overlay_settings.h"
#include "core/settings_catalog.h"
#include "core/tessellon_manager.h"
#include "model/window_group.h"
#include "overlay/overlay_bars.h"
#include "platform/ax.h"
#include "platform/dispatch.h"
#include "platform/workspace.h"
#include "windows/expansion_animation.h"
#include "windows/slot_geometry.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

constexpr double kMinimumBarTargetSide = 40;

// The window the slot shows: its active one, else its first.
std::optional<ManagedWindowTarget> chooseSlotTarget(const std::vector<ManagedWindowTarget>& targets,
                                                    std::optional<WindowID> active) {
  if (targets.empty()) return std::nullopt;
  const WindowID wanted = active.value_or(targets.front().windowID);
  for (const auto& target : targets) {
    if (target.windowID == wanted) return target;
  }
  // An active id that no longer matches one of the targets ends here too, so a non-empty list
  // yields a window even when the recorded active one has gone.
  return targets.front();
}

double reservedBarHeight() { return getOverlayReservedHeight(OverlaySettings::current()); }

// Where the bar stands now, as a frame for the movement to start from when
// the window's own cannot be read; too small a bar is not taken.
std::optional<Rect> barStartFrame(const OverlayBars& bars, const OverlayTargetKey& key) {
  std::optional<Rect> current = bars.currentTargetFrame(key);
  // Both sides must be greater than 40, not equal to it: a bar 300 wide and 40 high is refused,
  // and the caller goes on to its next choice of start frame.
  if (current && current->width() > kMinimumBarTargetSide &&
      current->height() > kMinimumBarTargetSide)
    return current;
  return std::nullopt;
}

}  // namespace

bool WindowLayout::isWindowExpandEnabled() const {
  return settings::enableWindowExpandToFullLayout.read(*defaults);
}

// Answers for the display that slotId is on, so the result may name a different slot than the one
// asked about; a caller that wants to know about slotId itself has to compare the two. A negative
// id or a switched-off setting gives nothing, even while the map still holds entries.
std::optional<SlotID> WindowLayout::expandedSlotID(SlotID slotId) const {
  if (slotId < 0 || !isWindowExpandEnabled()) return std::nullopt;
  const auto& expanded = motion_.expandedSlotIDByDisplayID;
  if (auto display = runtimeDisplayID(slotId)) {
    auto it = expanded.find(*display);
    if (it == expanded.end()) return std::nullopt;
    return it->second;
  }
  // The slot has no runtime display, so there is no key to look up. The map's first entry stands
  // in, whichever display it belongs to.
  if (expanded.empty()) return std::nullopt;
  return expanded.begin()->second;
}

// Finds the slot in the runtime picture. An empty picture is taken to mean that the display
// contexts are not prepared yet, so they are prepared and read once more; a picture that has slots
// but not this one gives nothing without a second try.
std::optional<RuntimeSlot> WindowLayout::runtimeSlotForExpansion(SlotID id) {
  std::vector<RuntimeSlot> slots = runtimeSlots();
  if (slots.empty()) {
    prepareRuntimeDisplayContexts();
    slots = runtimeSlots();
  }
  for (auto& runtime : slots) {
    if (runtime.slot.id == id) return std::move(runtime);
  }
  return std::nullopt;
}

std::optional<ManagedWindowTarget> WindowLayout::expansionTarget(
    SlotID id, const std::vector<ManagedWindowTarget>& targets) const {
  std::optional<WindowID> active;
  if (auto it = managed_.activeWindowIDBySlot.find(id); it != managed_.activeWindowIDBySlot.end())
    active = it->second;
  return chooseSlotTarget(targets, active);
}

// The whole layout area of the display goes through the same rounding and bar cut as a resting
// window. A visible frame 1440 by 860 with 30 reserved for the bar gives 1440 by 830, with the
// bottom edge unmoved.
Rect WindowLayout::expandedFrame(const RuntimeSlot& runtime) const {
  return windowFrame(runtime.visibleFrame, reservedBarHeight());
}

void WindowLayout::toggleSlotExpansion(SlotID id, bool animated) {
  if (!isWindowExpandEnabled() || manager_.layouts().isLayoutSuspended()) return;
  if (isSlotExpanded(id)) {
    contractSlotWindow(id, animated);
  } else {
    expandSlotWindow(id, animated);
  }
}

// Run before a window is moved by hand of the transition. A final snap or frame correction still
// waiting from an earlier placement would otherwise fire during or after the movement and pull the
// window towards its old target. The cancelled correction keeps its map entry, while the final
// snap is also reset.
void WindowLayout::prepareExpansionMove(const ManagedWindowTarget& target) {
  if (motion_.finalSnapWorkItem) motion_.finalSnapWorkItem->cancel();
  motion_.finalSnapWorkItem.reset();
  if (auto it = motion_.frameCorrectionWorkItems.find(target.key);
      it != motion_.frameCorrectionWorkItems.end() && it->second) {
    it->second->cancel();
  }
  // The activation and raise below are the program's own.
  const TimePoint now = mainQueue().now();
  // The records are written before the caller activates or raises anything, so that they are
  // already in place when the activation is noticed.
  activation_.programmaticActivationTimesByPID[target.pid] = now;
  activation_.lastActivatedPID = target.pid;
  activation_.lastFrontmostAppPID = target.pid;
  activation_.lastActivationTime = now;
}

// Marks the slot as its display's expanded one, sends a previously expanded slot back, then picks
// the window, brings it to the front and starts the transition from its present frame to the
// display's full area. The steps that settle the frame and refresh the bars wait for the
// transition's completion. An unknown slot returns before the map is touched.
void WindowLayout::expandSlotWindow(SlotID id, bool animated) {
  if (!isWindowExpandEnabled() || manager_.layouts().isLayoutSuspended()) return;
  const std::optional<RuntimeSlot> found = runtimeSlotForExpansion(id);
  if (!found) return;
  const RuntimeSlot& runtime = *found;

  auto& expanded = motion_.expandedSlotIDByDisplayID;
  std::optional<SlotID> previous;
  if (auto it = expanded.find(runtime.displayID); it != expanded.end()) previous = it->second;
  expanded[runtime.displayID] = id;
  if (previous && *previous != id) {
    // The other slot goes back at once; the map already names the new one.
    for (const auto& other : runtimeSlots()) {
      if (other.slot.id != *previous) continue;
      positionManagedWindows(other.slot, other.visibleFrame);
      break;
    }
  }

  // Hands out a copy and looks the slot up afresh at each call. The list is read a second time
  // after resolving, and the target chosen below must not depend on an entry that resolving may
  // have replaced.
  auto managedTargets = [this, id] {
    auto it = managed_.managedWindowsBySlot.find(id);
    return it == managed_.managedWindowsBySlot.end() ? std::vector<ManagedWindowTarget>{}
                                                     : it->second;
  };
  std::vector<ManagedWindowTarget> targets = managedTargets();
  // A first window whose frame cannot be read is treated as a stale reference, as is an empty
  // list. Resolving is tried once, and whatever it leaves is used.
  if (targets.empty() || !getWindowFrame(targets.front().window)) {
    resolveManagedWindows();
    targets = managedTargets();
  }
  OverlayBars& bars = manager_.bars();
  const std::optional<ManagedWindowTarget> chosen = expansionTarget(id, targets);
  if (!chosen) {
    // The slot stays expanded: a window that arrives later is placed expanded.
    bars.refreshOverlayPanels(std::nullopt, false);
    bars.refreshOverlayVisibility(std::nullopt);
    return;
  }
  const ManagedWindowTarget& t = *chosen;
  prepareExpansionMove(t);

  const bool hasBar = bars.state().overlayPanels.count(t.key) != 0;
  const Rect rest = restFrame(runtime, targets, t).second;
  const std::optional<Rect> barRect = hasBar ? barStartFrame(bars, t.key) : std::nullopt;
  // The window's own frame comes first, then the bar's, then the resting rectangle, so the
  // movement has a start even when accessibility gives no frame and the slot has no usable bar.
  const Rect from = getWindowFrame(t.window).value_or(barRect.value_or(rest));
  const Rect to = expandedFrame(runtime);

  // Activation is asked for when another application is in front. The raise below is needed in
  // both cases, because the application may have a different window of its own on top.
  const auto frontmost = workspace().frontmostApplication();
  if (!frontmost || frontmost->processIdentifier != t.pid) {
    if (auto app = workspace().runningApplication(t.pid)) activateRunningApplication(*app, false);
  }
  raiseWindowFast(t.window, t.pid);

  // The keys are gathered first and the bars hidden in a second loop, so that overlayPanels is not
  // being iterated while setOverlayVisible runs. Bars on other displays keep their state.
  std::vector<OverlayTargetKey> otherBars;
  for (const auto& [key, panel] : bars.state().overlayPanels) {
    if (key == t.key) continue;
    if (runtimeDisplayID(key.slotId) == runtime.displayID) otherBars.push_back(key);
  }
  for (const auto& key : otherBars) bars.setOverlayVisible(key, false);
  if (hasBar) {
    bars.configureExpandButton(t.key, isWindowExpandEnabled(), true);
    bars.setActiveState(t.key, true, false);
    bars.updateCornerRadius(t.key);
    bars.orderOverlayFrontRegardless(t.key);
  }

  // The completion can run after this object has gone. It holds a weak reference to the liveness
  // flag and copies of the target and rectangles, and tests the flag before it touches any member.
  std::weak_ptr<bool> alive = alive_;
  const Rect visible = runtime.visibleFrame;
  animateWindowExpansionTransition(
      t.window, hasBar ? std::optional<OverlayTargetKey>(t.key) : std::nullopt, from, to, animated,
      kExpansionTransitionDuration, [this, alive, t, to, visible] {
        if (alive.expired() || !*alive.lock()) return;
        scheduleFrameCorrection(t, to, visible);
        manager_.bars().refreshOverlayPanels(t.pid, false);
      });
}

// Gives two rectangles: the window's share of the slot, and that share after rounding and the bar
// cut. For the second of two automatic tiles in a slot 1200 by 800 at the origin, with 30
// reserved, the first is 600 by 800 starting at x 600 and the second 600 by 770. A target missing
// from the list is given the first share.
std::pair<Rect, Rect> WindowLayout::restFrame(const RuntimeSlot& runtime,
                                              const std::vector<ManagedWindowTarget>& targets,
                                              const ManagedWindowTarget& target) const {
  const std::vector<Rect> frames =
      subslotFrames(runtime.slot, static_cast<int64_t>(targets.size()), runtime.visibleFrame);
  size_t index = 0;
  for (size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].key == target.key) {
      index = i;
      break;
    }
  }
  // The index is held to the last rectangle, and without rectangles the visible frame serves, so
  // the lookup cannot run past the end.
  const size_t last = frames.empty() ? 0 : frames.size() - 1;
  const Rect subslot = frames.empty() ? runtime.visibleFrame : frames[std::min(index, last)];
  return {subslot, windowFrame(subslot, reservedBarHeight())};
}

// Reverses the expansion: the mark goes first, then the window travels back to its resting
// rectangle. The setting is not tested here, so a slot can still be put back after expanding is
// switched off. Pass the slot that is expanded, because the erase below goes by display and does
// not compare the entry with id.
void WindowLayout::contractSlotWindow(SlotID id, bool animated) {
  auto& expanded = motion_.expandedSlotIDByDisplayID;
  const std::optional<RuntimeSlot> found = runtimeSlotForExpansion(id);
  if (!found) {
    // The slot has left the runtime picture: only its marks go.
    std::erase_if(expanded, [id](const auto& entry) { return entry.second == id; });
    return;
  }
  const RuntimeSlot& runtime = *found;
  expanded.erase(runtime.displayID);

  std::vector<ManagedWindowTarget> targets;
  if (auto it = managed_.managedWindowsBySlot.find(id); it != managed_.managedWindowsBySlot.end())
    targets = it->second;
  OverlayBars& bars = manager_.bars();
  const std::optional<ManagedWindowTarget> chosen = expansionTarget(id, targets);
  if (!chosen) {
    bars.refreshOverlayPanels(std::nullopt, false);
    bars.refreshOverlayVisibility(std::nullopt);
    return;
  }
  const ManagedWindowTarget& t = *chosen;
  prepareExpansionMove(t);
  raiseWindowFast(t.window, t.pid);

  const bool hasBar = bars.state().overlayPanels.count(t.key) != 0;
  const auto [subslot, to] = restFrame(runtime, targets, t);
  const std::optional<Rect> barRect = hasBar ? barStartFrame(bars, t.key) : std::nullopt;
  // The last resort is the expanded rectangle, the place where the window should be standing;
  // expanding uses the resting one at this point.
  const Rect from = getWindowFrame(t.window).value_or(barRect.value_or(expandedFrame(runtime)));
  if (hasBar) {
    bars.configureExpandButton(t.key, isWindowExpandEnabled(), false);
    bars.updateCornerRadius(t.key);
    bars.orderOverlayFrontRegardless(t.key);
  }

  const AppWindowMode mode = runtime.slot.effectiveWindowGroup().mode;
  // Tiled and custom groups with several windows have a rectangle for each window, so the whole
  // slot is laid out again at the end. In a single or stacked group the windows share one
  // rectangle, and correcting the moved window is enough.
  const bool placeWholeSlot =
      (mode == AppWindowMode::tile || mode == AppWindowMode::custom) && targets.size() > 1;
  std::weak_ptr<bool> alive = alive_;
  const WindowSlot slot = runtime.slot;
  const Rect visible = runtime.visibleFrame;
  const Rect groupFrame = subslot;
  const Rect rest = to;
  animateWindowExpansionTransition(
      t.window, hasBar ? std::optional<OverlayTargetKey>(t.key) : std::nullopt, from, to, animated,
      kExpansionTransitionDuration,
      [this, alive, t, slot, visible, groupFrame, rest, placeWholeSlot] {
        if (alive.expired() || !*alive.lock()) return;
        if (placeWholeSlot) {
          positionManagedWindows(slot, visible);
        } else {
          scheduleFrameCorrection(t, rest, groupFrame);
        }
        manager_.bars().refreshOverlayPanels(t.pid, false);
      });
}

void WindowLayout::expandFocusedOrActiveSlotWindow(bool animated) {
  if (!isWindowExpandEnabled() || manager_.layouts().isLayoutSuspended()) return;
  if (runtimeSlots().empty()) prepareRuntimeDisplayContexts();
  const std::optional<SlotID> slot = focusedSlotId(activeConfig());
  // Pressing expand twice does not contract.
  if (!slot || isSlotExpanded(*slot)) return;
  expandSlotWindow(*slot, animated);
}

// Looks first on the display of the focused slot. If nothing is expanded there, the first entry of
// the map is contracted instead. That second path also serves when the setting is off, since
// expandedSlotID then finds nothing although entries may remain.
void WindowLayout::contractActiveExpandedWindow(bool animated) {
  if (manager_.layouts().isLayoutSuspended()) return;
  if (runtimeSlots().empty()) prepareRuntimeDisplayContexts();
  if (const std::optional<SlotID> slot = focusedSlotId(activeConfig())) {
    if (const std::optional<SlotID> expanded = expandedSlotID(*slot)) {
      contractSlotWindow(*expanded, animated);
      return;
    }
  }
  const auto& expanded = motion_.expandedSlotIDByDisplayID;
  if (!expanded.empty()) contractSlotWindow(expanded.begin()->second, animated);
}

void WindowLayout::restoreAllExpandedWindows(bool /*animated*/) {
  // Restoring never animates: the windows are placed at once. A contraction
  // on its way has left the map already; its window goes back with the others,
  // or the stopped transition would leave it where its last step put it.
  std::vector<SlotID> ids;
  // The moving window has to be asked for before the transition is stopped below, while there
  // still is one to report.
  if (const AXElementRef moving = windowInExpansionTransition()) {
    for (const auto& [slot, targets] : managed_.managedWindowsBySlot)
      for (const auto& target : targets)
        if (axEqual(target.window, moving)) ids.push_back(slot);
  }
  stopWindowExpansionAnimation();
  for (const auto& [display, slot] : motion_.expandedSlotIDByDisplayID) ids.push_back(slot);
  // Cleared before the windows are placed, so the slots no longer count as expanded during
  // placement. While the layout is suspended the marks still go, but no window is moved.
  motion_.expandedSlotIDByDisplayID.clear();
  if (!ids.empty() && !manager_.layouts().isLayoutSuspended()) {
    for (const auto& runtime : runtimeSlots()) {
      // A slot may be listed twice, once for the moving window and once from the map. The list is
      // used for membership alone, so each runtime slot is still placed once.
      if (std::find(ids.begin(), ids.end(), runtime.slot.id) == ids.end()) continue;
      positionManagedWindows(runtime.slot, runtime.visibleFrame);
    }
  }
  OverlayBars& bars = manager_.bars();
  bars.refreshOverlayPanels(std::nullopt, false);
  bars.refreshOverlayVisibility(std::nullopt);
}

}  // namespace tessellon
