// Running applications over the managed windows.
#include "platform/x11/x11_workspace.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/bundle_info.h"
#include "platform/dispatch.h"
#include "platform/x11/x11_properties.h"
#include "platform/x11/x11_screens.h"
#include "platform/x11/x11_sleep_watch.h"

namespace tessellon {
namespace {

// Icons are taken up to this size a side; _NET_WM_ICON is read far enough
// for one of that size and as much again for the smaller ones before it.
constexpr size_t kMaxIconSide = 1024;
// That is 2 * (2 + 1048576) = 2097156 numbers of 32 bits, about 8 MiB at most for one read.
constexpr uint32_t kMaxIconLongs = 2 * (2 + kMaxIconSide * kMaxIconSide);

// ARGB (straight alpha, as _NET_WM_ICON holds it) to premultiplied ARGB.
uint32_t premultiplied(uint32_t argb) {
  uint32_t a = argb >> 24;
  // Adding 127 rounds to the nearest value instead of down: 0x80ff0000 has alpha 128, its red
  // becomes (255 * 128 + 127) / 255 = 128, and the result is 0x80800000.
  auto channel = [&](int shift) { return (((argb >> shift) & 0xff) * a + 127) / 255; };
  return (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

std::optional<PixelImage> imageFromQImage(const QImage& loaded) {
  if (loaded.isNull()) return std::nullopt;
  QImage image = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  PixelImage result;
  result.width = image.width();
  result.height = image.height();
  result.pixels.reserve(static_cast<size_t>(result.width) * static_cast<size_t>(result.height));
  for (int y = 0; y < image.height(); ++y) {
    // Rows are taken one by one through constScanLine(), which neither assumes that they adjoin in
    // memory nor copies the image.
    auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    result.pixels.insert(result.pixels.end(), row, row + image.width());
  }
  return result;
}

// A window's _NET_WM_ICON: of the sizes that follow each other (width,
// height, pixels), the largest; none when it has none.
std::optional<PixelImage> readIcon(X11Connection& x, xcb_window_t window, xcb_atom_t atom) {
  auto data = readCardinals(x, window, atom, XCB_ATOM_CARDINAL, kMaxIconLongs);
  size_t best = 0, bestArea = 0, at = 0;
  while (at + 2 <= data.size()) {
    size_t width = data[at], height = data[at + 1];
    // The next icon's place follows from this one's size, so a size that cannot be right ends the
    // walk; icons found before it still count. The side limits are tested first and keep the
    // product small.
    if (width == 0 || height == 0 || width > kMaxIconSide || height > kMaxIconSide ||
        at + 2 + width * height > data.size())
      break;
    // With 16x16 followed by 48x48, the second begins at 2 + 256 = 258 and its area of 2304 beats
    // 256, so best becomes 258.
    if (width * height > bestArea) bestArea = width * height, best = at;
    at += 2 + width * height;
  }
  if (bestArea == 0) return std::nullopt;
  PixelImage image;
  image.width = static_cast<int>(data[best]);
  image.height = static_cast<int>(data[best + 1]);
  image.pixels.reserve(bestArea);
  for (size_t i = 0; i < bestArea; ++i) image.pixels.push_back(premultiplied(data[best + 2 + i]));
  return image;
}

}  // namespace

// Applications that already have windows are recorded before the subscription, so they are not
// announced as launched. activePid_ starts with the active one for the same reason: only a later
// change counts as an activation.
X11Workspace::X11Workspace(std::shared_ptr<X11Desktop> desktop) : desktop_(std::move(desktop)) {
  for (xcb_window_t w : desktop_->clients()) {
    int32_t pid = desktop_->pidOf(w);
    if (pid > 0 && running_.insert(pid).second) lastKnown_[pid] = snapshot(pid);
  }
  if (xcb_window_t active = desktop_->activeWindow()) activePid_ = desktop_->pidOf(active);
  desktopToken_ = desktop_->subscribe([this](const DesktopEvent& e) { onDesktopEvent(e); });
  screensToken_ = desktop_->screens().addChangeObserver([this] {
    post({WorkspaceEvent::screenParametersDidChange, std::nullopt});
  });
  iconAtom_ = desktop_->x().atom("_NET_WM_ICON");
  // applicationIcon() keeps icons by window; this listener drops an entry when its icon changes,
  // and the next call reads it again.
  connectionToken_ = desktop_->x().addListener([this](const xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
      auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (e->atom == iconAtom_) iconByWindow_.erase(e->window);
    } else if (type == XCB_DESTROY_NOTIFY) {
      // Window ids are handed out again.
      iconByWindow_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
    }
  });
}

X11Workspace::~X11Workspace() {
  *alive_ = false;
  // These callbacks hold a bare `this`, so they are taken back here; notifications already queued
  // by post() look at alive_, cleared first.
  desktop_->x().removeListener(connectionToken_);
  desktop_->unsubscribe(desktopToken_);
  desktop_->screens().removeChangeObserver(screensToken_);
  // Its parent is the application object, which would keep it, and its callbacks into this object,
  // alive.
  delete sleepWatch_.data();
}

void X11Workspace::startWatchingSleep() {
  // Without an application object there is no parent for the watch; nothing is kept then, and a
  // later call can try again.
  if (sleepWatch_ || !QCoreApplication::instance()) return;
  sleepWatch_ = new X11SleepWatch(
      [this](bool sleeping) {
        post({sleeping ? WorkspaceEvent::willSleep : WorkspaceEvent::didWake, std::nullopt});
      },
      QCoreApplication::instance());
  auto* watch = static_cast<X11SleepWatch*>(sleepWatch_.data());
  watch->watchSession([this](bool active) {
    post({active ? WorkspaceEvent::sessionDidBecomeActive : WorkspaceEvent::sessionDidResignActive,
          std::nullopt});
  });
}

// Describes the process as the desktop sees it at this moment; lastKnown_ is not touched here, so
// callers that need the result later store it themselves.
RunningApplication X11Workspace::snapshot(int32_t pid) const {
  RunningApplication app;
  app.processIdentifier = pid;
  if (pid == currentProcessId()) {
    // This program: a status-menu utility whatever windows it shows.
    app.localizedName = bundle_info::kProgramName;
    app.bundleIdentifier = bundle_info::kBundleIdentifier;
    app.activationPolicy = ActivationPolicy::accessory;
    xcb_window_t active = desktop_->activeWindow();
    app.isActive = active != 0 && desktop_->pidOf(active) == pid;
    return app;
  }
  AppIdentity identity = desktop_->identityOf(pid);
  app.localizedName = identity.name;
  app.bundleIdentifier = identity.bundleIdentifier;
  app.bundlePath = identity.path;
  // Regular: it has a normal window that the task bar lists.
  app.activationPolicy = ActivationPolicy::accessory;
  for (xcb_window_t w : desktop_->windowsOf(pid)) {
    if (desktop_->subrole(w) == "AXStandardWindow" &&
        !desktop_->hasState(w, "_NET_WM_STATE_SKIP_TASKBAR")) {
      app.activationPolicy = ActivationPolicy::regular;
      break;
    }
  }
  app.isHidden = desktop_->isHidden(pid);
  xcb_window_t active = desktop_->activeWindow();
  app.isActive = active != 0 && desktop_->pidOf(active) == pid;
  return app;
}

bool X11Workspace::allMinimized(int32_t pid) const {
  auto windows = desktop_->windowsOf(pid);
  // all_of() is true for an empty list, so a process without windows is ruled out first.
  return !windows.empty() && std::all_of(windows.begin(), windows.end(),
                                         [&](auto w) { return desktop_->isMinimized(w); });
}

std::vector<RunningApplication> X11Workspace::runningApplications() const {
  std::vector<RunningApplication> result;
  std::set<int32_t> listed;
  // Launch order: the order in which each process's first window appeared.
  for (xcb_window_t w : desktop_->clients()) {
    int32_t pid = desktop_->pidOf(w);
    if (pid > 0 && listed.insert(pid).second) result.push_back(snapshot(pid));
  }
  int32_t self = currentProcessId();
  // This program counts as running even with no managed window, and then stands first.
  if (!listed.count(self)) result.insert(result.begin(), snapshot(self));
  return result;
}

std::optional<RunningApplication> X11Workspace::runningApplication(int32_t pid) const {
  for (auto& app : runningApplications())
    if (app.processIdentifier == pid) return app;
  return std::nullopt;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const {
  xcb_window_t active = desktop_->activeWindow();
  int32_t pid = active ? desktop_->pidOf(active) : 0;
  if (pid <= 0) return std::nullopt;
  return snapshot(pid);
}

int32_t X11Workspace::currentProcessId() const { return static_cast<int32_t>(::getpid()); }

bool X11Workspace::activate(int32_t pid, uint32_t options) {
  // Only the windows the application lists (on the desktop shown, no dock,
  // desktop, splash or notification window), as its "AXFrontmost" does.
  std::vector<xcb_window_t> front = desktop_->listedWindowsOf(pid);
  if (front.empty()) return false;
  xcb_window_t key = desktop_->keyWindowOf(pid);
  if (!key) key = front.front();
  if (options & kActivateAllWindows) {
    // Each raise puts a window on top, so the order is kept by starting at the back: for A, B, C
    // from front to back, C, B, A are raised and A ends in front.
    std::vector<xcb_window_t> backToFront;
    for (auto it = front.rbegin(); it != front.rend(); ++it)
      if (!desktop_->isMinimized(*it)) backToFront.push_back(*it);
    desktop_->raiseThenActivate(backToFront, key);
  } else {
    desktop_->activate(key);
  }
  // True means that there was a window to ask for, not that the window manager followed.
  return true;
}

bool X11Workspace::hide(int32_t pid) { return desktop_->hideApplication(pid); }

// Restored in place: unhiding leaves the focus and the frontmost application alone.
bool X11Workspace::unhide(int32_t pid) { return desktop_->unhideApplication(pid); }

bool X11Workspace::sendActivateRequest(int32_t pid) {
  if (pid < 1) return false;
  return activate(pid, 0);
}

// Window managers activate whichever window they are asked to; nothing is handed over.
void X11Workspace::yieldActivation(int32_t) {}

bool isDesktopOpenableURL(const std::string& url) {
  // Accepts what begins with a scheme: a letter, then letters, digits, '+', '-' or '.' up to the
  // first colon. "mailto:a" passes; "-x:a" fails at its first character and "a/b:c" at the slash.
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
    return false;
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Compared in lower case, so "X-Apple-a:b" is refused like "x-apple-a:b".
  return scheme.rfind("x-apple", 0) != 0;
}

bool X11Workspace::openURL(const std::string& url) {
  if (!isDesktopOpenableURL(url)) return false;
  // The result tells whether xdg-open was found and started, not whether it opened the URL.
  QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return false;
  // An argument list, never a shell; the scheme check keeps the URL from reading as an option.
  return QProcess::startDetached(opener, {QString::fromStdString(url)});
}

std::optional<PixelImage> X11Workspace::applicationIcon(int32_t pid) const {
  for (xcb_window_t w : desktop_->windowsOf(pid)) {
    // A window without an icon is cached as well, as an empty entry, so its property is not read
    // on every call. The first window with an icon speaks for the process.
    auto known = iconByWindow_.find(w);
    if (known == iconByWindow_.end())
      known = iconByWindow_.emplace(w, readIcon(desktop_->x(), w, iconAtom_)).first;
    if (known->second) return known->second;
  }
  return std::nullopt;
}

std::optional<std::string> X11Workspace::fullPathForApplication(const std::string& name) const {
  if (const DesktopEntry* entry = desktop_->desktopEntries().byName(name)) return entry->path;
  return std::nullopt;
}

std::optional<PixelImage> X11Workspace::iconForFile(const std::string& path) const {
  namespace fs = std::filesystem;
  const DesktopEntryIndex& entries = desktop_->desktopEntries();
  std::string icon;
  if (const DesktopEntry* entry = entries.byPath(path)) icon = entry->icon;
  if (icon.empty()) return std::nullopt;
  if (fs::path(icon).is_absolute()) return imageFromQImage(QImage(QString::fromStdString(icon)));
  // A theme icon is a plain name; anything else could lead out of the icon folders.
  if (icon.find('/') != std::string::npos || icon == "." || icon == "..") return std::nullopt;
  // The common places of an icon theme's application icons.
  for (const char* folder :
       {"/usr/share/icons/hicolor/256x256/apps", "/usr/share/icons/hicolor/128x128/apps",
        "/usr/share/icons/hicolor/64x64/apps", "/usr/share/icons/hicolor/48x48/apps",
        "/usr/share/pixmaps"}) {
    // The sized folders are tried from the largest down, and only for PNG files; the first file
    // that exists decides, even if it fails to load.
    fs::path candidate = fs::path(folder) / (icon + ".png");
    std::error_code ec;
    if (fs::exists(candidate, ec))
      return imageFromQImage(QImage(QString::fromStdString(candidate.string())));
  }
  return std::nullopt;
}

int X11Workspace::addObserver(WorkspaceEvent event, WorkspaceObserver observer) {
  int token = nextToken_++;
  observers_[token] = {event, std::move(observer)};
  return token;
}

void X11Workspace::removeObserver(int token) { observers_.erase(token); }

// The notification is copied into the block, so observers get the application as it was when the
// event happened. They may add or remove observers, since the loop runs on a copy and skips tokens
// removed meanwhile.
void X11Workspace::post(const WorkspaceNotification& notification) {
  // Delivered later on the main queue, never inside the call that caused it.
  mainQueue().async([this, alive = alive_, notification] {
    if (!*alive) return;
    auto copy = observers_;
    for (auto& [token, entry] : copy)
      if (entry.first == notification.event && observers_.count(token)) entry.second(notification);
  });
}

// Derives application events from window events: running_ holds the processes with windows,
// activePid_ the one last seen active, lastKnown_ the description for a process that can no longer
// be asked about.
void X11Workspace::onDesktopEvent(const DesktopEvent& e) {
  int32_t pid = e.pid;
  switch (e.type) {
    case DesktopEventType::windowCreated:
      // A process counts as launched with its first window; further windows find it in running_
      // and post nothing.
      if (pid > 0 && running_.insert(pid).second) {
        lastKnown_[pid] = snapshot(pid);
        post({WorkspaceEvent::didLaunchApplication, lastKnown_[pid]});
      }
      break;
    case DesktopEventType::windowDestroyed:
      // It counts as terminated when its last window is gone, whether or not the process still
      // runs.
      if (pid > 0 && running_.count(pid) && !desktop_->hasWindowsOf(pid)) {
        running_.erase(pid);
        if (activePid_ == pid) activePid_ = 0;
        // Taken from the last snapshot, since the desktop has no window left to describe it by.
        RunningApplication gone = lastKnown_[pid];
        gone.isTerminated = true;
        gone.isActive = false;
        lastKnown_.erase(pid);
        post({WorkspaceEvent::didTerminateApplication, gone});
      }
      break;
    case DesktopEventType::windowMinimized:
      // Shown again, it activates anew.
      if (pid > 0 && activePid_ == pid && allMinimized(pid)) activePid_ = 0;
      break;
    case DesktopEventType::applicationHidden:
      if (pid > 0) post({WorkspaceEvent::didHideApplication, snapshot(pid)});
      break;
    case DesktopEventType::applicationShown:
      if (pid > 0) post({WorkspaceEvent::didUnhideApplication, snapshot(pid)});
      break;
    case DesktopEventType::activeWindowChanged:
      // Moving between windows of one application posts nothing. An event without a process leaves
      // activePid_ alone, so returning to the same application posts nothing either.
      if (pid > 0 && pid != activePid_) {
        activePid_ = pid;
        auto app = snapshot(pid);
        lastKnown_[pid] = app;
        post({WorkspaceEvent::didActivateApplication, app});
      }
      break;
    case DesktopEventType::currentDesktopChanged:
      // A virtual desktop is what the system calls a Space.
      post({WorkspaceEvent::activeSpaceDidChange, std::nullopt});
      break;
    default:
      break;
  }
}

}  // namespace tessellon
