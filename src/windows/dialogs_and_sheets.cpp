// Dialogs and sheets over the layout's windows. A managed window that shows a
// sheet is left out of its slot rectangle: its sheet is shrunk to fit the
// display and the window is shifted so that the whole sheet is on screen; a
// one-second pass keeps watching until the sheet closes and then puts the
// slot back. Transient dialogs of the layout's applications are centred on
// their screen once and afterwards only kept inside it, and the frontmost
// layout application's other unmanaged windows are kept inside their screen.
#include <charconv>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "core/layout_store.h"
#include "core/tessellon_manager.h"
#include "model/settings_domain.h"
#include "overlay/overlay_bars.h"
#include "platform/ax.h"
#include "platform/dispatch.h"
#include "platform/events.h"
#include "platform/screens.h"
#include "platform/workspace.h"
#include "windows/frame_setter.h"
#include "windows/window_classification.h"
#include "windows/window_layout.h"

namespace tessellon {

namespace {

// Sheets and dialogs often appear, or reach their final size, a moment after
// the notification that announced them.
constexpr double kReconcilePassDelays[] = {0.06, 0.18, 0.38};
constexpr double kSheetTimerInterval = 1.0;
constexpr double kSheetTimerTolerance = 0.2;
// Smaller "sheets" are still opening or are no sheets at all.
constexpr double kSmallestSheetExtent = 40;
constexpr double kSmallestSheetWidthLimit = 240;
constexpr double kSmallestSheetHeightLimit = 200;
constexpr double kSheetInset = 48;
constexpr double kSheetMargin = 28;
// Smaller windows are tooltips, popovers and the like.
constexpr double kSmallestDialogWidth = 80;
constexpr double kSmallestDialogHeight = 60;
constexpr double kDialogMargin = 24;
constexpr double kUnmanagedWindowMargin = 0;
// Moves of this size or less are not worth a write (and its echo).
constexpr double kMoveTolerance = 1.5;

std::string formatCoordinate(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value)) + ".0";
  }
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// "(x, y, width, height)", as rectangles are written in log lines.
std::string describe(const Rect& r) {
  return "(" + formatCoordinate(r.origin.x) + ", " + formatCoordinate(r.origin.y) + ", " +
         formatCoordinate(r.size.width) + ", " + formatCoordinate(r.size.height) + ")";
}

bool differsBeyondTolerance(const Rect& a, const Rect& b) {
  return std::abs(a.origin.x - b.origin.x) > kMoveTolerance ||
         std::abs(a.origin.y - b.origin.y) > kMoveTolerance ||
         std::abs(a.size.width - b.size.width) > kMoveTolerance ||
         std::abs(a.size.height - b.size.height) > kMoveTolerance;
}

bool isWindowMinimized(const AXElementRef& window) {
  return boolAttribute(ax::kMinimized, window).value_or(false);
}

// The visible frame of the screen the rectangle belongs to; none when the
// rectangle is unreadable or there are no screens.
std::optional<Rect> visibleFrameOfScreen(const std::optional<Rect>& rect,
                                         const std::vector<ScreenInfo>& list) {
  if (!rect) return std::nullopt;
  std::vector<Rect> frames;
  frames.reserve(list.size());
  for (const auto& s : list) frames.push_back(s.frame);
  const std::optional<size_t> index = screenIndex(*rect, frames);
  if (!index || *index >= list.size()) return std::nullopt;
  return list[*index].visibleFrame;
}

void cancelItems(std::vector<WorkItemPtr>& items) {
  for (auto& item : items)
    if (item) item->cancel();
  items.clear();
}

}  // namespace

void WindowLayout::scheduleDialogAndSheetReconciliation(const AXElementRef& hintElement) {
  if (manager_.layouts().isLayoutSuspended() || activation_.isSystemSleeping ||
      isUnmanagedExternalAppFrontmost()) {
    return;
  }
  cancelItems(windowEvents_.sheetReconcileWorkItems);
  reconcileDialogsAndSheetsForActiveLayout(hintElement);
  std::weak_ptr<bool> alive = alive_;
  for (double delay : kReconcilePassDelays) {
    windowEvents_.sheetReconcileWorkItems.push_back(
        mainQueue().asyncAfter(delay, [this, alive, hintElement] {
          auto living = alive.lock();
          if (!living || !*living) return;
          if (isUnmanagedExternalAppFrontmost()) return;
          reconcileDialogsAndSheetsForActiveLayout(hintElement);
        }));
  }
}

void WindowLayout::startSheetReconcileTimerIfNeeded() {
  if (windowEvents_.sheetReconcileTimer) return;
  std::weak_ptr<bool> alive = alive_;
  windowEvents_.sheetReconcileTimer =
      mainQueue().scheduleRepeating(kSheetTimerInterval, kSheetTimerTolerance, [this, alive] {
        auto living = alive.lock();
        if (!living || !*living) return;
        reconcileDialogsAndSheetsForActiveLayout(nullptr);
      });
}

