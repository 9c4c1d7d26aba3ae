// The process-wide platform slot. Until a backend is installed, the
// interfaces answer from an empty simulated desktop.
#include "platform/platform.h"

#include <mutex>

#include "platform/sim/sim_platform.h"

namespace tessellon {
namespace {

std::mutex& platformMutex() {
  static std::mutex m;
  return m;
}

Platform& platformSlot() {
  static Platform slot = [] {
    Platform p = makeSimPlatform(SimDesktop::create(nullptr, nullptr));
    p.screens.reset();  // the screens slot lives in screens.h
    return p;
  }();
  return slot;
}

}  // namespace

void installPlatform(const Platform& platform) {
  {
    std::lock_guard lock(platformMutex());
    Platform& slot = platformSlot();
    if (platform.accessibility) slot.accessibility = platform.accessibility;
    if (platform.workspace) slot.workspace = platform.workspace;
    if (platform.windowServer) slot.windowServer = platform.windowServer;
    if (platform.hotKeys) slot.hotKeys = platform.hotKeys;
    if (platform.events) slot.events = platform.events;
  }
  if (platform.screens) installScreens(platform.screens);
}

Platform currentPlatform() {
  Platform p;
  {
    std::lock_guard lock(platformMutex());
    p = platformSlot();
  }
  p.screens = sharedScreens();
  return p;
}

Accessibility& accessibility() { return *currentPlatform().accessibility; }
Workspace& workspace() { return *currentPlatform().workspace; }
WindowServer& windowServer() { return *currentPlatform().windowServer; }
HotKeys& hotKeys() { return *currentPlatform().hotKeys; }
Events& events() { return *currentPlatform().events; }

}  // namespace tessellon
