// The X11 backend's installation: one connection and one window model shared
// by every interface of the platform bundle.
#include <cstdlib>

#include "base/log.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/x11/x11_ax.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_events.h"
#include "platform/x11/x11_hotkeys.h"
#include "platform/x11/x11_own_windows.h"
#include "platform/x11/x11_screens.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"

namespace tessellon {
namespace {

// Opens the X connection, builds the platform interfaces on it, hands them to installPlatform and
// keeps the connection and the workspace in one process-wide record. installDesktopBackend has to
// succeed before startDesktopBackend is called: until then the record holds null pointers, so
// starting does nothing and desktopSessionNote returns an empty string.
struct Installed {
  std::shared_ptr<X11Connection> connection;
  std::shared_ptr<X11Workspace> workspace;
};

Installed& installed() {
  static Installed state;
  return state;
}

// Either variable is enough. WAYLAND_DISPLAY counts only when it is not empty, so a blank export
// does not mark a session as Wayland.
bool isWaylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (type && std::string(type) == "wayland") || (wayland && *wayland);
}

}  // namespace

bool installDesktopBackend(std::string* error) {
  std::string reason;
  auto connection = X11Connection::open(nullptr, &reason);
  // Nothing has been registered yet, so a failed open leaves no half-built platform behind; error
  // may be null.
  if (!connection) {
    if (error) {
      *error = "Tessellon needs an X11 session: " + reason + ".";
      if (isWaylandSession())
        *error +=
            " In a Wayland session it works with X11 applications only, through XWayland: "
            "make sure XWayland runs and DISPLAY names it.";
    }
    return false;
  }
  auto screens = std::make_shared<X11Screens>(connection);
  auto desktop = std::make_shared<X11Desktop>(connection, screens);
  // Said once at start: without these the layout cannot be applied reliably.
  if (std::string gap = desktop->missingWindowManagerSupport(); !gap.empty()) logLine(gap);
  Platform platform;
  platform.screens = screens;
  platform.accessibility = std::make_shared<X11Accessibility>(desktop);
  auto workspace = std::make_shared<X11Workspace>(desktop);
  platform.workspace = workspace;
  platform.windowServer = std::make_shared<X11WindowServer>(desktop);
  platform.hotKeys = std::make_shared<X11HotKeys>(connection);
  platform.events = std::make_shared<X11Events>(desktop);
  platform.ownWindows = std::make_shared<X11OwnWindows>(desktop);
  installPlatform(platform);
  // Reached only after a successful open, which lets the other functions take a non-null
  // connection as proof of installation.
  installed() = Installed{connection, workspace};
  return true;
}

void startDesktopBackend() {
  Installed& state = installed();
  // Attaching returns at once when no QCoreApplication exists, so the application object must be
  // created first.
  if (state.connection) state.connection->attachToMainLoop();
  if (state.workspace) state.workspace->startWatchingSleep();
}

std::string desktopSessionNote() {
  if (installed().connection && isWaylandSession())
    return "This is a Wayland session: Tessellon sees and arranges X11 applications only "
           "(those running through XWayland).";
  return {};
}

}  // namespace tessellon
