// Accessibility elements and observers over the managed windows.
#include "platform/x11/x11_ax.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <set>
#include <sstream>

#include "platform/dispatch.h"

namespace tessellon {
namespace {

class X11Element : public AXElement, public std::enable_shared_from_this<X11Element> {
 public:
  X11Element(std::shared_ptr<X11Desktop> desktop, AXElementKind kind, int32_t pid,
             xcb_window_t window)
      : desktop_(std::move(desktop)), kind_(kind), pid_(pid), window_(window) {}

  AXError copyAttributeValue(const std::string& attribute, AXValue& out) const override {
    switch (kind_) {
      case AXElementKind::systemWide:
        return readSystemWide(attribute, out);
      case AXElementKind::application:
        return readApplication(attribute, out);
      case AXElementKind::window:
        return readWindow(attribute, out);
      case AXElementKind::other:
        break;
    }
    return AXError::invalidElement;
  }

  AXError setAttributeValue(const std::string& attribute, const AXValue& value) const override {
    if (kind_ == AXElementKind::application) return writeApplication(attribute, value);
    if (kind_ == AXElementKind::window) return writeWindow(attribute, value);
    return AXError::attributeUnsupported;
  }

  AXError performAction(const std::string& action) const override {
    if (kind_ != AXElementKind::window) return AXError::actionUnsupported;
    if (!alive()) return AXError::invalidElement;
    if (action != ax::kRaise) return AXError::actionUnsupported;
    if (!desktop_->isOnCurrentDesktop(window_)) return AXError::cannotComplete;
    desktop_->raise(window_);
    // Within the frontmost application (as it will be once the window manager
    // has done what we asked) the raised window also takes the focus.
    xcb_window_t active = desktop_->activeWindowToBe();
    if (active && active != window_ && desktop_->pidOf(active) == pid_) desktop_->activate(window_);
    return AXError::success;
  }

  AXError getPid(int32_t& pid) const override {
    if (kind_ == AXElementKind::systemWide) return AXError::illegalArgument;
    // The element carries its process id, also once its window is gone: the
    // handling of a destroyed window still needs to know whose it was.
    if (kind_ == AXElementKind::window && pid_ <= 0 && !alive()) return AXError::invalidElement;
    pid = pid_;
    return AXError::success;
  }

  std::optional<uint32_t> windowNumber() const override {
    if (kind_ != AXElementKind::window || window_ == 0) return std::nullopt;
    return window_;
  }

  bool isEqual(const AXElement& other) const override {
    auto* o = dynamic_cast<const X11Element*>(&other);
    if (!o || o->kind_ != kind_) return false;
    // A window's id is handed out again once it has gone: an element of the
    // gone window is not one of the window that took the id from another
    // process (see alive). Neither may know its process yet.
    if (kind_ == AXElementKind::window)
      return o->window_ == window_ && (pid_ <= 0 || o->pid_ <= 0 || o->pid_ == pid_);
    if (kind_ == AXElementKind::application) return o->pid_ == pid_;
    return true;
  }

  size_t hashValue() const override {
    size_t id = kind_ == AXElementKind::window ? window_ : static_cast<size_t>(pid_);
    return id * 31 + static_cast<size_t>(kind_);
  }

  AXElementKind kind() const override { return kind_; }

  std::string debugDescription() const override {
    std::ostringstream out;
    if (kind_ == AXElementKind::systemWide)
      out << "<system-wide>";
    else if (kind_ == AXElementKind::application)
      out << "<application pid " << pid_ << ">";
    else
      out << "<window 0x" << std::hex << window_ << std::dec << " pid " << pid_ << ">";
    return out.str();
  }

  int32_t processId() const { return pid_; }
  xcb_window_t window() const { return window_; }

