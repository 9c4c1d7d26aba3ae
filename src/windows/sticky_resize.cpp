// Sticky resize: the frame of a stacked window the user is resizing becomes
// new positions of the grid lines under its edges, and the other slots of its
// display are re-placed against the moved lines. The dragged window itself is
// left to the final snap pass, 0.12 s after the last sync, so the user's drag
// is not fought while it lasts.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell.h"
#include "core/layout_store.h"
#include "core/overlay_settings.h"
#include "core/settings.h"
#include "core/tessellon_manager.h"
#include "model/window_group.h"
#include "overlay/overlay_bars.h"
#include "platform/dispatch.h"
#include "platform/window_server.h"
#include "windows/slot_geometry.h"
#include "windows/window_classification.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

// A window off its slot's size by no more than this was moved, not resized.
constexpr double kResizeDetection = 4;
// An edge closer than this to its line leaves the line where it is.
constexpr double kLineMoveThreshold = 1;
constexpr double kColumnMargin = 100;
constexpr double kRowMargin = 80;
constexpr double kFinalSnapDelay = 0.12;
// A window found full screen this soon after a resize was synced went full
// screen in steps: the resize was the window manager's.
constexpr double kFullScreenSteps = 0.5;

// Cleared on every way out of a sync.
class SyncingFlag {
 public:
  explicit SyncingFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~SyncingFlag() { flag_ = false; }
  SyncingFlag(const SyncingFlag&) = delete;
  SyncingFlag& operator=(const SyncingFlag&) = delete;

 private:
  bool& flag_;
};

// Stored spans are plain integers; their sum must not wrap.
int64_t endOf(int64_t start, int64_t span) {
  int64_t end = 0;
  if (!__builtin_add_overflow(start, span, &end)) return end;
  return span > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// The line `back` places before `index`. Stored starts are plain integers:
// one that would wrap is outside every list.
int64_t lineBefore(int64_t index, int64_t back) {
  int64_t line = 0;
  return __builtin_sub_overflow(index, back, &line) ? -1 : line;
}

bool inside(const std::vector<double>& lines, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(lines.size());
}

// The line at `index`, or `fallback` when the list has none there.
double lineOr(const std::vector<double>& lines, int64_t index, double fallback) {
  return inside(lines, index) ? lines[static_cast<size_t>(index)] : fallback;
}

// Moves one line towards `edge`, kept `margin` inside its bounds; when the
// bounds are too close for both margins the lower one wins.
void moveLine(std::vector<double>& lines, int64_t index, double edge, double lower, double upper,
              double margin) {
  if (!inside(lines, index)) return;
  double& line = lines[static_cast<size_t>(index)];
  if (!(std::abs(edge - line) > kLineMoveThreshold)) return;
  line = std::max(lower + margin, std::min(edge, upper - margin));
}

// Whether an edge of some slot of `grid` lies on line `index` of its columns
// (or rows): the line between cell `index` and the next.
bool lineBoundsASlot(const GridConfig& grid, int64_t index, bool columns) {
  return std::any_of(grid.slots.begin(), grid.slots.end(), [&](const WindowSlot& s) {
    const int64_t start = columns ? s.colStart : s.rowStart;
    const int64_t end = endOf(start, columns ? s.colSpan : s.rowSpan);
    return lineBefore(start, 1) == index || lineBefore(end, 1) == index;
  });
}

// The line nearest to `from` (stepping by `step`, up to and including
// `last`) on which some slot has an edge, or `fallback`. A moved edge stops
// short of such a line: past it, a slot's rectangle would turn inside out
// and overlap its neighbours. A line no slot's edge lies on bounds nothing.
double nearestBound(const GridConfig& grid, const std::vector<double>& lines, int64_t from,
                    int64_t last, int64_t step, bool columns, double fallback) {
  // Stored starts and spans are plain integers: only the list's own range is walked.
  const int64_t end = static_cast<int64_t>(lines.size()) - 1;
  if (step > 0) {
    from = std::max<int64_t>(from, 0);
    last = std::min(last, end);
  } else {
    from = std::min(from, end);
    last = std::max<int64_t>(last, 0);
  }
  for (int64_t i = from; step > 0 ? i <= last : i >= last; i += step)
    if (lineBoundsASlot(grid, i, columns)) return lines[static_cast<size_t>(i)];
  return fallback;
}

std::vector<double> linesOf(const std::map<std::string, std::vector<double>>& byDisplay,
                            const std::string& display) {
  auto it = byDisplay.find(display);
  return it == byDisplay.end() ? std::vector<double>{} : it->second;
}

// What a sync needs of a slot's display: its visible frame, grid and id.
struct SlotDisplay {
  Rect visible;
  GridConfig grid;
  std::string id;
};

std::optional<SlotDisplay> slotDisplayOf(const RuntimeDisplayContexts& runtime, SlotID slotId,
                                         const std::optional<Rect>& visible,
                                         const std::optional<std::string>& display) {
  auto config = runtime.runtimeConfigBySlotID.find(slotId);
  if (!visible || config == runtime.runtimeConfigBySlotID.end() || !display) return std::nullopt;
  return SlotDisplay{*visible, config->second, *display};
}

// Keeps a display's lines, and the designer's too while it shows that display.
void storeLines(RuntimeDisplayContexts& runtime, const std::string& display, bool designerShowsIt,
                const std::vector<double>& xs, const std::vector<double>& ys) {
  runtime.dividerXByDisplayID[display] = xs;
  runtime.dividerYByDisplayID[display] = ys;
  if (designerShowsIt) {
    runtime.dividerX = xs;
    runtime.dividerY = ys;
  }
}

}  // namespace

