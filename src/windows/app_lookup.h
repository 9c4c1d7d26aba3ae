// Connects the application names that slots carry ("Safari", "Brave",
// "ChatGPT") to running applications: finding the application and its process
// id for a slot's name (falling back to the window server's window list for
// applications that report no usable process id), deciding whether an
// application matches a slot name (names, the ChatGPT/Codex family, a small
// bundle-identifier table), and whether it belongs to the layout applied now.
// Nothing is cached: every call reads the running applications or the window
// list afresh.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ids.h"
#include "platform/workspace.h"

namespace tessellon {

class WindowServer;

// Whether an application called `appName` is the application a slot names.
// Both names are trimmed; "None" and empty names never match.
bool appMatchesSlotName(std::string_view appName, std::string_view slotAppName);

// The same for a running application: by its localized name, else by its
// bundle identifier through the alias table.
bool appMatchesSlotName(const RunningApplication& app, std::string_view slotAppName);

// Whether the bundle identifier is one of the system processes whose
// activations mean nothing to the layout (the Dock, the login window, the
// screen saver, the lock screen); exact and case-sensitive.
bool isSystemProcessBundleIdentifier(const std::optional<std::string>& bundleIdentifier);

// The lookups that need the workspace and the window server. Holds only
// references; keep it no longer than the interfaces it was given.
class AppLookup {
 public:
  AppLookup(const Workspace& workspace, const WindowServer& windowServer)
      : workspace_(workspace), windowServer_(windowServer) {}

  // The running application for a slot name, from `apps` (the workspace's
  // running applications when none are given).
  std::optional<RunningApplication> runningApplication(
      std::string_view name,
      const std::optional<std::vector<RunningApplication>>& apps = std::nullopt) const;

  // The application's own process id when it is above 0, else one recovered
  // from the window list under `appName` (or the application's name).
  std::optional<Pid> effectivePID(const std::optional<RunningApplication>& app,
                                  const std::optional<std::string>& appName) const;

  // The owner process id of the first window the window server lists under
  // that name, preferring normal-layer windows.
  std::optional<Pid> recoverPIDFromWindowList(std::string_view name) const;

  // Whether the application belongs to the applied layout: one of its windows
  // is managed (its process is among `targetPIDs`), or a runtime slot names it.
  bool isAppInCurrentLayout(const RunningApplication& app, const std::map<SlotID, Pid>& targetPIDs,
                            const std::vector<std::string>& runtimeSlotAppNames) const;

 private:
  const Workspace& workspace_;
  const WindowServer& windowServer_;
};

}  // namespace tessellon
