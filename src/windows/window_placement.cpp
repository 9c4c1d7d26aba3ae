// Placing a slot's managed windows onto their rectangles and correcting each
// placement 0.08 s later: a window that stayed larger than asked teaches its
// application's minimum size and is kept inside its slot; one that ended
// smaller or elsewhere is set again. A full-screen window is left alone. Only
// the latest placement of a window is corrected: each scheduling bumps the
// window's generation number.
#include <algorithm>
#include <cmath>

#include "core/overlay_settings.h"
#include "core/tessellon_manager.h"
#include "model/display_identity.h"
#include "overlay/overlay_bars.h"
#include "windows/frame_setter.h"
#include "windows/slot_geometry.h"
#include "windows/window_classification.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

constexpr double kFrameCorrectionDelay = 0.08;
constexpr double kInPlaceTolerance = 0.75;
constexpr double kLearnThreshold = 15;  // larger than asked by more: an application minimum
constexpr double kShrinkTolerance = 2;
constexpr double kPositionTolerance = 2;

// The top of the visible frame of the monitor a rectangle is on.
std::optional<double> visibleTopOf(const Rect& rect) {
  const std::vector<ScreenInfo> list = screens().screens();
  const std::optional<size_t> index = screenIndex(rect);
  if (!index || *index >= list.size()) return std::nullopt;
  return effectiveVisibleFrame(list[*index]).maxY();
}

}  // namespace

void WindowLayout::setManagedWindows(SlotID slotId, std::vector<ManagedWindowTarget> targets) {
  managed_.managedWindowsBySlot[slotId] = std::move(targets);
}

void WindowLayout::placeOverlayBar(const OverlayTargetKey& key, const Rect& targetFrame) {
  OverlayBars& bars = manager_.bars();
  if (bars.state().overlayPanels.count(key) == 0) return;
  bars.setOverlayFrame(key, targetFrame, false);
}

void WindowLayout::positionManagedWindows(const WindowSlot& slot, const Rect& visibleFrame) {
  auto found = managed_.managedWindowsBySlot.find(slot.id);
  if (found == managed_.managedWindowsBySlot.end() || found->second.empty()) return;
  // A copy: placing may run code that rebuilds the table.
  const std::vector<ManagedWindowTarget> targets = found->second;

  const bool expanded = isSlotExpanded(slot.id);
  WindowID expandedWindow = targets.front().windowID;
  if (expanded) {
    if (auto active = managed_.activeWindowIDBySlot.find(slot.id);
        active != managed_.activeWindowIDBySlot.end()) {
      expandedWindow = active->second;
    }
  }
  const Rect groupFrame =
      expanded ? visibleFrame : getFrameForSlot(slot, visibleFrame, std::nullopt, layout_.runtime);
  const std::vector<Rect> frames =
      subslotFrames(slot, static_cast<int64_t>(targets.size()), visibleFrame);
  const double reserved = getOverlayReservedHeight(OverlaySettings::current());

  for (size_t i = 0; i < targets.size() && i < frames.size(); ++i) {
    const ManagedWindowTarget& target = targets[i];
    // A full-screen window keeps the whole monitor until it leaves full screen.
    if (isWindowFullScreen(target.window)) continue;
    if (AXElementRef sheet = activeSheetElement(target.window)) {
      windowEvents_.windowsWithActiveSheetByID[target.windowID] =
          SheetWindow{target.window, slot.id};
      ensureSheetVisibleOnScreen(target.window, sheet, visibleFrame, slot.id, target.key);
      startSheetReconcileTimerIfNeeded();
      continue;
    }
    // Placed by us (a maximized window is unmaximized by the write), it has
    // left the window manager's state: its next resize is the user's again.
    motion_.fullScreenWindowIDs.erase(target.windowID);
    const Rect& rect = (expanded && target.windowID == expandedWindow) ? visibleFrame : frames[i];
    const Rect frame = windowFrame(rect, reserved);
    const std::optional<Rect> before = getWindowFrame(target.window);
    setWindowFrame(target.window, frame.minX(), frame.minY(), frame.width(), frame.height());
    if (manager_.bars().state().overlayPanels.count(target.key) != 0) {
      placeOverlayBar(target.key, getWindowFrame(target.window).value_or(frame));
    }
    scheduleFrameCorrection(target, frame, groupFrame, before);
  }
}

