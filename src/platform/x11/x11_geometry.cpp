// Conversions, struts and display identities of the X11 backend.
#include "platform/x11/x11_geometry.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

#include "base/text.h"

namespace tessellon {

int XRect::overlapArea(const XRect& o) const {
  int w = std::min(right(), o.right()) - std::max(x, o.x);
  int h = std::min(bottom(), o.bottom()) - std::max(y, o.y);
  return (w > 0 && h > 0) ? w * h : 0;
}

Rect toProgramRect(const XRect& r, const XRect& primary) {
  return Rect{static_cast<double>(r.x - primary.x),
              static_cast<double>(primary.bottom() - r.bottom()), static_cast<double>(r.width),
              static_cast<double>(r.height)};
}

XRect toXRect(const Rect& r, const XRect& primary) {
  XRect x;
  x.width = static_cast<int>(std::lround(r.width()));
  x.height = static_cast<int>(std::lround(r.height()));
  x.x = primary.x + static_cast<int>(std::lround(r.minX()));
  x.y = primary.bottom() - static_cast<int>(std::lround(r.minY())) - x.height;
  return x;
}

int32_t saturatedInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int32_t rootCoordinate(int origin, double value) {
  const double limit = 4294967296.0;  // beyond any sum with an origin in int
  return saturatedInt32(int64_t{origin} + std::llround(std::clamp(value, -limit, limit)));
}

int clampedWindowExtent(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, 0, kMaxWindowExtent));
}

std::optional<Strut> Strut::fromValues(const std::vector<uint32_t>& v, int rootWidth,
                                       int rootHeight) {
  auto at = [&](size_t i) { return clampedWindowExtent(v[i]); };
  Strut s;
  if (v.size() >= 12) {
    s.left = at(0), s.right = at(1), s.top = at(2), s.bottom = at(3);
    s.leftStartY = at(4), s.leftEndY = at(5), s.rightStartY = at(6), s.rightEndY = at(7);
    s.topStartX = at(8), s.topEndX = at(9), s.bottomStartX = at(10), s.bottomEndX = at(11);
    return s;
  }
  if (v.size() >= 4) {
    s.left = at(0), s.right = at(1), s.top = at(2), s.bottom = at(3);
    s.leftEndY = s.rightEndY = rootHeight - 1;
    s.topEndX = s.bottomEndX = rootWidth - 1;
    return s;
  }
  return std::nullopt;
}

std::optional<FrameExtents> FrameExtents::fromValues(const std::vector<uint32_t>& v) {
  if (v.size() != 4) return std::nullopt;
  return FrameExtents{clampedWindowExtent(v[0]), clampedWindowExtent(v[1]),
                      clampedWindowExtent(v[2]), clampedWindowExtent(v[3])};
}

XRect outerFrameOf(const XRect& client, const std::optional<FrameExtents>& frame,
                   const std::optional<FrameExtents>& clientSide) {
  // The client rectangle may be one the program asked for, anywhere in int.
  int64_t x = client.x, y = client.y, width = client.width, height = client.height;
  if (frame) {
    const FrameExtents& e = *frame;
    x -= e.left, y -= e.top, width += e.left + e.right, height += e.top + e.bottom;
  }
  // Client-side decorations draw their shadow inside the window; it is not frame.
  if (clientSide) {
    const FrameExtents& e = *clientSide;
    x += e.left, y += e.top;
    width = std::max<int64_t>(1, width - e.left - e.right);
    height = std::max<int64_t>(1, height - e.top - e.bottom);
  }
  return XRect{saturatedInt32(x), saturatedInt32(y), saturatedInt32(width), saturatedInt32(height)};
}

MoveResizeValues moveResizeValuesFor(std::optional<std::pair<int, int>> topLeft,
                                     std::optional<std::pair<int, int>> size,
                                     const std::optional<FrameExtents>& frame,
                                     const std::optional<FrameExtents>& clientSide) {
  FrameExtents f = frame.value_or(FrameExtents{}), g = clientSide.value_or(FrameExtents{});
  MoveResizeValues v;
  if (topLeft) {
    v.x = saturatedInt32(int64_t{topLeft->first} - g.left);
    v.y = saturatedInt32(int64_t{topLeft->second} - g.top);
  }
  if (size) {
    int64_t width = int64_t{size->first} - f.left - f.right + g.left + g.right;
    int64_t height = int64_t{size->second} - f.top - f.bottom + g.top + g.bottom;
    v.width = saturatedInt32(std::max<int64_t>(1, width));
    v.height = saturatedInt32(std::max<int64_t>(1, height));
  }
  return v;
}

