// Input monitors over XInput2 raw events and a Qt event filter.
#include "platform/x11/x11_events.h"

#include <unistd.h>
#include <xcb/screensaver.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWindow>
#include <bit>
#include <cstdlib>

#include "platform/dispatch.h"
#include "platform/keys.h"
#include "platform/qt/qt_coordinates.h"
#include "platform/qt/qt_modifiers.h"
#include "platform/x11/x11_keymap.h"

namespace tessellon {
namespace {

bool isModifierKeysym(uint32_t sym) { return sym >= 0xffe1 && sym <= 0xffee; }

double fromFixed(xcb_input_fp3232_t v) { return v.integral + v.frac / 4294967296.0; }

bool qtRunsOnX() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
         QGuiApplication::platformName() == QLatin1String("xcb");
}

// Our Qt windows, when Qt runs on X11 (winId() would create the others).
bool isQtWindow(xcb_window_t window) {
  if (!qtRunsOnX()) return false;
  for (QWindow* w : QGuiApplication::allWindows())
    if (w->handle() && w->winId() == window) return true;
  return false;
}

// A popup of ours that shows (a menu), 0 when none does. Qt grabs the
// keyboard and pointer on X11 while one shows: all input goes to it.
xcb_window_t openPopup() {
  if (!qtRunsOnX()) return 0;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->type() == Qt::Popup && w->isVisible() && w->handle())
      return static_cast<xcb_window_t>(w->winId());
  return 0;
}

// The key's own symbol (with no modifier: the 1 key, not "exclam" for
// Shift+1), which gives its text; 0 when unknown.
uint32_t unshiftedKeysym(X11Connection& x, uint32_t keycode) {
  xcb_key_symbols_t* symbols = x.keySymbols();
  return symbols ? xcb_key_symbols_get_keysym(symbols, static_cast<xcb_keycode_t>(keycode), 0) : 0;
}

// A root-window position (top-left origin, y down) as the event's location
// in the program's coordinates and its top-left global location.
void setLocation(InputEvent& e, double rootX, double rootY, const XRect& primary) {
  e.globalLocation = Point{rootX - primary.x, rootY - primary.y};
  e.location = Point{rootX - primary.x, primary.bottom() - rootY};
}
// The same for Qt's global position of an event, in its points: back in pixels.
void setLocationFromQt(InputEvent& e, QPointF qtGlobal, const XRect& primary) {
  const QPointF pixel = ui::toWindowSystemPixel(qtGlobal);
  setLocation(e, pixel.x(), pixel.y(), primary);
}

