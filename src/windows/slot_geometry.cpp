// Slot, tile and sub-slot rectangles (see slot_geometry.h).
#include "windows/slot_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

namespace tessellon {
namespace {

// The bar cut stops at this height; see windowFrame for the numbers.
constexpr double kMinimumHeightKeptUnderBar = 80;
// Share of the longer side that the first of three automatic tiles receives.
constexpr double kThreeWindowSplit = 0.56;

bool isFinite(const Rect& r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

// Slot spans are stored integers; their sum must not wrap.
int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum can overflow only when both numbers have the same sign, so the sign of b alone tells
  // which limit to return.
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// The divider on the near edge of grid line `line` (1 based), when it is
// recorded and usable; lines without one fall by equal division.
std::optional<double> dividerFor(const std::vector<double>* dividers, int64_t line) {
  if (!dividers || line < 1 || line > static_cast<int64_t>(dividers->size())) return std::nullopt;
  double value = (*dividers)[static_cast<size_t>(line - 1)];
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

const std::vector<double>& dividersOf(const std::map<std::string, std::vector<double>>& byDisplay,
                                      const std::optional<std::string>& display,
                                      const std::vector<double>& fallback) {
  // A display with an entry uses it even if the list is empty; its lines then fall by equal
  // division, not by the fallback. The result refers into the arguments, so they must outlive it.
  if (display)
    if (auto it = byDisplay.find(*display); it != byDisplay.end()) return it->second;
  return fallback;
}

// Window frames land on whole points. Rounding the edges, rather than the
// origin and the size each on its own, keeps two neighbours that share an
// edge meeting on it, and the outer windows on their display's edges.
Rect onWholePoints(const Rect& r) {
  // Neighbours spanning 0 to 333.4 and 333.4 to 700 both round the shared edge to 333 and become
  // 333 and 367 wide. A rectangle with a non-finite part is passed through unchanged.
  if (!isFinite(r)) return r;
  const double left = std::round(r.minX()), right = std::round(r.maxX());
  const double bottom = std::round(r.minY()), top = std::round(r.maxY());
  return Rect(left, bottom, right - left, top - bottom);
}

}  // namespace

double getOverlayReservedHeight(const OverlaySettings& settings) {
  return settings.enabled ? overlaySizeHeight(settings.size) : 0;
}

// Turns the slot's start line and its start plus span into edges, each taken from a divider or
// from equal division on its own. With three columns over 1200 points from x 0, a slot at column 1
// with span 1 runs from 400 to 800; if a single divider at 500 is recorded, it runs from 500 to
// 800.
Rect getFrameForSlot(const WindowSlot& slot, const Rect& visibleFrame,
                     const std::optional<GridConfig>& overrideConfig,
                     const RuntimeDisplayContexts& contexts) {
  const GridConfig* config = &contexts.activeConfig;
  if (overrideConfig) {
    config = &*overrideConfig;
  } else if (auto it = contexts.runtimeConfigBySlotID.find(slot.id);
             it != contexts.runtimeConfigBySlotID.end()) {
    config = &it->second;
  }
  const std::optional<std::string> display = contexts.runtimeDisplayID(slot.id);

  // With an override grid the recorded lines belong to another grid.
  const std::vector<double>* columnLines = nullptr;
  const std::vector<double>* rowLines = nullptr;
  if (!overrideConfig) {
    columnLines = &dividersOf(contexts.dividerXByDisplayID, display, contexts.dividerX);
    rowLines = &dividersOf(contexts.dividerYByDisplayID, display, contexts.dividerY);
  }

  const int64_t columns = config->clampedColumns();
  const int64_t rows = config->clampedRows();
  const double columnWidth = visibleFrame.width() / static_cast<double>(columns);
  const double rowHeight = visibleFrame.height() / static_cast<double>(rows);
  const double minX = visibleFrame.minX(), maxX = visibleFrame.maxX();
  const double minY = visibleFrame.minY(), maxY = visibleFrame.maxY();

  // The outer edges stay on the visible frame; dividers move inner lines only.
  auto leftEdge = [&](int64_t line) {
    if (line == 0) return minX;
    if (auto d = dividerFor(columnLines, line)) return *d;
    return minX + static_cast<double>(line) * columnWidth;
  };
  auto rightEdge = [&](int64_t line) {
    // The last line returns maxX itself rather than the product of count and width, so no rounding
    // error opens a gap at the frame's edge and a recorded divider cannot move it.
    if (line == columns) return maxX;
    if (auto d = dividerFor(columnLines, line)) return *d;
    return minX + static_cast<double>(line) * columnWidth;
  };
  auto topEdge = [&](int64_t line) {
    if (line == 0) return maxY;
    if (auto d = dividerFor(rowLines, line)) return *d;
    return maxY - static_cast<double>(line) * rowHeight;
  };
  auto bottomEdge = [&](int64_t line) {
    if (line == rows) return minY;
    if (auto d = dividerFor(rowLines, line)) return *d;
    return maxY - static_cast<double>(line) * rowHeight;
  };

  const double left = leftEdge(slot.colStart);
  const double right = rightEdge(saturatingAdd(slot.colStart, slot.colSpan));
  const double top = topEdge(slot.rowStart);
  const double bottom = bottomEdge(saturatingAdd(slot.rowStart, slot.rowSpan));
  Rect frame(left, bottom, right - left, top - bottom);
  // Infinite or NaN results become an empty rectangle instead of reaching the placing code.
  return isFinite(frame) ? frame : Rect{};
}

Rect windowFrame(const Rect& subslotFrame, double reservedHeight) {
  const Rect whole = onWholePoints(subslotFrame);
  // Written as a negated comparison so that a NaN height also means no cut.
  if (!(reservedHeight > 0)) return whole;
  const double height = whole.height();
  // The origin is at the bottom, so keeping minY and lowering the height takes the strip off the
  // top. A window 100 high with 30 reserved loses 20 and keeps 80; one that is 60 high loses
  // nothing.
  const double cut = std::min(reservedHeight, std::max(0.0, height - kMinimumHeightKeptUnderBar));
  return Rect(whole.minX(), whole.minY(), whole.width(), height - cut);
}

// For a positive count the result holds exactly targetCount rectangles, so callers can index it by
// window position; for zero or less it is empty.
std::vector<Rect> subslotFrames(const WindowSlot& slot, int64_t targetCount,
                                const Rect& visibleFrame, const RuntimeDisplayContexts& contexts) {
  if (targetCount < 1) return {};
  const Rect slotFrame = getFrameForSlot(slot, visibleFrame, std::nullopt, contexts);
  const WindowGroupConfiguration group = slot.effectiveWindowGroup();
  const size_t n = static_cast<size_t>(targetCount);
  switch (group.mode) {
    case AppWindowMode::single:
    case AppWindowMode::stack:
      return std::vector<Rect>(n, slotFrame);
    case AppWindowMode::tile:
      return tiledFrames(targetCount, group.arrangement, slotFrame);
    case AppWindowMode::custom:
      break;
  }
  std::vector<Rect> frames = customSubslotFrames(group, slotFrame);
  if (frames.empty()) return tiledFrames(targetCount, AppWindowArrangement::automatic, slotFrame);
  // With more sub-slots than windows, the ones with the highest ids stay unused: two windows in a
  // group of four take the first two.
  if (frames.size() >= n) {
    frames.resize(n);
    return frames;
  }
  // Expanding on overflow drops the custom layout for all windows of the slot, not just for the
  // surplus ones.
  if (group.overflow == WindowOverflowBehavior::expand)
    return tiledFrames(targetCount, AppWindowArrangement::automatic, slotFrame);
  // Windows past the last sub-slot share its rectangle.
  frames.resize(n, frames.back());
  return frames;
}

std::vector<Rect> tiledFrames(int64_t count, AppWindowArrangement arrangement, const Rect& in) {
  if (count <= 0) return {};
  if (count == 1) return {in};
  const double w = in.width(), h = in.height();
  const double minX = in.minX(), minY = in.minY(), maxY = in.maxY();

  // A square counts as wide, so its two windows stand side by side.
  if (arrangement == AppWindowArrangement::automatic && count == 2)
    arrangement = h <= w ? AppWindowArrangement::horizontal : AppWindowArrangement::vertical;

  if (arrangement == AppWindowArrangement::automatic && count == 3) {
    if (h <= w) {
      // With a width of 1000 the first window gets 560 at full height; the other two share the
      // remaining 440, the second above the third. Flooring p and giving the rest to w - p leaves
      // no gap between them.
      const double p = std::floor(w * kThreeWindowSplit);
      return {Rect(minX, minY, p, h), Rect(minX + p, minY + h / 2, w - p, h / 2),
              Rect(minX + p, minY, w - p, h / 2)};
    }
    // In a tall rectangle the large tile lies along the top, and the other two stand side by side
    // beneath it.
    const double p = std::floor(h * kThreeWindowSplit);
    return {Rect(minX, maxY - p, w, p), Rect(minX, minY, w / 2, h - p),
            Rect(minX + w / 2, minY, w / 2, h - p)};
  }

  switch (arrangement) {
    case AppWindowArrangement::horizontal:
      return regularGridFrames(in, count, 1, count);
    case AppWindowArrangement::vertical:
      return regularGridFrames(in, 1, count, count);
    case AppWindowArrangement::grid:
    case AppWindowArrangement::automatic:
      break;
  }
  const double n = static_cast<double>(count);
  // The shape is limited to between 0.5 and 2, so a very long rectangle does not end up as a
  // single row of slivers. The height is held to at least 1 to avoid dividing by zero.
  const double aspect = std::max(0.5, std::min(2.0, w / std::max(h, 1.0)));
  // Five windows in 1600 by 900 give an aspect of about 1.78, a root of about 2.98 and so three
  // columns; rounding the rows up gives two, with one cell left empty.
  const int64_t columns =
      std::min(count, std::max<int64_t>(1, static_cast<int64_t>(std::ceil(std::sqrt(n * aspect)))));
  const int64_t rows = (count + columns - 1) / columns;
  return regularGridFrames(in, columns, rows, count);
}

std::vector<Rect> customSubslotFrames(const WindowGroupConfiguration& configuration,
                                      const Rect& in) {
  const double columns = static_cast<double>(configuration.clampedColumns());
  const double rows = static_cast<double>(configuration.clampedRows());
  const double cellWidth = std::max(1.0, in.width() / columns);
  const double cellHeight = std::max(1.0, in.height() / rows);

  std::vector<WindowSubslot> subslots = configuration.subslots;
  // Sorts a copy, and stably, so sub-slots with equal ids keep their stored order and windows do
  // not swap places between calls.
  std::stable_sort(subslots.begin(), subslots.end(),
                   [](const WindowSubslot& a, const WindowSubslot& b) { return a.id < b.id; });
  std::vector<Rect> frames;
  frames.reserve(subslots.size());
  for (const auto& s : subslots) {
    // In doubles: stored cells may be anything, and the sum must not wrap.
    const double rowEnd = static_cast<double>(s.rowStart) + static_cast<double>(s.rowSpan);
    frames.emplace_back(in.minX() + static_cast<double>(s.colStart) * cellWidth,
                        in.maxY() - rowEnd * cellHeight, static_cast<double>(s.colSpan) * cellWidth,
                        static_cast<double>(s.rowSpan) * cellHeight);
  }
  return frames;
}

std::vector<Rect> regularGridFrames(const Rect& in, int64_t columns, int64_t rows, int64_t count) {
  if (count < 1) return {};
  const int64_t c = std::max<int64_t>(1, columns);
  const int64_t r = std::max<int64_t>(1, rows);
  const double cellWidth = std::max(1.0, in.width() / static_cast<double>(c));
  const double cellHeight = std::max(1.0, in.height() / static_cast<double>(r));
  std::vector<Rect> cells;
  cells.reserve(static_cast<size_t>(count));
  for (int64_t k = 0; k < count; ++k) {
    const int64_t column = k % c;
    // Six cells fit a grid of three by two. A seventh, k = 6, would belong to row 2; it is held to
    // row 1 and lands on the same cell as k = 3.
    const int64_t row = std::min(r - 1, k / c);
    cells.emplace_back(in.minX() + static_cast<double>(column) * cellWidth,
                       in.maxY() - static_cast<double>(row + 1) * cellHeight, cellWidth,
                       cellHeight);
  }
  return cells;
}

}  // namespace tessellon