 private:
  // The window is still the one the element was made for: X hands a gone
  // client's ids out again, and a restarted application's first window often
  // has the id of the last one's.
  bool alive() const {
    return desktop_->isClient(window_) && (pid_ <= 0 || desktop_->pidOf(window_) == pid_);
  }
  bool processRuns() const {
    return pid_ > 0 &&
           (!desktop_->windowsOf(pid_).empty() || ::kill(pid_, 0) == 0 || errno == EPERM);
  }
  AXElementRef app(int32_t pid) const {
    return std::make_shared<X11Element>(desktop_, AXElementKind::application, pid, 0);
  }
  AXElementRef win(xcb_window_t w) const {
    return std::make_shared<X11Element>(desktop_, AXElementKind::window, desktop_->pidOf(w), w);
  }
  // The application's windows, front to back: those on the desktop shown,
  // without its docks, desktop, splash screens and notifications.
  std::vector<xcb_window_t> appWindows() const { return desktop_->listedWindowsOf(pid_); }
  // The application's key window (X11Desktop::keyWindowOf).
  xcb_window_t keyWindow() const { return desktop_->keyWindowOf(pid_); }

  AXError readSystemWide(const std::string& attribute, AXValue& out) const {
    if (attribute == ax::kRole) return out = AXValue(ax::kRoleSystemWide), AXError::success;
    if (attribute == ax::kFocusedApplication) {
      xcb_window_t active = desktop_->activeWindow();
      int32_t pid = active ? desktop_->pidOf(active) : 0;
      if (pid <= 0) return AXError::noValue;
      return out = AXValue(app(pid)), AXError::success;
    }
    return AXError::attributeUnsupported;
  }

  AXError readApplication(const std::string& attribute, AXValue& out) const {
    if (!processRuns()) return AXError::cannotComplete;
    if (attribute == ax::kRole) return out = AXValue(ax::kRoleApplication), AXError::success;
    if (attribute == ax::kTitle) {
      auto name = desktop_->identityOf(pid_).name;
      if (!name) return AXError::noValue;
      return out = AXValue(*name), AXError::success;
    }
    if (attribute == ax::kWindows || attribute == ax::kChildren) {
      AXElementList list;
      for (xcb_window_t w : appWindows()) list.push_back(win(w));
      return out = AXValue(list), AXError::success;
    }
    if (attribute == ax::kFocusedWindow || attribute == ax::kMainWindow) {
      xcb_window_t key = keyWindow();
      if (!key) return AXError::noValue;
      return out = AXValue(win(key)), AXError::success;
    }
    if (attribute == ax::kFrontmost) {
      xcb_window_t active = desktop_->activeWindow();
      return out = AXValue(active != 0 && desktop_->pidOf(active) == pid_), AXError::success;
    }
    if (attribute == ax::kHidden) return out = AXValue(desktop_->isHidden(pid_)), AXError::success;
    return AXError::attributeUnsupported;
  }

  AXError writeApplication(const std::string& attribute, const AXValue& value) const {
    if (!processRuns()) return AXError::cannotComplete;
    if (attribute == ax::kMainWindow || attribute == ax::kFocusedWindow) {
      // X11 keeps no main or focused window per application: naming one makes
      // it the window manager's active window, as the window's own "AXMain" does.
      const AXElementRef* element = value.asElement();
      auto* target = element ? dynamic_cast<const X11Element*>(element->get()) : nullptr;
      if (!target || target->kind_ != AXElementKind::window || target->pid_ != pid_)
        return AXError::illegalArgument;
      return target->writeWindow(attribute == ax::kMainWindow ? ax::kMain : ax::kFocused,
                                 AXValue(true));
    }
    const bool* flag = value.asBool();
    if (attribute == ax::kFrontmost) {
      if (!flag) return AXError::illegalArgument;
      if (*flag) {
        xcb_window_t key = keyWindow();
        if (!key) {
          auto windows = appWindows();
          if (windows.empty()) return AXError::cannotComplete;
          key = windows.front();
        }
        desktop_->activate(key);
      }
      return AXError::success;
    }
    if (attribute == ax::kHidden) {
      if (!flag) return AXError::illegalArgument;
      // As the workspace's hide and unhide.
      if (*flag)
        desktop_->hideApplication(pid_);
      else
        desktop_->unhideApplication(pid_);
      return AXError::success;
    }
    return AXError::attributeUnsupported;
  }