// Our own windows' input, handed to the local monitors.
class LocalFilter : public QObject {
 public:
  LocalFilter(X11Events* events, std::shared_ptr<X11Desktop> desktop, QObject* parent)
      : QObject(parent), events_(events), desktop_(std::move(desktop)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only the window-level events, not their copies sent to every widget.
    if (!watched->isWindowType()) return false;
    InputEvent e;
    if (event->isInputEvent()) {
      // Qt stamps X input with the server time the raw event carries too.
      e.timestamp = events_->eventSeconds(
          static_cast<uint32_t>(static_cast<QInputEvent*>(event)->timestamp()));
    }
    auto* window = static_cast<QWindow*>(watched);
    e.isOwnWindow = true;
    if (window->handle() && QGuiApplication::platformName() == QLatin1String("xcb"))
      e.windowNumber = static_cast<uint32_t>(window->winId());
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(event);
        e.type = event->type() == QEvent::KeyPress ? EventType::keyDown : EventType::keyUp;
        // Qt's virtual key is the shifted symbol; the X key code (its scan
        // code) gives the key as the raw path names it. Events Qt did not
        // read from the server have none.
        std::optional<uint16_t> code =
            k->nativeScanCode() && qtRunsOnX()
                ? keyCodeForXKey(desktop_->x(), static_cast<uint8_t>(k->nativeScanCode()))
                : keyCodeForKeysym(k->nativeVirtualKey());
        e.keyCode = code.value_or(0xffff);
        e.characters = k->text().toStdString();
        e.charactersIgnoringModifiers = e.characters;
        e.isARepeat = k->isAutoRepeat();
        e.modifierFlags = modifierFlagsForQt(k->modifiers());
        if (isModifierKeysym(k->nativeVirtualKey())) {
          // A modifier key alone is a change of the held modifiers, as the
          // global side reports it; Qt gives the state from before the key.
          e.type = EventType::flagsChanged;
          e.characters.clear();
          e.charactersIgnoringModifiers.clear();
          e.modifierFlags = events_->modifierFlags();
        }
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        bool press = event->type() == QEvent::MouseButtonPress;
        Qt::MouseButton button = m->button();
        if (event->type() == QEvent::MouseMove) {
          Qt::MouseButtons held = m->buttons();
          e.type = held & Qt::LeftButton    ? EventType::leftMouseDragged
                   : held & Qt::RightButton ? EventType::rightMouseDragged
                   : held                   ? EventType::otherMouseDragged
                                            : EventType::mouseMoved;
        } else if (button == Qt::LeftButton) {
          e.type = press ? EventType::leftMouseDown : EventType::leftMouseUp;
        } else if (button == Qt::RightButton) {
          e.type = press ? EventType::rightMouseDown : EventType::rightMouseUp;
        } else {
          e.type = press ? EventType::otherMouseDown : EventType::otherMouseUp;
        }
        e.modifierFlags = modifierFlagsForQt(m->modifiers());
        setLocationFromQt(e, m->globalPosition(), desktop_->primaryBounds());
        break;
      }
      case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(event);
        e.type = EventType::scrollWheel;
        // Qt gives a notch as 120; a touchpad is a touchpad device to Qt too.
        bool touchpad = w->pointingDevice() &&
                        w->pointingDevice()->type() == QInputDevice::DeviceType::TouchPad;
        setScrollDeltas(e, w->angleDelta().x() / 120.0, w->angleDelta().y() / 120.0, touchpad);
        e.modifierFlags = modifierFlagsForQt(w->modifiers());
        setLocationFromQt(e, w->globalPosition(), desktop_->primaryBounds());
        break;
      }
      default:
        return false;
    }
    if (e.type != EventType::keyDown && e.type != EventType::keyUp &&
        e.type != EventType::flagsChanged)
      e.timestamp = events_->ownPointerSeconds(
          e.type, static_cast<uint32_t>(static_cast<QInputEvent*>(event)->timestamp()));
    return !events_->deliverLocal(e);
  }

 private:
  X11Events* events_;
  std::shared_ptr<X11Desktop> desktop_;
};

}  // namespace

void OwnPointerStamps::add(EventType type, uint64_t rawTime) {
  stamps_.push_back({type, rawTime});
  if (stamps_.size() > kMaxKept) stamps_.pop_front();
}

std::optional<uint64_t> OwnPointerStamps::take(EventType type, uint64_t deliveredTime) {
  while (!stamps_.empty() && stamps_.front().time + kStaleAfter < deliveredTime)
    stamps_.pop_front();
  std::optional<size_t> found, exact;
  for (size_t i = 0; i < stamps_.size(); ++i) {
    if (stamps_[i].type != type || stamps_[i].time > deliveredTime) continue;
    if (!found || isPointerMotion(type)) found = i;
    if (!exact && stamps_[i].time == deliveredTime) exact = i;
  }
  if (!found) return std::nullopt;
  // Takes the stamp at `last` and drops the older ones of the type: they
  // never got a copy.
  auto takeThrough = [&](size_t last) {
    uint64_t time = stamps_[last].time;
    std::deque<Stamp> kept;
    for (size_t i = 0; i < stamps_.size(); ++i)
      if (i > last || stamps_[i].type != type) kept.push_back(stamps_[i]);
    stamps_ = std::move(kept);
    return time;
  };
  // Qt delivers only the last of a run of motion.
  if (isPointerMotion(type)) return takeThrough(*found);
  // A copy stamped with a raw event's own time is that event's (a window no
  // window manager replays clicks for gets it so); Qt delivers copies in
  // order, so the older raw events of the type had none (another client's
  // grab held the pointer then).
  if (exact) return takeThrough(*exact);
  uint64_t time = stamps_[*found].time;
  stamps_.erase(stamps_.begin() + static_cast<std::ptrdiff_t>(*found));
  return time;
}

uint64_t extendServerTime(uint64_t latest, uint32_t time) {
  constexpr uint64_t kWrap = uint64_t{1} << 32;
  uint64_t candidate = (latest & ~(kWrap - 1)) | time;
  if (candidate + kWrap / 2 < latest)
    candidate += kWrap;  // wrapped since
  else if (candidate > latest + kWrap / 2 && candidate >= kWrap)
    candidate -= kWrap;  // from before a wrap
  return candidate;
}

