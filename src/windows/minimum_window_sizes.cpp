// Minimum window sizes: lookup, learning, persistence and the slot fit test
// (see minimum_window_sizes.h).
#include "windows/minimum_window_sizes.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "base/log.h"
#include "base/text.h"
#include "windows/slot_geometry.h"

namespace tessellon {
namespace {

constexpr Size kBrowserMinimum{320, 240};
// Stands in for the current minimum of an application nothing is known about. A report of 260x140
// is then learned as 260x150: the width rises and the height keeps the baseline.
constexpr Size kLearningBaseline{200, 150};
// Reports above these come from windows not resized yet, unless the
// application is known to be that large.
constexpr double kImplausibleWidth = 850;
constexpr double kImplausibleHeight = 700;
constexpr double kFitTolerance = 5;

constexpr std::array<std::string_view, 15> kBrowserNames{
    "chrome",  "google chrome", "brave", "brave browser",  "safari",
    "arc",     "firefox",       "edge",  "microsoft edge", "opera",
    "vivaldi", "chromium",      "orion", "zen browser",    "zen"};

// Expects a normalized key, which is why the lower-case "none" also covers a slot named "None".
bool isNoApplication(const std::string& key) { return key.empty() || key == "none"; }

// Requires an exact name, unlike the partial matching in minimumWindowSize. "slack beta" gets
// Slack's minimum but does not count as built-in here.
bool isBuiltInKey(std::string_view key) {
  for (const auto& [name, size] : defaultMinimumWindowSizes())
    if (name == key) return true;
  return false;
}

bool isImplausible(std::optional<double> width, std::optional<double> height,
                   std::string_view key) {
  // Built-in applications are exempt because some really are that large: "bambu studio" has a
  // minimum width of 1000, above the 850 limit.
  if (isBuiltInKey(key)) return false;
  // One dimension over its limit is enough to reject the whole report. The limits themselves pass,
  // so 850x700 is accepted.
  return (width && *width > kImplausibleWidth) || (height && *height > kImplausibleHeight);
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. The names view string literals, which last as long.
const std::vector<std::pair<std::string_view, Size>>& defaultMinimumWindowSizes() {
  static const std::vector<std::pair<std::string_view, Size>> table{
      {"bambu studio", {1000, 600}},
      {"orcaslicer", {1000, 600}},
      {"prusaslicer", {950, 600}},
      {"numbers", {540, 320}},
      {"pages", {540, 350}},
      {"keynote", {650, 400}},
      {"xcode", {760, 450}},
      {"logic pro", {800, 500}},
      {"final cut pro", {900, 550}},
      {"slack", {500, 400}},
      {"spotify", {550, 380}},
      {"steam", {680, 450}},
      {"microsoft word", {550, 400}},
      {"microsoft excel", {550, 400}},
      {"microsoft powerpoint", {600, 400}},
      {"discord", {500, 400}},
  };
  return table;
}

std::string minimumSizeAppKey(std::string_view appName) { return normalizedName(appName); }

bool isBrowserApp(std::string_view appName) {
  const std::string key = minimumSizeAppKey(appName);
  if (key.empty()) return false;
  // Containment is enough, so "google chrome beta" is a browser through "chrome".
  for (std::string_view browser : kBrowserNames)
    if (key.find(browser) != std::string::npos) return true;
  return false;
}

std::optional<Size> minimumWindowSize(std::string_view appName,
                                      const ObservedMinimumWindowSizes& observed) {
  const std::string key = minimumSizeAppKey(appName);
  if (isNoApplication(key)) return std::nullopt;
  // Comes before the learned sizes, so an entry for a browser in `observed` has no effect.
  if (isBrowserApp(appName)) return kBrowserMinimum;
  // A learned size replaces the built-in one outright, even where it is smaller; the two are not
  // combined.
  if (auto it = observed.find(key); it != observed.end()) return it->second;
  // The whole table is searched for an exact name before partial matches are tried; otherwise an
  // earlier partial match could win over a later exact one.
  for (const auto& [name, size] : defaultMinimumWindowSizes())
    if (name == key) return size;
  // Matches in both directions: "slack beta" contains "slack", and "excel" is contained in
  // "microsoft excel". The key "microsoft" fits several names and takes the first, Word's 550x400.
  for (const auto& [name, size] : defaultMinimumWindowSizes())
    if (key.find(name) != std::string::npos || name.find(key) != std::string_view::npos)
      return size;
  return std::nullopt;
}

bool recordObservedMinimumSize(ObservedMinimumWindowSizes& observed, std::string_view appName,
                               std::optional<double> minWidth, std::optional<double> minHeight,
                               bool isAnimatingWindowExpansion, UserDefaults& defaults) {
  const std::string key = minimumSizeAppKey(appName);
  if (isNoApplication(key) || isBrowserApp(appName) || isAnimatingWindowExpansion) return false;
  // A size that cannot be stored is no measurement.
  if ((minWidth && !std::isfinite(*minWidth)) || (minHeight && !std::isfinite(*minHeight)))
    return false;
  if (isImplausible(minWidth, minHeight, key)) return false;

  // Starts from the known minimum, so learning can raise a dimension but not lower it. For Slack
  // at 500x400, a report of 620x380 gives 620x400.
  const Size current = minimumWindowSize(appName, observed).value_or(kLearningBaseline);
  Size learned = current;
  if (minWidth && *minWidth > current.width) learned.width = *minWidth;
  if (minHeight && *minHeight > current.height) learned.height = *minHeight;
  // Reports that add nothing, including one with neither dimension given, end here without a write
  // to the defaults or a log line.
  if (learned == current) return false;

  observed[key] = learned;
  saveObservedMinimumWindowSizes(defaults, observed);
  logLine("Learned minimum window size for " + std::string(appName) + ": " +
          std::to_string(static_cast<int64_t>(learned.width)) + "x" +
          std::to_string(static_cast<int64_t>(learned.height)) + " pt");
  return true;
}

DefaultsDictionary encodeObservedMinimumWindowSizes(const ObservedMinimumWindowSizes& sizes) {
  DefaultsDictionary out;
  for (const auto& [key, size] : sizes)
    out[key] = DefaultsDictionary{{"width", size.width}, {"height", size.height}};
  return out;
}

std::optional<DecodedMinimumWindowSizes> decodeObservedMinimumWindowSizes(
    const DefaultsValue& stored) {
  const DefaultsDictionary* entries = stored.asDictionary();
  if (!entries) return std::nullopt;
  // The whole value is checked before any entry is used. One field that is not a number rejects
  // everything, and the second loop can then dereference without checking again.
  for (const auto& [name, value] : *entries) {
    const DefaultsDictionary* fields = value.asDictionary();
    if (!fields) return std::nullopt;
    for (const auto& [field, number] : *fields)
      if (!number.isNumber()) return std::nullopt;
  }

  DecodedMinimumWindowSizes out;
  for (const auto& [name, value] : *entries) {
    const std::string key = lowercased(name);
    const DefaultsDictionary& fields = *value.asDictionary();
    if (isBrowserApp(key)) {
      out.changed = true;
      continue;
    }
    auto width = fields.find("width"), height = fields.find("height");
    // Skipped without setting `changed`, so such an entry alone triggers no rewrite and stays
    // stored until the next save replaces the table.
    if (width == fields.end() || height == fields.end()) continue;
    const double w = *width->second.numberValue(), h = *height->second.numberValue();
    // Written as a negated comparison so that NaN, for which w > 0 is false, is skipped too.
    if (!(w > 0) || !(h > 0)) continue;
    if (isImplausible(w, h, key)) {
      out.changed = true;
      continue;
    }
    out.sizes[key] = Size{w, h};
  }
  return out;
}

void loadObservedMinimumWindowSizes(UserDefaults& defaults, ObservedMinimumWindowSizes& observed) {
  auto stored = defaults.object(kObservedMinimumWindowSizesKey);
  if (!stored) return;
  auto decoded = decodeObservedMinimumWindowSizes(*stored);
  if (!decoded) return;
  // Reached just when decoding succeeded. Sizes held in `observed` before are discarded, not
  // merged.
  observed = std::move(decoded->sizes);
  if (decoded->changed) saveObservedMinimumWindowSizes(defaults, observed);
}

void saveObservedMinimumWindowSizes(UserDefaults& defaults,
                                    const ObservedMinimumWindowSizes& observed) {
  defaults.set(kObservedMinimumWindowSizesKey, encodeObservedMinimumWindowSizes(observed));
}

std::optional<SlotConstraint> isSlotConstrained(const WindowSlot& slot, const Rect& visibleFrame,
                                                const std::optional<GridConfig>& overrideConfig,
                                                const RuntimeDisplayContexts& contexts,
                                                const ObservedMinimumWindowSizes& observed) {
  if (slot.appName == kEmptySlotAppName) return std::nullopt;
  auto required = minimumWindowSize(slot.appName, observed);
  if (!required) return std::nullopt;
  const Rect frame = getFrameForSlot(slot, visibleFrame, overrideConfig, contexts);
  // With a required width of 500, a frame 495 wide still fits and one 494 wide does not.
  const bool constrained = frame.width() < required->width - kFitTolerance ||
                           frame.height() < required->height - kFitTolerance;
  // A slot that is large enough also yields a value, so callers must read `constrained` and not
  // merely test for a result.
  return SlotConstraint{constrained, *required, Size{frame.width(), frame.height()}};
}

}  // namespace tessellon
