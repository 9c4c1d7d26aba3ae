// Readable titles of other applications' windows, for the bars and their
// window switcher, the Navigator's preview and the window-group editor. A
// title comes from the first of a fixed order of sources (the title element,
// the window's own title, the window server's name, text found in the title
// bar, then fallbacks), and titles that collide within one application are
// numbered. Nothing is cached: a renamed window shows its new title at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "platform/ax.h"

namespace tessellon {

class WindowServer;

// Longest cleaned title that still counts as a title, in characters.
inline constexpr size_t kLongestUsableWindowTitle = 160;

// Runs of white space become one space, ends trimmed; none for an empty or
// over-long result.
std::optional<std::string> cleanedWindowTitle(const std::optional<std::string>& title);

// True when the title, ignoring case and accents, is the application's name,
// "window" or "main window".
bool isGenericWindowTitle(const std::string& title, const std::string& appName);

// The first usable text of the window's title element.
std::optional<std::string> titleFromTitleUIElement(const AXElementRef& window,
                                                   const std::string& appName);

// The window server's name for the window, when usable.
std::optional<std::string> coreGraphicsWindowTitle(const AXElementRef& window,
                                                   const std::string& appName,
                                                   const WindowServer& windowServer);

// "AXPosition" and "AXSize" as one rectangle, in accessibility (top-left) coordinates.
std::optional<Rect> rawAccessibilityFrame(const AXElementRef& element);

// Text drawn near the middle of the title bar or toolbar, found by a bounded
// breadth-first walk of the window's element tree.
std::optional<std::string> titleBarContentTitle(const AXElementRef& window,
                                                const std::string& appName);

// The window's display title; the application's name when nothing better is found.
std::string displayTitle(const AXElementRef& window, const std::string& appName,
                         const WindowServer& windowServer, bool inspectTitleBar = true);

// Titles that share their folded form get " 1", " 2", ... in list order.
std::vector<std::string> numberedDuplicateWindowTitles(const std::vector<std::string>& titles);

// The display title of each window, numbered as duplicates over the whole list.
std::vector<std::string> disambiguatedWindowTitles(const AXElementList& windows,
                                                   const std::string& appName,
                                                   const WindowServer& windowServer,
                                                   bool inspectTitleBar = true);

}  // namespace tessellon
