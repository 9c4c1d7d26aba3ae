// The process-wide platform slots. They start empty: the program installs its
// backend at start, tests and the self-test install a simulated desktop. A
// slot used before anything was installed stops the program with a message,
// rather than letting it run quietly on a desktop with nothing on it.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tessellon {
namespace {

std::mutex& platformMutex() {
  static std::mutex m;
  return m;
}

Platform& platformSlot() {
  static Platform slot;
  return slot;
}

[[noreturn]] void failUnset(const char* interface) {
  std::fprintf(stderr,
               "[Tessellon] No desktop backend is installed: the %s interface was used before "
               "start-up installed one.\n",
               interface);
  std::fflush(stderr);
  std::abort();
}

// One slot, without copying the whole bundle on every call.
template <typename T>
T& installed(std::shared_ptr<T> Platform::*member, const char* interface) {
  std::shared_ptr<T> value;
  {
    std::lock_guard lock(platformMutex());
    value = platformSlot().*member;
  }
  if (!value) failUnset(interface);
  // The slot keeps the object alive until something else is installed.
  return *value;
}

}  // namespace

void installPlatform(const Platform& platform) {
  std::lock_guard lock(platformMutex());
  Platform& slot = platformSlot();
  if (platform.accessibility) slot.accessibility = platform.accessibility;
  if (platform.workspace) slot.workspace = platform.workspace;
  if (platform.windowServer) slot.windowServer = platform.windowServer;
  if (platform.hotKeys) slot.hotKeys = platform.hotKeys;
  if (platform.events) slot.events = platform.events;
  if (platform.ownWindows) slot.ownWindows = platform.ownWindows;
  if (platform.screens) slot.screens = platform.screens;
}

Platform currentPlatform() {
  std::lock_guard lock(platformMutex());
  return platformSlot();
}

void resetPlatformForTesting() {
  std::lock_guard lock(platformMutex());
  platformSlot() = Platform{};
}

Accessibility& accessibility() { return installed(&Platform::accessibility, "accessibility"); }
Workspace& workspace() { return installed(&Platform::workspace, "workspace"); }
WindowServer& windowServer() { return installed(&Platform::windowServer, "window server"); }
HotKeys& hotKeys() { return installed(&Platform::hotKeys, "hot keys"); }
Events& events() { return installed(&Platform::events, "input events"); }
Screens& screens() { return installed(&Platform::screens, "screens"); }
OwnWindows& ownWindows() { return installed(&Platform::ownWindows, "own windows"); }

std::shared_ptr<Screens> sharedScreens() {
  std::lock_guard lock(platformMutex());
  return platformSlot().screens;
}

void installScreens(std::shared_ptr<Screens> source) {
  Platform platform;
  platform.screens = std::move(source);
  installPlatform(platform);
}

}  // namespace tessellon