std::optional<std::pair<double, double>> scrollLines(const std::vector<X11ScrollAxis>& axes,
                                                     const std::map<uint16_t, double>& changes) {
  bool moved = false;
  double x = 0, y = 0;
  for (const X11ScrollAxis& axis : axes) {
    auto it = changes.find(axis.valuator);
    if (it == changes.end() || axis.increment == 0) continue;
    // X11 scrolls down and right for positive values; the program's deltas
    // are positive up and left.
    double lines = -it->second / axis.increment;
    (axis.vertical ? y : x) += lines;
    moved = true;
  }
  if (!moved) return std::nullopt;
  return std::make_pair(x, y);
}

X11RawMotion splitRawMotion(const std::map<uint16_t, X11ScrollDevice>& devices, uint16_t source,
                            const std::map<uint16_t, double>& changes, bool emulated) {
  X11RawMotion motion;
  auto device = devices.find(source);
  if (device == devices.end()) {
    motion.moved = true;
    return motion;
  }
  motion.moved = changes.empty();
  for (const auto& [valuator, value] : changes) {
    bool scrollAxis = false;
    for (const X11ScrollAxis& axis : device->second.axes) scrollAxis |= axis.valuator == valuator;
    motion.moved |= !scrollAxis;
  }
  if (!emulated) motion.lines = scrollLines(device->second.axes, changes);
  motion.touchpad = device->second.touchpad;
  return motion;
}

uint32_t pressedButtonBits(const std::vector<uint32_t>& xiButtonMask) {
  auto held = [&](size_t button) {
    return button / 32 < xiButtonMask.size() && (xiButtonMask[button / 32] >> (button % 32)) & 1;
  };
  uint32_t bits = 0;
  if (held(1)) bits |= kLeftMouseButton;
  if (held(3)) bits |= kRightMouseButton;
  if (held(2)) bits |= kOtherMouseButton;
  for (size_t button = 8; button < 8 + 29; ++button)
    if (held(button)) bits |= 1u << (button - 5);
  return bits;
}

uint32_t mappedButton(const std::vector<uint8_t>& pointerMapping, uint32_t button) {
  return button >= 1 && button <= pointerMapping.size() ? pointerMapping[button - 1] : button;
}

bool X11HeldButtons::press(uint32_t button) {
  bool first = held_.empty();
  held_.insert(button);
  return first;
}

bool X11HeldButtons::release(uint32_t button) {
  held_.erase(button);
  return held_.empty();
}

EventType X11HeldButtons::motionType() const {
  return held_.count(1)   ? EventType::leftMouseDragged
         : held_.count(3) ? EventType::rightMouseDragged
         : !held_.empty() ? EventType::otherMouseDragged
                          : EventType::mouseMoved;
}

void X11HeldModifiers::setMapping(const uint8_t* keycodes, int perModifier) {
  bits_.fill(0);
  for (int modifier = 0; modifier < 8; ++modifier)
    for (int k = 0; k < perModifier; ++k)
      if (uint8_t code = keycodes[modifier * perModifier + k])
        bits_[code] |= static_cast<uint16_t>(1u << modifier);
}

void X11HeldModifiers::setHeld(const uint8_t* keymap) {
  for (size_t code = 0; code < held_.size(); ++code)
    held_[code] = (keymap[code / 8] >> (code % 8)) & 1;
}

uint16_t X11HeldModifiers::state() const {
  uint16_t state = 0;
  for (size_t code = 0; code < held_.size(); ++code)
    if (held_[code]) state |= bits_[code];
  return state;
}

uint16_t X11HeldModifiers::stateAt(uint16_t serverState, const uint8_t* keysNow) const {
  const uint16_t held = state();
  if (!keysNow) return static_cast<uint16_t>(held | serverState);
  uint16_t setByKeysNow = 0;
  for (size_t code = 0; code < bits_.size(); ++code)
    if ((keysNow[code / 8] >> (code % 8)) & 1) setByKeysNow |= bits_[code];
  return static_cast<uint16_t>(held | (serverState & ~setByKeysNow));
}

bool X11HeldModifiers::needsKeysDownNow(uint16_t serverState) const {
  constexpr uint16_t kShortcutBits = kXShiftMask | kXControlMask | kXMod1Mask | kXMod4Mask;
  return (serverState & kShortcutBits & ~state()) != 0;
}

void setScrollDeltas(InputEvent& e, double linesX, double linesY, bool touchpad) {
  e.deltaX = linesX;
  e.deltaY = linesY;
  e.hasPreciseScrollingDeltas = touchpad;
  double scale = touchpad ? kScrollPointsPerLine : 1;
  e.scrollingDeltaX = linesX * scale;
  e.scrollingDeltaY = linesY * scale;
  e.phase = touchpad ? kEventPhaseChanged : kEventPhaseNone;
  e.momentumPhase = kEventPhaseNone;
}

X11Events::X11Events(std::shared_ptr<X11Desktop> desktop) : desktop_(std::move(desktop)) {
  listener_ = desktop_->x().addListener([this](const xcb_generic_event_t* e) { onEvent(e); });
  startedAt_ = mainQueue().now();
}

X11Events::~X11Events() {
  *alive_ = false;
  desktop_->x().removeListener(listener_);
  delete filter_.data();
}

void X11Events::startRawInput() const {
  if (rawInput_) return;
  X11Connection& x = desktop_->x();
  if (x.xinputOpcode() < 0) return;
  struct {
    xcb_input_event_mask_t header;
    uint32_t bits;
  } masks[] = {
      {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
       XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
           XCB_INPUT_XI_EVENT_MASK_RAW_MOTION},
      // Devices coming and going change the scroll valuators.
      {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY}};
  xcb_input_xi_select_events(x.xcb(), x.root(), 2, &masks[0].header);
  x.flush();
  rawInput_ = true;
  readPointerMapping();
  readModifierKeys(true);
  readScrollDevices();
}

void X11Events::readModifierKeys(bool keysToo) const {
  // Waited for, as the pointer's mapping below.
  X11Connection& x = desktop_->x();
  auto keymapCookie = keysToo ? xcb_query_keymap(x.xcb()) : xcb_query_keymap_cookie_t{};
  auto mapping =
      x.reply<xcb_get_modifier_mapping_reply_t>(xcb_get_modifier_mapping(x.xcb()).sequence);
  if (mapping)
    modifiersDown_.setMapping(xcb_get_modifier_mapping_keycodes(mapping.get()),
                              mapping->keycodes_per_modifier);
  if (!keysToo) return;
  if (auto keymap = x.reply<xcb_query_keymap_reply_t>(keymapCookie.sequence))
    modifiersDown_.setHeld(keymap->keys);
}

void X11Events::readPointerMapping() const {
  // Waited for: the raw events read after a change of the mapping are
  // handled after it, and must go through the new one.
  X11Connection& x = desktop_->x();
  auto reply = x.reply<xcb_get_pointer_mapping_reply_t>(xcb_get_pointer_mapping(x.xcb()).sequence);
  pointerMapping_.clear();
  // (Read only as far as the server's length covers it.)
  if (!reply || sizeof(*reply) + reply->map_len > 32 + size_t{4} * reply->length) return;
  const uint8_t* map = xcb_get_pointer_mapping_map(reply.get());
  pointerMapping_.assign(map, map + reply->map_len);
}

void X11Events::readScrollDevices() const {
  X11Connection& x = desktop_->x();
  scrollDevices_.clear();
  auto reply = x.reply<xcb_input_xi_query_device_reply_t>(
      xcb_input_xi_query_device(x.xcb(), XCB_INPUT_DEVICE_ALL).sequence);
  if (!reply) return;
  for (auto info = xcb_input_xi_query_device_infos_iterator(reply.get()); info.rem;
       xcb_input_xi_device_info_next(&info)) {
    X11ScrollDevice device;
    for (auto c = xcb_input_xi_device_info_classes_iterator(info.data); c.rem;
         xcb_input_device_class_next(&c)) {
      if (c.data->type == XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL) {
        auto* scroll = reinterpret_cast<const xcb_input_scroll_class_t*>(c.data);
        device.axes.push_back(X11ScrollAxis{scroll->number,
                                            scroll->scroll_type == XCB_INPUT_SCROLL_TYPE_VERTICAL,
                                            fromFixed(scroll->increment)});
      } else if (c.data->type == XCB_INPUT_DEVICE_CLASS_TYPE_TOUCH) {
        // A touch surface that moves the pointer is a touchpad (as Qt tells it).
        auto* touch = reinterpret_cast<const xcb_input_touch_class_t*>(c.data);
        if (touch->mode == XCB_INPUT_TOUCH_MODE_DEPENDENT) device.touchpad = true;
      }
    }
    if (!device.axes.empty()) scrollDevices_[info.data->deviceid] = std::move(device);
  }
}

