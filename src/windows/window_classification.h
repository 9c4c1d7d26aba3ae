// The primitives all window handling rests on: a window's
// window-server number and its typed accessibility attributes; telling a real
// document window from a nested pseudo-window, a file panel (macOS, GTK and Qt
// choosers), a transient dialog or a floating panel; the sheet of a window and
// the window owning an element; the windows of an application that a slot may
// hold; and two pure rectangle functions that keep a dialog, and a window
// with a sheet, inside a display's visible frame.
//
// Nothing here keeps state: every call reads the live attributes. A failed
// read counts as an absent value.
#pragma once

#include <optional>
#include <string>

#include "base/geometry.h"
#include "model/ids.h"
#include "platform/ax.h"

namespace tessellon {

// The window-server number of a window element; none for 0 and failures.
std::optional<WindowID> windowID(const AXElementRef& element);

// Typed attribute reads; none when the read fails or the value has another type.
std::optional<std::string> stringAttribute(const std::string& attribute,
                                           const AXElementRef& element);
AXElementRef accessibilityElementAttribute(const std::string& attribute,
                                           const AXElementRef& element);
// A Boolean, or a number that is exactly 0 or 1.
std::optional<bool> boolAttribute(const std::string& attribute, const AXElementRef& element);

// True for a window shown full screen (a failed read counts as not).
bool isWindowFullScreen(const AXElementRef& window);
// True for a window whose size the window manager holds: full screen, or
// maximized either way (a failed read counts as not).
bool isWindowSizedByWindowManager(const AXElementRef& window);

// True when the element is not a top-level window of its own (a sheet, a
// drawer, a window-like element inside another window).
bool isNestedAccessibilityWindow(const AXElementRef& window);
// True when the window's identifier marks an open or save panel.
bool isFilePanelWindow(const AXElementRef& window);
// True for file panels, dialogs, floating panels, modal windows and windows
// that have a default or cancel button but neither close nor minimize button.
bool isTransientDialogOrPanelWindow(const AXElementRef& window);

// The sheet a window shows (the element itself when it is a sheet); null when none.
AXElementRef activeSheetElement(const AXElementRef& window);
bool hasActiveSheet(const AXElementRef& window);
// The window that owns an element (the element itself when it is a window); null when none.
AXElementRef parentWindowForElement(const AXElementRef& element);

// The windows of an application that a slot may hold: standard windows (any
// window when it has none), neither nested nor transient, in ascending window
// number with unnumbered ones last. Empty when the window list cannot be read.
AXElementList eligibleWindowsForApp(const Accessibility& accessibility, Pid pid);

// A dialog frame kept inside the visible frame (inset by the margin, at most 5%
// per axis); centred on it when `centerIfOffscreenOrFilePanel`. All rectangles
// in one coordinate space; unchanged for a visible frame of 100 pt or less.
Rect clampedDialogFrame(const Rect& dialog, const Rect& visibleFrame,
                        bool centerIfOffscreenOrFilePanel, double margin = 24);

// The parent window's frame moved (never resized) so that its sheet lies
// inside the inset visible frame; sheets up to 120 pt high never move it
// vertically.
Rect adjustedParentWindowFrameForSheet(const Rect& parentFrame, const Rect& sheetFrame,
                                       const Rect& visibleFrame, double margin = 24);

}  // namespace tessellon
