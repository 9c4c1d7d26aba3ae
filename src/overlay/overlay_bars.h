// The overlay bars over managed windows: the bars by window, their coalesced
// updates, drag tracking and the thumbnail and icon caches. So far it holds
// their state and the session event tap through which key presses and
// modifier changes reach the shell.
#pragma once

#include <optional>
#include <utility>

#include "base/geometry.h"
#include "model/ids.h"
#include "model/window_records.h"
#include "overlay/overlay_state.h"
#include "platform/ax_element.h"
#include "platform/events.h"

namespace tessellon {

class TessellonManager;

class OverlayBars {
 public:
  explicit OverlayBars(TessellonManager& manager) : manager_(manager) {}

  const OverlayState& state() const { return state_; }

  // Places the bar of a window over the window's frame; filled by the bars' own issue.
  void setOverlayFrame(const OverlayTargetKey& /*key*/, const Rect& /*targetFrame*/,
                       bool /*display*/) {}
  // Closes every bar; filled by the bars' own issue.
  void teardownOverlayPanels() {}
  // Re-places every bar from its window's frame; filled by the bars' own issue.
  void updateOverlayPositions(bool /*useLiveWindowBounds*/ = false,
                              bool /*refreshVisibility*/ = true) {}
  // Whether window changes are followed: never while layout management is
  // suspended, else when Sticky Windows or the bars are on.
  bool shouldObserveWindowChanges() const;
  // Makes the bars match the managed windows; filled by the bars' own issue.
  void refreshOverlayPanels(std::optional<Pid> /*activatedPID*/,
                            bool /*allowWindowResolution*/ = false) {}
  // Recomputes every bar's visibility and active look; filled by the bars' own issue.
  void refreshOverlayVisibility(std::optional<Pid> /*activatedPID*/) {}
  // Re-places one window's bar now; filled by the bars' own issue.
  void updateOverlay(const AXElementRef& /*window*/) {}
  // Re-places one window's bar, coalesced; filled by the bars' own issue.
  void scheduleOverlayUpdate(const AXElementRef& /*window*/) {}
  // Drops a closed window's bar; true when a managed window left its slot; filled by the bars' own
  // issue.
  bool removeOverlayForDestroyedWindow(const AXElementRef& /*window*/) { return false; }
  // Rebuilds the window switcher's list when it is shown; filled by the switcher's issue.
  void refreshWindowSwitcherIfVisible() {}
  // Shows, activates and raises a slot's window; filled by the window switcher.
  void switchActiveWindow(SlotID /*slotId*/, WindowID /*targetWindowID*/) {}

  // ---- Expansion's calls on one window's bar; filled by the bars' own issue.
  // The window frame the bar was last placed for.
  std::optional<Rect> currentTargetFrame(const OverlayTargetKey& /*key*/) const {
    return std::nullopt;
  }
  // Where the bar goes for a window frame.
  Rect resolvedOverlayFrame(const OverlayTargetKey& /*key*/, const Rect& targetFrame) const {
    return targetFrame;
  }
  // Puts the bar on an intermediate frame of an expansion transition.
  void setAnimatedOverlayFrame(const OverlayTargetKey& /*key*/, const Rect& /*barFrame*/,
                               const Rect& /*targetFrame*/) {}
  void configureExpandButton(const OverlayTargetKey& /*key*/, bool /*isVisible*/,
                             bool /*isExpanded*/) {}
  void setActiveState(const OverlayTargetKey& /*key*/, bool /*active*/, bool /*animated*/) {}
  void updateCornerRadius(const OverlayTargetKey& /*key*/) {}
  void orderOverlayFrontRegardless(const OverlayTargetKey& /*key*/) {}
  void setOverlayVisible(const OverlayTargetKey& /*key*/, bool /*visible*/) {}

  // Drops the pending bar ordering passes.
  void cancelOverlayOrderingPasses() {
    for (auto& item : state_.overlayOrderingWorkItems)
      if (item) item->cancel();
    state_.overlayOrderingWorkItems.clear();
  }
  // Keeps a pending ordering pass so that the next scheduling can drop it.
  void addOverlayOrderingPass(WorkItemPtr item) {
    state_.overlayOrderingWorkItems.push_back(std::move(item));
  }
  // Stops following a dragged window's bar.
  void stopOverlayDragTracking() {
    if (state_.overlayDragTrackingTimer) state_.overlayDragTrackingTimer->invalidate();
    state_.overlayDragTrackingTimer.reset();
    state_.overlayDragTrackingUsesLiveBounds = false;
  }
  // Forgets a bar drag in progress.
  void endOverlayDrag() {
    state_.nativeOverlayDragSession.reset();
    state_.isDraggingOverlayBar = false;
  }
  // Creates the session event tap once: filtering when the system allows it,
  // else listen-only (always on X11), else mouse monitors only.
  void installNativeDragMonitor();
  // Routes one tap event: modifier changes and key presses to the shell, the
  // rest to drag tracking. False removes the event (a filtering tap only).
  bool nativeDragEventTapCallback(const InputEvent& event);
  // Mouse events and the tap's disable notices; dragging is filled by the bars' own issue.
  void handleNativeDragEvent(EventType type, Point mouseLocation);

  // Starts or stops the bars, their endpoint and timers; filled by the bars' own issue.
  void applyOverlaySettings() {}
  // Hands the window switcher its item source; filled by the switcher's issue.
  void provideWindowSwitcherItems() {}

 private:
  TessellonManager& manager_;
  OverlayState state_;
};

}  // namespace tessellon
