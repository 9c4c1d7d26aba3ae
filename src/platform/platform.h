// The platform bundle: the window-layer interfaces that one backend provides
// together (accessibility, workspace, window server, hot keys, input events,
// screens and our own windows), and the process-wide slot that feature code reaches them
// through. The program installs the X11 backend at start; unit tests and the
// self-test install a simulated desktop. An accessor used before anything is
// installed stops the program with a message on standard error.
#pragma once

#include <memory>

#include "platform/ax.h"
#include "platform/events.h"
#include "platform/hotkeys.h"
#include "platform/own_windows.h"
#include "platform/screens.h"
#include "platform/window_server.h"
#include "platform/workspace.h"

namespace tessellon {

struct Platform {
  std::shared_ptr<Accessibility> accessibility;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<WindowServer> windowServer;
  std::shared_ptr<HotKeys> hotKeys;
  std::shared_ptr<Events> events;
  std::shared_ptr<Screens> screens;
  std::shared_ptr<OwnWindows> ownWindows;

  bool isComplete() const {
    return accessibility && workspace && windowServer && hotKeys && events && screens && ownWindows;
  }
};

// Installs every interface of the bundle. A bundle with a missing interface
// keeps the installed one for that slot.
void installPlatform(const Platform& platform);
// The installed bundle; slots that nothing was installed into are empty.
Platform currentPlatform();
// Empties every slot, as at process start.
void resetPlatformForTesting();

}  // namespace tessellon