void WindowLayout::stopSheetReconcileTimer() {
  if (windowEvents_.sheetReconcileTimer) windowEvents_.sheetReconcileTimer->invalidate();
  windowEvents_.sheetReconcileTimer.reset();
}

void WindowLayout::ensureSheetVisibleOnScreen(const AXElementRef& parentWindow,
                                              const AXElementRef& sheetElement,
                                              const Rect& visibleFrame,
                                              std::optional<SlotID> slotId,
                                              const std::optional<OverlayTargetKey>& targetKey) {
  std::optional<Rect> parent = getWindowFrame(parentWindow);
  std::optional<Rect> sheet = getWindowFrame(sheetElement);
  if (!parent || !sheet) return;
  if (sheet->width() <= kSmallestSheetExtent || sheet->height() <= kSmallestSheetExtent) return;

  const double maxW = std::max(kSmallestSheetWidthLimit, visibleFrame.width() - kSheetInset);
  const double maxH = std::max(kSmallestSheetHeightLimit, visibleFrame.height() - kSheetInset);
  if (sheet->width() > maxW || sheet->height() > maxH) {
    // One attempt per pass; the next pass looks at the outcome again.
    (void)sheetElement->setSize(
        ax::kSize, Size{std::min(sheet->width(), maxW), std::min(sheet->height(), maxH)});
    if (auto reread = getWindowFrame(sheetElement)) sheet = reread;
    if (auto reread = getWindowFrame(parentWindow)) parent = reread;
  }

  const Rect& p = *parent;
  const Rect target = adjustedParentWindowFrameForSheet(p, *sheet, visibleFrame, kSheetMargin);
  OverlayBars& bars = manager_.bars();
  const bool hasBar = targetKey && bars.state().overlayPanels.count(*targetKey) != 0;
  if (std::abs(target.minX() - p.minX()) <= kMoveTolerance &&
      std::abs(target.minY() - p.minY()) <= kMoveTolerance) {
    if (hasBar) bars.setOverlayFrame(*targetKey, p, false);
    return;
  }

  setWindowFrame(parentWindow, target.minX(), target.minY(), target.width(), target.height());
  if (const std::optional<int32_t> pid = parentWindow->pid()) {
    const auto front = workspace().frontmostApplication();
    if (front && front->processIdentifier == *pid) raiseWindow(parentWindow, true);
  }
  if (hasBar) {
    bars.setOverlayFrame(*targetKey, target, false);
  } else {
    bars.updateOverlay(parentWindow);
  }
  logLine("Shifted parent window into viewport for active sheet (slot: " +
          (slotId ? countedFromOne(*slotId) : std::string("unmanaged")) + "): " + describe(p) +
          " -> " + describe(target));
}