  AXError readWindow(const std::string& attribute, AXValue& out) const {
    if (!alive()) return AXError::invalidElement;
    if (attribute == ax::kRole) return out = AXValue(ax::kRoleWindow), AXError::success;
    if (attribute == ax::kSubrole)
      return out = AXValue(desktop_->subrole(window_)), AXError::success;
    if (attribute == ax::kTitle) {
      return out = AXValue(desktop_->title(window_).value_or("")), AXError::success;
    }
    if (attribute == ax::kIdentifier) {
      auto role = desktop_->windowRole(window_);
      if (!role) return AXError::noValue;
      return out = AXValue(*role), AXError::success;
    }
    if (attribute == ax::kPosition || attribute == ax::kSize) {
      auto frame = desktop_->outerFrame(window_);
      if (!frame) return AXError::invalidElement;
      XRect primary = desktop_->primaryBounds();
      if (attribute == ax::kPosition)
        out = AXValue(Point{static_cast<double>(frame->x) - primary.x,
                            static_cast<double>(frame->y) - primary.y});
      else
        out = AXValue(Size{static_cast<double>(frame->width), static_cast<double>(frame->height)});
      return AXError::success;
    }
    if (attribute == ax::kMinimized)
      return out = AXValue(desktop_->isMinimized(window_)), AXError::success;
    if (attribute == ax::kFullScreen)
      return out = AXValue(desktop_->hasState(window_, "_NET_WM_STATE_FULLSCREEN")),
             AXError::success;
    if (attribute == ax::kMaximized)
      return out = AXValue(desktop_->hasState(window_, "_NET_WM_STATE_MAXIMIZED_VERT") ||
                           desktop_->hasState(window_, "_NET_WM_STATE_MAXIMIZED_HORZ")),
             AXError::success;
    if (attribute == ax::kModal)
      return out = AXValue(desktop_->hasState(window_, "_NET_WM_STATE_MODAL")), AXError::success;
    if (attribute == ax::kFocused)
      return out = AXValue(desktop_->activeWindow() == window_), AXError::success;
    if (attribute == ax::kMain) return out = AXValue(keyWindow() == window_), AXError::success;
    if (attribute == ax::kParent) return out = AXValue(app(pid_)), AXError::success;
    if (attribute == ax::kWindow || attribute == ax::kTopLevelUIElement)
      return out = AXValue(win(window_)), AXError::success;
    if (attribute == ax::kSheets || attribute == ax::kChildren)
      return out = AXValue(AXElementList{}), AXError::success;
    // Parts of a window that X11 does not expose.
    static const std::set<std::string> absent = {
        ax::kTitleUIElement,   ax::kCloseButton,   ax::kMinimizeButton, ax::kZoomButton,
        ax::kFullScreenButton, ax::kDefaultButton, ax::kCancelButton};
    if (absent.count(attribute)) return AXError::noValue;
    return AXError::attributeUnsupported;
  }

  AXError writeWindow(const std::string& attribute, const AXValue& value) const {
    if (!alive()) return AXError::invalidElement;
    XRect primary = desktop_->primaryBounds();
    if ((attribute == ax::kPosition || attribute == ax::kSize) &&
        !ax::isValidFrameWrite(attribute, value))
      return AXError::illegalArgument;
    if (attribute == ax::kPosition) {
      const Point* p = value.asPoint();
      desktop_->setOuterFrame(
          window_, std::make_pair(rootCoordinate(primary.x, p->x), rootCoordinate(primary.y, p->y)),
          std::nullopt);
      return AXError::success;
    }
    if (attribute == ax::kSize) {
      const Size* s = value.asSize();
      desktop_->setOuterFrame(
          window_, std::nullopt,
          std::make_pair(rootCoordinate(0, s->width), rootCoordinate(0, s->height)));
      return AXError::success;
    }
    const bool* flag = value.asBool();
    if (attribute == ax::kMinimized) {
      if (!flag) return AXError::illegalArgument;
      if (*flag)
        desktop_->minimize(window_);
      else if (desktop_->isMinimized(window_))
        desktop_->deminimize(window_);
      return AXError::success;
    }
    if (attribute == ax::kFullScreen) {
      if (!flag) return AXError::illegalArgument;
      desktop_->setState(window_, "_NET_WM_STATE_FULLSCREEN", *flag);
      return AXError::success;
    }
    if (attribute == ax::kMain || attribute == ax::kFocused) {
      if (!flag) return AXError::illegalArgument;
      if (!*flag) return AXError::success;
      // A window on a virtual desktop not shown is not the user's to be
      // brought to: window managers would switch desktops (or mark it as
      // wanting attention) to honour the request.
      if (!desktop_->isOnCurrentDesktop(window_)) return AXError::cannotComplete;
      if (attribute == ax::kFocused) {
        desktop_->activate(window_);
        return AXError::success;
      }
      // The main window is its application's front window; only in the
      // frontmost application does it also take the focus. Frontmost as it
      // will be once the window manager has done what we asked: it may still
      // report an application we activated before the last one.
      xcb_window_t active = desktop_->activeWindowToBe();
      if (active && desktop_->pidOf(active) == pid_)
        desktop_->activate(window_);
      else
        desktop_->raise(window_);
      return AXError::success;
    }
    return AXError::attributeUnsupported;
  }

