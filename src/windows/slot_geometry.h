// Slot and window-group rectangles: a slot of a grid as a rectangle on its
// display (through the display's dividers), the rectangles of a slot's
// windows for every group mode, and the strip the overlay bar takes off the
// top of a window's rectangle. Pure computations on the run-time tables they
// are given; the one source of slot geometry for placing, expanding and
// previewing. Coordinates are bottom-left origin, y up; grid rows count from
// the top. Slot and group rectangles are not rounded (except the floor of the
// three-window split); the rectangle a window is given has its edges on whole
// points.
#pragma once

#include <optional>
#include <vector>

#include "base/geometry.h"
#include "core/overlay_settings.h"
#include "model/grid_config.h"
#include "model/window_group.h"
#include "model/window_slot.h"
#include "windows/runtime_slots.h"

namespace tessellon {

// Cut off a rectangle's top for the overlay bar: its height when bars are on, else 0.
double getOverlayReservedHeight(const OverlaySettings& settings);

// The slot's rectangle. The grid is the override when given (its lines then
// all fall by equal division), else the slot's runtime grid, else the active
// one; inner lines come from the slot display's dividers, else the designer's.
Rect getFrameForSlot(const WindowSlot& slot, const Rect& visibleFrame,
                     const std::optional<GridConfig>& overrideConfig,
                     const RuntimeDisplayContexts& contexts);

// The rectangle a window is given: its edges rounded to whole points (the
// edges, so that neighbours sharing one still meet on it), then the bar strip
// off the top, never taking the rectangle below 80 points.
Rect windowFrame(const Rect& subslotFrame, double reservedHeight);

// One rectangle per window of the slot's group, in window order.
std::vector<Rect> subslotFrames(const WindowSlot& slot, int64_t targetCount,
                                const Rect& visibleFrame, const RuntimeDisplayContexts& contexts);

// n tiles of a rectangle; auto picks by the window count and the rectangle's shape.
std::vector<Rect> tiledFrames(int64_t count, AppWindowArrangement arrangement, const Rect& in);

// The group's sub-slots in ascending id order, on its own sub-grid.
std::vector<Rect> customSubslotFrames(const WindowGroupConfiguration& configuration,
                                      const Rect& in);

// `count` cells of an equal grid, row by row from the top left; cells past the
// last row fall onto the last row again.
std::vector<Rect> regularGridFrames(const Rect& in, int64_t columns, int64_t rows, int64_t count);

}  // namespace tessellon