void WindowLayout::reconcileDialogsAndSheetsForActiveLayout(const AXElementRef& /*hintElement*/) {
  // The hint never widens the pass: every layout application is looked at anyway.
  ++windowEvents_.dialogAndSheetPasses;
  if (!usesStandardSettingsDomain()) return;
  if (manager_.layouts().isLayoutSuspended() || activation_.isSystemSleeping) return;
  if (isUnmanagedExternalAppFrontmost()) {
    stopSheetReconcileTimer();
    return;
  }

  // Sheets of managed windows.
  const std::vector<RuntimeSlot> slots = runtimeSlots();
  std::set<WindowID> withSheet;
  for (const RuntimeSlot& runtime : slots) {
    auto found = managed_.managedWindowsBySlot.find(runtime.slot.id);
    if (found == managed_.managedWindowsBySlot.end()) continue;
    const std::vector<ManagedWindowTarget> targets = found->second;
    for (const ManagedWindowTarget& target : targets) {
      AXElementRef sheet = activeSheetElement(target.window);
      if (!sheet) continue;
      withSheet.insert(target.windowID);
      windowEvents_.windowsWithActiveSheetByID[target.windowID] =
          SheetWindow{target.window, runtime.slot.id};
      // No sticky-resize pass may move windows while a sheet is open.
      if (motion_.finalSnapWorkItem) motion_.finalSnapWorkItem->cancel();
      motion_.finalSnapWorkItem.reset();
      motion_.syncPending = false;
      if (auto item = motion_.frameCorrectionWorkItems.find(target.key);
          item != motion_.frameCorrectionWorkItems.end() && item->second) {
        item->second->cancel();
      }
      ensureSheetVisibleOnScreen(target.window, sheet, runtime.visibleFrame, runtime.slot.id,
                                 target.key);
    }
  }

  // Sheets that closed: their slots are put back.
  const std::map<WindowID, SheetWindow> known = windowEvents_.windowsWithActiveSheetByID;
  for (const auto& [id, entry] : known) {
    if (withSheet.count(id) != 0) continue;
    if (hasActiveSheet(entry.window)) continue;
    windowEvents_.windowsWithActiveSheetByID.erase(id);
    for (const RuntimeSlot& runtime : runtimeSlots()) {
      if (runtime.slot.id != entry.slotId) continue;
      positionManagedWindows(runtime.slot, runtime.visibleFrame);
      logLine("Sheet closed for window " + std::to_string(id) + " in slot " +
              countedFromOne(entry.slotId) + "; restored slot frame.");
      break;
    }
  }

  if (windowEvents_.windowsWithActiveSheetByID.empty()) {
    stopSheetReconcileTimer();
  } else {
    startSheetReconcileTimerIfNeeded();
  }

  // Dialogs and other unmanaged windows of the layout's applications.
  const std::set<Pid> layoutPIDs = currentLayoutPIDs();
  if (layoutPIDs.empty()) return;
  // 0 when no application is frontmost: no pid inspected below is 0.
  const auto frontApp = workspace().frontmostApplication();
  const Pid front = frontApp ? frontApp->processIdentifier : 0;
  const Pid own = workspace().currentProcessId();
  std::set<WindowID> managedIDs;
  for (const ManagedWindowTarget& target : allManagedWindowTargets())
    managedIDs.insert(target.windowID);
  std::set<WindowID> seenDialogs;
  const std::vector<ScreenInfo> screenList = screens().screens();

  for (Pid pid : layoutPIDs) {
    if (pid <= 0 || pid == own) continue;
    AXElementRef app = accessibility().applicationElement(pid);
    const std::optional<AXElementList> windowList =
        app ? app->readElements(ax::kWindows).value : std::nullopt;
    if (!windowList) continue;

    std::optional<Rect> fallback;
    for (const RuntimeSlot& runtime : slots) {
      auto owner = managed_.targetPIDs.find(runtime.slot.id);
      if (owner != managed_.targetPIDs.end() && owner->second == pid) {
        fallback = runtime.visibleFrame;
        break;
      }
    }
    if (!fallback) {
      if (auto main = screens().mainScreen()) {
        fallback = main->visibleFrame;
      } else if (!screenList.empty()) {
        fallback = screenList.front().visibleFrame;
      }
    }

    for (const AXElementRef& window : *windowList) {
      if (stringAttribute(ax::kRole, window) != std::optional<std::string>(ax::kRoleWindow))
        continue;
      if (isWindowMinimized(window) || isWindowFullScreen(window)) continue;
      const WindowID id = windowID(window).value_or(0);
      if (id != 0 && managedIDs.count(id) != 0) continue;  // managed windows keep their slots

      if (AXElementRef sheet = activeSheetElement(window)) {
        std::optional<Rect> visible = visibleFrameOfScreen(getWindowFrame(window), screenList);
        if (!visible) visible = fallback;
        if (visible)
          ensureSheetVisibleOnScreen(window, sheet, *visible, std::nullopt, std::nullopt);
        continue;
      }

      const std::optional<Rect> frame = getWindowFrame(window);
      if (!frame || frame->width() <= kSmallestDialogWidth ||
          frame->height() <= kSmallestDialogHeight) {
        continue;
      }
      std::optional<Rect> visible = visibleFrameOfScreen(frame, screenList);
      if (!visible) visible = fallback;
      if (!visible) continue;

      const bool buttonDown = events().pressedMouseButtons() != 0;
      if (!isTransientDialogOrPanelWindow(window)) {
        // An ordinary window of the application the user works in: kept on
        // screen, never centred, never raised.
        if (pid != front || buttonDown) continue;
        const Rect target = clampedDialogFrame(*frame, *visible, false, kUnmanagedWindowMargin);
        if (differsBeyondTolerance(target, *frame))
          setWindowFrame(window, target.minX(), target.minY(), target.width(), target.height());
        continue;
      }

      if (id != 0) seenDialogs.insert(id);
      // A number names a window only while it lasts: a dialog under the
      // number of one centred before is new when it is not that window.
      const auto centred = windowEvents_.centeredDialogWindows.find(id);
      const bool first = id == 0 || centred == windowEvents_.centeredDialogWindows.end() ||
                         !axEqual(centred->second, window);
      if (id != 0) windowEvents_.centeredDialogWindows[id] = window;
      const Rect target =
          clampedDialogFrame(*frame, *visible, first || isFilePanelWindow(window), kDialogMargin);
      // A dialog the user is dragging is not fought; it is pulled back after the release.
      if (buttonDown && !first) continue;
      if (!differsBeyondTolerance(target, *frame)) continue;
      setWindowFrame(window, target.minX(), target.minY(), target.width(), target.height());
      if (pid == front) raiseWindow(window, true);
      logLine("Centered/clamped dialog window " + std::to_string(id) +
              " (PID: " + std::to_string(pid) + ") into viewport: " + describe(target));
    }
  }

  // A dialog this pass did not see may be minimized or on a desktop not
  // shown: it is forgotten only once its window is gone, and opened again it
  // counts as new.
  auto& centered = windowEvents_.centeredDialogWindows;
  for (auto it = centered.begin(); it != centered.end();) {
    const bool gone = seenDialogs.count(it->first) == 0 &&
                      it->second->readString(ax::kRole).error == AXError::invalidElement;
    it = gone ? centered.erase(it) : std::next(it);
  }
}

}  // namespace tessellon