double X11Events::eventSeconds(uint32_t serverTime) {
  uint64_t time = extendServerTime(latestServerTime_, serverTime);
  latestServerTime_ = std::max(latestServerTime_, time);
  return static_cast<double>(time) / 1000.0;
}

double X11Events::ownPointerSeconds(EventType type, uint32_t serverTime) {
  const uint64_t delivered = extendServerTime(latestServerTime_, serverTime);
  // The raw event left the server before the window's copy: take what has
  // arrived on our connection first (nothing happens when the pump is
  // running). A pass of the pump ends with its slice, and on a loaded machine
  // the raw event can be behind what one pass takes: passes follow until it
  // is found or nothing read is left (one pass without raw input, which
  // leaves nothing to find).
  auto takeArrived = [&] {
    for (;;) {
      const bool more = desktop_->x().dispatchPending();
      auto raw = ownPointer_.take(type, delivered);
      if (raw || !more || !rawInput_) return raw;
    }
  };
  auto raw = takeArrived();
  if (!raw && rawInput_) {
    // On a loaded machine the server can write Qt's copy to Qt's connection
    // before it has written the raw event to ours. The raw event comes first
    // in what the server sends us, so one round trip brings it.
    desktop_->x().sync();
    raw = takeArrived();
  }
  return raw ? static_cast<double>(*raw) / 1000.0 : eventSeconds(serverTime);
}

bool X11Events::isOwnWindow(xcb_window_t window) const {
  if (window == 0) return false;
  return isQtWindow(window) || desktop_->pidOf(window) == static_cast<int32_t>(getpid());
}

xcb_window_t X11Events::clientOf(xcb_window_t window) const {
  if (window == 0 || desktop_->isClient(window) || isQtWindow(window)) return window;
  xcb_window_t client = desktop_->clientForFrame(window);
  return client ? client : window;
}

EventHandlerRef X11Events::addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler) {
  if (!handler || desktop_->x().xinputOpcode() < 0) return {};
  startRawInput();
  uint64_t ref = nextRef_++;
  globals_[ref] = Global{mask, std::move(handler), nullptr, true};
  return EventHandlerRef{ref};
}

EventHandlerRef X11Events::addLocalMonitor(EventMask mask, LocalMonitorHandler handler) {
  if (!handler) return {};
  if (!filter_ && QCoreApplication::instance()) {
    filter_ = new LocalFilter(this, desktop_, QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter_);
  }
  uint64_t ref = nextRef_++;
  locals_[ref] = Local{mask, std::move(handler)};
  return EventHandlerRef{ref};
}

void X11Events::removeMonitor(EventHandlerRef monitor) {
  if (globals_.count(monitor.value) && globals_[monitor.value].monitor)
    globals_.erase(monitor.value);
  locals_.erase(monitor.value);
}

EventHandlerRef X11Events::createEventTap(EventMask mask, EventTapOption option,
                                          EventTapHandler handler) {
  if (option == EventTapOption::filtering || !handler || desktop_->x().xinputOpcode() < 0)
    return {};
  startRawInput();
  uint64_t ref = nextRef_++;
  globals_[ref] = Global{mask, nullptr, std::move(handler), true};
  return EventHandlerRef{ref};
}

void X11Events::setEventTapEnabled(EventHandlerRef tap, bool enabled) {
  auto it = globals_.find(tap.value);
  if (it != globals_.end() && it->second.tap) it->second.enabled = enabled;
}

bool X11Events::isEventTapEnabled(EventHandlerRef tap) const {
  auto it = globals_.find(tap.value);
  return it != globals_.end() && it->second.tap && it->second.enabled;
}

void X11Events::removeEventTap(EventHandlerRef tap) {
  auto it = globals_.find(tap.value);
  if (it != globals_.end() && it->second.tap) globals_.erase(it);
}

uint16_t X11Events::pointerState() const {
  X11Connection& x = desktop_->x();
  auto reply = x.reply<xcb_query_pointer_reply_t>(xcb_query_pointer(x.xcb(), x.root()).sequence);
  return reply ? reply->mask : 0;
}