std::optional<XRect> workAreaOf(const std::vector<uint32_t>& values, uint32_t desktop) {
  if (values.size() < 4) return std::nullopt;
  size_t at = static_cast<size_t>(desktop) * 4;
  if (at + 4 > values.size()) at = 0;
  auto value = [&](size_t i) { return clampedWindowExtent(values[at + i]); };
  return XRect{value(0), value(1), value(2), value(3)};
}

std::pair<int, int> hintedClientSize(int32_t width, int32_t height) {
  return {clampedWindowExtent(width), clampedWindowExtent(height)};
}

namespace {

// `size` less what the proportions take from one side.
std::pair<int, int> sizeWithinProportions(std::pair<int, int> size, const SizeHints& hints) {
  auto usable = [](const std::optional<std::pair<int, int>>& ratio) {
    return ratio && ratio->first > 0 && ratio->second > 0;
  };
  if (!usable(hints.minAspect) && !usable(hints.maxAspect)) return size;
  // The proportions hold for the size less the base size, only when one is given.
  const int64_t baseWidth = hints.base ? hints.base->first : 0;
  const int64_t baseHeight = hints.base ? hints.base->second : 0;
  int64_t width = int64_t{size.first} - baseWidth, height = int64_t{size.second} - baseHeight;
  if (width < 1 || height < 1) return size;
  // Too wide for the widest proportions: the width gives way. Too tall for
  // the narrowest: the height gives way, to what the width makes of it, as
  // window managers work it out (so a single proportion, which whole pixels
  // seldom meet exactly, ends a little wide rather than a little tall).
  if (usable(hints.maxAspect) && width * hints.maxAspect->second > height * hints.maxAspect->first)
    width = height * hints.maxAspect->first / hints.maxAspect->second;
  if (usable(hints.minAspect) && width * hints.minAspect->second < height * hints.minAspect->first)
    height = width * hints.minAspect->second / hints.minAspect->first;
  return {saturatedInt32(std::max<int64_t>(1, width + baseWidth)),
          saturatedInt32(std::max<int64_t>(1, height + baseHeight))};
}

}  // namespace

std::pair<int, int> clientSizeWithin(std::pair<int, int> size, const SizeHints& hints) {
  auto part = [](const std::optional<std::pair<int, int>>& pair, bool first) {
    return pair ? std::optional<int>(first ? pair->first : pair->second) : std::nullopt;
  };
  auto capped = [&](int value, bool first) {
    std::optional<int> maximum = part(hints.maximum, first);
    return maximum && *maximum > 0 ? std::min(value, *maximum) : value;
  };
  auto stepped = [&](int value, bool first) {
    std::optional<int> minimum = part(hints.effectiveMinimum(), first);
    std::optional<int> base = part(hints.base ? hints.base : hints.minimum, first);
    std::optional<int> step = part(hints.increment, first);
    const int from = base.value_or(0);
    if (step && *step > 1 && value > from) value = from + (value - from) / *step * *step;
    if (minimum) value = std::max(value, *minimum);
    return std::max(value, 1);
  };
  const std::pair<int, int> fitted =
      sizeWithinProportions({capped(size.first, true), capped(size.second, false)}, hints);
  return {stepped(fitted.first, true), stepped(fitted.second, false)};
}

