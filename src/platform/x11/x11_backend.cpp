// The X11 backend's installation: one connection shared by every part.
#include "platform/backend.h"

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_screens.h"

#include <cstdlib>

namespace tessellon {
namespace {

std::shared_ptr<X11Connection>& installedConnection() {
  static std::shared_ptr<X11Connection> connection;
  return connection;
}

bool isWaylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (type && std::string(type) == "wayland") || (wayland && *wayland);
}

}  // namespace

bool installDesktopBackend(std::string* error) {
  std::string reason;
  auto connection = X11Connection::open(nullptr, &reason);
  if (!connection) {
    if (error) {
      *error = "Tessellon needs an X11 session: " + reason + ".";
      if (isWaylandSession())
        *error += " In a Wayland session it works with X11 applications only, through XWayland: "
                  "make sure XWayland runs and DISPLAY names it.";
    }
    return false;
  }
  installScreens(std::make_shared<X11Screens>(connection));
  installedConnection() = connection;
  return true;
}

void startDesktopBackend() {
  if (auto& connection = installedConnection()) connection->attachToMainLoop();
}

std::string desktopSessionNote() {
  if (installedConnection() && isWaylandSession())
    return "This is a Wayland session: Tessellon sees and arranges X11 applications only "
           "(those running through XWayland).";
  return {};
}

}  // namespace tessellon
