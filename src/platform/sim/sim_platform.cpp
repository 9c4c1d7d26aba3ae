// The workspace, window-server, hot-key and input adapters over the
// simulated desktop. Each records the call, then answers from the model.
#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/dispatch.h"
#include "platform/keys.h"
#include "platform/sim/sim_screens.h"

namespace tessellon {
namespace {

// Lets code that talks to the platform run against a SimDesktop: queries read its model, requests
// change it. Where a call is recorded, the entry is made before any check, so refused calls show
// in the record too. Switches on the desktop, such as windowListAvailable_ or
// screenCaptureAccess_, choose between an answer and the interface's failure value. Handlers, hot
// keys and own windows are kept on the desktop under counted tokens or numbers, which the caller
// hands back to change or remove them. The order of stacking_, front window first, is what the
// own-window calls rearrange and the window list follows.
constexpr uint16_t kHighestKeyCode = 127;
// Seconds since an input event that never happened.
constexpr double kNoInputYet = 1.0e9;

// The fallback colour keeps the low 24 bits of the product and sets the top byte to FF: window 1
// gives 0xFF3779B1, window 2 gives 0xFF6EF362. The multiplier is odd, so numbers that differ in
// their low 24 bits get different colours, and a test can tell whose picture it holds. A content
// colour that is set wins, even when it is 0.
PixelImage pictureOf(uint32_t windowNumber, const std::optional<uint32_t>& content,
                     const Rect& frame) {
  uint32_t colour = content.value_or(0xFF000000u | ((windowNumber * 2654435761u) & 0x00FFFFFFu));
  // Halves round away from zero, so a frame 100.5 wide gives a picture 101 wide.
  return PixelImage::filled(static_cast<int>(std::lround(frame.width())),
                            static_cast<int>(std::lround(frame.height())), colour);
}

}  // namespace

// ----- Workspace -----

std::vector<RunningApplication> SimWorkspace::runningApplications() const {
  desktop_->record("workspace", "runningApplications", "");
  std::vector<RunningApplication> list;
  // Launch order fixes the order of the list. A pid that findApp does not know is skipped, so the
  // list can be shorter than launchOrder_.
  for (int32_t pid : desktop_->launchOrder_)
    if (const auto* app = desktop_->findApp(pid)) list.push_back(desktop_->snapshot(*app));
  return list;
}

std::optional<RunningApplication> SimWorkspace::runningApplication(int32_t pid) const {
  desktop_->record("workspace", "runningApplication", std::to_string(pid));
  const auto* app = desktop_->findApp(pid);
  // A process can exist in the model and still not be found here: one that reports no pid is
  // refused even if it is our own, while one that is not listed is refused unless it is our own.
  if (!app || app->spec.reportsNoPid || !(app->listed || app->isOwn)) return std::nullopt;
  return desktop_->snapshot(*app);
}

std::optional<RunningApplication> SimWorkspace::frontmostApplication() const {
  desktop_->record("workspace", "frontmostApplication", "");
  if (!desktop_->frontmost_) return std::nullopt;
  // frontmost_ holds only a pid, so it is looked up afresh; a pid without an application gives the
  // same answer as no frontmost application.
  const auto* app = desktop_->findApp(*desktop_->frontmost_);
  if (!app) return std::nullopt;
  return desktop_->snapshot(*app);
}

int32_t SimWorkspace::currentProcessId() const {
  desktop_->record("workspace", "currentProcessId", "");
  return desktop_->ownPid_;
}

bool SimWorkspace::activate(int32_t pid, uint32_t options) {
  desktop_->record("workspace", "activate",
                   std::to_string(pid) + ((options & kActivateAllWindows) ? " allWindows" : "") +
                       ((options & kActivateIgnoringOtherApps) ? " ignoringOtherApps" : ""));
  // Only the all-windows bit reaches the model; kActivateIgnoringOtherApps changes nothing but the
  // record. Pid 42 with both bits is recorded as "42 allWindows ignoringOtherApps".
  return desktop_->activateThroughAWindow(pid, (options & kActivateAllWindows) != 0);
}

bool SimWorkspace::hide(int32_t pid) {
  desktop_->record("workspace", "hide", std::to_string(pid));
  return desktop_->hideApplication(pid);
}

bool SimWorkspace::unhide(int32_t pid) {
  desktop_->record("workspace", "unhide", std::to_string(pid));
  return desktop_->unhideApplication(pid);
}

// A pid of zero or below is recorded and then refused without touching the model.
bool SimWorkspace::sendActivateRequest(int32_t pid) {
  desktop_->record("workspace", "sendActivateRequest", std::to_string(pid));
  // A running application activates itself, as the X11 backend activates it.
  return pid >= 1 && desktop_->activateThroughAWindow(pid, false);
}

void SimWorkspace::yieldActivation(int32_t pid) {
  // Activation is never refused here, so a yield only shows in the record.
  desktop_->record("workspace", "yieldActivation", std::to_string(pid));
}

// Nothing is opened: the result is the desktop's opensURLs_ setting, whatever the URL.
bool SimWorkspace::openURL(const std::string& url) {
  desktop_->record("workspace", "openURL", url);
  return desktop_->opensURLs_;
}

std::optional<PixelImage> SimWorkspace::applicationIcon(int32_t pid) const {
  desktop_->record("workspace", "applicationIcon", std::to_string(pid));
  const auto* app = desktop_->findApp(pid);
  if (!app) return std::nullopt;
  return app->spec.icon;
}

// The name must match a key of bundles_ exactly. Each entry pairs the bundle's path with its icon,
// and iconForFile searches the same entries by path.
std::optional<std::string> SimWorkspace::fullPathForApplication(const std::string& name) const {
  desktop_->record("workspace", "fullPathForApplication", name);
  auto it = desktop_->bundles_.find(name);
  if (it == desktop_->bundles_.end()) return std::nullopt;
  return it->second.first;
}

std::optional<PixelImage> SimWorkspace::iconForFile(const std::string& path) const {
  desktop_->record("workspace", "iconForFile", path);
  for (const auto& [name, bundle] : desktop_->bundles_)
    if (bundle.first == path) return bundle.second;
  return std::nullopt;
}

// Tokens come from a counter and are not handed out again on removal. SimDesktop::postWorkspace
// relies on that: it walks a copy of the observers and looks each token up again before its call,
// so one removed during delivery is passed over, and a reused token would let the removed observer
// be called after all.
int SimWorkspace::addObserver(WorkspaceEvent event, WorkspaceObserver observer) {
  desktop_->record("workspace", "addObserver", workspaceEventName(event));
  int token = desktop_->nextWorkspaceToken_++;
  desktop_->workspaceObservers_[token] = {event, std::move(observer)};
  return token;
}

void SimWorkspace::removeObserver(int token) {
  desktop_->record("workspace", "removeObserver", std::to_string(token));
  desktop_->workspaceObservers_.erase(token);
}

// ----- Window server -----

std::optional<std::vector<WindowInfo>> SimWindowServer::windowList(uint32_t options,
                                                                   uint32_t relativeTo) const {
  // No value means that the list could not be had at all; an empty list means that no window
  // matched.
  desktop_->record(
      "windowServer", "windowList",
      "options=" + std::to_string(options) + " relativeTo=" + std::to_string(relativeTo));
  if (!desktop_->windowListAvailable_) return std::nullopt;
  const auto& stacking = desktop_->stacking_;
  auto relative = std::find(stacking.begin(), stacking.end(), relativeTo);
  // Zero stands for no window. When the number is not in the stacking order, relative is the end
  // iterator, and the position tests below would mean nothing.
  const bool hasRelative = relativeTo != 0 && relative != stacking.end();
  const uint32_t sideBits = kWindowListAboveWindow | kWindowListBelowWindow;
  const bool including = options & kWindowListIncludingWindow;
  // The given window counts only with the options that name it.
  const bool relativeAsked = relativeTo != 0 && ((options & sideBits) || including);
  std::vector<WindowInfo> out;
  // Asking about a window that is not stacked gives an empty list, not the full one. Without this
  // return each window would compare as in front of the end iterator and pass for "above".
  if (relativeAsked && !hasRelative) return out;
  // The windows in front of or behind one are those shown.
  const bool onScreenOnly = (options & kWindowListOnScreenOnly) || (options & sideBits);
  // The walk runs from front to back, so the result keeps that order. With stacking 5, 8, 3 and
  // relativeTo 8, the above option gives 5, above with including gives 5, 8, and below gives 3.
  for (auto it = stacking.begin(); it != stacking.end(); ++it) {
    const auto* w = desktop_->findWindow(*it);
    if (!w) continue;
    // Our own panels that never take the focus are not managed windows on
    // X11, so the list leaves them out; one that may take the focus is the
    // window manager's and listed as any other.
    const bool ownPanel = SimDesktop::isOwnPanel(*w);
    if (ownPanel && w->ownTraits->neverFocused) continue;
    // One of ours hidden by the toolkit (placed at an empty frame) is unmapped.
    bool onScreen = desktop_->isOnScreen(*w) && !(ownPanel && w->frame.isEmpty());
    const bool isRelative = relativeAsked && it == relative;
    if (relativeAsked) {
      // Comparing iterators needs random access, and stacking_ must not change during the walk.
      // Both are false for the relative window itself, which is why it needs the including option.
      bool above = it<relative, below = it> relative;
      bool wanted = (isRelative && including) || (above && (options & kWindowListAboveWindow)) ||
                    (below && (options & kWindowListBelowWindow));
      if (!wanted) continue;
    }
    // The window asked for by name is exempt: with the including option it is listed even when it
    // is off screen.
    if (onScreenOnly && !onScreen && !(isRelative && including)) continue;
    // Above the normal level X11 asks the window manager to keep it above (the
    // floating layer), whatever the level.
    const int layer = !ownPanel                                  ? SimDesktop::layerOf(*w)
                      : w->ownTraits->level > kNormalWindowLevel ? kFloatingWindowLevel
                                                                 : kNormalWindowLayer;
    // The test uses the layer as reported, after the mapping for our own panels, so their raw
    // level has no say in it.
    if ((options & kWindowListExcludeDesktopElements) && isDesktopElementLayer(layer)) continue;
    const auto* app = desktop_->findApp(w->pid);
    WindowInfo info;
    info.windowNumber = w->id;
    info.ownerPid = w->pid;
    if (app) info.ownerName = app->spec.name;
    info.layer = layer;
    info.bounds = w->frame;
    // The name the window server reports may be set apart from the accessibility title; the title
    // is used only when it is not set.
    info.name = w->spec.windowServerName ? w->spec.windowServerName : w->spec.title;
    info.isOnScreen = onScreen;
    out.push_back(std::move(info));
  }
  return out;
}

uint32_t SimWindowServer::mainConnectionID() const {
  desktop_->record("windowServer", "mainConnectionID", "");
  return desktop_->connection_;
}

// A connection of 0 counts as no connection. There is no on-screen test, so a window that the
// capture calls refuse can still have bounds here.
std::optional<Rect> SimWindowServer::windowBounds(uint32_t windowNumber) const {
  desktop_->record("windowServer", "windowBounds", std::to_string(windowNumber));
  if (!desktop_->connection_) return std::nullopt;
  const auto* w = desktop_->findWindow(windowNumber);
  if (!w) return std::nullopt;
  return w->frame;
}

// Pauses nest: each call adds one level, which one reenableUpdate takes off again.
void SimWindowServer::disableUpdate() {
  desktop_->record("windowServer", "disableUpdate", "");
  ++desktop_->updatePauseDepth_;
}

void SimWindowServer::reenableUpdate() {
  desktop_->record("windowServer", "reenableUpdate", "");
  // The depth stops at zero. A surplus call would otherwise leave it at -1, and the next
  // disableUpdate would only bring it back to 0, with no pause in effect.
  desktop_->updatePauseDepth_ = std::max(0, desktop_->updatePauseDepth_ - 1);
}

namespace {
// Joins without spaces for the record: 4 and 9 give "4,9", an empty list gives an empty string.
std::string numberList(const std::vector<uint32_t>& numbers) {
  std::string text;
  for (uint32_t n : numbers) text += (text.empty() ? "" : ",") + std::to_string(n);
  return text;
}
std::string hexWord(uint32_t value) {
  // The longest result, "0xffffffff", takes 11 characters with its terminator, so 16 is enough.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}
}  // namespace

std::vector<PixelImage> SimWindowServer::captureWindowList(
    const std::vector<uint32_t>& windowNumbers) {
  return capture(windowNumbers, numberList(windowNumbers));
}

// The options appear only in the recorded detail and do not change the pictures.
std::vector<PixelImage> SimWindowServer::captureWindowListWithOptions(
    const std::vector<uint32_t>& windowNumbers, uint32_t options) {
  return capture(windowNumbers, numberList(windowNumbers) + " options " + hexWord(options));
}

std::vector<PixelImage> SimWindowServer::capture(const std::vector<uint32_t>& windowNumbers,
                                                 const std::string& detail) {
  desktop_->record("windowServer", "captureWindowList", detail);
  std::vector<PixelImage> images;
  // This path needs the connection, its own switch and the access right. windowImage has a
  // separate switch and does not ask for a connection, so a test can fail one path and keep the
  // other.
  if (!desktop_->connection_ || !desktop_->capturePrimary_ || !desktop_->screenCaptureAccess_)
    return images;
  // A window off screen (minimized, or of a hidden application) has no picture.
  for (uint32_t n : windowNumbers)
    if (const auto* w = desktop_->findWindow(n); w && desktop_->isOnScreen(*w))
      images.push_back(pictureOf(n, w->spec.contentColour, w->frame));
  // Windows without a picture are left out rather than marked, so the result can be shorter than
  // the request, and the position of a picture need not match that of its number. For 5, 8, 3 with
  // 8 minimized, the second picture is that of 3.
  return images;
}

std::optional<PixelImage> SimWindowServer::createWindowImage(uint32_t windowNumber) {
  return windowImage(windowNumber, std::to_string(windowNumber));
}

std::optional<PixelImage> SimWindowServer::createWindowImageWithOptions(uint32_t windowNumber,
                                                                        uint32_t listOptions,
                                                                        uint32_t imageOptions) {
  return windowImage(windowNumber, std::to_string(windowNumber) + " list " + hexWord(listOptions) +
                                       " image " + hexWord(imageOptions));
}

std::optional<PixelImage> SimWindowServer::windowImage(uint32_t windowNumber,
                                                       const std::string& detail) {
  desktop_->record("windowServer", "createWindowImage", detail);
  if (!desktop_->captureFallback_ || !desktop_->screenCaptureAccess_) return std::nullopt;
  const auto* w = desktop_->findWindow(windowNumber);
  if (!w || !desktop_->isOnScreen(*w)) return std::nullopt;
  return pictureOf(windowNumber, w->spec.contentColour, w->frame);
}

bool SimWindowServer::preflightScreenCaptureAccess() const {
  desktop_->record("windowServer", "preflightScreenCaptureAccess", "");
  return desktop_->screenCaptureAccess_;
}

// Asks nobody and changes nothing: it returns the same setting as the preflight call.
bool SimWindowServer::requestScreenCaptureAccess() {
  desktop_->record("windowServer", "requestScreenCaptureAccess", "");
  return desktop_->screenCaptureAccess_;
}

// ----- Hot keys -----

void SimHotKeys::installHandler(HotKeyHandler handler) {
  desktop_->record("hotKeys", "installHandler", "");
  desktop_->hotKeyHandler_ = std::move(handler);
}

HotKeyRegistration SimHotKeys::registerHotKey(uint16_t keyCode, uint32_t carbonModifiers,
                                              HotKeyID id) {
  desktop_->record("hotKeys", "registerHotKey",
                   "key=" + std::to_string(keyCode) + " mods=" + std::to_string(carbonModifiers) +
                       " id=" + std::to_string(id.id));
  HotKeyRegistration result;
  // Invalid arguments are judged before conflicts: key code 127 is the last one accepted, and a
  // single modifier bit outside the mask is enough to refuse.
  if (keyCode > kHighestKeyCode || (carbonModifiers & ~keys::kCarbonHotKeyModifierMask)) {
    result.status = kHotKeyInvalidErr;
    return result;
  }
  bool taken = desktop_->reservedHotKeys_.count({keyCode, carbonModifiers}) > 0;
  // A conflict needs both key code and modifiers to match, so the same key with other modifiers is
  // free. The id is not compared; two registrations may carry the same one.
  for (const auto& [ref, key] : desktop_->hotKeys_)
    if (key.keyCode == keyCode && key.modifiers == carbonModifiers) taken = true;
  if (taken) {
    result.status = kHotKeyExistsErr;
    return result;
  }
  // The ref is drawn only after the checks have passed, so a refused call uses up no number and
  // leaves the ref in its result unassigned.
  uint64_t ref = desktop_->nextHotKeyRef_++;
  desktop_->hotKeys_[ref] = SimDesktop::HotKey{keyCode, carbonModifiers, id};
  result.status = kHotKeyNoErr;
  result.ref = HotKeyRef{ref};
  return result;
}

int32_t SimHotKeys::unregisterHotKey(HotKeyRef ref) {
  desktop_->record("hotKeys", "unregisterHotKey", std::to_string(ref.value));
  // A second removal of the same ref finds nothing to erase and reports kHotKeyParamErr.
  return desktop_->hotKeys_.erase(ref.value) ? kHotKeyNoErr : kHotKeyParamErr;
}

// ----- Input -----

EventHandlerRef SimEvents::addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler) {
  desktop_->record("events", "addGlobalMonitor", std::to_string(mask));
  // An empty ref is the sign of failure; the handler is then dropped and no number is used.
  if (!desktop_->globalMonitorsAvailable_) return {};
  uint64_t ref = desktop_->nextHandlerRef_++;
  SimDesktop::Monitor monitor;
  monitor.mask = mask;
  monitor.global = std::move(handler);
  desktop_->monitors_[ref] = std::move(monitor);
  return EventHandlerRef{ref};
}

EventHandlerRef SimEvents::addLocalMonitor(EventMask mask, LocalMonitorHandler handler) {
  desktop_->record("events", "addLocalMonitor", std::to_string(mask));
  // Local and global monitors and event taps all draw from this one counter, so a ref given to the
  // wrong remove call cannot hit a handler of the other kind. Unlike the global kind, a local
  // monitor has no switch that can refuse it.
  uint64_t ref = desktop_->nextHandlerRef_++;
  SimDesktop::Monitor monitor;
  monitor.mask = mask;
  monitor.local = true;
  monitor.localHandler = std::move(handler);
  desktop_->monitors_[ref] = std::move(monitor);
  return EventHandlerRef{ref};
}

void SimEvents::removeMonitor(EventHandlerRef monitor) {
  desktop_->record("events", "removeMonitor", std::to_string(monitor.value));
  desktop_->monitors_.erase(monitor.value);
}

EventHandlerRef SimEvents::createEventTap(EventMask mask, EventTapOption option,
                                          EventTapHandler handler) {
  bool filtering = option == EventTapOption::filtering;
  desktop_->record(
      "events", "createEventTap",
      std::string(filtering ? "filtering" : "listenOnly") + " mask=" + std::to_string(mask));
  // Each kind of tap has its own switch, so a test can refuse filtering taps and still allow those
  // that only listen.
  if (filtering ? !desktop_->filteringTapsAvailable_ : !desktop_->listenOnlyTapsAvailable_)
    return {};
  uint64_t ref = desktop_->nextHandlerRef_++;
  desktop_->taps_[ref] = SimDesktop::Tap{mask, option, std::move(handler), true};
  return EventHandlerRef{ref};
}

void SimEvents::setEventTapEnabled(EventHandlerRef tap, bool enabled) {
  desktop_->record("events", "setEventTapEnabled",
                   std::to_string(tap.value) + (enabled ? " true" : " false"));
  auto it = desktop_->taps_.find(tap.value);
  // The lookup uses find, as indexing would create an empty tap for a ref that is unknown or
  // already removed.
  if (it != desktop_->taps_.end()) it->second.enabled = enabled;
}

bool SimEvents::isEventTapEnabled(EventHandlerRef tap) const {
  desktop_->record("events", "isEventTapEnabled", std::to_string(tap.value));
  auto it = desktop_->taps_.find(tap.value);
  // An unknown or removed tap counts as disabled.
  return it != desktop_->taps_.end() && it->second.enabled;
}

void SimEvents::removeEventTap(EventHandlerRef tap) {
  desktop_->record("events", "removeEventTap", std::to_string(tap.value));
  desktop_->taps_.erase(tap.value);
}

Point SimEvents::mouseLocation() const {
  desktop_->record("events", "mouseLocation", "");
  return desktop_->mouse_;
}

uint32_t SimEvents::pressedMouseButtons() const {
  desktop_->record("events", "pressedMouseButtons", "");
  return desktop_->buttons_;
}

uint64_t SimEvents::modifierFlags() const {
  desktop_->record("events", "modifierFlags", "");
  return desktop_->flags_;
}

double SimEvents::secondsSinceLastEvent(std::optional<EventType> type) const {
  desktop_->record("events", "secondsSinceLastEvent",
                   type ? std::to_string(static_cast<uint32_t>(*type)) : std::string("any"));
  // The stored input times must come from this same queue clock, or the differences mean nothing.
  // With now at 12.5 and the last input at 10, the answer is 2.5.
  double now = desktop_->queue_->now();
  if (!type) return desktop_->lastAnyInput_ ? now - *desktop_->lastAnyInput_ : kNoInputYet;
  // As an X server without XInput 2: the time since input of any kind stands
  // in for presses, and pointer motion is not known at all.
  if (!desktop_->globalMonitorsAvailable_) {
    // The nested call makes an entry of its own, so a query for a press shows twice in the record,
    // the second time as "any".
    return isPointerMotion(*type) ? kNoInputYet : secondsSinceLastEvent(std::nullopt);
  }
  auto it = desktop_->lastInput_.find(static_cast<uint32_t>(*type));
  return it == desktop_->lastInput_.end() ? kNoInputYet : now - it->second;
}

// ----- Our own windows -----

bool SimOwnWindows::setTraits(NativeWindowId window, const OwnWindowTraits& traits) {
  SimDesktop& d = *desktop_;
  d.record("ownWindows", "setTraits", "native " + std::to_string(window) + " " + traits.text());
  // Zero is refused before the lookup, so it never becomes a key of ownWindows_.
  if (window == 0) return false;
  auto known = d.ownWindows_.find(window);
  // The first call for a native window creates its model window; later calls find it and only
  // update it. The new window is not put into stacking_ here, so it stays out of the window list
  // until it is ordered in.
  if (known == d.ownWindows_.end()) {
    SimDesktop::Window w;
    w.id = d.newWindowNumber(SimDesktop::kOwnIdBase);
    w.pid = d.ownPid_;
    w.spec.subrole.reset();
    w.spec.hasCloseButton = w.spec.hasMinimizeButton = false;
    // The empty frame means not shown yet: windowList counts such a panel as off screen, and the
    // desktop chosen below waits until the frame has a size.
    w.frame = Rect{0, 0, 0, 0};
    w.spec.desktop = kSimAllDesktops;
    known = d.ownWindows_.emplace(window, w.id).first;
    d.windows_[w.id] = std::move(w);
  }
  // Every number in ownWindows_ must have its entry in windows_, since at() throws otherwise. Code
  // that removes a window has to clear both.
  SimDesktop::Window& w = d.windows_.at(known->second);
  w.ownTraits = traits;
  w.spec.layer = traits.level;
  // A shown window moves to its new desktop, as X11 sends it there.
  if (!w.frame.isEmpty()) w.spec.desktop = d.ownWindowDesktop(w);
  return true;
}

bool SimOwnWindows::orderRelativeTo(NativeWindowId window, OrderPlace place, uint32_t otherWindow) {
  SimDesktop& d = *desktop_;
  d.record("ownWindows", "order",
           "native " + std::to_string(window) +
               (place == OrderPlace::above ? " above " : " below ") + std::to_string(otherWindow));
  auto own = d.ownWindowNumber(window);
  // All refusals come before the erase below, so a failed call leaves the order as it was.
  if (!own || *own == otherWindow || !d.findWindow(otherWindow)) return false;
  auto& stacking = d.stacking_;
  if (std::find(stacking.begin(), stacking.end(), otherWindow) == stacking.end()) return false;
  std::erase(stacking, *own);
  // The erase invalidates iterators into the vector and may shift the other window, so it is
  // searched again. With stacking 7, 9, 4, placing 4 above 9 leaves 7, 9 and inserts before 9,
  // giving 7, 4, 9; placing it below gives 7, 9, 4.
  auto other = std::find(stacking.begin(), stacking.end(), otherWindow);
  stacking.insert(place == OrderPlace::above ? other : other + 1, *own);
  return true;
}

bool SimOwnWindows::orderFront(NativeWindowId window) {
  SimDesktop& d = *desktop_;
  d.record("ownWindows", "orderFront", "native " + std::to_string(window));
  auto own = d.ownWindowNumber(window);
  if (!own) return false;
  std::erase(d.stacking_, *own);
  // The slot is asked for after the erase: an iterator taken earlier would be invalid. The place
  // comes from frontSlot and need not be the very first.
  d.stacking_.insert(d.frontSlot(d.windows_.at(*own)), *own);
  return true;
}

std::optional<uint32_t> SimOwnWindows::windowNumber(NativeWindowId window) const {
  return desktop_->ownWindowNumber(window);
}

bool SimOwnWindows::isCompositing() const { return desktop_->compositing_; }

// The observer is not called on registration; a caller that needs the present state asks
// isCompositing.
int SimOwnWindows::addCompositingObserver(std::function<void(bool)> observer) {
  SimDesktop& d = *desktop_;
  const int token = d.nextCompositingObserver_++;
  d.compositingObservers_[token] = std::move(observer);
  return token;
}

void SimOwnWindows::removeCompositingObserver(int token) {
  desktop_->compositingObservers_.erase(token);
}

bool SimOwnWindows::setShape(NativeWindowId window,
                             const std::optional<std::vector<PixelRect>>& rectangles) {
  SimDesktop& d = *desktop_;
  d.record("ownWindows", "setShape",
           "native " + std::to_string(window) +
               (rectangles ? " " + std::to_string(rectangles->size()) + " rectangles" : " whole"));
  SimDesktop::Window* own = d.findOwnWindow(window);
  if (!own) return false;
  // The new shape replaces the old one whole. No value is recorded as "whole", while an empty list
  // is kept as a shape of zero rectangles.
  own->ownShape = rectangles;
  return true;
}

Platform makeSimPlatform(const std::shared_ptr<SimDesktop>& desktop) {
  Platform p;
  p.accessibility = std::make_shared<SimAccessibility>(desktop);
  p.workspace = std::make_shared<SimWorkspace>(desktop);
  p.windowServer = std::make_shared<SimWindowServer>(desktop);
  p.hotKeys = std::make_shared<SimHotKeys>(desktop);
  p.events = std::make_shared<SimEvents>(desktop);
  // The screens come from the desktop itself, while the other adapters are made anew on each call.
  // Two platforms over one desktop still agree, as the adapters keep their state there.
  p.screens = desktop->sharedSimScreens();
  p.ownWindows = std::make_shared<SimOwnWindows>(desktop);
  return p;
}

}  // namespace tessellon