XRect visibleArea(const XRect& monitor, const std::vector<Strut>& struts, int rootWidth,
                  int rootHeight, const std::optional<XRect>& workArea) {
  int x0 = monitor.x, y0 = monitor.y, x1 = monitor.right(), y1 = monitor.bottom();
  // Struts are measured from the root's edges, so a panel on an inner edge of
  // one monitor reaches across every monitor between it and the root's edge.
  // A side that would leave nothing of a monitor is not that monitor's: it
  // belongs to a monitor further in (or is a client's mistake), and the
  // monitor keeps its other struts.
  for (const Strut& s : struts) {
    // The reserved rectangles, in root coordinates (end values are inclusive).
    if (s.left > 0 && s.left < monitor.right() &&
        monitor.intersects({0, s.leftStartY, s.left, s.leftEndY - s.leftStartY + 1}))
      x0 = std::max(x0, s.left);
    if (s.right > 0 && rootWidth - s.right > monitor.x &&
        monitor.intersects(
            {rootWidth - s.right, s.rightStartY, s.right, s.rightEndY - s.rightStartY + 1}))
      x1 = std::min(x1, rootWidth - s.right);
    if (s.top > 0 && s.top < monitor.bottom() &&
        monitor.intersects({s.topStartX, 0, s.topEndX - s.topStartX + 1, s.top}))
      y0 = std::max(y0, s.top);
    if (s.bottom > 0 && rootHeight - s.bottom > monitor.y &&
        monitor.intersects(
            {s.bottomStartX, rootHeight - s.bottom, s.bottomEndX - s.bottomStartX + 1, s.bottom}))
      y1 = std::min(y1, rootHeight - s.bottom);
  }
  // Struts from opposite sides that together leave nothing are a client's mistake.
  if (x1 <= x0 || y1 <= y0) return monitor;
  if (workArea && workArea->intersects(monitor)) {
    // A side that some strut reserves is the struts' to say: window managers
    // derive the work area from them in ways of their own (openbox measures a
    // bottom strut from the monitor's edge), and a strut knows its monitor.
    const XRect& w = *workArea;
    auto inside = [](int edge, int from, int to) { return edge > from && edge < to; };
    auto reserved = [&](int Strut::*side) {
      return std::any_of(struts.begin(), struts.end(), [&](const Strut& s) { return s.*side > 0; });
    };
    int s0 = x0, s1 = x1, t0 = y0, t1 = y1;
    if (inside(w.x, monitor.x, monitor.right()) && !reserved(&Strut::left)) s0 = std::max(s0, w.x);
    if (inside(w.right(), monitor.x, monitor.right()) && !reserved(&Strut::right))
      s1 = std::min(s1, w.right());
    if (inside(w.y, monitor.y, monitor.bottom()) && !reserved(&Strut::top)) t0 = std::max(t0, w.y);
    if (inside(w.bottom(), monitor.y, monitor.bottom()) && !reserved(&Strut::bottom))
      t1 = std::min(t1, w.bottom());
    if (s1 > s0 && t1 > t0) x0 = s0, x1 = s1, y0 = t0, y1 = t1;
  }
  return XRect{x0, y0, x1 - x0, y1 - y0};
}

std::optional<EdidInfo> parseEdid(const std::vector<uint8_t>& b) {
  static const uint8_t header[8] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  if (b.size() < 128 || !std::equal(header, header + 8, b.begin())) return std::nullopt;
  EdidInfo info;
  uint16_t maker = static_cast<uint16_t>((b[8] << 8) | b[9]);
  for (int shift : {10, 5, 0}) {
    int letter = (maker >> shift) & 0x1f;
    info.vendor += (letter >= 1 && letter <= 26) ? static_cast<char>('A' + letter - 1) : '?';
  }
  info.product = static_cast<uint16_t>(b[10] | (b[11] << 8));
  info.serial = static_cast<uint32_t>(b[12]) | (static_cast<uint32_t>(b[13]) << 8) |
                (static_cast<uint32_t>(b[14]) << 16) | (static_cast<uint32_t>(b[15]) << 24);
  // Display descriptors: 0xFC holds the name, 0xFF the serial number text.
  for (size_t at = 54; at + 18 <= 126; at += 18) {
    if (b[at] != 0 || b[at + 1] != 0) continue;  // a detailed timing, not a descriptor
    std::string text;
    for (size_t i = at + 5; i < at + 18 && b[i] != 0x0a && b[i] != 0; ++i)
      if (b[i] >= 0x20 && b[i] < 0x7f) text += static_cast<char>(b[i]);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (b[at + 3] == 0xfc) info.name = text;
    if (b[at + 3] == 0xff) info.serialText = text;
  }
  return info;
}

