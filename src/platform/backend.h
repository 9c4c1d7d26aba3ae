// Choosing the desktop backend at start-up. The program calls these before and
// after creating its application object; feature code never asks which
// backend runs.
#pragma once

#include <string>

namespace tessellon {

// Opens the session's display and installs the real desktop in place of the
// simulated one. False with a message for the user when there is no session
// the program can work in (no X display; a Wayland session without XWayland).
bool installDesktopBackend(std::string* error);

// Starts delivering the installed backend's notifications from the main loop.
// Call once the application object exists.
void startDesktopBackend();

// A note worth logging about the session (a Wayland session reached through
// XWayland), or empty.
std::string desktopSessionNote();

}  // namespace tessellon
