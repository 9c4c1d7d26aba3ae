// Display titles, duplicate numbering and the title-bar scan.
#include "windows/window_titles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "platform/window_server.h"
#include "windows/window_classification.h"

namespace tessellon {
namespace {

// Title-bar scan: narrow windows have no room for a title worth finding.
constexpr double kSmallestScannedWidth = 120;
// The band is centred, since 0.18 + 0.64 + 0.18 = 1. Its height is a share of the window's, held
// between the two limits: a 200-point window gets 42, a 400-point one 64, and from 550 points up
// it stays at 88.
constexpr double kBandLeftFraction = 0.18;
constexpr double kBandWidthFraction = 0.64;
constexpr double kBandHeightFraction = 0.16;
constexpr double kBandMinHeight = 42;
constexpr double kBandMaxHeight = 88;
constexpr int kMostElementsExamined = 140;
// Elements at level 5 still queue their children, so the deepest elements examined are at level 6.
constexpr int kDeepestQueuedLevel = 5;
// Measured in half widths from the window's middle. The band ends at 0.64, so an element that
// overlaps its edge may be centred slightly outside and still count.
constexpr double kLargestCentreOffset = 0.72;
// With these weights a centred button at depth 1 scores 18 + 28 - 2 = 44. Static text at the same
// depth beats it at offset 0.5 (34 + 14 - 2 = 46) but loses at 0.72 (39.84).
constexpr double kStaticTextWeight = 34;
constexpr double kButtonWeight = 18;
constexpr double kOtherRoleWeight = 4;
constexpr double kCentreWeight = 28;
constexpr double kDepthPenalty = 2;

// The order is a preference: the title element yields its first usable text, and in the scan,
// where one element's texts score the same, the earlier attribute wins.
constexpr std::array<const char*, 3> kTextAttributes = {ax::kTitle, ax::kValue, ax::kDescription};

// Toolbar controls whose labels are never a window's title.
constexpr std::array<std::string_view, 13> kControlWords = {"close",
                                                            "minimize",
                                                            "zoom",
                                                            "full screen",
                                                            "enter full screen",
                                                            "exit full screen",
                                                            "back",
                                                            "forward",
                                                            "sidebar",
                                                            "toggle sidebar",
                                                            "search",
                                                            "share",
                                                            "more"};

// The whole text has to match, so "Search" is a control but "Search results" is not. Entries in
// the list must be lower case, because just the text is folded here.
bool isControlWord(const std::string& text) {
  const std::string lower = lowercased(text);
  return std::find(kControlWords.begin(), kControlWords.end(), lower) != kControlWords.end();
}

// A cleaned text that is present and not generic.
std::optional<std::string> usableTitle(const std::optional<std::string>& raw,
                                       const std::string& appName) {
  // Cleaning comes first so that a generic title padded with white space is still recognised as
  // generic.
  auto cleaned = cleanedWindowTitle(raw);
  if (!cleaned || isGenericWindowTitle(*cleaned, appName)) return std::nullopt;
  return cleaned;
}

double roleWeight(const std::string& role) {
  if (role == ax::kRoleStaticText) return kStaticTextWeight;
  if (role == ax::kRoleButton) return kButtonWeight;
  return kOtherRoleWeight;
}

}  // namespace

// The length is measured after collapsing, so padding doesn't count against a title; exactly 160
// characters still pass.
std::optional<std::string> cleanedWindowTitle(const std::optional<std::string>& title) {
  if (!title) return std::nullopt;
  std::string cleaned = collapsedWhitespace(*title);
  if (cleaned.empty() || characterCount(cleaned) > kLongestUsableWindowTitle) return std::nullopt;
  return cleaned;
}

bool isGenericWindowTitle(const std::string& title, const std::string& appName) {
  const std::string folded = foldedForComparison(title);
  return folded == foldedForComparison(appName) || folded == "window" || folded == "main window";
}

std::optional<std::string> titleFromTitleUIElement(const AXElementRef& window,
                                                   const std::string& appName) {
  AXElementRef titleElement = accessibilityElementAttribute(ax::kTitleUIElement, window);
  if (!titleElement) return std::nullopt;
  for (const char* attribute : kTextAttributes) {
    if (auto title = usableTitle(stringAttribute(attribute, titleElement), appName)) return title;
  }
  return std::nullopt;
}

std::optional<std::string> coreGraphicsWindowTitle(const AXElementRef& window,
                                                   const std::string& appName,
                                                   const WindowServer& windowServer) {
  // Without a window number the server can't be asked, and the caller moves on to its next source.
  auto number = windowID(window);
  if (!number) return std::nullopt;
  auto entries = windowServer.windowList(kWindowListIncludingWindow, *number);
  if (!entries || entries->empty()) return std::nullopt;
  return usableTitle(entries->front().name, appName);
}

// Both reads must succeed; a null element or one failed attribute gives no frame rather than a
// partial one.
std::optional<Rect> rawAccessibilityFrame(const AXElementRef& element) {
  if (!element) return std::nullopt;
  auto position = element->readPoint(ax::kPosition);
  if (!position.ok()) return std::nullopt;
  auto size = element->readSize(ax::kSize);
  if (!size.ok()) return std::nullopt;
  return Rect{*position.value, *size.value};
}

std::optional<std::string> titleBarContentTitle(const AXElementRef& window,
                                                const std::string& appName) {
  auto frame = rawAccessibilityFrame(window);
  if (!frame || frame->width() <= kSmallestScannedWidth) return std::nullopt;
  const double width = frame->width();
  // For a window of 1000 x 700 at the origin the band runs from x 180 to 820 and is min(88,
  // max(42, 112)) = 88 high.
  const Rect band{
      frame->minX() + kBandLeftFraction * width, frame->minY(), kBandWidthFraction * width,
      std::min(kBandMaxHeight, std::max(kBandMinHeight, kBandHeightFraction * frame->height()))};
  const double halfWidth = std::max(1.0, 0.5 * width);

  // Taking from the front and adding at the back visits shallow elements first, so the examination
  // limit cuts off the deepest ones. The window itself uses one of the 140.
  std::deque<std::pair<AXElementRef, int>> queue{{window, 0}};
  int examined = 0;
  std::optional<std::string> bestText;
  double bestScore = 0;
  while (!queue.empty() && examined < kMostElementsExamined) {
    // The pair must be moved out before the pop, which destroys the queue's front entry.
    auto [element, depth] = std::move(queue.front());
    queue.pop_front();
    ++examined;
    const std::string role = stringAttribute(ax::kRole, element).value_or("");

    // The window's own title is a separate source in displayTitle, so the root is used here just
    // to reach its children.
    if (depth > 0) {
      auto elementFrame = rawAccessibilityFrame(element);
      if (elementFrame && elementFrame->intersects(band)) {
        const double offset = std::abs(elementFrame->midX() - frame->midX()) / halfWidth;
        if (offset <= kLargestCentreOffset) {
          const double weight = roleWeight(role);
          for (const char* attribute : kTextAttributes) {
            auto text = usableTitle(stringAttribute(attribute, element), appName);
            if (!text || isControlWord(*text)) continue;
            const double score = weight + kCentreWeight * (1 - offset) - kDepthPenalty * depth;
            // The first candidate is taken whatever its score, which can be negative: another role
            // at offset 0.72 and depth 6 gets 4 + 7.84 - 12 = -0.16. After that a tie keeps the
            // earlier find.
            if (!bestText || score > bestScore) {
              bestText = std::move(text);
              bestScore = score;
            }
          }
        }
      }
    }

    // Children are queued even when their parent has no frame or lies outside the band, because
    // the parent's position doesn't decide theirs.
    if (depth <= kDeepestQueuedLevel) {
      if (auto children = element->readElements(ax::kChildren).value) {
        for (auto& child : *children) queue.emplace_back(std::move(child), depth + 1);
      }
    }
  }
  return bestText;
}

std::string displayTitle(const AXElementRef& window, const std::string& appName,
                         const WindowServer& windowServer, bool inspectTitleBar) {
  // Kept aside even when generic: a better source may replace it below, but if none does, a window
  // called "Window" shows that rather than the application's name.
  const auto ownTitle = cleanedWindowTitle(stringAttribute(ax::kTitle, window));
  if (auto title = titleFromTitleUIElement(window, appName)) return *title;
  if (ownTitle && !isGenericWindowTitle(*ownTitle, appName)) return *ownTitle;
  if (auto title = coreGraphicsWindowTitle(window, appName, windowServer)) return *title;
  // The scan comes after the other sources since it may read several attributes from up to 140
  // elements; callers can switch it off.
  if (inspectTitleBar) {
    if (auto title = titleBarContentTitle(window, appName)) return *title;
  }
  if (ownTitle) return *ownTitle;
  return appName;
}

// Two passes are needed, because the first of several equal titles gets its number before the
// later ones are reached. "Notes", "notes", "Inbox" become "Notes 1", "notes 2", "Inbox": the
// folded key groups them, while the original spelling is shown.
std::vector<std::string> numberedDuplicateWindowTitles(const std::vector<std::string>& titles) {
  std::vector<std::string> keys;
  keys.reserve(titles.size());
  std::map<std::string, int> counts;
  for (const auto& title : titles) {
    keys.push_back(foldedForComparison(title));
    ++counts[keys.back()];
  }
  std::map<std::string, int> running;
  std::vector<std::string> result;
  result.reserve(titles.size());
  for (size_t i = 0; i < titles.size(); ++i) {
    if (counts[keys[i]] <= 1) {
      result.push_back(titles[i]);
    } else {
      result.push_back(titles[i] + " " + std::to_string(++running[keys[i]]));
    }
  }
  return result;
}

// Results match the windows by index. Numbers depend on the list passed in, so a subset or another
// order can number the same window differently.
std::vector<std::string> disambiguatedWindowTitles(const AXElementList& windows,
                                                   const std::string& appName,
                                                   const WindowServer& windowServer,
                                                   bool inspectTitleBar) {
  std::vector<std::string> titles;
  titles.reserve(windows.size());
  for (const auto& window : windows)
    titles.push_back(displayTitle(window, appName, windowServer, inspectTitleBar));
  return numberedDuplicateWindowTitles(titles);
}

}  // namespace tessellon
