// The simulated desktop's model: applications, windows, stacking and focus,
// frames and their clamping, and the scripting a test drives it with.
#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch.h"
#include "platform/sim/sim_screens.h"
#include "platform/window_server.h"

namespace tessellon {
namespace {

// The height of a title bar: sheets hang below it, and a press inside it drags the window.
constexpr double kTitleBarHeight = 28;

// A window's element tree: its buttons first, then the parts its SimWindowSpec names.
std::vector<SimUIElementSpec> partsFor(const SimWindowSpec& spec) {
  std::vector<SimUIElementSpec> parts;
  auto button = [&parts](SimButtonKind kind, const char* subrole, const char* title) {
    SimUIElementSpec b;
    b.role = ax::kRoleButton;
    if (subrole) b.subrole = std::string(subrole);
    if (title) b.title = std::string(title);
    b.button = kind;
    parts.push_back(b);
  };
  if (spec.hasCloseButton) button(SimButtonKind::close, ax::kSubroleCloseButton, nullptr);
  if (spec.hasMinimizeButton) button(SimButtonKind::minimize, ax::kSubroleMinimizeButton, nullptr);
  if (spec.hasDefaultButton) button(SimButtonKind::defaultButton, nullptr, "OK");
  if (spec.hasCancelButton) button(SimButtonKind::cancel, nullptr, "Cancel");
  for (const auto& part : spec.parts) parts.push_back(part);
  return parts;
}

}  // namespace

std::shared_ptr<SimDesktop> SimDesktop::create(std::shared_ptr<MainQueue> queue,
                                               std::shared_ptr<SimScreens> screens) {
  if (!queue) queue = sharedMainQueue();
  if (!screens) screens = std::make_shared<SimScreens>(queue);
  auto desktop = std::shared_ptr<SimDesktop>(new SimDesktop(queue, screens));
  // Display changes reach workspace observers as the screen-parameter notification.
  std::weak_ptr<SimDesktop> weak = desktop;
  desktop->screensObserverToken_ = desktop->screens_->addChangeObserver([weak] {
    auto self = weak.lock();
    if (!self) return;
    auto observers = self->workspaceObservers_;
    for (auto& [token, entry] : observers) {
      if (entry.first != WorkspaceEvent::screenParametersDidChange) continue;
      if (!self->workspaceObservers_.count(token)) continue;
      entry.second(WorkspaceNotification{WorkspaceEvent::screenParametersDidChange, std::nullopt});
    }
  });
  desktop->screens_->setActiveWindowFrameSource([weak]() -> std::optional<Rect> {
    auto self = weak.lock();
    const Window* active = self ? self->frontFocusedWindow() : nullptr;
    if (!active || !self->isOnScreen(*active)) return std::nullopt;
    return self->fromTopLeft(active->frame);
  });
  return desktop;
}

SimDesktop::SimDesktop(std::shared_ptr<MainQueue> queue, std::shared_ptr<SimScreens> screens)
    : queue_(std::move(queue)), screens_(std::move(screens)) {}

SimDesktop::~SimDesktop() {
  *alive_ = false;
  if (screens_) screens_->removeChangeObserver(screensObserverToken_);
}

MainQueue& SimDesktop::queue() const { return *queue_; }

// ----- Screens -----

void SimDesktop::addScreen(const ScreenInfo& screen) { screens_->addScreen(screen); }

void SimDesktop::removeScreen(uint32_t displayId) { screens_->removeScreen(displayId); }

double SimDesktop::primaryTop() const {
  auto list = screens_->screens();
  return list.empty() ? 0 : list.front().frame.maxY();
}

Rect SimDesktop::toTopLeft(const Rect& r) const {
  return Rect{r.origin.x, primaryTop() - (r.origin.y + r.size.height), r.size.width, r.size.height};
}

// The conversion is its own inverse.
Rect SimDesktop::fromTopLeft(const Rect& r) const { return toTopLeft(r); }

// ----- Lookup -----

SimDesktop::Window* SimDesktop::findWindow(uint32_t id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

const SimDesktop::Window* SimDesktop::findWindow(uint32_t id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

SimDesktop::Window* SimDesktop::findWindow(int32_t pid, uint32_t id) {
  Window* w = findWindow(id);
  return w && w->pid == pid ? w : nullptr;
}

const SimDesktop::Window* SimDesktop::findWindow(int32_t pid, uint32_t id) const {
  const Window* w = findWindow(id);
  return w && w->pid == pid ? w : nullptr;
}

SimDesktop::App* SimDesktop::findApp(int32_t pid) {
  auto it = apps_.find(pid);
  return it == apps_.end() ? nullptr : &it->second;
}

const SimDesktop::App* SimDesktop::findApp(int32_t pid) const {
  auto it = apps_.find(pid);
  return it == apps_.end() ? nullptr : &it->second;
}

bool SimDesktop::isOnCurrentDesktop(const Window& w) const {
  // A sheet is on its window's desktop.
  const Window* top = w.sheetParent ? findWindow(w.sheetParent) : &w;
  uint32_t desktop = top ? top->spec.desktop : w.spec.desktop;
  return desktop == kSimAllDesktops || desktop == currentDesktop_;
}

bool SimDesktop::isOnScreen(const Window& w) const {
  if (isOwnPanel(w)) return isOnCurrentDesktop(w);  // shown once placed and ordered in
  if (w.minimized || !isOnCurrentDesktop(w)) return false;
  if (w.sheetParent) {
    const Window* parent = findWindow(w.sheetParent);
    if (parent && parent->minimized) return false;
  }
  const App* app = findApp(w.pid);
  return app && !app->hidden;
}

RunningApplication SimDesktop::snapshot(const App& app) const {
  RunningApplication r;
  r.processIdentifier = app.spec.reportsNoPid ? -1 : app.pid;
  r.localizedName = app.spec.name;
  r.bundleIdentifier = app.spec.bundleIdentifier;
  r.bundlePath = app.spec.bundlePath;
  r.activationPolicy = app.spec.activationPolicy;
  r.isHidden = app.hidden;
  r.isActive = frontmost_ == app.pid;
  return r;
}

void SimDesktop::record(const std::string& api, const std::string& name,
                        const std::string& detail) {
  calls_.push_back(SimCall{api, name, detail});
}

std::vector<std::string> SimDesktop::callTexts() const {
  std::vector<std::string> texts;
  for (const auto& c : calls_) texts.push_back(c.text());
  return texts;
}

std::vector<SimCall> SimDesktop::callsNamed(const std::string& api, const std::string& name) const {
  std::vector<SimCall> out;
  for (const auto& c : calls_)
    if (c.api == api && c.name == name) out.push_back(c);
  return out;
}

// ----- Windows -----

uint32_t SimDesktop::openWindow(int32_t pid, const SimWindowSpec& spec) {
  App* app = findApp(pid);
  if (!app) return 0;
  Window w;
  w.id = newWindowNumber(app->idBase);
  w.pid = pid;
  w.spec = spec;
  // A transient window of no other kind is a dialog, as X11 reads an untyped
  // transient window.
  if (spec.transientFor && spec.subrole == ax::kSubroleStandardWindow)
    w.spec.subrole = std::string(ax::kSubroleDialog);
  w.parts = partsFor(w.spec);
  Rect frame = toTopLeft(spec.frame);
  frame.size = clampSize(w, frame.size);
  w.frame = frame;
  uint32_t id = w.id;
  windows_[id] = std::move(w);
  enterWindow(id);
  return id;
}

void SimDesktop::enterWindow(uint32_t id) {
  const Window& opened = windows_.at(id);
  const int32_t pid = opened.pid;
  App* app = findApp(pid);
  // A dialog takes the focus only while a window of its own application (or
  // the window it belongs to, or one of that window's dialogs) has it, as
  // openbox (by the window group toolkits give all an application's windows)
  // and metacity (by the time of the application's last input) decide; else
  // it opens directly behind the focused window and nothing changes.
  const uint32_t focused = activeStackedWindow();
  const Window* focusedWindow = focused ? findWindow(focused) : nullptr;
  const bool dialogInBackground = opened.spec.transientFor && focusedWindow &&
                                  focusedWindow->pid != pid &&
                                  dialogRoot(focused) != dialogRoot(id);
  if (dialogInBackground) {
    bringToFront(id, focused);
  } else if (!frontmost_ || *frontmost_ == pid || opened.spec.type == SimWindowType::splash ||
             opened.spec.type == SimWindowType::notification) {
    // A window of the frontmost application opens in front; another's opens
    // behind the frontmost application's windows, but for a splash screen or
    // a notification, which window managers put in front whoever's they are.
    stacking_.insert(frontSlot(opened), id);
  } else {
    const auto rank = stackingRank(opened);
    auto pos = frontSlot(opened);
    for (auto it = pos; it != stacking_.end(); ++it) {
      const Window* other = findWindow(*it);
      if (other && stackingRank(*other) < rank) break;
      if (other && other->pid == *frontmost_) pos = it + 1;
    }
    stacking_.insert(pos, id);
  }
  listApplication(*app);
  if (!opened.spec.strut.isEmpty()) updateStruts();
  postAppNotification(pid, id, ax::kWindowCreated);
  showAlone(*app);
  // A new window the application lists is activated, as the window manager
  // does it on X11; an application that is not regular only gets it as its
  // main and focused window, even in the background. Docks, the desktop,
  // splash screens, notifications and windows on another desktop are neither.
  if (opened.spec.type == SimWindowType::normal && isOnCurrentDesktop(opened) &&
      !dialogInBackground) {
    if (app->spec.activationPolicy == ActivationPolicy::regular)
      focusWindow(id);
    else
      setFocus(*app, id, true, true);
  }
}

uint32_t SimDesktop::dialogRoot(uint32_t id) const {
  // Up the chain of windows each one is a dialog of (bounded: a test may
  // make one a dialog of a window that is a dialog of it).
  for (size_t steps = 0; steps < windows_.size(); ++steps) {
    const Window* w = findWindow(id);
    const Window* parent = w && w->spec.transientFor ? findWindow(w->spec.transientFor) : nullptr;
    if (!parent) break;
    id = parent->id;
  }
  return id;
}

uint32_t SimDesktop::openSheet(uint32_t parentId, const SimWindowSpec& spec) {
  Window* parent = findWindow(parentId);
  if (!parent || parent->sheetParent) return 0;
  App* app = findApp(parent->pid);
  if (!app) return 0;
  Window w;
  w.id = newWindowNumber(app->idBase);
  w.pid = parent->pid;
  w.spec = spec;
  if (w.spec.role == ax::kRoleWindow) w.spec.role = ax::kRoleSheet;
  w.sheetParent = parentId;
  w.parts = partsFor(spec);
  // A sheet hangs centred below its parent's title bar.
  Size size = clampSize(w, spec.frame.size);
  w.frame = Rect{parent->frame.midX() - size.width / 2, parent->frame.minY() + kTitleBarHeight,
                 size.width, size.height};
  uint32_t id = w.id;
  int32_t pid = w.pid;
  windows_[id] = std::move(w);
  parent->sheets.push_back(id);
  auto pos = std::find(stacking_.begin(), stacking_.end(), parentId);
  stacking_.insert(pos, id);
  postAX(ElementId{AXElementKind::window, pid, id, {}}, ax::kSheetCreated,
         {ElementId{AXElementKind::window, pid, parentId, {}}, appElement(pid)});
  return id;
}

void SimDesktop::closeWindow(uint32_t window) { destroyWindow(window); }

void SimDesktop::withdrawWindow(uint32_t window) {
  Window* w = findWindow(window);
  if (!w || w->sheetParent || isOwnPanel(*w)) return;
  for (uint32_t sheet : std::vector<uint32_t>(w->sheets)) destroyWindow(sheet);
  w = findWindow(window);
  // The window manager forgets its state: it shows again as an ordinary window.
  Window kept = *w;
  kept.minimized = false;
  if (kept.fullScreen) kept.frame = kept.frameBeforeFullScreen.value_or(kept.frame);
  kept.fullScreen = false;
  kept.frameBeforeFullScreen.reset();
  withdrawn_[window] = std::move(kept);
  forgetWindow(window);
}

void SimDesktop::showWithdrawnWindow(uint32_t window) {
  auto it = withdrawn_.find(window);
  if (it == withdrawn_.end()) return;
  Window w = std::move(it->second);
  withdrawn_.erase(it);
  if (!findApp(w.pid)) return;
  windows_[window] = std::move(w);
  enterWindow(window);
}

void SimDesktop::destroyWindow(uint32_t id) {
  Window* w = findWindow(id);
  if (!w) return;
  for (uint32_t sheet : std::vector<uint32_t>(w->sheets)) destroyWindow(sheet);
  forgetWindow(id);
}

void SimDesktop::forgetWindow(uint32_t id) {
  Window* w = findWindow(id);
  if (!w) return;
  int32_t pid = w->pid;
  if (w->sheetParent) {
    if (Window* parent = findWindow(w->sheetParent)) std::erase(parent->sheets, id);
  }
  postWindowNotification(*w, ax::kUIElementDestroyed);
  const bool hadStrut = !w->spec.strut.isEmpty();
  windows_.erase(id);
  if (hadStrut) updateStruts();
  std::erase(stacking_, id);
  std::erase(focusOrder_, id);
  // Its number may name another process's window later.
  if (announcedActive_ == id) announcedActive_ = 0;
  std::erase_if(ownWindows_, [id](const auto& entry) { return entry.second == id; });
  if (dragWindow_ == id) dragWindow_ = 0;
  if (App* app = findApp(pid)) {
    unlistApplicationWithoutWindows(*app);
    windowGone(*app, app->focusedWindow == id, app->mainWindow == id);
  }
}

void SimDesktop::bringToFront(uint32_t id, uint32_t behind) {
  const Window* w = findWindow(id);
  if (!w) return;
  std::erase(stacking_, id);
  for (uint32_t sheet : w->sheets) std::erase(stacking_, sheet);
  auto pos = frontSlot(*w);
  auto isOfBehind = [&](uint32_t other) {
    const Window* o = findWindow(other);
    return o && (other == behind || o->sheetParent == behind || o->spec.transientFor == behind);
  };
  if (behind)
    while (pos != stacking_.end() && isOfBehind(*pos)) ++pos;
  pos = stacking_.insert(pos, id);
  // Sheets stay in front of their window.
  stacking_.insert(pos, w->sheets.begin(), w->sheets.end());
}

std::vector<uint32_t>::iterator SimDesktop::frontSlot(const Window& w) {
  // Behind the last window of a higher rank (`w` itself is not in the
  // stacking): one of ours ordered directly above another window stays with
  // it, whatever its own rank.
  const auto rank = stackingRank(w);
  auto slot = stacking_.begin();
  for (auto it = stacking_.begin(); it != stacking_.end(); ++it) {
    const Window* other = findWindow(*it);
    if (other && stackingRank(*other) > rank) slot = it + 1;
  }
  return slot;
}

std::pair<int, int> SimDesktop::stackingRank(const Window& w) const {
  // Above the docks, below nothing else a window manager stacks.
  constexpr int kActiveFullScreenLayer = kDockWindowLayer + 1;
  if (isOwnPanel(w) && w.ownTraits->level > kNormalWindowLevel) return {1, w.ownTraits->level};
  // A sheet hangs in front of its window.
  if (const Window* parent = w.sheetParent ? findWindow(w.sheetParent) : nullptr)
    return stackingRank(*parent);
  const uint32_t active = activeStackedWindow();
  auto holdsFullScreenLayer = [&](const Window& x) {
    if (!x.fullScreen || !active) return false;
    const Window* focused = findWindow(active);
    return active == x.id || (focused && focused->spec.transientFor == x.id);
  };
  if (holdsFullScreenLayer(w)) return {0, kActiveFullScreenLayer};
  // A dialog stays in front of its window.
  if (const Window* parent = w.spec.transientFor ? findWindow(w.spec.transientFor) : nullptr;
      parent && holdsFullScreenLayer(*parent))
    return {0, kActiveFullScreenLayer};
  return {0, layerOf(w)};
}

std::map<uint32_t, std::pair<int, int>> SimDesktop::stackingRanks() const {
  std::map<uint32_t, std::pair<int, int>> ranks;
  for (const auto& [id, w] : windows_) ranks[id] = stackingRank(w);
  return ranks;
}

uint32_t SimDesktop::activeStackedWindow() const {
  const Window* active = findWindow(announcedActive_);
  if (!active) return 0;
  return active->sheetParent ? active->sheetParent : active->id;
}

void SimDesktop::restackChangedRanks(const std::map<uint32_t, std::pair<int, int>>& before) {
  std::vector<uint32_t> risen, fallen;  // front to back
  for (uint32_t id : stacking_) {
    const Window* w = findWindow(id);
    auto was = before.find(id);
    if (!w || w->sheetParent || was == before.end()) continue;
    const auto now = stackingRank(*w);
    if (now > was->second) risen.push_back(id);
    if (now < was->second) fallen.push_back(id);
  }
  // The back one first, so that they keep their order among themselves.
  for (auto it = risen.rbegin(); it != risen.rend(); ++it) bringToFront(*it);
  const uint32_t active = activeStackedWindow();
  for (auto it = fallen.rbegin(); it != fallen.rend(); ++it) bringToFront(*it, active);
}

int SimDesktop::layerOf(const Window& w) {
  switch (w.spec.type) {
    case SimWindowType::dock:
      return kDockWindowLayer;
    case SimWindowType::desktop:
      return kDesktopWindowLayer;
    default:
      return w.spec.layer;
  }
}

void SimDesktop::setMinimized(uint32_t window, bool minimized) {
  Window* w = findWindow(window);
  if (!w || w->sheetParent) return;
  if (App* app = findApp(w->pid); app && !minimized) showAlone(*app);
  if (w->minimized == minimized) return;
  w->minimized = minimized;
  postWindowNotification(*w, minimized ? ax::kWindowMiniaturized : ax::kWindowDeminiaturized);
  // Its dialogs go and come back with it, as window managers treat transient windows.
  std::vector<uint32_t> dialogs;
  for (const auto& [id, other] : windows_)
    if (other.spec.transientFor == window && other.pid == w->pid && !other.sheetParent)
      dialogs.push_back(id);
  for (uint32_t dialog : dialogs) setMinimized(dialog, minimized);
  w = findWindow(window);
  // Restored where it was in the stacking and without the focus, as a window
  // manager restores a window it is not asked to activate.
  if (!minimized || !w) return;
  if (App* app = findApp(w->pid))
    windowGone(*app, app->focusedWindow == window, app->mainWindow == window);
}

void SimDesktop::setFullScreen(uint32_t window, bool fullScreen) {
  Window* w = findWindow(window);
  if (!w || w->sheetParent || w->fullScreen == fullScreen) return;
  Rect target;
  if (fullScreen) {
    auto list = screens_->screens();
    if (list.empty()) return;
    Rect programFrame = fromTopLeft(w->frame);
    Point centre{programFrame.midX(), programFrame.midY()};
    Rect screenFrame = list.front().frame;
    for (const auto& s : list)
      if (s.frame.contains(centre)) {
        screenFrame = s.frame;
        break;
      }
    w->frameBeforeFullScreen = w->frame;
    target = toTopLeft(screenFrame);
  } else {
    target = w->frameBeforeFullScreen.value_or(w->frame);
    w->frameBeforeFullScreen.reset();
  }
  const auto ranks = stackingRanks();
  w->fullScreen = fullScreen;
  // The active window (with its dialogs) changes layer: in front of the docks, or back
  // among the others.
  restackChangedRanks(ranks);
  // Full screen ignores the window's size limits.
  Rect old = w->frame;
  w->frame = target;
  if (old.origin != target.origin) postWindowNotification(*w, ax::kWindowMoved);
  if (old.size != target.size) postWindowNotification(*w, ax::kWindowResized);
}

void SimDesktop::setTitle(uint32_t window, const std::optional<std::string>& title) {
  Window* w = findWindow(window);
  // Only a change of the title is announced, as on X11.
  if (!w || w->spec.title == title) return;
  w->spec.title = title;
  postWindowNotification(*w, ax::kTitleChanged);
}

void SimDesktop::focusWindow(uint32_t window) {
  Window* w = findWindow(window);
  if (!w) return;
  uint32_t target = w->sheetParent ? w->sheetParent : window;
  int32_t pid = w->pid;
  App* app = findApp(pid);
  if (!app) return;
  showAlone(*app);
  if (Window* t = findWindow(target); t && t->minimized) setMinimized(target, false);
  bringToFront(target);
  // Focused first, so that the window manager's active window changes once.
  setFocus(*app, target, true, true);
  setFrontmost(pid);
}

void SimDesktop::showAlone(App& app) {
  if (!app.hidden) return;
  app.windowsHidden.clear();
  unhideApplication(app.pid);
}

void SimDesktop::makeMain(uint32_t window) {
  Window* w = findWindow(window);
  if (!w) return;
  if (frontmost_ == w->pid) {
    focusWindow(window);
    return;
  }
  App* app = findApp(w->pid);
  if (!app) return;
  bringToFront(window);
  setFocus(*app, window, false, true);
}

void SimDesktop::moveWindowAsUser(uint32_t window, Point origin) {
  Window* w = findWindow(window);
  if (!w) return;
  Rect program = fromTopLeft(w->frame);
  program.origin = origin;
  applyFrame(*w, toTopLeft(program));
}

void SimDesktop::resizeWindowAsUser(uint32_t window, const Rect& frame) {
  if (Window* w = findWindow(window)) applyFrame(*w, toTopLeft(frame));
}

bool SimDesktop::placeOwnWindow(NativeWindowId window, const Rect& frame) {
  Window* w = findOwnWindow(window);
  if (!w) return false;
  // Shown, it lands on the desktop shown (a window manager's window) or on
  // every one; it stays there while it moves.
  if (w->frame.isEmpty() && !frame.isEmpty()) w->spec.desktop = ownWindowDesktop(*w);
  w->frame = toTopLeft(frame);
  return true;
}

Size SimDesktop::clampSize(const Window& w, Size s) const {
  // In the order of the X11 backend's writes: the maximum, the proportions
  // inside that, whole steps below it, the minimum.
  const SimWindowSpec& spec = w.spec;
  if (spec.maximumSize) {
    s.width = std::min(s.width, spec.maximumSize->width);
    s.height = std::min(s.height, spec.maximumSize->height);
  }
  if (spec.aspectRatio && spec.aspectRatio->width > 0 && spec.aspectRatio->height > 0) {
    const double across = spec.aspectRatio->width, down = spec.aspectRatio->height;
    if (s.width * down > s.height * across) s.width = std::floor(s.height * across / down);
    if (s.width * down < s.height * across) s.height = std::floor(s.width * down / across);
  }
  if (spec.sizeStep.width > 0)
    s.width = std::floor(s.width / spec.sizeStep.width) * spec.sizeStep.width;
  if (spec.sizeStep.height > 0)
    s.height = std::floor(s.height / spec.sizeStep.height) * spec.sizeStep.height;
  s.width = std::max({s.width, spec.minimumSize.width, 1.0});
  s.height = std::max({s.height, spec.minimumSize.height, 1.0});
  return s;
}

void SimDesktop::applyFrame(Window& w, const Rect& requested) {
  Rect old = w.frame;
  Rect frame{requested.origin, clampSize(w, requested.size)};
  w.frame = frame;
  // Sheets travel with their window.
  double dx = frame.origin.x - old.origin.x, dy = frame.origin.y - old.origin.y;
  for (uint32_t sheet : w.sheets)
    if (Window* s = findWindow(sheet)) {
      s->frame.origin.x += dx;
      s->frame.origin.y += dy;
    }
  if (old.origin != frame.origin) postWindowNotification(w, ax::kWindowMoved);
  if (old.size != frame.size) postWindowNotification(w, ax::kWindowResized);
  if (!w.spec.strut.isEmpty()) updateStruts();
}

void SimDesktop::updateStruts() {
  std::vector<SimReservation> reservations;
  for (const auto& [id, w] : windows_)
    if (!w.spec.strut.isEmpty()) reservations.push_back({w.frame, w.spec.strut});
  screens_->setReservations(std::move(reservations));
}

void SimDesktop::ignoreNextFrameWrites(uint32_t window, int count) {
  if (Window* w = findWindow(window)) w->ignoreWrites = std::max(0, count);
}

void SimDesktop::setFrameWriteDelay(uint32_t window, double seconds) {
  if (Window* w = findWindow(window)) w->writeDelay = std::max(0.0, seconds);
}

void SimDesktop::setSizeWriteDelay(uint32_t window, double seconds) {
  if (Window* w = findWindow(window)) w->sizeWriteDelay = std::max(0.0, seconds);
}

void SimDesktop::overrideAttribute(int32_t pid, uint32_t window, const std::string& attribute,
                                   std::optional<SimAttributeOverride> answer) {
  std::map<std::string, SimAttributeOverride>* table = nullptr;
  if (window) {
    if (Window* w = findWindow(window)) table = &w->overrides;
  } else if (App* app = findApp(pid)) {
    table = &app->overrides;
  }
  if (!table) return;
  if (answer)
    (*table)[attribute] = *answer;
  else
    table->erase(attribute);
}

// ----- System switches -----

void SimDesktop::setAccessibilityTrusted(bool trusted) { trusted_ = trusted; }

void SimDesktop::setMissingTrustReason(std::string reason) {
  missingTrustReason_ = std::move(reason);
}
void SimDesktop::setScreenCaptureAccess(bool granted) { screenCaptureAccess_ = granted; }
void SimDesktop::setOpensURLs(bool opens) { opensURLs_ = opens; }
void SimDesktop::setCapturePaths(bool primary, bool fallback) {
  capturePrimary_ = primary;
  captureFallback_ = fallback;
}
void SimDesktop::setWindowListAvailable(bool available) { windowListAvailable_ = available; }
void SimDesktop::setWindowServerConnection(uint32_t connection) { connection_ = connection; }
void SimDesktop::failObserverCreation(int32_t pid, bool fail) {
  if (fail)
    observerCreationFails_.insert(pid);
  else
    observerCreationFails_.erase(pid);
}

void SimDesktop::systemSleep() { postWorkspace(WorkspaceEvent::willSleep, std::nullopt); }
void SimDesktop::systemWake() { postWorkspace(WorkspaceEvent::didWake, std::nullopt); }
void SimDesktop::screensSleep() { postWorkspace(WorkspaceEvent::screensDidSleep, std::nullopt); }
void SimDesktop::screensWake() { postWorkspace(WorkspaceEvent::screensDidWake, std::nullopt); }
void SimDesktop::sessionResignActive() {
  postWorkspace(WorkspaceEvent::sessionDidResignActive, std::nullopt);
}
void SimDesktop::sessionBecomeActive() {
  postWorkspace(WorkspaceEvent::sessionDidBecomeActive, std::nullopt);
}
void SimDesktop::changeSpace() {
  postWorkspace(WorkspaceEvent::activeSpaceDidChange, std::nullopt);
}

void SimDesktop::switchDesktop(uint32_t desktop) {
  if (desktop == kSimAllDesktops || desktop == currentDesktop_) return;
  currentDesktop_ = desktop;
  changeSpace();
  // As window managers do, a window of the desktop shown takes the focus,
  // the one focused last there first, unless the focused window shows there
  // too (on every desktop).
  const Window* focused = frontFocusedWindow();
  if (!focused || !isOnScreen(*focused)) frontmostAfterLoss();
}

void SimDesktop::moveWindowToDesktop(uint32_t window, uint32_t desktop) {
  Window* w = findWindow(window);
  if (!w || w->sheetParent) return;
  w->spec.desktop = desktop;
  // The focused window gone from the desktop shown leaves the focus as a
  // closed one does.
  if (frontFocusedWindow() == w && !isOnScreen(*w)) frontmostAfterLoss();
}

// ----- Inspection -----

std::optional<Rect> SimDesktop::windowFrame(uint32_t window) const {
  const Window* w = findWindow(window);
  if (!w) return std::nullopt;
  return fromTopLeft(w->frame);
}

std::optional<Rect> SimDesktop::windowAXFrame(uint32_t window) const {
  const Window* w = findWindow(window);
  if (!w) return std::nullopt;
  return w->frame;
}

bool SimDesktop::windowExists(uint32_t window) const { return findWindow(window) != nullptr; }

bool SimDesktop::isMinimized(uint32_t window) const {
  const Window* w = findWindow(window);
  return w && w->minimized;
}

bool SimDesktop::isFullScreen(uint32_t window) const {
  const Window* w = findWindow(window);
  return w && w->fullScreen;
}

std::vector<uint32_t> SimDesktop::stackingOrder() const {
  std::vector<uint32_t> out;
  for (uint32_t id : stacking_) {
    const Window* w = findWindow(id);
    if (w && isOnScreen(*w)) out.push_back(id);
  }
  return out;
}

std::vector<uint32_t> SimDesktop::windowsOf(int32_t pid) const {
  std::vector<uint32_t> out;
  for (uint32_t id : stacking_) {
    const Window* w = findWindow(id);
    if (w && w->pid == pid && !w->sheetParent && !isOwnPanel(*w)) out.push_back(id);
  }
  return out;
}

std::vector<uint32_t> SimDesktop::listedWindowsOf(int32_t pid) const {
  std::vector<uint32_t> out;
  for (uint32_t id : windowsOf(pid)) {
    const Window* w = findWindow(id);
    if (w && w->spec.type == SimWindowType::normal && isOnCurrentDesktop(*w)) out.push_back(id);
  }
  return out;
}

std::vector<uint32_t> SimDesktop::sheetsOf(uint32_t window) const {
  const Window* w = findWindow(window);
  return w ? w->sheets : std::vector<uint32_t>{};
}

std::optional<int32_t> SimDesktop::frontmostPid() const { return frontmost_; }

bool SimDesktop::isRunning(int32_t pid) const { return findApp(pid) != nullptr; }

bool SimDesktop::isHidden(int32_t pid) const {
  const App* app = findApp(pid);
  return app && app->hidden;
}

bool SimDesktop::enhancedUserInterface(int32_t pid) const {
  const App* app = findApp(pid);
  return app && app->enhancedUserInterface.value_or(false);
}

std::vector<std::pair<uint16_t, uint32_t>> SimDesktop::registeredHotKeys() const {
  std::vector<std::pair<uint16_t, uint32_t>> out;
  for (const auto& [ref, key] : hotKeys_) out.emplace_back(key.keyCode, key.modifiers);
  return out;
}

std::optional<uint32_t> SimDesktop::ownWindowNumber(NativeWindowId window) const {
  auto it = ownWindows_.find(window);
  if (it == ownWindows_.end()) return std::nullopt;
  return it->second;
}

SimDesktop::Window* SimDesktop::findOwnWindow(NativeWindowId window) {
  auto number = ownWindowNumber(window);
  return number ? findWindow(*number) : nullptr;
}

const SimDesktop::Window* SimDesktop::findOwnWindow(NativeWindowId window) const {
  auto number = ownWindowNumber(window);
  return number ? findWindow(*number) : nullptr;
}

std::optional<OwnWindowTraits> SimDesktop::ownWindowTraits(NativeWindowId window) const {
  const Window* w = findOwnWindow(window);
  return w ? w->ownTraits : std::nullopt;
}

std::optional<std::vector<PixelRect>> SimDesktop::ownWindowShape(NativeWindowId window) const {
  const Window* w = findOwnWindow(window);
  return w ? w->ownShape : std::nullopt;
}

void SimDesktop::setCompositing(bool compositing) {
  if (compositing_ == compositing) return;
  compositing_ = compositing;
  record("ownWindows", "compositing", compositing ? "on" : "off");
  std::vector<int> tokens;
  for (const auto& [token, observer] : compositingObservers_) tokens.push_back(token);
  std::weak_ptr<SimDesktop> weak = weak_from_this();
  queue_->async([weak, tokens, compositing] {
    auto self = weak.lock();
    if (!self) return;
    for (int token : tokens) {
      auto it = self->compositingObservers_.find(token);
      if (it != self->compositingObservers_.end()) it->second(compositing);
    }
  });
}

}  // namespace tessellon