std::string uuidTextFor(std::string_view seed) {
  QByteArray digest = QCryptographicHash::hash(
      QByteArray(seed.data(), static_cast<qsizetype>(seed.size())), QCryptographicHash::Sha1);
  char text[37];
  auto byte = [&](int i) { return static_cast<unsigned>(static_cast<uint8_t>(digest[i])); };
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", byte(0),
                byte(1), byte(2), byte(3), byte(4), byte(5), byte(6), byte(7), byte(8), byte(9),
                byte(10), byte(11), byte(12), byte(13), byte(14), byte(15));
  return text;
}

uint32_t displayIdFor(std::string_view uuid) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : uuid) h = (h ^ c) * 16777619u;
  return h == 0 ? 1 : h;
}

namespace {

std::string identitySeed(const MonitorDescription& m) {
  if (m.edid) {
    const EdidInfo& e = *m.edid;
    return "edid:" + e.vendor + ":" + std::to_string(e.product) + ":" + std::to_string(e.serial) +
           ":" + e.serialText;
  }
  return "connector:" + m.connector;
}

// A connector as text. A monitor's own name is an atom's, which any client
// may intern, and X writes atom names in Latin-1; UTF-8 (what xrandr passes on
// in a UTF-8 locale) stands. The name is stored with layouts, so it must be
// UTF-8; the identity keeps the connector's bytes.
std::string connectorText(const std::string& connector) {
  return isValidUtf8(connector) ? connector : utf8FromLatin1(connector);
}

size_t primaryIndex(const std::vector<MonitorDescription>& monitors) {
  for (size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i].primary) return i;
  for (size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i].bounds.x == 0 && monitors[i].bounds.y == 0) return i;
  size_t best = 0;
  for (size_t i = 1; i < monitors.size(); ++i) {
    const XRect &a = monitors[i].bounds, &b = monitors[best].bounds;
    if (a.y < b.y || (a.y == b.y && a.x < b.x)) best = i;
  }
  return best;
}

}  // namespace

std::vector<ScreenInfo> describeScreens(std::vector<MonitorDescription> monitors,
                                        const std::vector<Strut>& struts, int rootWidth,
                                        int rootHeight, XRect* primaryBounds,
                                        const std::optional<XRect>& workArea) {
  std::vector<ScreenInfo> result;
  if (monitors.empty()) return result;
  size_t p = primaryIndex(monitors);
  std::rotate(monitors.begin(), monitors.begin() + static_cast<long>(p),
              monitors.begin() + static_cast<long>(p) + 1);
  std::stable_sort(monitors.begin() + 1, monitors.end(),
                   [](const MonitorDescription& a, const MonitorDescription& b) {
                     return a.bounds.x != b.bounds.x ? a.bounds.x < b.bounds.x
                                                     : a.bounds.y < b.bounds.y;
                   });
  const XRect primary = monitors.front().bounds;
  if (primaryBounds) *primaryBounds = primary;

  // Of monitors that share an identity, the one on the first connector by
  // name keeps the plain identity and the others add their connector: which
  // one is primary, or where each stands, must not move an identity from one
  // monitor to the other.
  std::map<std::string, std::string> firstConnector;
  for (const MonitorDescription& m : monitors) {
    auto [it, added] = firstConnector.emplace(identitySeed(m), m.connector);
    if (!added && m.connector < it->second) it->second = m.connector;
  }
  std::set<std::string> seen;
  for (const MonitorDescription& m : monitors) {
    ScreenInfo s;
    const std::string seed = identitySeed(m);
    s.uuid = uuidTextFor(seed);
    if (m.connector != firstConnector[seed] || !seen.insert(s.uuid).second) {
      s.uuid = uuidTextFor(seed + "@" + m.connector);
      seen.insert(s.uuid);
    }
    s.displayId = displayIdFor(s.uuid);
    s.name = (m.edid && !m.edid->name.empty()) ? m.edid->name : connectorText(m.connector);
    s.frame = toProgramRect(m.bounds, primary);
    s.visibleFrame =
        toProgramRect(visibleArea(m.bounds, struts, rootWidth, rootHeight, workArea), primary);
    s.pixelWidth = m.bounds.width;
    s.pixelHeight = m.bounds.height;
    s.backingScaleFactor = 1.0;
    result.push_back(std::move(s));
  }
  return result;
}

}  // namespace tessellon
