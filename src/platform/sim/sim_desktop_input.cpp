// The simulated desktop's input: the pointer and its buttons (with window
// dragging by the title bar), modifier keys, key presses and the path each
// event takes, which is the system's: the session event taps first (a
// filtering tap may remove the event), then a matching hot key takes a key
// press, then the local monitors when this program is frontmost or the global
// ones otherwise, and finally the frontmost application.
#include "platform/dispatch.h"
#include "platform/keys.h"
#include "platform/sim/sim_desktop.h"

namespace tessellon {
namespace {

constexpr double kTitleBarHeight = 28;

bool inMask(EventMask mask, EventType type) { return (mask & eventMaskBit(type)) != 0; }

}  // namespace

void SimDesktop::noteInput(EventType type) {
  double now = queue_->now();
  lastInput_[static_cast<uint32_t>(type)] = now;
  lastAnyInput_ = now;
}

InputEvent SimDesktop::makeEvent(EventType type) const {
  InputEvent e;
  e.type = type;
  e.modifierFlags = flags_;
  e.location = mouse_;
  e.globalLocation = Point{mouse_.x, primaryTop() - mouse_.y};
  e.timestamp = queue_->now();
  return e;
}

void SimDesktop::dispatchEvent(const InputEvent& event) {
  std::weak_ptr<SimDesktop> weak = weak_from_this();
  queue_->async([weak, event] {
    if (auto self = weak.lock()) self->routeEvent(event);
  });
}

bool SimDesktop::routeEvent(InputEvent event) {
  // Session taps see everything first.
  auto taps = taps_;
  for (auto& [ref, tap] : taps) {
    if (!taps_.count(ref) || !taps_[ref].enabled || !inMask(tap.mask, event.type)) continue;
    bool pass = tap.handler(event);
    if (!pass && tap.option == EventTapOption::filtering) return false;
  }
  // A registered hot key takes the key press.
  if (event.type == EventType::keyDown) {
    uint32_t mask = keys::carbonModifiersFromFlags(event.modifierFlags);
    std::optional<HotKeyID> matched;
    for (const auto& [ref, key] : hotKeys_)
      if (key.keyCode == event.keyCode && key.modifiers == mask) matched = key.id;
    if (matched) {
      // The handler may change the registrations, so it runs after the lookup.
      if (auto handler = hotKeyHandler_) handler(HotKeyEvent{*matched});
      return false;
    }
  }
  bool local = ownPid_ != 0 && frontmost_ == ownPid_;
  auto monitors = monitors_;
  for (auto& [ref, monitor] : monitors) {
    if (!monitors_.count(ref) || monitor.local != local || !inMask(monitor.mask, event.type))
      continue;
    if (local) {
      auto passed = monitor.localHandler(event);
      if (!passed) return false;
      event = *passed;
    } else {
      monitor.global(event);
    }
  }
  if (event.type == EventType::keyDown && frontmost_)
    keysDelivered_.push_back(std::to_string(*frontmost_) + ":" + std::to_string(event.keyCode));
  return true;
}

uint32_t SimDesktop::windowAt(Point location) const {
  for (uint32_t id : stacking_) {
    const Window* w = findWindow(id);
    if (w && isOnScreen(*w) && fromTopLeft(w->frame).contains(location)) return id;
  }
  return 0;
}

void SimDesktop::moveMouse(Point location) {
  if (buttons_) {
    mouseDrag(location);
    return;
  }
  mouse_ = location;
  noteInput(EventType::mouseMoved);
  dispatchEvent(makeEvent(EventType::mouseMoved));
}

void SimDesktop::mouseDown(Point location, uint32_t button) {
  EventType type = button == kLeftMouseButton    ? EventType::leftMouseDown
                   : button == kRightMouseButton ? EventType::rightMouseDown
                                                 : EventType::otherMouseDown;
  mouse_ = location;
  buttons_ |= button;
  noteInput(type);
  dispatchEvent(makeEvent(type));
  if (button != kLeftMouseButton) return;
  uint32_t id = windowAt(location);
  if (!id) return;
  const Window* w = findWindow(id);
  bool inTitleBar = !w->sheetParent && fromTopLeft(w->frame).maxY() - location.y <= kTitleBarHeight;
  focusWindow(id);
  if (inTitleBar) {
    dragWindow_ = id;
    dragLast_ = location;
  }
}

void SimDesktop::mouseDrag(Point location) {
  EventType type = (buttons_ & kLeftMouseButton)    ? EventType::leftMouseDragged
                   : (buttons_ & kRightMouseButton) ? EventType::rightMouseDragged
                   : buttons_                       ? EventType::otherMouseDragged
                                                    : EventType::mouseMoved;
  mouse_ = location;
  noteInput(type);
  dispatchEvent(makeEvent(type));
  if (!dragWindow_) return;
  if (Window* w = findWindow(dragWindow_)) {
    Rect program = fromTopLeft(w->frame);
    program.origin.x += location.x - dragLast_.x;
    program.origin.y += location.y - dragLast_.y;
    applyFrame(*w, toTopLeft(program));
  }
  dragLast_ = location;
}

void SimDesktop::mouseUp(Point location, uint32_t button) {
  EventType type = button == kLeftMouseButton    ? EventType::leftMouseUp
                   : button == kRightMouseButton ? EventType::rightMouseUp
                                                 : EventType::otherMouseUp;
  mouse_ = location;
  buttons_ &= ~button;
  noteInput(type);
  dispatchEvent(makeEvent(type));
  if (button == kLeftMouseButton) dragWindow_ = 0;
}

void SimDesktop::scroll(double deltaX, double deltaY) {
  InputEvent e = makeEvent(EventType::scrollWheel);
  e.scrollingDeltaX = deltaX;
  e.scrollingDeltaY = deltaY;
  noteInput(EventType::scrollWheel);
  dispatchEvent(e);
}

void SimDesktop::setModifierFlags(uint64_t flags) {
  flags_ = flags;
  noteInput(EventType::flagsChanged);
  dispatchEvent(makeEvent(EventType::flagsChanged));
}

void SimDesktop::pressKey(uint16_t keyCode, uint64_t modifierFlags, const std::string& characters) {
  for (EventType type : {EventType::keyDown, EventType::keyUp}) {
    InputEvent e = makeEvent(type);
    e.keyCode = keyCode;
    e.modifierFlags = modifierFlags;
    e.characters = characters;
    e.charactersIgnoringModifiers = characters;
    noteInput(type);
    dispatchEvent(e);
  }
}

void SimDesktop::reserveHotKey(uint16_t keyCode, uint32_t carbonModifiers) {
  reservedHotKeys_.insert({keyCode, carbonModifiers});
}

void SimDesktop::deliverHotKeyEvent(const HotKeyEvent& event) {
  std::weak_ptr<SimDesktop> weak = weak_from_this();
  queue_->async([weak, event] {
    auto self = weak.lock();
    if (!self) return;
    if (auto handler = self->hotKeyHandler_) handler(event);
  });
}

void SimDesktop::disableEventTaps(EventType notice) {
  for (auto& [ref, tap] : taps_) {
    if (!tap.enabled) continue;
    tap.enabled = false;
    InputEvent e;
    e.type = notice;
    e.timestamp = queue_->now();
    std::weak_ptr<SimDesktop> weak = weak_from_this();
    uint64_t key = ref;
    queue_->async([weak, key, e] {
      auto self = weak.lock();
      if (!self) return;
      auto it = self->taps_.find(key);
      if (it == self->taps_.end()) return;
      auto handler = it->second.handler;
      handler(e);
    });
  }
}

void SimDesktop::setEventTapsAvailable(bool filtering, bool listenOnly) {
  filteringTapsAvailable_ = filtering;
  listenOnlyTapsAvailable_ = listenOnly;
}

}  // namespace tessellon
