// Names of the workspace events, for log lines.
#include "platform/workspace.h"

namespace tessellon {

// The switch has no default, so a compiler that checks enum switches can point out an event added
// to WorkspaceEvent without a name here. Each result is a string literal: it lives as long as the
// program, and callers must not free it.
const char* workspaceEventName(WorkspaceEvent event) {
  switch (event) {
    case WorkspaceEvent::didActivateApplication:
      return "NSWorkspaceDidActivateApplicationNotification";
    case WorkspaceEvent::didHideApplication:
      return "NSWorkspaceDidHideApplicationNotification";
    case WorkspaceEvent::didUnhideApplication:
      return "NSWorkspaceDidUnhideApplicationNotification";
    case WorkspaceEvent::didLaunchApplication:
      return "NSWorkspaceDidLaunchApplicationNotification";
    case WorkspaceEvent::didTerminateApplication:
      return "NSWorkspaceDidTerminateApplicationNotification";
    case WorkspaceEvent::activeSpaceDidChange:
      return "NSWorkspaceActiveSpaceDidChangeNotification";
    case WorkspaceEvent::willSleep:
      return "NSWorkspaceWillSleepNotification";
    case WorkspaceEvent::didWake:
      return "NSWorkspaceDidWakeNotification";
    case WorkspaceEvent::screensDidSleep:
      return "NSWorkspaceScreensDidSleepNotification";
    case WorkspaceEvent::screensDidWake:
      return "NSWorkspaceScreensDidWakeNotification";
    case WorkspaceEvent::sessionDidResignActive:
      return "NSWorkspaceSessionDidResignActiveNotification";
    case WorkspaceEvent::sessionDidBecomeActive:
      return "NSWorkspaceSessionDidBecomeActiveNotification";
    // The one name with the NSApplication prefix: on macOS the application object posts display
    // changes, not the shared workspace.
    case WorkspaceEvent::screenParametersDidChange:
      return "NSApplicationDidChangeScreenParametersNotification";
  }
  // Reached only by a value outside the enumerators, such as 13 cast to WorkspaceEvent (they run
  // from 0 to 12), so the result is never null.
  return "unknown";
}

}  // namespace tessellon
