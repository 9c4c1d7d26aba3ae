// The simulated desktop's input: the pointer and its buttons (with window
// dragging by the title bar), modifier keys, key presses and the path each
// event takes, which is the X11 backend's: the session event taps first (a
// filtering tap, where one is allowed, may remove the event), then the local
// monitors when the event is sent to one of this program's windows or the
// global ones otherwise, then the hot key that grabbed a key press, and
// finally the frontmost application.
#include <algorithm>
#include <cmath>

#include "platform/dispatch.h"
#include "platform/keys.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_screens.h"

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

InputEvent SimDesktop::makeEvent(EventType type) {
  InputEvent e;
  e.type = type;
  e.modifierFlags = flags_;
  e.location = mouse_;
  e.globalLocation = Point{mouse_.x, primaryTop() - mouse_.y};
  // Distinct events never share a timestamp, even when the clock stands
  // still: the next one is a millisecond later (the X server's resolution).
  lastEventTime_ = std::max(queue_->now(), lastEventTime_ + 0.001);
  e.timestamp = lastEventTime_;
  bool keyboard =
      type == EventType::keyDown || type == EventType::keyUp || type == EventType::flagsChanged;
  if (keyboard) {
    // The focused window of the frontmost application has the keyboard.
    e.windowNumber = frontmost_ ? focusedWindow(*frontmost_).value_or(0) : 0;
  } else {
    e.windowNumber = buttons_ ? pressTarget_ : windowAt(mouse_);
  }
  const Window* w = findWindow(e.windowNumber);
  const App* owner = w ? findApp(w->pid) : nullptr;
  e.isOwnWindow = (w && isOwnPanel(*w)) || (owner && owner->isOwn);
  return e;
}

void SimDesktop::dispatchEvent(const InputEvent& event, const Grab& grab) {
  Receivers receivers;
  for (const auto& [ref, tap] : taps_)
    if (tap.enabled && inMask(tap.mask, event.type)) receivers.push_back(ref);
  if (!event.isOwnWindow)
    for (const auto& [ref, monitor] : monitors_)
      if (!monitor.local && inMask(monitor.mask, event.type)) receivers.push_back(ref);
  std::weak_ptr<SimDesktop> weak = weak_from_this();
  queue_->async([weak, event, grab, receivers = std::move(receivers)] {
    if (auto self = weak.lock()) self->routeEvent(event, grab, receivers);
  });
}

bool SimDesktop::routeEvent(InputEvent event, const Grab& grab, const Receivers& receivers) {
  auto hears = [&](uint64_t ref) {
    return std::find(receivers.begin(), receivers.end(), ref) != receivers.end();
  };
  // Session taps see everything first.
  auto taps = taps_;
  for (auto& [ref, tap] : taps) {
    if (!taps_.count(ref) || !hears(ref)) continue;
    bool pass = tap.handler(event);
    if (!pass && tap.option == EventTapOption::filtering) return false;
  }
  // Our own windows' input goes to the local monitors (whichever are there
  // when it is routed, as the toolkit delivers it), everything else to the
  // global ones; a grabbed key never reaches our windows.
  bool local = event.isOwnWindow;
  auto monitors = monitors_;
  for (auto& [ref, monitor] : monitors) {
    if (!monitors_.count(ref) || monitor.local != local || !inMask(monitor.mask, event.type) ||
        (!local && !hears(ref)))
      continue;
    if (local) {
      if (grab.grabbed) continue;
      auto passed = monitor.localHandler(event);
      if (!passed) return false;
      event = *passed;
    } else {
      monitor.global(event);
    }
  }
  if (grab.grabbed) {
    if (grab.id)
      if (auto handler = hotKeyHandler_) handler(HotKeyEvent{*grab.id});
    return false;
  }
  if (event.type == EventType::keyDown && frontmost_)
    keysDelivered_.push_back(std::to_string(*frontmost_) + ":" + std::to_string(event.keyCode));
  return true;
}

uint32_t SimDesktop::windowAt(Point location) const {
  for (uint32_t id : stacking_) {
    const Window* w = findWindow(id);
    if (w && isOnScreen(*w) && fromTopLeft(w->frame).holdsPointer(location) &&
        takesPointerAt(*w, location))
      return id;
  }
  return 0;
}

bool SimDesktop::takesPointerAt(const Window& w, Point location) const {
  if (!isOwnPanel(w)) return true;
  // Ours, as the X11 backend sets them: click-through is an empty input
  // region, and a shape is the input region too.
  if (w.ownTraits->clickThrough) return false;
  if (!w.ownShape) return true;
  // The pixel the pointer is on, from the window's top-left corner (its top
  // row holds the pointer at the frame's top edge, see holdsPointer).
  const Rect frame = fromTopLeft(w.frame);
  const double x = std::floor(location.x - frame.minX()), y = std::floor(frame.maxY() - location.y);
  return std::any_of(w.ownShape->begin(), w.ownShape->end(), [&](const PixelRect& r) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
  });
}

