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

// One slot, without copying the whole bundle on every call.
template <typename T>
T& installed(std::shared_ptr<T> Platform::*member) {
  std::lock_guard lock(platformMutex());
  return *(platformSlot().*member);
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
    if (platform.ownWindows) slot.ownWindows = platform.ownWindows;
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

Accessibility& accessibility() { return installed(&Platform::accessibility); }
Workspace& workspace() { return installed(&Platform::workspace); }
WindowServer& windowServer() { return installed(&Platform::windowServer); }
HotKeys& hotKeys() { return installed(&Platform::hotKeys); }
Events& events() { return installed(&Platform::events); }
OwnWindows& ownWindows() { return installed(&Platform::ownWindows); }

}  // namespace tessellon
