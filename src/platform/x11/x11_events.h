// User input on X11: XInput2 raw events on the root window for global
// monitors and listen-only taps, a Qt event filter for local monitors (events
// to this program's own windows), the pointer and modifier state from the
// server, and idle time from the screen-saver extension.
//
// Routing: a raw event goes to the taps, and to the global monitors only when
// it is sent to another application's window: keys by the focus window,
// pointer events by the window under the pointer (or the one a held button
// was pressed in). While a popup of ours shows, Qt's grab makes all input
// ours. Our own windows' events reach the local monitors through Qt. Both
// paths stamp an event with its X server time, so one physical event has one
// timestamp.
#pragma once

#include <QPointer>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/events.h"
#include "platform/x11/x11_desktop.h"

namespace tessellon {

// The X server's millisecond clock wraps after 49.7 days: extends a 32-bit
// time to 64 bits, taking the value nearest the latest time seen.
uint64_t extendServerTime(uint64_t latest, uint32_t time);

// One scroll valuator of an input device (XInput 2.1 scroll class): its
// number, direction and the valuator distance of one wheel notch (negative
// when the device scrolls the other way).
struct X11ScrollAxis {
  uint16_t valuator = 0;
  bool vertical = true;
  double increment = 1;
};

// The line deltas (positive: up, left) of a raw event's valuator changes
// (valuator number to change); none when no scroll valuator moved.
std::optional<std::pair<double, double>> scrollLines(const std::vector<X11ScrollAxis>& axes,
                                                     const std::map<uint16_t, double>& changes);

// The scroll valuators of one input device, and whether it is a touchpad.
struct X11ScrollDevice {
  std::vector<X11ScrollAxis> axes;
  bool touchpad = false;
};

// A raw motion's valuator changes as pointer motion and scrolling.
struct X11RawMotion {
  bool moved = false;  // a valuator other than a scroll one changed, or none did
  std::optional<std::pair<double, double>> lines;  // scroll lines (scrollLines)
  bool touchpad = false;
};

// Splits a raw motion by the scroll valuators of the device that produced it
// (`source`): the valuator numbers are its own. A master device's scroll
// valuators are those of whichever device last moved it, so they never
// count, and a device with none (a pen: pressure, tilt) only moves the
// pointer. Scrolling the server emulated from wheel buttons (`emulated`) is
// not scrolling again.
X11RawMotion splitRawMotion(const std::map<uint16_t, X11ScrollDevice>& devices, uint16_t source,
                            const std::map<uint16_t, double>& changes, bool emulated);

// The program's bits (pressedMouseButtons) of the pointer buttons an XInput
// button mask holds (bit n: X button n): left, right, middle, then 8 and up
// as the fourth bit on; the wheel's 4-7 are not buttons held.
uint32_t pressedButtonBits(const std::vector<uint32_t>& xiButtonMask);

// The pointer buttons held, by X button number (1 left, 2 middle, 3 right, 8
// and up the others; the wheel's 4-7 are never held).
// The button clients see for a raw event's button: raw events carry the
// device's own, before the pointer's mapping (a left hand's
// `xmodmap -e "pointer = 3 2 1"`, natural scrolling's 5 and 4) turns it into
// the one every client gets. 0 when the mapping turns the button off; a button
// past the mapping's end stays as it is.
uint32_t mappedButton(const std::vector<uint8_t>& pointerMapping, uint32_t button);

class X11HeldButtons {
 public:
  // Records a press; true when no button was held before it (the server's
  // implicit grab starts).
  bool press(uint32_t button);
  // Records a release; true when no button is held after it (the grab ends).
  bool release(uint32_t button);
  // Motion now: dragged with the left button, else the right, else another,
  // else moved.
  EventType motionType() const;

 private:
  std::set<uint32_t> held_;
};

// The modifiers that the keys held down set, followed through the raw key
// events in their order. A raw event carries no modifier state, and the
// server's state asked for when the event is handled may already be past it:
// the user has let go of the modifier keys by then, and a shortcut typed
// quickly would be taken for its bare key.
class X11HeldModifiers {
 public:
  // Which modifier bit (of an X state mask) each keycode sets: the server's
  // modifier mapping, eight rows (Shift, Lock, Control, Mod1 to Mod5) of
  // `perModifier` keycodes each, 0 for none.
  void setMapping(const uint8_t* keycodes, int perModifier);
  // The keys held now: the server's keymap, a bit per keycode (32 bytes).
  void setHeld(const uint8_t* keymap);
  void press(uint8_t keycode) { held_[keycode] = true; }
  void release(uint8_t keycode) { held_[keycode] = false; }
  // The X state bits of the held modifier keys.
  uint16_t state() const;
  // The X state an event carries, given `serverState`, the server's state
  // when the event is read: the held modifier keys, and of the rest only what
  // no key down at the server now sets (a lock, a modifier latched by sticky
  // keys). A modifier key that went down after the event, its press not
  // handled yet, is not the event's: a digit typed just before Alt goes down
  // is no Option shortcut. `keysNow` is the server's keymap now (32 bytes);
  // without it the server's state is taken whole.
  uint16_t stateAt(uint16_t serverState, const uint8_t* keysNow) const;
  // Whether `serverState` holds a shortcut modifier (Shift, Control, Alt,
  // Super) beyond the held keys': only then are the keys down now worth a
  // read. The locks are no reason.
  bool needsKeysDownNow(uint16_t serverState) const;