Point X11Events::mouseLocation() const {
  X11Connection& x = desktop_->x();
  auto reply = x.reply<xcb_query_pointer_reply_t>(xcb_query_pointer(x.xcb(), x.root()).sequence);
  Point p;
  if (reply) {
    XRect primary = desktop_->primaryBounds();
    p = Point{static_cast<double>(reply->root_x - primary.x),
              static_cast<double>(primary.bottom() - reply->root_y)};
  }
  return p;
}

std::optional<uint16_t> X11Events::clientPointer() const {
  if (clientPointer_) return clientPointer_;
  X11Connection& x = desktop_->x();
  // The server picks this client's pointer at its first pointer request.
  auto core = xcb_query_pointer(x.xcb(), x.root());
  auto client = xcb_input_xi_get_client_pointer(x.xcb(), XCB_NONE);
  x.reply<xcb_query_pointer_reply_t>(core.sequence);
  auto reply = x.reply<xcb_input_xi_get_client_pointer_reply_t>(client.sequence);
  if (reply && reply->set) clientPointer_ = reply->deviceid;
  return clientPointer_;
}

uint32_t X11Events::pressedMouseButtons() const {
  X11Connection& x = desktop_->x();
  // The core state has bits for buttons 1-5 only; XInput's mask has them all.
  if (auto device = x.xinputOpcode() >= 0 ? clientPointer() : std::nullopt) {
    auto reply = x.reply<xcb_input_xi_query_pointer_reply_t>(
        xcb_input_xi_query_pointer(x.xcb(), x.root(), *device).sequence);
    // (The mask is read only as far as the server's length covers it.)
    if (reply &&
        sizeof(*reply) + size_t{4} * reply->buttons_len <= 32 + size_t{4} * reply->length) {
      const uint32_t* mask = xcb_input_xi_query_pointer_buttons(reply.get());
      return pressedButtonBits(std::vector<uint32_t>(mask, mask + reply->buttons_len));
    }
    clientPointer_.reset();  // gone with a change of devices: looked up again next time
  }
  uint16_t mask = pointerState();
  uint32_t buttons = 0;
  if (mask & XCB_BUTTON_MASK_1) buttons |= kLeftMouseButton;
  if (mask & XCB_BUTTON_MASK_3) buttons |= kRightMouseButton;
  if (mask & XCB_BUTTON_MASK_2) buttons |= kOtherMouseButton;
  return buttons;
}

uint64_t X11Events::modifierFlags() const { return eventFlagsForXState(pointerState()); }

double X11Events::secondsSinceLastEvent(std::optional<EventType> type) const {
  X11Connection& x = desktop_->x();
  if (!type) {
    if (x.hasScreenSaverExtension()) {
      auto info = x.reply<xcb_screensaver_query_info_reply_t>(
          xcb_screensaver_query_info(x.xcb(), x.root()).sequence);
      if (info) return info->ms_since_user_input / 1000.0;
    }
    double latest = startedAt_;
    for (const auto& [t, at] : lastEvent_) latest = std::max(latest, at);
    return mainQueue().now() - latest;
  }
  // Without XInput 2 no input of one type is ever seen: the server's idle
  // time (input of any type) stands in for presses, so that a click or key
  // is still the user's. It cannot tell pointer motion from the key that
  // asked for a move, so no motion is known: none since the start.
  if (x.xinputOpcode() < 0) {
    return isPointerMotion(*type) ? mainQueue().now() - startedAt_
                                  : secondsSinceLastEvent(std::nullopt);
  }
  // Input of one type is known from the moment raw input is watched.
  startRawInput();
  auto it = lastEvent_.find(static_cast<uint32_t>(*type));
  return mainQueue().now() - (it != lastEvent_.end() ? it->second : startedAt_);
}

bool X11Events::deliverLocal(const InputEvent& event) {
  auto copy = locals_;
  std::optional<InputEvent> current = event;
  for (auto& [ref, local] : copy) {
    if (!locals_.count(ref) || !(local.mask & eventMaskBit(current->type))) continue;
    current = local.handler(*current);
    if (!current) return false;
  }
  return true;
}