  std::shared_ptr<X11Desktop> desktop_;
  AXElementKind kind_;
  int32_t pid_;
  xcb_window_t window_;
};

class X11Observer : public AXObserver, public std::enable_shared_from_this<X11Observer> {
 public:
  X11Observer(std::shared_ptr<X11Desktop> desktop, int32_t pid, AXObserverCallback callback)
      : desktop_(std::move(desktop)), pid_(pid), callback_(std::move(callback)) {}
  ~X11Observer() override {
    if (token_) desktop_->unsubscribe(token_);
  }

  int32_t pid() const override { return pid_; }

  AXError addNotification(const AXElementRef& element, const std::string& notification) override {
    auto* e = dynamic_cast<const X11Element*>(element.get());
    if (!e) return AXError::illegalArgument;
    if (!ax::isDesktopNotification(notification)) return AXError::notificationUnsupported;
    if (e->kind() == AXElementKind::window && !desktop_->isClient(e->window()))
      return AXError::invalidElement;
    for (const auto& r : registrations_)
      if (r.notification == notification && axEqual(r.element, element))
        return AXError::notificationAlreadyRegistered;
    registrations_.push_back({element, notification});
    return AXError::success;
  }

  AXError removeNotification(const AXElementRef& element,
                             const std::string& notification) override {
    auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](const auto& r) {
      return r.notification == notification && axEqual(r.element, element);
    });
    if (it == registrations_.end()) return AXError::notificationNotRegistered;
    registrations_.erase(it);
    return AXError::success;
  }

  void scheduleOnMainLoop() override {
    if (token_) return;
    std::weak_ptr<X11Observer> weak = weak_from_this();
    token_ = desktop_->subscribe([weak](const DesktopEvent& event) {
      if (auto self = weak.lock()) self->onEvent(event);
    });
  }

  void unscheduleFromMainLoop() override {
    if (!token_) return;
    desktop_->unsubscribe(token_);
    token_ = 0;
    ++generation_;  // drops what is queued but not yet delivered
  }

  bool isScheduled() const override { return token_ != 0; }

 private:
  struct Registration {
    AXElementRef element;
    std::string notification;
  };

  // Registered on the window itself, or on its application.
  bool wants(const std::string& notification, xcb_window_t window, int32_t pid) const {
    for (const auto& r : registrations_) {
      if (r.notification != notification) continue;
      auto* e = static_cast<const X11Element*>(r.element.get());
      if (e->kind() == AXElementKind::window && e->window() == window) return true;
      if (e->kind() == AXElementKind::application && e->processId() == pid) return true;
    }
    return false;
  }

  void deliver(const AXElementRef& element, const std::string& notification) {
    std::weak_ptr<X11Observer> weak = weak_from_this();
    uint64_t generation = generation_;
    mainQueue().async([weak, generation, element, notification] {
      auto self = weak.lock();
      if (!self || !self->token_ || self->generation_ != generation) return;
      self->callback_(element, notification);
    });
  }

  AXElementRef windowRef(xcb_window_t w, int32_t pid) const {
    return std::make_shared<X11Element>(desktop_, AXElementKind::window, pid, w);
  }
  AXElementRef appRef() const {
    return std::make_shared<X11Element>(desktop_, AXElementKind::application, pid_, 0);
  }

