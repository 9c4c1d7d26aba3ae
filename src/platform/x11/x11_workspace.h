// The running applications on X11: client windows grouped by process id,
// named from desktop entries or WM_CLASS; activation, hiding and unhiding
// through the window manager; launch, termination, activation, hide and
// unhide notices from window events; sleep and wake from logind when the
// system bus is there.
#pragma once

#include <QPointer>
#include <map>
#include <memory>
#include <set>

#include "platform/workspace.h"
#include "platform/x11/x11_desktop.h"

namespace tessellon {

// Whether a URL is one for the desktop's opener (xdg-open): it has a scheme,
// and not one of macOS's own such as the System Settings panes, which have no
// counterpart here.
bool isDesktopOpenableURL(const std::string& url);

class X11Workspace : public Workspace {
 public:
  explicit X11Workspace(std::shared_ptr<X11Desktop> desktop);
  ~X11Workspace() override;

  std::vector<RunningApplication> runningApplications() const override;
  std::optional<RunningApplication> runningApplication(int32_t pid) const override;
  std::optional<RunningApplication> frontmostApplication() const override;
  int32_t currentProcessId() const override;

  bool activate(int32_t pid, uint32_t options) override;
  bool hide(int32_t pid) override;
  bool unhide(int32_t pid) override;
  bool sendActivateRequest(int32_t pid) override;
  void yieldActivation(int32_t pid) override;
  bool openURL(const std::string& url) override;

  std::optional<PixelImage> applicationIcon(int32_t pid) const override;
  std::optional<std::string> fullPathForApplication(const std::string& name) const override;
  std::optional<PixelImage> iconForFile(const std::string& path) const override;

  int addObserver(WorkspaceEvent event, WorkspaceObserver observer) override;
  void removeObserver(int token) override;

  // Listens for sleep and wake; needs the application object.
  void startWatchingSleep();

  // Posts a notification to the observers of its event (the sleep watcher uses it).
  void post(const WorkspaceNotification& notification);

 private:
  RunningApplication snapshot(int32_t pid) const;
  bool allMinimized(int32_t pid) const;
  void onDesktopEvent(const DesktopEvent& event);

  std::shared_ptr<X11Desktop> desktop_;
  int desktopToken_ = 0;
  int connectionToken_ = 0;
  uint32_t iconAtom_ = 0;
  // Each window's icon as last read (none: it has none), until its
  // _NET_WM_ICON changes or it is destroyed: the status menu asks for the
  // slots' icons on every layout switch, and a read waits for the server.
  mutable std::map<uint32_t, std::optional<PixelImage>> iconByWindow_;
  int screensToken_ = 0;
  std::set<int32_t> running_;  // process ids with managed windows
  // The application of the last active window. Window managers drop the
  // active window to none for a moment while the focus moves between two
  // windows; that is no change of the active application.
  int32_t activePid_ = 0;
  std::map<int32_t, RunningApplication> lastKnown_;  // for notices after the windows went
  std::map<int, std::pair<WorkspaceEvent, WorkspaceObserver>> observers_;
  int nextToken_ = 1;
  QPointer<QObject> sleepWatch_;  // owned by the application object
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessellon
