// Display descriptors, fingerprints, screen matching, the usable frame and
// unique slot ids.
#include "model/display_identity.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace tessellon {
namespace {

// A real in its shortest round-trip form, always with a fractional part
// ("1920.0", "-1080.0", "100000.0", "0.5"). Whole numbers that a double holds
// exactly stay in plain decimal: the shortest form on its own would write
// 100000 as "1e+05".
std::string realText(double value) {
  char buffer[64];
  const bool plainWhole = std::isfinite(value) && std::trunc(value) == value &&
                          std::fabs(value) <= 9007199254740992.0;  // 2^53
  auto result = plainWhole
                    ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                    : std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string rectText(const Rect& r) {
  return realText(r.origin.x) + "," + realText(r.origin.y) + "," + realText(r.size.width) + "," +
         realText(r.size.height);
}

std::string sortedAndJoined(std::vector<std::string> entries) {
  std::sort(entries.begin(), entries.end());  // byte order of UTF-8 is code point order
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ';';
    out += entries[i];
  }
  return out;
}

// A menu bar of more than this many points above the visible frame leaves a
// one-point strip that layouts reclaim. A panel's strut leaves none.
constexpr double kMenuBarGapThreshold = 10;

bool reclaimsMenuBarStrip(const ScreenInfo& screen) {
  return screen.hasMenuBarStrip &&
         screen.frame.maxY() - screen.visibleFrame.maxY() > kMenuBarGapThreshold;
}

}  // namespace

TessellonDisplayDescriptor screenDisplayDescriptor(const ScreenInfo& screen) {
  TessellonDisplayDescriptor d;
  d.id = (screen.displayId != 0 && !screen.uuid.empty())
             ? screen.uuid
             : "display-" + std::to_string(screen.displayId);
  d.name = screen.name;
  if (screen.pixelWidth > 0 && screen.pixelHeight > 0) {
    d.pixelWidth = screen.pixelWidth;
    d.pixelHeight = screen.pixelHeight;
  } else {
    d.pixelWidth = std::llround(screen.frame.size.width);
    d.pixelHeight = std::llround(screen.frame.size.height);
  }
  return d;
}

std::vector<TessellonDisplayDescriptor> currentDisplayDescriptors(const Screens& source) {
  std::vector<TessellonDisplayDescriptor> out;
  for (const auto& screen : source.screens()) out.push_back(screenDisplayDescriptor(screen));
  return out;
}

std::optional<TessellonDisplayDescriptor> mainDisplayDescriptor(const Screens& source) {
  if (auto screen = source.mainScreen()) return screenDisplayDescriptor(*screen);
  auto all = currentDisplayDescriptors(source);
  if (!all.empty()) return all.front();
  return std::nullopt;
}

std::string currentScreenConfigurationFingerprint(const Screens& source) {
  std::vector<std::string> entries;
  for (const auto& d : currentDisplayDescriptors(source))
    entries.push_back(d.id + "|" + d.name + "|" + std::to_string(d.pixelWidth) + "x" +
                      std::to_string(d.pixelHeight));
  return sortedAndJoined(std::move(entries));
}

std::string currentScreenGeometryFingerprint(const Screens& source) {
  std::vector<std::string> entries;
  for (const auto& screen : source.screens()) {
    entries.push_back(screenDisplayDescriptor(screen).id +
                      "|frame=" + rectText(screen.frame.integral()) +
                      "|visible=" + rectText(screen.visibleFrame.integral()));
  }
  return sortedAndJoined(std::move(entries));
}

std::optional<ScreenInfo> screenMatching(const TessellonDisplayDescriptor& descriptor,
                                         const Screens& source) {
  return screenMatching(descriptor, source.screens());
}

std::optional<ScreenInfo> screenMatching(const TessellonDisplayDescriptor& descriptor,
                                         const std::vector<ScreenInfo>& list) {
  for (const auto& screen : list)
    if (screenDisplayDescriptor(screen).id == descriptor.id) return screen;
  for (const auto& screen : list) {
    auto d = screenDisplayDescriptor(screen);
    if (d.name == descriptor.name && d.pixelWidth == descriptor.pixelWidth &&
        d.pixelHeight == descriptor.pixelHeight)
      return screen;
  }
  return std::nullopt;
}

double menuBarBottom(const ScreenInfo& screen) {
  return screen.visibleFrame.maxY() + (reclaimsMenuBarStrip(screen) ? 1 : 0);
}

Rect effectiveVisibleFrame(const ScreenInfo& screen) {
  Rect frame = screen.visibleFrame;
  if (reclaimsMenuBarStrip(screen)) frame.size.height += 1;
  return frame;
}

std::vector<DisplayLayout> globallyUniqueSlotIDs(std::vector<DisplayLayout> canvases) {
  std::optional<int64_t> largest;
  for (const auto& canvas : canvases)
    for (const auto& slot : canvas.config.slots)
      largest = std::max(largest.value_or(slot.id), slot.id);
  // New ids start above the largest. Stored ids are plain integers: past the
  // largest one there is none, and the search goes on from 0 for a free one.
  constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
  auto after = [](int64_t id) { return id == kLast ? 0 : id + 1; };
  int64_t next = largest ? after(*largest) : 0;
  std::set<int64_t> seen;
  for (auto& canvas : canvases) {
    for (auto& slot : canvas.config.slots) {
      if (seen.insert(slot.id).second) continue;
      while (seen.count(next)) next = after(next);
      slot.id = next;
      seen.insert(next);
      next = after(next);
    }
  }
  return canvases;
}

}  // namespace tessellon