  void onEvent(const DesktopEvent& event) {
    auto windowNotice = [&](const char* name) {
      if (event.pid == pid_ && wants(name, event.window, event.pid))
        deliver(windowRef(event.window, event.pid), name);
    };
    switch (event.type) {
      case DesktopEventType::windowCreated:
        windowNotice(ax::kWindowCreated);
        break;
      case DesktopEventType::windowDestroyed:
        windowNotice(ax::kUIElementDestroyed);
        break;
      case DesktopEventType::windowMoved:
        windowNotice(ax::kWindowMoved);
        break;
      case DesktopEventType::windowResized:
        windowNotice(ax::kWindowResized);
        break;
      case DesktopEventType::windowMinimized:
        windowNotice(ax::kWindowMiniaturized);
        break;
      case DesktopEventType::windowDeminimized:
        windowNotice(ax::kWindowDeminiaturized);
        break;
      case DesktopEventType::applicationHidden:
      case DesktopEventType::applicationShown: {
        const char* name = event.type == DesktopEventType::applicationHidden
                               ? ax::kApplicationHidden
                               : ax::kApplicationShown;
        if (event.pid == pid_ && wants(name, 0, pid_)) deliver(appRef(), name);
        break;
      }
      case DesktopEventType::titleChanged:
        windowNotice(ax::kTitleChanged);
        break;
      case DesktopEventType::activeWindowChanged:
        if (event.pid == pid_ && event.window) {
          for (const char* name : {ax::kFocusedWindowChanged, ax::kMainWindowChanged})
            if (wants(name, event.window, pid_)) deliver(windowRef(event.window, pid_), name);
          if (event.previousPid != pid_ && wants(ax::kApplicationActivated, 0, pid_))
            deliver(appRef(), ax::kApplicationActivated);
        } else if (event.previousPid == pid_ && wants(ax::kApplicationDeactivated, 0, pid_)) {
          deliver(appRef(), ax::kApplicationDeactivated);
        }
        break;
      case DesktopEventType::currentDesktopChanged:
      case DesktopEventType::frameChanged:
        break;
    }
  }

  std::shared_ptr<X11Desktop> desktop_;
  int32_t pid_;
  AXObserverCallback callback_;
  std::vector<Registration> registrations_;
  int token_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace

X11Accessibility::X11Accessibility(std::shared_ptr<X11Desktop> desktop)
    : desktop_(std::move(desktop)) {}

bool X11Accessibility::isProcessTrusted() const {
  return desktop_->wmSupports("_NET_MOVERESIZE_WINDOW");
}

std::string X11Accessibility::missingTrustReason() const {
  if (isProcessTrusted()) return {};
  if (!desktop_->wmSupportsAnything())
    return "No window manager that follows the EWMH standard is running, so Tessellon cannot "
           "move or resize windows. Start one (openbox, xfwm4, KWin or Mutter, for example); "
           "Tessellon carries on by itself once it runs.";
  return "The window manager does not let other programs move and resize windows (it lacks "
         "_NET_MOVERESIZE_WINDOW). Switch to one that does (openbox, xfwm4, KWin or Mutter, for "
         "example); Tessellon carries on by itself once it runs.";
}

AXElementRef X11Accessibility::systemWideElement() const {
  return std::make_shared<X11Element>(desktop_, AXElementKind::systemWide, 0, 0);
}

AXElementRef X11Accessibility::applicationElement(int32_t pid) const {
  return std::make_shared<X11Element>(desktop_, AXElementKind::application, pid, 0);
}

AXElementRef X11Accessibility::windowElement(uint32_t window) const {
  return std::make_shared<X11Element>(desktop_, AXElementKind::window, desktop_->pidOf(window),
                                      window);
}

AXResult<AXObserverRef> X11Accessibility::createObserver(int32_t pid, AXObserverCallback callback) {
  AXResult<AXObserverRef> result;
  if (pid <= 0 || !callback) {
    result.error = AXError::illegalArgument;
    return result;
  }
  result.error = AXError::success;
  result.value = std::make_shared<X11Observer>(desktop_, pid, std::move(callback));
  return result;
}

}  // namespace tessellon
