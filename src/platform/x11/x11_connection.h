// The X11 backend's one xcb connection: the interned atoms, the EWMH helper,
// the root-window event mask that the backend's parts share, and the single
// event pump that runs on the main loop and hands every event to listeners.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_keysyms.h>

#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>


namespace tessellon {

class X11Connection {
 public:
  // Opens `displayName` (null: $DISPLAY). Null with `error` set when it cannot.
  static std::shared_ptr<X11Connection> open(const char* displayName, std::string* error);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  xcb_connection_t* xcb() const { return connection_; }
  xcb_ewmh_connection_t* ewmh() { return &ewmh_; }
  xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }
  int screenNumber() const { return screenNumber_; }
  bool hasError() const;

  // Interned on first use and cached.
  xcb_atom_t atom(std::string_view name);
  std::string atomName(xcb_atom_t atom);

  // The keyboard mapping, fetched on first use and refreshed when the server
  // reports a change; null when it cannot be had.
  xcb_key_symbols_t* keySymbols();

  // First event code of RandR, or -1 when the server lacks it.
  int randrEventBase() const { return randrEventBase_; }
  // XInput2 major opcode (generic events), or -1.
  int xinputOpcode() const { return xinputOpcode_; }
  bool hasScreenSaverExtension() const { return hasScreenSaver_; }
  bool hasXTest() const { return hasXTest_; }

  // Adds `mask` to what this client selects on the root window.
  void selectRootEvents(uint32_t mask);

  // Every event read from the server goes to every listener, in the order added.
  using Listener = std::function<void(const xcb_generic_event_t*)>;
  int addListener(Listener listener);
  void removeListener(int token);

  // Reads what the server has sent without blocking and dispatches it. The pump
  // calls this; tests that have no event loop may call it themselves.
  void dispatchPending();

  // Pumps events from the Qt main loop: when the socket is readable, and before
  // the loop sleeps (replies to our own requests may have queued events that
  // the socket no longer shows). Needs the application object to exist.
  void attachToMainLoop();

  void flush();

  // Waits at most `seconds` for an event that `match` accepts, and consumes
  // it. Other events read meanwhile are kept and dispatched later, in order.
  bool waitForEvent(const std::function<bool(const xcb_generic_event_t*)>& match, double seconds);

 private:
  X11Connection() = default;
  void dispatch(xcb_generic_event_t* event);
  void scheduleDeferred();

  xcb_connection_t* connection_ = nullptr;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  xcb_screen_t* screen_ = nullptr;
  int screenNumber_ = 0;
  int randrEventBase_ = -1;
  int xinputOpcode_ = -1;
  bool hasScreenSaver_ = false;
  bool hasXTest_ = false;
  uint32_t rootMask_ = 0;
  std::unordered_map<std::string, xcb_atom_t> atoms_;
  xcb_key_symbols_t* keySymbols_ = nullptr;
  std::map<int, Listener> listeners_;
  int nextToken_ = 1;
  std::deque<xcb_generic_event_t*> deferred_;
  bool dispatching_ = false;
  bool reportedError_ = false;
  QPointer<QObject> pumpContext_;  // owned by the application object
};

}  // namespace tessellon
