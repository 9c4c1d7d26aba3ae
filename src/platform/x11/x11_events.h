// User input on X11: XInput2 raw events on the root window for global
// monitors and listen-only taps, a Qt event filter for local monitors (events
// to this program's own windows), the pointer and modifier state from the
// server, and idle time from the screen-saver extension.
#pragma once

#include "platform/events.h"
#include "platform/x11/x11_desktop.h"

#include <QPointer>

#include <map>
#include <memory>


namespace tessellon {

class X11Events : public Events {
 public:
  explicit X11Events(std::shared_ptr<X11Desktop> desktop);
  ~X11Events() override;

  EventHandlerRef addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler) override;
  EventHandlerRef addLocalMonitor(EventMask mask, LocalMonitorHandler handler) override;
  void removeMonitor(EventHandlerRef monitor) override;

  // Listen-only taps see every event; X11 lets no client remove other
  // clients' input, so filtering taps are refused.
  EventHandlerRef createEventTap(EventMask mask, EventTapOption option, EventTapHandler handler) override;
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
  void onEvent(const xcb_generic_event_t* event);
  void dispatchGlobal(const InputEvent& event);
  uint16_t pointerState() const;

  std::shared_ptr<X11Desktop> desktop_;
  int listener_ = 0;
  mutable bool rawInput_ = false;
  std::map<uint64_t, Global> globals_;
  std::map<uint64_t, Local> locals_;
  uint64_t nextRef_ = 1;
  uint32_t buttonsDown_ = 0;
  std::map<uint32_t, double> lastEvent_;  // by event type, main-queue clock
  double startedAt_ = 0;
  QPointer<QObject> filter_;  // owned by the application object
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessellon
