// Pure geometry of the X11 backend, free of X headers so that it is unit
// tested directly: X rectangles (top-left origin, y down) to and from the
// program's coordinates, visible areas less struts, and the display identity
// derived from a monitor's EDID.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "platform/screens.h"

namespace tessellon {

struct XRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const XRect&) const = default;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool intersects(const XRect& o) const {
    return width > 0 && height > 0 && o.width > 0 && o.height > 0 && x < o.right() &&
           o.x < right() && y < o.bottom() && o.y < bottom();
  }
  int overlapArea(const XRect& o) const;
};

// An X rectangle in the program's coordinates, where `primary` (the primary
// monitor in X coordinates) has its bottom-left corner at (0, 0).
Rect toProgramRect(const XRect& r, const XRect& primary);
// The reverse, rounding to whole pixels.
XRect toXRect(const Rect& r, const XRect& primary);

// Sizes and extents that other clients put on their windows (struts, frame
// extents, size hints) can be any 32-bit value. Each is clamped into
// 0 ... kMaxWindowExtent before any arithmetic, far above any real screen and
// far enough below INT_MAX that sums and differences of a few never overflow.
inline constexpr int kMaxWindowExtent = 1 << 20;
int clampedWindowExtent(int64_t value);
// A position or size the program asked for (anywhere in int, and sums of it
// with window extents) held at the limits of the 32 bits X requests carry.
int32_t saturatedInt32(int64_t value);
// `origin` plus a finite position or size the program asked for, rounded and
// held at those limits.
int32_t rootCoordinate(int origin, double value);

// _NET_WM_STRUT_PARTIAL (or _NET_WM_STRUT spread over the whole root edge).
struct Strut {
  int left = 0, right = 0, top = 0, bottom = 0;
  int leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
  int topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;
  // From the property's 12 (partial) or 4 (plain) values; nothing for other lengths.
  static std::optional<Strut> fromValues(const std::vector<uint32_t>& values, int rootWidth,
                                         int rootHeight);
};

// _NET_FRAME_EXTENTS (the window manager's frame around the client) or
// _GTK_FRAME_EXTENTS (the shadow a client draws inside its own window).
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
  // From the property's four values, clamped; nothing for other lengths.
  static std::optional<FrameExtents> fromValues(const std::vector<uint32_t>& values);
  bool operator==(const FrameExtents&) const = default;
};

// A client rectangle (16-bit X geometry) plus its frame extents less its
// client-side extents: the window as the user sees it.
XRect outerFrameOf(const XRect& client, const std::optional<FrameExtents>& frame,
                   const std::optional<FrameExtents>& clientSide);

// The position and size that a _NET_MOVERESIZE_WINDOW request carries (north-west
// gravity: the position places the frame, the size is the client's) to give a
// window the outer position `topLeft` and the outer size `size`; values beyond
// 32 bits are held at the limit, a size is at least 1.
struct MoveResizeValues {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const MoveResizeValues&) const = default;
};
MoveResizeValues moveResizeValuesFor(std::optional<std::pair<int, int>> topLeft,
                                     std::optional<std::pair<int, int>> size,
                                     const std::optional<FrameExtents>& frame,
                                     const std::optional<FrameExtents>& clientSide);

// A WM_NORMAL_HINTS size (minimum, maximum, base or increment), clamped like
// every window-supplied size.
std::pair<int, int> hintedClientSize(int32_t width, int32_t height);

// The client sizes WM_NORMAL_HINTS sets, each part when given.
struct SizeHints {
  std::optional<std::pair<int, int>> minimum = {}, maximum = {}, base = {}, increment = {};
  // The proportions (width to height, as numerator and denominator) the
  // window keeps, at least and at most; an aspect-ratio hint gives both.
  std::optional<std::pair<int, int>> minAspect = {}, maxAspect = {};
  // The window's gravity, when given (ICCCM: north-west otherwise).
  std::optional<uint32_t> gravity = {};
  // The minimum, else the base size, which stands in for it.
  std::optional<std::pair<int, int>> effectiveMinimum() const { return minimum ? minimum : base; }
};
// The client size a window manager keeping to the hints makes of `size`: at
// most the maximum, within the proportions (less the base size, when given)
// by giving up some of one side, so that the size fits inside the one asked,
// a whole number of increments above the base size (the minimum where no
// base is given), at least the minimum and at least 1. Zero maxima and
// increments, and proportions with a side of zero or less, are no limit.
std::pair<int, int> clientSizeWithin(std::pair<int, int> size, const SizeHints& hints);

// `monitor` less the struts that reserve part of it. Struts are measured from
// the root window's edges, as EWMH defines them. Panels that are no clients
// and set no strut (icewm's taskbar, fluxbox's toolbar) show only in the
// window manager's `workArea` (_NET_WORKAREA of the desktop shown): an edge
// of it that falls inside the monitor cuts the monitor too, unless a strut
// reserves that side, which explains the edge (and knows its monitor).
XRect visibleArea(const XRect& monitor, const std::vector<Strut>& struts, int rootWidth,
                  int rootHeight, const std::optional<XRect>& workArea = std::nullopt);

struct EdidInfo {
  std::string vendor;  // three-letter manufacturer code
  uint16_t product = 0;
  uint32_t serial = 0;
  std::string name;        // monitor name descriptor, when present
  std::string serialText;  // serial number descriptor, when present
};
// Nothing when the block is too short or lacks the EDID header.
std::optional<EdidInfo> parseEdid(const std::vector<uint8_t>& bytes);

// A UUID-shaped text (8-4-4-4-12 upper-case hex) derived from `seed`; the same
// seed always gives the same text.
std::string uuidTextFor(std::string_view seed);
// A non-zero 32-bit display number derived from a display UUID.
uint32_t displayIdFor(std::string_view uuid);

// What the backend reads of one RandR monitor.
struct MonitorDescription {
  std::string connector;  // output name, else the monitor's name
  XRect bounds;
  bool primary = false;
  int widthMillimeters = 0;
  int heightMillimeters = 0;
  std::optional<EdidInfo> edid;
};

// The screens in the program's terms: the primary one first (the flagged
// monitor, else the one at the root's origin, else the top-left one), then the
// others left to right. Duplicate identities (two identical panels without
// serial numbers) are told apart by their connector: the one on the first
// connector by name keeps the plain identity, whichever is primary. `primaryBounds` receives
// the primary monitor's X rectangle, the reference of every conversion.
// The work area of desktop `desktop` from _NET_WORKAREA (four values per
// virtual desktop; the first desktop's when that one has none), clamped like
// every window-supplied size; nothing when the property is malformed.
std::optional<XRect> workAreaOf(const std::vector<uint32_t>& values, uint32_t desktop);

std::vector<ScreenInfo> describeScreens(std::vector<MonitorDescription> monitors,
                                        const std::vector<Strut>& struts, int rootWidth,
                                        int rootHeight, XRect* primaryBounds,
                                        const std::optional<XRect>& workArea = std::nullopt);

}  // namespace tessellon