void WindowLayout::syncResponsiveGrid(SlotID slotId, const AXElementRef& window, bool sizeChanged) {
  if (activation_.isSyncing || motion_.isAnimatingWindowExpansion || expandedSlotID(slotId)) return;
  SyncingFlag syncing(activation_.isSyncing);

  RuntimeDisplayContexts& runtime = layout_.runtime;
  const std::optional<SlotDisplay> slotDisplay =
      slotDisplayOf(runtime, slotId, runtimeVisibleFrame(slotId), runtimeDisplayID(slotId));
  if (!slotDisplay) return;
  const GridConfig& grid = slotDisplay->grid;
  const Rect& v = slotDisplay->visible;
  const std::string& display = slotDisplay->id;

  std::vector<double> xs = linesOf(runtime.dividerXByDisplayID, display);
  std::vector<double> ys = linesOf(runtime.dividerYByDisplayID, display);

  auto slotIt = std::find_if(grid.slots.begin(), grid.slots.end(),
                             [&](const WindowSlot& s) { return s.id == slotId; });
  if (slotIt == grid.slots.end()) return;
  const WindowSlot& slot = *slotIt;

  if (!supportsStickyResize(slot.effectiveWindowGroup().mode) || hasActiveSheet(window)) return;
  const std::optional<WindowID> id = windowID(window);
  if (id && windowEvents_.windowsWithActiveSheetByID.count(*id)) return;

  // One final snap, 0.12 s after the last sync of the drag.
  auto scheduleFinalSnap = [this, slotId, &window](std::optional<WindowID> restored) {
    this->scheduleFinalSnap(slotId, window, restored, kFinalSnapDelay);
  };
  // A window filling its screen, or maximized (either way), was not resized
  // by its edges, nor are the frames it comes back with (a window manager may
  // restore it a few pixels off, in more than one step): the lines stay, the
  // window keeps the size the window manager gave it meanwhile, and goes
  // back into its slot once it has left that state.
  if (isWindowSizedByWindowManager(window)) {
    windowIsFullScreen(slotId, window);
    return;
  }
  if (id && motion_.fullScreenWindowIDs.count(*id) != 0) {
    scheduleFinalSnap(id);
    return;
  }

  const std::optional<Rect> frame = getWindowFrame(window);
  if (!frame) return;
  const Rect& f = *frame;

  const int64_t columns = grid.clampedColumns();
  const int64_t rows = grid.clampedRows();
  if (static_cast<int64_t>(xs.size()) != columns - 1 ||
      static_cast<int64_t>(ys.size()) != rows - 1) {
    initializeDividersFromCurrentFrames(slotId);
    xs = linesOf(runtime.dividerXByDisplayID, display);
    ys = linesOf(runtime.dividerYByDisplayID, display);
  }

  const double reserved = getOverlayReservedHeight(OverlaySettings::current(*defaults));
  const Rect expected = windowFrame(getFrameForSlot(slot, v, std::nullopt, runtime), reserved);
  const bool resized = sizeChanged && (std::abs(f.width() - expected.width()) > kResizeDetection ||
                                       std::abs(f.height() - expected.height()) > kResizeDetection);
  if (!resized) return;
  scheduleFinalSnap(std::nullopt);
  if (id) {
    const TimePoint now = mainQueue().now();
    auto& before = motion_.linesBeforeResize;
    if (before && before->window == *id && before->display == display &&
        now - before->lastSync <= kFullScreenSteps)
      before->lastSync = now;
    else
      before = WindowMotionState::LinesBeforeResize{*id, display, xs, ys, now};
  }

  const int64_t c0 = slot.colStart, c1 = endOf(slot.colStart, slot.colSpan);
  const int64_t r0 = slot.rowStart, r1 = endOf(slot.rowStart, slot.rowSpan);

  // Each edge stops short of the nearest line some slot's edge lies on, on
  // either side: inside a spanning slot (past it, that slot's rectangle would
  // turn inside out) and beyond the slot. A line no slot meets (inside a slot
  // that spans it in every row) limits nothing; where it lies says nothing of
  // any window.
  // Right edge: the slot's right line, between its left line and the next line right.
  moveLine(xs, lineBefore(c1, 1), f.maxX(),
           nearestBound(grid, xs, lineBefore(c1, 2), c0, -1, true,
                        c0 > 0 ? lineOr(xs, lineBefore(c0, 1), v.minX()) : v.minX()),
           nearestBound(grid, xs, c1, columns - 2, 1, true, v.maxX()), kColumnMargin);
  // Left edge: between the next line left and the slot's right line as just moved.
  moveLine(xs, lineBefore(c0, 1), f.minX(),
           nearestBound(grid, xs, lineBefore(c0, 2), 0, -1, true, v.minX()),
           nearestBound(grid, xs, c0, lineBefore(c1, 2), 1, true,
                        c1 == columns ? v.maxX() : lineOr(xs, lineBefore(c1, 1), v.maxX())),
           kColumnMargin);
  // Rows count from the top, so their lines fall as the index grows.
  // Bottom edge: between the next line below and the slot's top line.
  moveLine(ys, lineBefore(r1, 1), f.minY(),
           nearestBound(grid, ys, r1, rows - 2, 1, false, v.minY()),
           nearestBound(grid, ys, lineBefore(r1, 2), r0, -1, false,
                        r0 > 0 ? lineOr(ys, lineBefore(r0, 1), v.maxY()) : v.maxY()),
           kRowMargin);
  // Top edge: the window's top plus the bar strip, between the slot's bottom
  // line as just moved and the next line above.
  moveLine(ys, lineBefore(r0, 1), f.maxY() + reserved,
           nearestBound(grid, ys, r0, lineBefore(r1, 2), 1, false,
                        r1 == rows ? v.minY() : lineOr(ys, lineBefore(r1, 1), v.minY())),
           nearestBound(grid, ys, lineBefore(r0, 2), 0, -1, false, v.maxY()), kRowMargin);

  // The neighbours follow; the window being resized is the user's until the final snap.
  moveLines(slotId, display, xs, ys);
}

