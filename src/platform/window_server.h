// The window server's view of the desktop: the list of windows front to back
// with their owners, layers, bounds, numbers and names; one window's bounds by
// number; window captures; the screen-recording access check; and pausing
// screen updates while a window is moved (a no-op where the system has none).
//
// Bounds are in top-left screen coordinates (origin at the top-left of the
// primary screen, y downward), as the behaviour expects of the window server;
// the behaviour converts them itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "platform/pixel_image.h"

namespace tessellon {

// Options of a window-list request, as bits (the values the behaviour names).
enum WindowListOption : uint32_t {
  kWindowListAll = 0,                    // every window, on screen or not
  kWindowListOnScreenOnly = 1u << 0,     // windows currently shown
  kWindowListAboveWindow = 1u << 1,      // on-screen windows in front of the given one
  kWindowListBelowWindow = 1u << 2,      // on-screen windows behind the given one
  kWindowListIncludingWindow = 1u << 3,  // the given window itself (value 8)
  kWindowListExcludeDesktopElements = 1u << 4,
};

// Window layers the behaviour compares with.
inline constexpr int kNormalWindowLayer = 0;
inline constexpr int kDesktopWindowLayer = -2147483623;
inline constexpr int kDockWindowLayer = 20;

// The desktop itself and docks: what the list leaves out on request.
inline bool isDesktopElementLayer(int layer) {
  return layer == kDesktopWindowLayer || layer == kDockWindowLayer;
}

// One entry of the window list. A field the system did not report is absent.
struct WindowInfo {
  uint32_t windowNumber = 0;
  std::optional<int32_t> ownerPid;
  std::optional<std::string> ownerName;
  std::optional<int> layer;    // absent counts as the normal layer where the behaviour says so
  std::optional<Rect> bounds;  // top-left coordinates
  std::optional<std::string> name;
  bool isOnScreen = true;
  bool operator==(const WindowInfo&) const = default;
};

class WindowServer {
 public:
  virtual ~WindowServer() = default;

  // The window list, front to back. `relativeTo` is the window that the
  // above/below/including options refer to (0 for none). None when the list
  // cannot be read.
  virtual std::optional<std::vector<WindowInfo>> windowList(uint32_t options,
                                                            uint32_t relativeTo = 0) const = 0;

  // The window server connection of this process; 0 when there is none (then
  // no pause, bounds read or capture is possible through it).
  virtual uint32_t mainConnectionID() const = 0;
  // One window's current bounds in top-left coordinates; none when unknown.
  virtual std::optional<Rect> windowBounds(uint32_t windowNumber) const = 0;
  // Pauses and resumes screen updates. Pauses are not nested within one
  // caller; every pause is ended by one resume. No-ops where unsupported.
  virtual void disableUpdate() = 0;
  virtual void reenableUpdate() = 0;

  // The primary capture of the given windows (one image per window captured,
  // in the order asked; empty when nothing could be captured).
  virtual std::vector<PixelImage> captureWindowList(const std::vector<uint32_t>& windowNumbers) = 0;
  // The fallback capture of one window at its own bounds; none when the
  // system offers no such path or the capture failed.
  virtual std::optional<PixelImage> createWindowImage(uint32_t windowNumber) = 0;
  // The same two captures with the option words the behaviour passes: the
  // primary path's options word, and the fallback's window-list option (8,
  // the given window alone) with its image options. The bits are the
  // system's own and are handed over unchanged; a backend without a use for
  // them (X11) captures exactly as above.
  virtual std::vector<PixelImage> captureWindowListWithOptions(
      const std::vector<uint32_t>& windowNumbers, uint32_t options) {
    (void)options;
    return captureWindowList(windowNumbers);
  }
  virtual std::optional<PixelImage> createWindowImageWithOptions(uint32_t windowNumber,
                                                                 uint32_t listOptions,
                                                                 uint32_t imageOptions) {
    (void)listOptions;
    (void)imageOptions;
    return createWindowImage(windowNumber);
  }

  // Whether captures may show other applications' windows (no prompt).
  virtual bool preflightScreenCaptureAccess() const = 0;
  // Asks the user for screen-recording access; the answer may come later.
  virtual bool requestScreenCaptureAccess() = 0;

  // Runs `then` in a later turn of the main queue, once the window manager
  // has handled the input and the requests the server has taken so far, and
  // what it did for them has been read (the last step of a drag, applied as
  // the button comes up). A window manager that does not answer holds it up
  // for kCatchUpLimit seconds at most.
  static constexpr double kCatchUpLimit = 1.0;
  virtual void whenWindowManagerCaughtUp(std::function<void()> then) = 0;
};

// The process-wide window server (installed with the platform, see platform.h).
WindowServer& windowServer();

}  // namespace tessellon
