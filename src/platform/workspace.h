// The running applications and the workspace's notifications: what the
// behaviour knows as the shared workspace and its running-application
// objects. An application has a process id, a localized name, a bundle
// identifier and an activation policy; it can be activated, hidden and
// unhidden. Several processes of one application (a terminal that runs one
// per window) are one application under the first one's process id. The
// workspace posts activation, hide, unhide, launch and termination of
// applications, Space changes, sleep and wake of the system and of the
// screens, the session becoming active or inactive, and display changes,
// always on the main queue and never inside the call that caused them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pixel_image.h"

namespace tessellon {

// Regular: a normal application with windows in the task switcher. Accessory:
// no Dock presence, may show windows (such as this program). Prohibited: a
// background process that shows no windows.
enum class ActivationPolicy { regular, accessory, prohibited };

// A snapshot of one running application, taken when the list was read.
// Process ids of 0 or below mean the system reported no usable id.
struct RunningApplication {
  int32_t processIdentifier = -1;
  std::optional<std::string> localizedName;
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> bundlePath;  // where the application lives, when known
  ActivationPolicy activationPolicy = ActivationPolicy::regular;
  bool isHidden = false;
  bool isActive = false;
  bool isTerminated = false;
  bool operator==(const RunningApplication&) const = default;
};

// Options of an activation request, as bits.
enum ActivationOption : uint32_t {
  kActivateAllWindows = 1u << 0,         // bring every window of the application forward
  kActivateIgnoringOtherApps = 1u << 1,  // activate even when another application is active
};

enum class WorkspaceEvent {
  didActivateApplication,
  didHideApplication,
  didUnhideApplication,
  didLaunchApplication,
  didTerminateApplication,
  activeSpaceDidChange,
  willSleep,
  didWake,
  screensDidSleep,
  screensDidWake,
  sessionDidResignActive,
  sessionDidBecomeActive,
  screenParametersDidChange,  // displays added, removed, rearranged or resized
};

// The event's name, as the system's notification is called
// ("NSWorkspaceDidActivateApplicationNotification", ...), for log lines.
const char* workspaceEventName(WorkspaceEvent event);

struct WorkspaceNotification {
  WorkspaceEvent event = WorkspaceEvent::didActivateApplication;
  // The application concerned, for the application events (the user-info
  // entry under the application key); none for the others.
  std::optional<RunningApplication> application;
};

using WorkspaceObserver = std::function<void(const WorkspaceNotification&)>;

class Workspace {
 public:
  virtual ~Workspace() = default;

  // All running applications, this program included, in launch order.
  virtual std::vector<RunningApplication> runningApplications() const = 0;
  // The application with this process id (NSRunningApplication(processIdentifier:)).
  virtual std::optional<RunningApplication> runningApplication(int32_t pid) const = 0;
  // The application that receives key events; none when there is none.
  virtual std::optional<RunningApplication> frontmostApplication() const = 0;
  // This program's own process id.
  virtual int32_t currentProcessId() const = 0;

  // Activates the application (options from ActivationOption). False when it
  // does not run or refused.
  virtual bool activate(int32_t pid, uint32_t options) = 0;
  virtual bool hide(int32_t pid) = 0;
  virtual bool unhide(int32_t pid) = 0;
  // Asks the application itself to activate (the activation Apple event).
  // Does nothing for process ids below 1. False when the request could not be sent.
  virtual bool sendActivateRequest(int32_t pid) = 0;
  // Lets the application take the activation from this program before it is
  // activated (yieldActivationToApplication). Where activation is not handed
  // over cooperatively (X11) there is nothing to yield and this does nothing.
  virtual void yieldActivation(int32_t pid) { (void)pid; }
  // Opens a URL with the desktop's handler for it (NSWorkspace open). False
  // when no handler takes it, as for a settings pane the desktop does not have.
  virtual bool openURL(const std::string& url) {
    (void)url;
    return false;
  }

  // The application's icon, when it has one.
  virtual std::optional<PixelImage> applicationIcon(int32_t pid) const = 0;
  // The installed application of that name (the desktop entry on Linux); none when not found.
  virtual std::optional<std::string> fullPathForApplication(const std::string& name) const = 0;
  // The icon of an installed application found by fullPathForApplication.
  virtual std::optional<PixelImage> iconForFile(const std::string& path) const = 0;

  // Observers of one event, called on the main queue in the order the events
  // happened. Returns a token for removeObserver.
  virtual int addObserver(WorkspaceEvent event, WorkspaceObserver observer) = 0;
  virtual void removeObserver(int token) = 0;
};

// The process-wide workspace (installed with the platform, see platform.h).
Workspace& workspace();

}  // namespace tessellon