 private:
  std::array<uint16_t, 256> bits_{};  // by keycode
  std::array<bool, 256> held_{};      // by keycode
};

// Fills the scroll fields of `event` from line deltas: a touchpad's deltas are
// precise (in points, phase "changed": X11 tells no gesture's start or end),
// a wheel's are lines.
void setScrollDeltas(InputEvent& event, double linesX, double linesY, bool touchpad);

// Raw pointer events sent to our own windows, kept until Qt delivers its copy
// of each. The server stamps the copy a window receives when it delivers it,
// which after a window manager's grab replays a click is a few milliseconds
// after the raw event: the copy takes the raw event's time instead.
class OwnPointerStamps {
 public:
  // Stamps older than this (in server milliseconds) than Qt's copy never had one.
  static constexpr uint64_t kStaleAfter = 1000;
  static constexpr size_t kMaxKept = 256;

  void add(EventType type, uint64_t rawTime);
  // The raw time of the event that Qt delivers as `type`, stamped
  // `deliveredTime`: the oldest raw event of that type stamped exactly then
  // (the older ones of the type are dropped: Qt delivers in order, so they
  // never get a copy), else the oldest stamped earlier (a window manager's
  // grab replayed it); for motion, which Qt compresses, the newest stamped no
  // later (the earlier ones are dropped). None when there is no such event.
  std::optional<uint64_t> take(EventType type, uint64_t deliveredTime);

 private:
  struct Stamp {
    EventType type;
    uint64_t time;
  };
  std::deque<Stamp> stamps_;
};

class X11Events : public Events {
 public:
  explicit X11Events(std::shared_ptr<X11Desktop> desktop);
  ~X11Events() override;

  EventHandlerRef addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler) override;
  EventHandlerRef addLocalMonitor(EventMask mask, LocalMonitorHandler handler) override;
  void removeMonitor(EventHandlerRef monitor) override;

  // Listen-only taps see every event; X11 lets no client remove other
  // clients' input, so filtering taps are refused.
  EventHandlerRef createEventTap(EventMask mask, EventTapOption option,
                                 EventTapHandler handler) override;
  void setEventTapEnabled(EventHandlerRef tap, bool enabled) override;
  bool isEventTapEnabled(EventHandlerRef tap) const override;
  void removeEventTap(EventHandlerRef tap) override;

  Point mouseLocation() const override;
  uint32_t pressedMouseButtons() const override;
  uint64_t modifierFlags() const override;
  double secondsSinceLastEvent(std::optional<EventType> type) const override;

  // Handles one input event of this program's own windows (the Qt filter calls
  // it); returns false when a local monitor consumed it.
  bool deliverLocal(const InputEvent& event);
  // An X server time in seconds on the event clock.
  double eventSeconds(uint32_t serverTime);
  // The timestamp of a pointer event of our own window that Qt delivers,
  // stamped `serverTime` by the server: the raw event's, so that both paths
  // carry one time (Qt's own when the raw event is not known).
  double ownPointerSeconds(EventType type, uint32_t serverTime);
  // Whether the window is one of this program's (a Qt window, or a client
  // window of this process).
  bool isOwnWindow(xcb_window_t window) const;

 private:
  struct Global {
    EventMask mask;
    GlobalMonitorHandler monitor;  // set for monitors
    EventTapHandler tap;           // set for taps
    bool enabled = true;
  };
  struct Local {
    EventMask mask;
    LocalMonitorHandler handler;
  };
  void startRawInput() const;
  void readScrollDevices() const;
  // Reads the pointer's mapping, which raw buttons go through.
  void readPointerMapping() const;
  // Reads the modifier mapping, and the keys held when `keysToo`.
  void readModifierKeys(bool keysToo) const;
  void onEvent(const xcb_generic_event_t* event);
  // The client (or our own window) a top-level window, frame or focus window stands for.
  xcb_window_t clientOf(xcb_window_t window) const;
  void dispatchGlobal(const InputEvent& event);
  uint16_t pointerState() const;
  // This client's pointer device (XInput), looked up once; none without one.
  std::optional<uint16_t> clientPointer() const;

  std::shared_ptr<X11Desktop> desktop_;
  int listener_ = 0;
  mutable bool rawInput_ = false;
  std::map<uint64_t, Global> globals_;
  std::map<uint64_t, Local> locals_;
  uint64_t nextRef_ = 1;
  X11HeldButtons buttonsDown_;
  mutable X11HeldModifiers modifiersDown_;
  std::optional<xcb_window_t> pressTarget_;  // the window a held button was pressed in
  uint64_t latestServerTime_ = 0;
  OwnPointerStamps ownPointer_;
  mutable std::map<uint16_t, X11ScrollDevice> scrollDevices_;  // by device id
  mutable std::optional<uint16_t> clientPointer_;              // see clientPointer()
  mutable std::vector<uint8_t> pointerMapping_;                // see mappedButton()
  std::map<uint32_t, double> lastEvent_;                       // by event type, main-queue clock
  double startedAt_ = 0;
  QPointer<QObject> filter_;  // owned by the application object
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessellon
