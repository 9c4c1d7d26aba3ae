// The simulated desktop's applications: launching, quitting, activating,
// hiding, and where the focus goes, as an X11 window manager passes it.
#include <algorithm>
#include <set>
#include <utility>

#include "platform/sim/sim_desktop.h"

namespace tessellon {
namespace {

// The application's front window shown: one it lists that is not minimized; 0 for none.
uint32_t frontShownWindow(const SimDesktop& d, int32_t pid) {
  for (uint32_t w : d.listedWindowsOf(pid))
    if (!d.isMinimized(w)) return w;
  return 0;
}

// What an application's focused or main window reads as, as on X11: of the
// frontmost application the window it holds when that is a window shown (or
// a sheet on one); else, and of any other, its front window shown; 0 for none.
uint32_t shownKeyWindow(const SimDesktop& d, int32_t pid, uint32_t held) {
  if (d.frontmostPid() != pid) return frontShownWindow(d, pid);
  for (uint32_t w : d.listedWindowsOf(pid)) {
    if (d.isMinimized(w)) continue;
    auto sheets = d.sheetsOf(w);
    if (w == held || std::find(sheets.begin(), sheets.end(), held) != sheets.end()) return held;
  }
  return frontShownWindow(d, pid);
}

}  // namespace

// ----- Applications -----

int32_t SimDesktop::launchApplication(const SimAppSpec& spec) {
  if (spec.bundleIdentifier && !spec.bundleIdentifier->empty())
    for (auto& [running, app] : apps_)
      if (!app.isOwn && app.spec.bundleIdentifier == spec.bundleIdentifier) return running;
  int32_t pid = spec.pid > 0 ? spec.pid : nextPid_;
  while (apps_.count(pid)) ++pid;
  nextPid_ = std::max(nextPid_, pid + 1);
  App app;
  app.pid = pid;
  app.spec = spec;
  // Its range of ids: the lowest free index in the X server's table of
  // clients, shifted past the ids' resource bits (see newWindowNumber).
  std::set<uint32_t> taken = {kOwnIdBase};
  for (const auto& [running, other] : apps_) taken.insert(other.idBase);
  for (uint32_t index = 1; !app.idBase; ++index)
    if (!taken.count(index << kClientShift)) app.idBase = index << kClientShift;
  apps_[pid] = app;
  // As on X11, the workspace lists and announces it with its first window.
  return pid;
}

// X11 knows an application by its managed windows: it starts running (is
// listed and announced) with its first one and ends with its last one, and
// starts again with a window after that. This program's own process is
// listed throughout and never announced.
void SimDesktop::listApplication(App& app) {
  if (app.isOwn || app.listed) return;
  app.listed = true;
  launchOrder_.push_back(app.pid);
  postWorkspace(WorkspaceEvent::didLaunchApplication, snapshot(app));
}

void SimDesktop::unlistApplicationWithoutWindows(App& app) {
  if (app.isOwn || !app.listed || !windowsOf(app.pid).empty()) return;
  app.listed = false;
  std::erase(launchOrder_, app.pid);
  RunningApplication last = snapshot(app);
  last.isTerminated = true;
  last.isActive = false;
  postWorkspace(WorkspaceEvent::didTerminateApplication, last);
}

int32_t SimDesktop::launchOwnProcess(const std::string& name) {
  SimAppSpec spec;
  spec.name = name;
  spec.bundleIdentifier = bundle_info::kBundleIdentifier;
  spec.activationPolicy = ActivationPolicy::accessory;
  ownPid_ = launchApplication(spec);
  apps_[ownPid_].idBase = kOwnIdBase;
  apps_[ownPid_].isOwn = true;
  launchOrder_.insert(launchOrder_.begin(), ownPid_);
  return ownPid_;
}

void SimDesktop::quitApplication(int32_t pid) {
  App* app = findApp(pid);
  if (!app) return;
  // A quitting application's focus does not pass from window to window.
  app->focusedWindow = 0;
  app->mainWindow = 0;
  // Its last window going ends it on the workspace (see listApplication); an
  // application without windows ends unannounced.
  for (uint32_t id : windowsOf(pid)) destroyWindow(id);
  std::erase_if(withdrawn_, [pid](const auto& entry) { return entry.second.pid == pid; });
  bool wasFront = frontmost_ == pid;
  // Its range of ids is free for the next process.
  if (!app->isOwn) lastIds_.erase(app->idBase);
  apps_.erase(pid);
  std::erase(launchOrder_, pid);
  if (wasFront) {
    frontmost_.reset();
    frontmostAfterLoss();
  }
}

void SimDesktop::activateAsUser(int32_t pid, bool allWindows) {
  App* app = findApp(pid);
  if (!app) return;
  // As on X11, only the windows it lists come forward (with all windows, those
  // shown, so none of a hidden one), and the one it activates is its focused
  // window, else its front one, which the window manager restores when it is
  // minimized or hidden.
  auto listed = listedWindowsOf(pid);
  if (allWindows)
    for (auto it = listed.rbegin(); it != listed.rend(); ++it)
      if (!isMinimized(*it)) bringToFront(*it);
  // An application without a window listed has nothing a task switcher
  // could show, and X11 nothing to activate.
  uint32_t target = focusedWindow(pid).value_or(listed.empty() ? 0 : listed.front());
  if (target) focusWindow(target);
}

bool SimDesktop::activateThroughAWindow(int32_t pid, bool allWindows) {
  if (!findApp(pid) || listedWindowsOf(pid).empty()) return false;
  activateAsUser(pid, allWindows);
  return true;
}

void SimDesktop::installApplicationBundle(const std::string& name, const std::string& path,
                                          std::optional<PixelImage> icon) {
  bundles_[name] = {path, std::move(icon)};
}

// Hiding minimizes the windows shown, as the X11 backend hides: each posts
// "AXWindowMiniaturized", then the application is hidden, and the focus
// passes on as when its windows go. An application with no window has
// nothing to hide.
bool SimDesktop::hideApplication(int32_t pid) {
  App* app = findApp(pid);
  const std::vector<uint32_t> windows = windowsOf(pid);
  if (!app || windows.empty()) return false;
  if (app->hidden) return true;
  for (uint32_t id : windows) {
    Window* w = findWindow(id);
    if (w->minimized) continue;
    w->minimized = true;
    app->windowsHidden.insert(id);
    postWindowNotification(*w, ax::kWindowMiniaturized);
  }
  app->hidden = true;
  postWorkspace(WorkspaceEvent::didHideApplication, snapshot(*app));
  postAX(appElement(pid), ax::kApplicationHidden, {appElement(pid)});
  if (frontmost_ == pid) frontmostAfterLoss();
  return true;
}

// Unhiding restores the windows the hiding minimized, where they were in the
// stacking and without the focus (see setMinimized); one minimized before the
// hiding stays so.
bool SimDesktop::unhideApplication(int32_t pid) {
  App* app = findApp(pid);
  if (!app || windowsOf(pid).empty()) return false;
  if (!app->hidden) return true;
  app->hidden = false;
  const std::set<uint32_t> hidden = std::exchange(app->windowsHidden, {});
  postWorkspace(WorkspaceEvent::didUnhideApplication, snapshot(*app));
  postAX(appElement(pid), ax::kApplicationShown, {appElement(pid)});
  for (uint32_t id : windowsOf(pid))
    if (hidden.count(id)) setMinimized(id, false);
  return true;
}

void SimDesktop::setApplicationResponsive(int32_t pid, bool responsive) {
  if (App* app = findApp(pid)) app->responsive = responsive;
}

// As on X11, the application that was frontmost hears "AXApplicationDeactivated"
// and the new one "AXApplicationActivated".
void SimDesktop::setFrontmost(std::optional<int32_t> pid) {
  if (frontmost_ == pid) return;
  if (frontmost_ && findApp(*frontmost_))
    postAX(appElement(*frontmost_), ax::kApplicationDeactivated, {appElement(*frontmost_)});
  frontmost_ = pid;
  announceActiveWindow();
  if (pid) {
    if (const App* app = findApp(*pid)) {
      postWorkspace(WorkspaceEvent::didActivateApplication, snapshot(*app));
      postAX(appElement(*pid), ax::kApplicationActivated, {appElement(*pid)});
    }
  }
}

// When the frontmost application lost its focused window (closed, minimized,
// hidden or quit), the window manager focuses the window focused last before
// it, whichever application's that is (its focus order; windows never focused
// follow, front to back). Only an ordinary window shown of a regular
// application takes the focus; with none, no application is frontmost.
void SimDesktop::frontmostAfterLoss() {
  std::vector<uint32_t> order = focusOrder_;
  for (uint32_t id : stacking_)
    if (std::find(focusOrder_.begin(), focusOrder_.end(), id) == focusOrder_.end())
      order.push_back(id);
  for (uint32_t id : order) {
    const Window* w = findWindow(id);
    if (!w || w->sheetParent || w->spec.type != SimWindowType::normal || !isOnScreen(*w)) continue;
    App* app = findApp(w->pid);
    if (!app || app->spec.activationPolicy != ActivationPolicy::regular) continue;
    setFocus(*app, id, true, true);
    setFrontmost(w->pid);
    return;
  }
  setFrontmost(std::nullopt);
}

const SimDesktop::Window* SimDesktop::frontFocusedWindow() const {
  const App* front = frontmost_ ? findApp(*frontmost_) : nullptr;
  return front ? findWindow(front->focusedWindow) : nullptr;
}

void SimDesktop::windowGone(App& app, bool wasFocused, bool wasMain) {
  if (wasFocused && frontmost_ == app.pid) {
    app.focusedWindow = 0;
    if (wasMain) app.mainWindow = 0;
    frontmostAfterLoss();
    return;
  }
  setFocus(app, frontShownWindow(*this, app.pid), wasFocused, wasMain);
}

void SimDesktop::setFocus(App& app, uint32_t window, bool focused, bool main) {
  if (main) app.mainWindow = window;
  if (focused) app.focusedWindow = window;
  announceActiveWindow();
}

void SimDesktop::announceActiveWindow() {
  const Window* active = frontFocusedWindow();
  const uint32_t id = active ? active->id : 0;
  if (id == announcedActive_) return;
  const auto ranks = stackingRanks();
  announcedActive_ = id;
  restackChangedRanks(ranks);
  if (!active) return;
  // A sheet's window counts as the one focused.
  const uint32_t window = active->sheetParent ? active->sheetParent : id;
  std::erase(focusOrder_, window);
  focusOrder_.insert(focusOrder_.begin(), window);
  for (const char* name : {ax::kFocusedWindowChanged, ax::kMainWindowChanged})
    postWindowNotification(*active, name);
}

// ----- Focus as read -----

std::optional<uint32_t> SimDesktop::focusedWindow(int32_t pid) const {
  const App* app = findApp(pid);
  uint32_t window = app ? shownKeyWindow(*this, pid, app->focusedWindow) : 0;
  if (!window) return std::nullopt;
  return window;
}

std::optional<uint32_t> SimDesktop::mainWindow(int32_t pid) const {
  const App* app = findApp(pid);
  uint32_t window = app ? shownKeyWindow(*this, pid, app->mainWindow) : 0;
  if (!window) return std::nullopt;
  return window;
}

}  // namespace tessellon
