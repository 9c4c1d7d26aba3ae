// User input as the behaviour observes it: global monitors (events sent to
// other applications, observed only), local monitors (events sent to this
// program, which may consume them), the session event tap that sees every
// matching event first and may remove key presses from the stream, the
// pointer's location and pressed buttons, and the time since the last input.
//
// Event types carry the values the behaviour names (left mouse down 1, left
// mouse up 2, left mouse dragged 6, key down 10, flags changed 12, ...);
// an event mask has bit n for type n. Key codes are macOS virtual key codes and
// modifier flags are the NSEvent bits (shift 1<<17, control 1<<18, option
// 1<<19, command 1<<20; caps lock 1<<16, function 1<<23). Every handler runs on
// the main queue.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/geometry.h"

namespace tessellon {

enum class EventType : uint32_t {
  null = 0,
  leftMouseDown = 1,
  leftMouseUp = 2,
  rightMouseDown = 3,
  rightMouseUp = 4,
  mouseMoved = 5,
  leftMouseDragged = 6,
  rightMouseDragged = 7,
  keyDown = 10,
  keyUp = 11,
  flagsChanged = 12,
  scrollWheel = 22,
  otherMouseDown = 25,
  otherMouseUp = 26,
  otherMouseDragged = 27,
  // Notices of the event tap: the system switched it off (it then needs enabling again).
  tapDisabledByTimeout = 0xFFFFFFFEu,
  tapDisabledByUserInput = 0xFFFFFFFFu,
};

using EventMask = uint64_t;
// The mask bit of one ordinary event type (not the tap notices).
constexpr EventMask eventMaskBit(EventType type) {
  return static_cast<uint32_t>(type) < 64 ? (EventMask{1} << static_cast<uint32_t>(type)) : 0;
}

// Whether the event moves the pointer (with a button held or not).
constexpr bool isPointerMotion(EventType type) {
  return type == EventType::mouseMoved || type == EventType::leftMouseDragged ||
         type == EventType::rightMouseDragged || type == EventType::otherMouseDragged;
}

// Pressed mouse buttons, as bits.
inline constexpr uint32_t kLeftMouseButton = 1u << 0;
inline constexpr uint32_t kRightMouseButton = 1u << 1;
inline constexpr uint32_t kOtherMouseButton = 1u << 2;

// Phases of a scroll gesture, as bits (NSEventPhase): a trackpad gesture
// begins, changes and ends; momentum scrolling after the fingers lift has
// phases of its own.
inline constexpr uint32_t kEventPhaseNone = 0;
inline constexpr uint32_t kEventPhaseBegan = 1u << 0;
inline constexpr uint32_t kEventPhaseStationary = 1u << 1;
inline constexpr uint32_t kEventPhaseChanged = 1u << 2;
inline constexpr uint32_t kEventPhaseEnded = 1u << 3;
inline constexpr uint32_t kEventPhaseCancelled = 1u << 4;
inline constexpr uint32_t kEventPhaseMayBegin = 1u << 5;

// Precise scrolling deltas are in points; one line of a wheel is this many.
inline constexpr double kScrollPointsPerLine = 10;

struct InputEvent {
  EventType type = EventType::null;
  uint16_t keyCode = 0;    // key events
  std::string characters;  // key events: the text typed
  std::string charactersIgnoringModifiers;
  bool isARepeat = false;
  uint64_t modifierFlags = 0;  // NSEvent bits
  Point location;              // pointer, bottom-left screen coordinates (the program's)
  Point globalLocation;        // pointer, top-left screen coordinates (as the event tap reports it)
  // Scroll events. Positive is up (Y) and left (X). `deltaX/Y` are lines (a
  // wheel notch is one); `scrollingDeltaX/Y` are what the behaviour steps by:
  // points when `hasPreciseScrollingDeltas` (a touchpad: lines times
  // kScrollPointsPerLine), else the same lines.
  double deltaX = 0;
  double deltaY = 0;
  double scrollingDeltaX = 0;
  double scrollingDeltaY = 0;
  bool hasPreciseScrollingDeltas = false;
  uint32_t phase = kEventPhaseNone;  // kEventPhase... bits
  uint32_t momentumPhase = kEventPhaseNone;
  // The window the event was sent to: the keyboard focus for key and
  // modifier events, the window under the pointer for pointer events (the
  // window pressed in while a button is held). Its window number (0 when
  // none is known) and whether it is one of this program's own windows.
  uint32_t windowNumber = 0;
  bool isOwnWindow = false;
  // Seconds on the event clock. One physical event has one timestamp on
  // every path that delivers it (a tap, a monitor, a window), so a second
  // arrival can be recognised; compare it only with other events' timestamps.
  double timestamp = 0;
};

// A monitor or event tap; 0 is none.
struct EventHandlerRef {
  uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  bool operator==(const EventHandlerRef&) const = default;
};

using GlobalMonitorHandler = std::function<void(const InputEvent&)>;
// Returns the event to pass on (possibly changed), or none to consume it.
using LocalMonitorHandler = std::function<std::optional<InputEvent>(const InputEvent&)>;
// Returns true to pass the event on, false to remove it from the stream (only
// a filtering tap can remove events). Tap notices arrive with their type and
// an event that carries only that type.
using EventTapHandler = std::function<bool(const InputEvent&)>;

enum class EventTapOption { filtering, listenOnly };

class Events {
 public:
  virtual ~Events() = default;

  // Events of the mask sent to other applications (never those sent to one
  // of this program's windows); none when it cannot be made.
  virtual EventHandlerRef addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler) = 0;
  // Events of the mask sent to this program's own windows.
  virtual EventHandlerRef addLocalMonitor(EventMask mask, LocalMonitorHandler handler) = 0;
  virtual void removeMonitor(EventHandlerRef monitor) = 0;

  // A session-wide tap for the mask, enabled once created; none when the
  // system refuses one (X11 refuses every filtering tap). A tap sees events
  // sent to every window, this program's too, before the monitors do; a hot
  // key's press reaches taps and global monitors before the hot-key handler.
  virtual EventHandlerRef createEventTap(EventMask mask, EventTapOption option,
                                         EventTapHandler handler) = 0;
  virtual void setEventTapEnabled(EventHandlerRef tap, bool enabled) = 0;
  virtual bool isEventTapEnabled(EventHandlerRef tap) const = 0;
  virtual void removeEventTap(EventHandlerRef tap) = 0;

  // The pointer, bottom-left screen coordinates (NSEvent.mouseLocation).
  virtual Point mouseLocation() const = 0;
  // Bits of the mouse buttons held now (NSEvent.pressedMouseButtons).
  virtual uint32_t pressedMouseButtons() const = 0;
  // The modifier keys held now (NSEvent bits).
  virtual uint64_t modifierFlags() const = 0;
  // Seconds since the last input event of that type anywhere in the session;
  // none means any input event. Large when there was none.
  virtual double secondsSinceLastEvent(std::optional<EventType> type) const = 0;
};

// The process-wide input source (installed with the platform, see platform.h).
Events& events();

}  // namespace tessellon