Point SimDesktop::confinedPointer(Point location) const {
  const std::vector<ScreenInfo> list = screens_->screens();
  if (list.empty()) return location;
  double minX = list.front().frame.minX(), maxX = list.front().frame.maxX();
  double minY = list.front().frame.minY(), maxY = list.front().frame.maxY();
  for (const ScreenInfo& screen : list) {
    minX = std::min(minX, screen.frame.minX());
    maxX = std::max(maxX, screen.frame.maxX());
    minY = std::min(minY, screen.frame.minY());
    maxY = std::max(maxY, screen.frame.maxY());
  }
  return Point{std::clamp(location.x, minX, std::max(minX, maxX - 1)),
               std::clamp(location.y, std::min(minY + 1, maxY), maxY)};
}

void SimDesktop::moveMouse(Point location) {
  if (buttons_) {
    mouseDrag(location);
    return;
  }
  mouse_ = confinedPointer(location);
  noteInput(EventType::mouseMoved);
  dispatchEvent(makeEvent(EventType::mouseMoved));
}

void SimDesktop::mouseDown(Point location, uint32_t button) {
  EventType type = button == kLeftMouseButton    ? EventType::leftMouseDown
                   : button == kRightMouseButton ? EventType::rightMouseDown
                                                 : EventType::otherMouseDown;
  location = confinedPointer(location);
  mouse_ = location;
  if (!buttons_) pressTarget_ = windowAt(location);
  buttons_ |= button;
  noteInput(type);
  dispatchEvent(makeEvent(type));
  // The buttons openbox focuses and raises a window with (its stock "Client"
  // bindings); side buttons do neither.
  if (button != kLeftMouseButton && button != kRightMouseButton && button != kOtherMouseButton)
    return;
  uint32_t id = windowAt(location);
  if (!id) return;
  const Window* w = findWindow(id);
  // Our panels have no title bar to drag, and one that never takes the focus
  // is no window manager's (override-redirect on X11): a press leaves the
  // focus where it was.
  if (isOwnPanel(*w)) {
    if (!w->ownTraits->neverFocused) focusWindow(id);
    return;
  }
  bool inTitleBar = button == kLeftMouseButton && !w->sheetParent &&
                    fromTopLeft(w->frame).maxY() - location.y <= kTitleBarHeight;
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
  location = confinedPointer(location);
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
  mouse_ = confinedPointer(location);
  InputEvent e = makeEvent(type);  // still sent to the window pressed in
  buttons_ &= ~button;
  noteInput(type);
  dispatchEvent(e);
  if (button == kLeftMouseButton) dragWindow_ = 0;
}

void SimDesktop::scroll(double deltaX, double deltaY) {
  InputEvent e = makeEvent(EventType::scrollWheel);
  e.deltaX = e.scrollingDeltaX = deltaX;
  e.deltaY = e.scrollingDeltaY = deltaY;
  noteInput(EventType::scrollWheel);
  dispatchEvent(e);
}

void SimDesktop::scrollPrecise(double pointsX, double pointsY, uint32_t phase,
                               uint32_t momentumPhase) {
  InputEvent e = makeEvent(EventType::scrollWheel);
  e.hasPreciseScrollingDeltas = true;
  e.scrollingDeltaX = pointsX;
  e.scrollingDeltaY = pointsY;
  e.deltaX = pointsX / kScrollPointsPerLine;
  e.deltaY = pointsY / kScrollPointsPerLine;
  e.phase = phase;
  e.momentumPhase = momentumPhase;
  noteInput(EventType::scrollWheel);
  dispatchEvent(e);
}

void SimDesktop::setModifierFlags(uint64_t flags) {
  flags_ = flags & ~keys::kModifierFunction;  // X11 has no function-key modifier
  noteInput(EventType::flagsChanged);
  dispatchEvent(makeEvent(EventType::flagsChanged));
}

void SimDesktop::pressKey(uint16_t keyCode, uint64_t modifierFlags, const std::string& characters) {
  // The grab is decided when the key goes down, as the X server does.
  Grab grab;
  uint32_t mask = keys::carbonModifiersFromFlags(modifierFlags);
  for (const auto& [ref, key] : hotKeys_)
    if (key.keyCode == keyCode && key.modifiers == mask) grab = Grab{true, key.id};
  for (EventType type : {EventType::keyDown, EventType::keyUp}) {
    InputEvent e = makeEvent(type);
    e.keyCode = keyCode;
    e.modifierFlags = modifierFlags & ~keys::kModifierFunction;
    e.characters = characters;
    e.charactersIgnoringModifiers = characters;
    noteInput(type);
    dispatchEvent(e, grab);
    grab.id.reset();  // the release fires no hot key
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

void SimDesktop::setGlobalMonitorsAvailable(bool available) {
  globalMonitorsAvailable_ = available;
}

}  // namespace tessellon