void WindowLayout::scheduleFinalSnap(SlotID slotId, const AXElementRef& window,
                                     std::optional<WindowID> restored, double delay) {
  if (motion_.finalSnapWorkItem) motion_.finalSnapWorkItem->cancel();
  std::weak_ptr<bool> alive = alive_;
  motion_.finalSnapWorkItem = mainQueue().asyncAfter(delay, [this, alive, slotId, window,
                                                             restored] {
    auto living = alive.lock();
    if (!living || !*living) return;
    if (events().pressedMouseButtons() != 0) {
      scheduleFinalSnap(slotId, window, restored, kFinalSnapDelay);
      return;
    }
    // The button is up, but a window manager behind on its input applies
    // the drag's last step later: the snap waits until it has caught up,
    // and until then a change of the window is that step (the snap is
    // still pending) and moves the lines.
    windowServer().whenWindowManagerCaughtUp([this, alive, item = motion_.finalSnapWorkItem, slotId,
                                              window, restored] {
      auto living = alive.lock();
      if (!living || !*living || !item || motion_.finalSnapWorkItem != item || item->isCancelled())
        return;
      if (events().pressedMouseButtons() != 0) {
        scheduleFinalSnap(slotId, window, restored, kFinalSnapDelay);
        return;
      }
      runFinalSnap(slotId, window, restored);
    });
  });
}

