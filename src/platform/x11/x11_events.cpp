// Input monitors over XInput2 raw events and a Qt event filter.
#include "platform/x11/x11_events.h"

#include "platform/dispatch.h"
#include "platform/keys.h"
#include "platform/x11/x11_keymap.h"

#include <xcb/screensaver.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cstdlib>

namespace tessellon {
namespace {

bool isModifierKeysym(uint32_t sym) { return sym >= 0xffe1 && sym <= 0xffee; }

// A root-window position (top-left origin, y down) as the event's location
// in the program's coordinates and its top-left global location.
void setLocation(InputEvent& e, double rootX, double rootY, const XRect& primary) {
  e.globalLocation = Point{rootX - primary.x, rootY - primary.y};
  e.location = Point{rootX - primary.x, primary.bottom() - rootY};
}

uint64_t flagsForQt(Qt::KeyboardModifiers modifiers) {
  uint64_t flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= keys::kModifierShift;
  if (modifiers & Qt::ControlModifier) flags |= keys::kModifierControl;
  if (modifiers & Qt::AltModifier) flags |= keys::kModifierOption;
  if (modifiers & Qt::MetaModifier) flags |= keys::kModifierCommand;
  return flags;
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
    e.timestamp = mainQueue().now();
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(event);
        e.type = event->type() == QEvent::KeyPress ? EventType::keyDown : EventType::keyUp;
        e.keyCode = keyCodeForKeysym(k->nativeVirtualKey()).value_or(0xffff);
        e.characters = k->text().toStdString();
        e.charactersIgnoringModifiers = e.characters;
        e.isARepeat = k->isAutoRepeat();
        e.modifierFlags = flagsForQt(k->modifiers());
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
        e.modifierFlags = flagsForQt(m->modifiers());
        setLocation(e, m->globalPosition().x(), m->globalPosition().y(), desktop_->primaryBounds());
        break;
      }
      case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(event);
        e.type = EventType::scrollWheel;
        e.scrollingDeltaX = w->pixelDelta().x() ? w->pixelDelta().x() : w->angleDelta().x() / 8.0;
        e.scrollingDeltaY = w->pixelDelta().y() ? w->pixelDelta().y() : w->angleDelta().y() / 8.0;
        e.modifierFlags = flagsForQt(w->modifiers());
        setLocation(e, w->globalPosition().x(), w->globalPosition().y(), desktop_->primaryBounds());
        break;
      }
      default:
        return false;
    }
    return !events_->deliverLocal(e);
  }

 private:
  X11Events* events_;
  std::shared_ptr<X11Desktop> desktop_;
};

}  // namespace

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
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
             XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
             XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
  xcb_input_xi_select_events(x.xcb(), x.root(), 1, &mask.header);
  x.flush();
  rawInput_ = true;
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
  if (globals_.count(monitor.value) && globals_[monitor.value].monitor) globals_.erase(monitor.value);
  locals_.erase(monitor.value);
}

EventHandlerRef X11Events::createEventTap(EventMask mask, EventTapOption option, EventTapHandler handler) {
  if (option == EventTapOption::filtering || !handler || desktop_->x().xinputOpcode() < 0) return {};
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

uint32_t X11Events::pressedMouseButtons() const {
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
  lastEvent_[static_cast<uint32_t>(event.type)] = event.timestamp;
  // Who hears it is decided when it happens: a tap disabled now misses it.
  std::vector<uint64_t> receivers;
  for (const auto& [ref, g] : globals_)
    if ((g.mask & eventMaskBit(event.type)) && (g.monitor || g.enabled)) receivers.push_back(ref);
  if (receivers.empty()) return;
  mainQueue().async([this, alive = alive_, event, receivers] {
    if (!*alive) return;
    for (uint64_t ref : receivers) {
      auto it = globals_.find(ref);
      if (it == globals_.end()) continue;
      Global g = it->second;
      if (g.monitor) g.monitor(event);
      else if (g.tap) g.tap(event);
    }
  });
}

void X11Events::onEvent(const xcb_generic_event_t* generic) {
  X11Connection& x = desktop_->x();
  if ((generic->response_type & 0x7f) != XCB_GE_GENERIC || x.xinputOpcode() < 0) return;
  auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(generic);
  if (ge->extension != x.xinputOpcode()) return;
  InputEvent e;
  e.timestamp = mainQueue().now();
  switch (ge->event_type) {
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
      auto* k = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(generic);
      xcb_key_symbols_t* symbols = x.keySymbols();
      uint32_t sym = symbols ? xcb_key_symbols_get_keysym(symbols, static_cast<xcb_keycode_t>(k->detail), 0) : 0;
      e.keyCode = keyCodeForKeysym(sym).value_or(0xffff);
      bool press = ge->event_type == XCB_INPUT_RAW_KEY_PRESS;
      e.type = isModifierKeysym(sym) ? EventType::flagsChanged : press ? EventType::keyDown : EventType::keyUp;
      if (sym >= 0x20 && sym < 0x7f) e.characters = e.charactersIgnoringModifiers = std::string(1, static_cast<char>(sym));
      break;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
      auto* b = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(generic);
      bool press = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
      uint32_t button = b->detail;
      if (button >= 4 && button <= 7) {  // wheel clicks
        if (!press) return;
        e.type = EventType::scrollWheel;
        e.scrollingDeltaY = button == 4 ? 1 : button == 5 ? -1 : 0;
        e.scrollingDeltaX = button == 6 ? 1 : button == 7 ? -1 : 0;
        break;
      }
      uint32_t bit = button == 1 ? kLeftMouseButton : button == 3 ? kRightMouseButton : kOtherMouseButton;
      buttonsDown_ = press ? (buttonsDown_ | bit) : (buttonsDown_ & ~bit);
      if (button == 1) e.type = press ? EventType::leftMouseDown : EventType::leftMouseUp;
      else if (button == 3) e.type = press ? EventType::rightMouseDown : EventType::rightMouseUp;
      else e.type = press ? EventType::otherMouseDown : EventType::otherMouseUp;
      break;
    }
    case XCB_INPUT_RAW_MOTION:
      e.type = buttonsDown_ & kLeftMouseButton    ? EventType::leftMouseDragged
               : buttonsDown_ & kRightMouseButton ? EventType::rightMouseDragged
               : buttonsDown_                     ? EventType::otherMouseDragged
                                                  : EventType::mouseMoved;
      break;
    default:
      return;
  }
  // The pointer and modifiers as they are now; raw events carry neither.
  auto pointer = x.reply<xcb_query_pointer_reply_t>(xcb_query_pointer(x.xcb(), x.root()).sequence);
  if (pointer) {
    setLocation(e, pointer->root_x, pointer->root_y, desktop_->primaryBounds());
    e.modifierFlags = eventFlagsForXState(pointer->mask);
  }
  dispatchGlobal(e);
}

}  // namespace tessellon