void WindowLayout::scheduleFrameCorrection(const ManagedWindowTarget& target,
                                           const Rect& desiredFrame, const Rect& groupFrame,
                                           std::optional<Rect> before, int waitsLeft) {
  auto& items = motion_.frameCorrectionWorkItems;
  if (auto it = items.find(target.key); it != items.end() && it->second) it->second->cancel();
  int64_t& generation = motion_.frameCorrectionGenerationByKey[target.key];
  generation += 1;
  std::weak_ptr<bool> alive = alive_;
  items[target.key] = mainQueue().asyncAfter(
      kFrameCorrectionDelay,
      [this, alive, target, generation = generation, desiredFrame, groupFrame, before, waitsLeft] {
        if (alive.expired() || !*alive.lock()) return;
        runFrameCorrection(target, generation, desiredFrame, groupFrame, before, waitsLeft);
      });
}

void WindowLayout::runFrameCorrection(const ManagedWindowTarget& target, int64_t generation,
                                      const Rect& desired, const Rect& group,
                                      const std::optional<Rect>& before, int waitsLeft) {
  auto current = motion_.frameCorrectionGenerationByKey.find(target.key);
  if (current == motion_.frameCorrectionGenerationByKey.end() || current->second != generation) {
    return;  // a newer placement owns the window
  }
  motion_.frameCorrectionWorkItems.erase(target.key);
  motion_.frameCorrectionGenerationByKey.erase(target.key);
  // A window gone full screen since is larger than asked, but that is no minimum.
  if (hasActiveSheet(target.window) || isWindowFullScreen(target.window)) return;
  const std::optional<Rect> read = getWindowFrame(target.window);
  if (!read) return;
  const Rect& actual = *read;
  if (allWithin(actual, desired, kInPlaceTolerance, true)) return;
  // Still the size from before the write, though another was asked: a busy
  // window manager has not answered yet, or has moved the frame and not yet
  // resized it (fluxbox moves at once and resizes once the client answers).
  // That size says nothing of the size the window insists on.
  const auto sameSize = [](const Size& a, const Size& b) {
    return std::abs(a.width - b.width) <= kInPlaceTolerance &&
           std::abs(a.height - b.height) <= kInPlaceTolerance;
  };
  const bool unanswered =
      before && (allWithin(actual, *before, kInPlaceTolerance, true) ||
                 (sameSize(actual.size, before->size) && !sameSize(desired.size, before->size)));
  if (unanswered && waitsLeft > 0) {
    scheduleFrameCorrection(target, desired, group, before, waitsLeft - 1);
    return;
  }

  const bool widthTooBig = actual.size.width > desired.size.width + kLearnThreshold;
  const bool heightTooBig = actual.size.height > desired.size.height + kLearnThreshold;
  if (widthTooBig || heightTooBig) {
    recordObservedMinimumSize(
        target.appName, widthTooBig ? std::optional<double>(actual.size.width) : std::nullopt,
        heightTooBig ? std::optional<double>(actual.size.height) : std::nullopt);
  }
  const bool widthTooSmall = actual.size.width < desired.size.width - kShrinkTolerance;
  const bool heightTooSmall = actual.size.height < desired.size.height - kShrinkTolerance;

  // Keep a window of the size it insists on inside the group's rectangle, each
  // way on its own: a window narrower than asked (its maximum width, its
  // resize steps) may still insist on more height than its row, and that
  // height must not hang below the monitor. Along a side that ended smaller,
  // the desired frame is simply asked again.
  double x = desired.origin.x;
  double y = desired.origin.y;
  if (!widthTooSmall) {
    x = std::min(std::max(desired.origin.x, group.minX()),
                 std::max(group.minX(), group.maxX() - actual.size.width));
  }
  if (!heightTooSmall) {
    y = std::min(std::max(desired.origin.y, group.minY()),
                 std::max(group.minY(), group.maxY() - actual.size.height));
    // Kept to the group's bottom edge, a window taller than the group may
    // rise past the monitor's visible top, its title bar out of reach (X11
    // window managers let a window go there): its top stays on the monitor
    // and the rest hangs below instead.
    if (auto top = visibleTopOf(group)) y = std::min(y, *top - actual.size.height);
  }
  const bool positionOff = std::abs(actual.origin.x - x) > kPositionTolerance ||
                           std::abs(actual.origin.y - y) > kPositionTolerance;
  if (widthTooBig || heightTooBig || widthTooSmall || heightTooSmall || positionOff) {
    const double width = std::min(desired.size.width, group.width());
    const double height = std::min(desired.size.height, group.height());
    // A write keeps the window's top edge and the window keeps the height it
    // insists on, so the top is asked where that height puts the bottom at `y`.
    double written = y;
    if (!heightTooSmall && actual.size.height > height) written = y + actual.size.height - height;
    setWindowFrame(target.window, x, written, width, height);
  }
  if (auto after = getWindowFrame(target.window)) placeOverlayBar(target.key, *after);
}

}  // namespace tessellon