void X11Events::dispatchGlobal(const InputEvent& event) {
  lastEvent_[static_cast<uint32_t>(event.type)] = mainQueue().now();
  // Who hears it is decided when it happens: a tap disabled now misses it.
  // Taps first, then the global monitors, which never hear our own windows' input.
  std::vector<uint64_t> receivers;
  for (const auto& [ref, g] : globals_)
    if ((g.mask & eventMaskBit(event.type)) && g.tap && g.enabled) receivers.push_back(ref);
  if (!event.isOwnWindow)
    for (const auto& [ref, g] : globals_)
      if ((g.mask & eventMaskBit(event.type)) && g.monitor) receivers.push_back(ref);
  if (receivers.empty()) return;
  mainQueue().async([this, alive = alive_, event, receivers] {
    if (!*alive) return;
    for (uint64_t ref : receivers) {
      auto it = globals_.find(ref);
      if (it == globals_.end()) continue;
      Global g = it->second;
      if (g.monitor)
        g.monitor(event);
      else if (g.tap)
        g.tap(event);
    }
  });
}

void X11Events::onEvent(const xcb_generic_event_t* generic) {
  X11Connection& x = desktop_->x();
  if ((generic->response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
    auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(generic);
    if (mapping->request == XCB_MAPPING_POINTER && rawInput_) readPointerMapping();
    if (mapping->request == XCB_MAPPING_MODIFIER && rawInput_) readModifierKeys(false);
    return;
  }
  // While a hot key of ours holds the keyboard (from its press until its key
  // comes up) the server sends us no raw key events, only the grab's core
  // ones: the keys held follow those too, or a modifier let go meanwhile
  // would count as held for every later event. (A raw event and the core
  // one of the same press say the same.)
  if (const uint8_t type = generic->response_type & 0x7f;
      type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
    const xcb_keycode_t key = reinterpret_cast<const xcb_key_press_event_t*>(generic)->detail;
    if (type == XCB_KEY_PRESS)
      modifiersDown_.press(key);
    else
      modifiersDown_.release(key);
    return;
  }
  if ((generic->response_type & 0x7f) != XCB_GE_GENERIC || x.xinputOpcode() < 0) return;
  auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(generic);
  if (ge->extension != x.xinputOpcode()) return;
  if (ge->event_type == XCB_INPUT_HIERARCHY) {
    clientPointer_.reset();
    readScrollDevices();
    readModifierKeys(true);  // a keyboard unplugged with a key down sends no release
    return;
  }
  // Key, button and motion raw events share one layout.
  if (ge->event_type != XCB_INPUT_RAW_KEY_PRESS && ge->event_type != XCB_INPUT_RAW_KEY_RELEASE &&
      ge->event_type != XCB_INPUT_RAW_BUTTON_PRESS &&
      ge->event_type != XCB_INPUT_RAW_BUTTON_RELEASE && ge->event_type != XCB_INPUT_RAW_MOTION)
    return;
  auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(generic);
  // Scrolling the server derives from a wheel notch or the other way round
  // (both directions are flagged emulated) is not a second scroll.
  bool emulated = raw->flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED;
  std::vector<InputEvent> out;
  InputEvent e;
  e.timestamp = eventSeconds(raw->time);
  bool keyboard = false;
  bool startsPress = false, endsPress = false;
  switch (ge->event_type) {
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
      uint32_t sym = unshiftedKeysym(x, raw->detail);
      e.keyCode = keyCodeForXKey(x, static_cast<uint8_t>(raw->detail)).value_or(0xffff);
      bool press = ge->event_type == XCB_INPUT_RAW_KEY_PRESS;
      const auto keycode = static_cast<uint8_t>(raw->detail);
      if (press)
        modifiersDown_.press(keycode);
      else
        modifiersDown_.release(keycode);
      e.type = isModifierKeysym(sym) ? EventType::flagsChanged
               : press               ? EventType::keyDown
                                     : EventType::keyUp;
      if (sym >= 0x20 && sym < 0x7f)
        e.characters = e.charactersIgnoringModifiers = std::string(1, static_cast<char>(sym));
      keyboard = true;
      out.push_back(e);
      break;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
      bool press = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
      // As every client gets it; a button turned off reaches none.
      uint32_t button = mappedButton(pointerMapping_, raw->detail);
      if (button == 0) return;
      if (button >= 4 && button <= 7) {  // wheel notches: one line each
        if (!press || emulated) return;
        e.type = EventType::scrollWheel;
        setScrollDeltas(e,
                        button == 6   ? 1
                        : button == 7 ? -1
                                      : 0,
                        button == 4   ? 1
                        : button == 5 ? -1
                                      : 0,
                        false);
        out.push_back(e);
        break;
      }
      startsPress = press && buttonsDown_.press(button);
      endsPress = !press && buttonsDown_.release(button);
      if (button == 1)
        e.type = press ? EventType::leftMouseDown : EventType::leftMouseUp;
      else if (button == 3)
        e.type = press ? EventType::rightMouseDown : EventType::rightMouseUp;
      else
        e.type = press ? EventType::otherMouseDown : EventType::otherMouseUp;
      out.push_back(e);
      break;
    }
    case XCB_INPUT_RAW_MOTION: {
      // Scroll valuators moving are scrolling; any other valuator is motion.
      std::map<uint16_t, double> changes;
      const uint32_t* mask = xcb_input_raw_button_press_valuator_mask(raw);
      const xcb_input_fp3232_t* values = xcb_input_raw_button_press_axisvalues(raw);
      int n = 0;
      for (int word = 0; word < raw->valuators_len; ++word)
        for (int bit = 0; bit < 32; ++bit)
          if (mask[word] & (1u << bit))
            changes[static_cast<uint16_t>(word * 32 + bit)] = fromFixed(values[n++]);
      X11RawMotion motion = splitRawMotion(scrollDevices_, raw->sourceid, changes, emulated);
      if (motion.lines) {
        InputEvent scroll = e;
        scroll.type = EventType::scrollWheel;
        setScrollDeltas(scroll, motion.lines->first, motion.lines->second, motion.touchpad);
        out.push_back(scroll);
      }
      if (motion.moved) {
        e.type = buttonsDown_.motionType();
        out.push_back(e);
      }
      break;
    }
  }
  if (out.empty()) return;
  // The pointer, modifiers and target as they are now; raw events carry none.
  auto pointerCookie = xcb_query_pointer(x.xcb(), x.root());
  auto focusCookie = keyboard ? xcb_get_input_focus(x.xcb()) : xcb_get_input_focus_cookie_t{};
  auto pointer = x.reply<xcb_query_pointer_reply_t>(pointerCookie.sequence);
  xcb_window_t target = 0;
  if (keyboard) {
    auto focus = x.reply<xcb_get_input_focus_reply_t>(focusCookie.sequence);
    xcb_window_t f = focus ? focus->focus : 0;
    // With the focus following the pointer, the keys go where the pointer is.
    if (f == XCB_INPUT_FOCUS_POINTER_ROOT) f = pointer ? pointer->child : 0;
    target = f == x.root() ? 0 : clientOf(f);
  } else {
    target = clientOf(pointer ? pointer->child : 0);
  }
  // While a popup of ours shows, Qt's grab sends it the keys and the pointer.
  if (!isOwnWindow(target))
    if (xcb_window_t popup = openPopup()) target = popup;
  if (!keyboard) {
    // From a press to the last release the window pressed in gets the
    // pointer's events (the server's implicit grab).
    if (startsPress) pressTarget_ = target;
    if (pressTarget_) target = *pressTarget_;
    if (endsPress) pressTarget_.reset();
  }
  bool own = isOwnWindow(target);
  // The modifier keys held at the event, and what the server holds now beyond
  // them that no key down now sets (the locks, a modifier latched by sticky
  // keys); a modifier key pressed since is a later event's. The keys down now
  // are read only when the server holds a modifier the held keys do not.
  const uint16_t serverState = pointer ? pointer->mask : 0;
  XReply<xcb_query_keymap_reply_t> keysNow;
  if (modifiersDown_.needsKeysDownNow(serverState))
    keysNow = x.reply<xcb_query_keymap_reply_t>(xcb_query_keymap(x.xcb()).sequence);
  const uint16_t state = modifiersDown_.stateAt(serverState, keysNow ? keysNow->keys : nullptr);
  for (InputEvent& event : out) {
    if (own && !keyboard)
      ownPointer_.add(event.type, extendServerTime(latestServerTime_, raw->time));
    if (pointer) setLocation(event, pointer->root_x, pointer->root_y, desktop_->primaryBounds());
    event.modifierFlags = eventFlagsForXState(state);
    event.windowNumber = target;
    event.isOwnWindow = own;
    dispatchGlobal(event);
  }
}

}  // namespace tessellon