void WindowLayout::runFinalSnap(SlotID slotId, const AXElementRef& window,
                                std::optional<WindowID> restored) {
  motion_.finalSnapWorkItem.reset();  // run: no longer pending
  // A window manager that maximizes in steps (fluxbox: the frame, then the
  // state) showed a resize first: the window is maximized after all, its
  // lines go back and it keeps the window manager's size. So does a window
  // back in full screen (or maximized again) before the snap its leaving set
  // off: it keeps its mark, and the frame it comes back with next moves no line.
  if (window && isWindowSizedByWindowManager(window)) {
    windowIsFullScreen(slotId, window);
    return;
  }
  performFinalSnap(slotId);
  if (restored) motion_.fullScreenWindowIDs.erase(*restored);
}

void WindowLayout::moveLines(SlotID resizedSlot, const std::string& display,
                             const std::vector<double>& xs, const std::vector<double>& ys) {
  storeLines(layout_.runtime, display,
             manager_.layouts().selectedDesignerDisplayID(std::nullopt) == display, xs, ys);
  for (const RuntimeSlot& other : runtimeSlots()) {
    if (other.slot.id == resizedSlot || other.displayID != display) continue;
    positionManagedWindows(other.slot, other.visibleFrame);
  }
  if (manager_.settings().isLayoutMemoryEnabled()) manager_.shell().saveCurrentDividersToMemory();
  manager_.bars().updateOverlayPositions(false, true);
}

void WindowLayout::windowIsFullScreen(SlotID slotId, const AXElementRef& window) {
  const std::optional<WindowID> id = windowID(window);
  if (!id) return;
  motion_.fullScreenWindowIDs.insert(*id);
  auto& before = motion_.linesBeforeResize;
  if (!before || before->window != *id) return;
  const WindowMotionState::LinesBeforeResize lines = std::move(*before);
  before.reset();
  if (runtimeDisplayID(slotId) != lines.display ||
      mainQueue().now() - lines.lastSync > kFullScreenSteps)
    return;
  moveLines(slotId, lines.display, lines.xs, lines.ys);
}

void WindowLayout::initializeDividersFromCurrentFrames(SlotID slotId) {
  RuntimeDisplayContexts& runtime = layout_.runtime;
  const std::optional<SlotDisplay> slotDisplay =
      slotDisplayOf(runtime, slotId, runtimeVisibleFrame(slotId), runtimeDisplayID(slotId));
  if (!slotDisplay) return;
  const GridConfig& grid = slotDisplay->grid;
  const Rect& v = slotDisplay->visible;
  const std::string& display = slotDisplay->id;
  const int64_t columns = grid.clampedColumns();
  const int64_t rows = grid.clampedRows();

  std::vector<double> xs, ys;
  for (int64_t i = 1; i < columns; ++i)
    xs.push_back(v.minX() + static_cast<double>(i) * (v.width() / static_cast<double>(columns)));
  for (int64_t j = 1; j < rows; ++j)
    ys.push_back(v.maxY() - static_cast<double>(j) * (v.height() / static_cast<double>(rows)));

  const double reserved = getOverlayReservedHeight(OverlaySettings::current(*defaults));
  for (const WindowSlot& slot : grid.slots) {
    if (!supportsStickyResize(slot.effectiveWindowGroup().mode)) continue;
    AXElementRef window;
    if (auto managed = managed_.managedWindowsBySlot.find(slot.id);
        managed != managed_.managedWindowsBySlot.end() && !managed->second.empty()) {
      window = managed->second.front().window;
    } else if (auto target = managed_.targetWindows.find(slot.id);
               target != managed_.targetWindows.end()) {
      window = target->second;
    }
    if (!window) continue;
    const std::optional<Rect> frame = getWindowFrame(window);
    if (!frame) continue;
    const int64_t c0 = slot.colStart, c1 = endOf(slot.colStart, slot.colSpan);
    const int64_t r0 = slot.rowStart, r1 = endOf(slot.rowStart, slot.rowSpan);
    // Later slots overwrite what earlier ones set; no margins apply here.
    auto set = [](std::vector<double>& lines, int64_t index, double value) {
      if (inside(lines, index)) lines[static_cast<size_t>(index)] = value;
    };
    set(xs, lineBefore(c1, 1), frame->maxX());
    set(xs, lineBefore(c0, 1), frame->minX());
    set(ys, lineBefore(r1, 1), frame->minY());
    set(ys, lineBefore(r0, 1), frame->maxY() + reserved);
  }

  storeLines(runtime, display,
             manager_.layouts().selectedDesignerDisplayID(std::nullopt) == display, xs, ys);
}

}  // namespace tessellon
