// The managed windows of the X session as the backend's parts share them:
// the client list with each window's process id, the reads that EWMH and
// ICCCM give (title, class, type, state, outer frame), the requests that move,
// resize, minimize, raise and focus windows through the window manager, and
// the window events (created, destroyed, moved, resized, minimized, focus,
// title) derived from the one event pump.
#pragma once

#include "platform/x11/x11_app_names.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_geometry.h"
#include "platform/x11/x11_raise.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessellon {

class X11Screens;

enum class DesktopEventType {
  windowCreated,
  windowDestroyed,
  windowMoved,
  windowResized,
  windowMinimized,
  windowDeminimized,
  titleChanged,
  activeWindowChanged,  // window: the new active window (0 for none); previous: the old one
  currentDesktopChanged,  // the virtual desktop shown changed
};

struct DesktopEvent {
  DesktopEventType type;
  xcb_window_t window = 0;
  int32_t pid = 0;            // the window's process id (0 when unknown)
  xcb_window_t previous = 0;  // activeWindowChanged only
  int32_t previousPid = 0;
};

class X11Desktop {
 public:
  X11Desktop(std::shared_ptr<X11Connection> connection, std::shared_ptr<X11Screens> screens);
  ~X11Desktop();

  X11Connection& x() { return *x_; }
  const std::shared_ptr<X11Connection>& connection() const { return x_; }
  X11Screens& screens() { return *screens_; }
  // The primary monitor in X coordinates (the origin of top-left screen coordinates).
  XRect primaryBounds() const;

  // Managed client windows in the window manager's order (oldest first).
  const std::vector<xcb_window_t>& clients() const { return order_; }
  bool isClient(xcb_window_t window) const { return windows_.count(window) != 0; }
  // Bottom to top, from _NET_CLIENT_LIST_STACKING (the client list when absent).
  std::vector<xcb_window_t> stacking();
  // Process id of a client (cached), or 0.
  int32_t pidOf(xcb_window_t window) const;
  std::vector<xcb_window_t> windowsOf(int32_t pid) const;
  xcb_window_t activeWindow();

  // Reads of one window, asked of the server now. Nothing when it is gone.
  bool exists(xcb_window_t window);
  std::optional<std::string> title(xcb_window_t window);
  std::optional<std::pair<std::string, std::string>> wmClass(xcb_window_t window);
  std::optional<std::string> windowRole(xcb_window_t window);
  // The accessibility subrole that the window's type gives.
  std::string subrole(xcb_window_t window);
  // The window type atom's suffix ("NORMAL", "DOCK", ...), or empty.
  std::string windowType(xcb_window_t window);
  bool hasState(xcb_window_t window, const char* state);
  bool isMinimized(xcb_window_t window);
  // Whether the window is on the virtual desktop shown or on all of them; a
  // window that names no desktop counts as shown.
  bool isOnCurrentDesktop(xcb_window_t window);
  // Whether the window is one of its application's windows as the accessibility
  // layer lists them: on the current desktop (or all), and no dock, desktop,
  // splash screen or notification.
  bool isListedApplicationWindow(xcb_window_t window);
  // The client rectangle plus _NET_FRAME_EXTENTS less _GTK_FRAME_EXTENTS.
  std::optional<XRect> outerFrame(xcb_window_t window);
  // The WM_NORMAL_HINTS minimum size of the client area, when set.
  std::optional<std::pair<int, int>> minimumClientSize(xcb_window_t window);

  // The application identity of a process's windows (desktop entry, else WM_CLASS).
  AppIdentity identityOf(int32_t pid);
  const DesktopEntryIndex& desktopEntries();

  // Requests to the window manager. Each waits until the window manager has
  // handled it (see syncWithWindowManager), so a read right after sees the result.
  void setOuterFrame(xcb_window_t window, std::optional<std::pair<int, int>> topLeft,
                     std::optional<std::pair<int, int>> size);
  void setState(xcb_window_t window, const char* state, bool on);
  void minimize(xcb_window_t window);
  // Restores a minimized window without activating it (_NET_WM_STATE_HIDDEN removed).
  void deminimize(xcb_window_t window);
  void activate(xcb_window_t window);
  // Brings the window to the front without focusing it, with the first method
  // the window manager honours (see x11_raise.h). Where it honours none (marco),
  // only activating brings a window forward.
  void raise(xcb_window_t window);
  void close(xcb_window_t window);

  // Whether the window manager lists the atom in _NET_SUPPORTED.
  bool wmSupports(const char* atomName);

  // Returns once the window manager has processed every request sent before,
  // or after a short deadline when it cannot tell.
  void syncWithWindowManager();

  // Window events, delivered synchronously from the event pump.
  int subscribe(std::function<void(const DesktopEvent&)> listener);
  void unsubscribe(int token);

 private:
  struct Tracked {
    int32_t pid = 0;
    xcb_window_t frame = 0;  // the top-level ancestor the window manager made
    std::optional<XRect> outer;
    bool minimized = false;
  };
  void onEvent(const xcb_generic_event_t* event);
  void readClientList(bool announce);
  void track(xcb_window_t window, bool announce);
  void untrack(xcb_window_t window);
  int32_t resourcePid(xcb_window_t window);
  void checkGeometry(xcb_window_t window);
  void publish(const DesktopEvent& event);
  xcb_window_t clientForFrame(xcb_window_t frame) const;
  xcb_window_t topLevelAncestor(xcb_window_t window);
  void raiseWith(xcb_window_t window, RaiseMethod method);
  void sendToRoot(xcb_window_t window, xcb_atom_t type, uint32_t d0, uint32_t d1 = 0,
                  uint32_t d2 = 0, uint32_t d3 = 0, uint32_t d4 = 0);

  std::shared_ptr<X11Connection> x_;
  std::shared_ptr<X11Screens> screens_;
  int listener_ = 0;
  std::map<xcb_window_t, Tracked> windows_;
  std::vector<xcb_window_t> order_;
  xcb_window_t active_ = 0;
  xcb_window_t barrier_ = 0;
  std::optional<DesktopEntryIndex> entries_;  // our own unmapped window, for syncing with the WM
  std::map<int, std::function<void(const DesktopEvent&)>> listeners_;
  int nextToken_ = 1;
  std::optional<RaiseMethods> raiseMethods_;  // learnt from the window manager as it goes
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessellon
