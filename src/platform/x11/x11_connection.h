// The X11 backend's one xcb connection: the atoms (interned once at start),
// the root-window event mask that the backend's parts share, the single event
// pump that runs on the main loop and hands every event to listeners, and the
// two ways of taking replies: waiting for one (a counted round trip) or
// handing it to a callback when it arrives.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/x11/x11_reply.h"

namespace tessellon {

// What the backend selects on every managed client window (one mask: the
// connection has one selection per window, whichever part makes it).
constexpr uint32_t kClientEventMask =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

// Whether the server made the change an event reports before it took our
// request `request`: an event carries the number of the last of our requests
// the server had taken. The numbers wrap, so they are compared by difference,
// which holds for a request still awaited; a number kept for longer is
// widened instead (RequestNumbers).
inline bool eventPrecedes(unsigned int eventSequence, unsigned int request) {
  return static_cast<int32_t>(eventSequence - request) < 0;
}

// Our requests' numbers counted on past the 32 bits that xcb and events carry.
// Compared by difference, 32-bit numbers turn round once 2^31 requests have
// gone by: a read or write kept from that long ago (a window left alone
// through months of input) would seem newer than today's events, and their changes be
// taken as already read. Widened, a number kept stays older. Every number
// widened must be within 2^31 of the newest one widened before (a request
// just sent, or an event just read).
class RequestNumbers {
 public:
  uint64_t widen(uint32_t sequence) {
    uint64_t number = (newest_ & ~kLow) | sequence;
    if (number + kHalf < newest_)
      number += kLow + 1;
    else if (number > newest_ + kHalf && number > kLow)
      number -= kLow + 1;
    newest_ = std::max(newest_, number);
    return number;
  }

 private:
  static constexpr uint64_t kLow = 0xffffffffu, kHalf = uint64_t{1} << 31;
  uint64_t newest_ = 0;
};

// Returns once the server has taken every request sent on `c` so far (and has
// sent what it had for `c` before its answer). For a connection that is not
// an X11Connection: the toolkit's, or a test's.
inline void syncConnection(xcb_connection_t* c) {
  adoptReply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Whether the reply to the read `read` shows the change an event reports: the
// server made it before it took the read, so the event asks for no read of
// its own. Nothing was read: false. Both numbers widened (RequestNumbers).
inline bool replyShowsChange(const std::optional<uint64_t>& read, uint64_t eventSequence) {
  return read && eventSequence < *read;
}

// Whether TESSELLON_X11_DEBUG=1 switched the X11 debug channel on.
bool x11DebugEnabled();
// A line on the X11 debug channel, when it is on.
void x11Debug(std::string_view message);

class X11Connection {
 public:
  // Opens `displayName` (null: $DISPLAY). Null with `error` set when it cannot.
  static std::shared_ptr<X11Connection> open(const char* displayName, std::string* error);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  xcb_connection_t* xcb() const { return connection_; }
  xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }
  int screenNumber() const { return screenNumber_; }
  // The selection a compositing manager of our screen owns (_NET_WM_CM_S<screen>).
  std::string compositingSelectionName() const;
  bool hasError() const;

  // The atoms of the backend's list are interned together when the connection
  // opens; a name outside it costs a round trip the first time.
  xcb_atom_t atom(std::string_view name);
  std::string atomName(xcb_atom_t atom);
  // The name of an atom already known (the start-up list, or asked for
  // before), without asking the server; null for any other.
  const std::string* knownAtomName(xcb_atom_t atom) const;

  // The keyboard mapping, fetched on first use and again on the first use
  // after the server reported a change; null when it cannot be had.
  xcb_key_symbols_t* keySymbols();

  // First event code of RandR, or -1 when the server lacks it.
  int randrEventBase() const { return randrEventBase_; }
  // XInput2 major opcode (generic events), or -1.
  int xinputOpcode() const { return xinputOpcode_; }
  bool hasScreenSaverExtension() const { return hasScreenSaver_; }
  bool hasXTest() const { return hasXTest_; }
  // X-Resource: the process of a local client's window.
  bool hasResourceExtension() const { return hasResource_; }

  // Adds `mask` to what this client selects on the root window.
  void selectRootEvents(uint32_t mask);

  // The reply of request `sequence` (a cookie's sequence), waiting for it when
  // it has not arrived yet: each wait is one round trip, counted. Null when
  // the server answered with an error (which goes to the debug channel).
  template <typename Reply>
  XReply<Reply> reply(unsigned int sequence) {
    return XReply<Reply>(static_cast<Reply*>(waitForReply(sequence)));
  }
  // The error of a checked request without a reply (null: it succeeded); a round trip.
  XReply<xcb_generic_error_t> check(xcb_void_cookie_t cookie);

  // Hands the reply of request `sequence` to `handler` once it has arrived
  // (null on error), from the event pump, in request order. Never waits. A
  // handler that may outlive its owner checks `ownerAlive` first.
  // The handler is stored once, as it is: every window tracked awaits a dozen
  // replies, and each wrapping would cost an allocation more.
  template <typename Reply, typename Handler>
  void whenReplied(unsigned int sequence, Handler&& handler) {
    pending_.push_back({sequence, [h = std::forward<Handler>(handler)](void* r) mutable {
                          h(XReply<Reply>(static_cast<Reply*>(r)));
                        }});
  }
  // Replies asked for with whenReplied that have not been handled yet.
  size_t pendingReplies() const { return pending_.size(); }
  // Handles every pending reply, waiting for those still on their way, and the
  // ones their handlers ask for. Only for start-up.
  void takeAllReplies();

  // How many times the backend waited for the server (see reply, check).
  uint64_t roundTrips() const { return roundTrips_; }
  // How many events and replies the pump has handed on so far (for benchmarks).
  uint64_t eventsDispatched() const { return eventsDispatched_; }
  uint64_t repliesHandled() const { return repliesHandled_; }
  // Waits for the server to have handled everything sent so far (one round trip).
  void sync();
  // A request's or an event's number, widened (see RequestNumbers).
  uint64_t widen(unsigned int sequence) { return requestNumbers_.widen(sequence); }

  // Every event read from the server goes to every listener, in the order added.
  using Listener = std::function<void(const xcb_generic_event_t*)>;
  int addListener(Listener listener);
  void removeListener(int token);

  // Sends what is buffered, then hands arrived replies to their handlers and
  // events to the listeners without blocking. The pump calls this; tests that
  // have no event loop may call it themselves. True when the pass ended with
  // its slice and left what had been read for the next (false also when it
  // was called from within a pass, which it leaves to finish).
  bool dispatchPending();

  // Pumps events from the Qt main loop: when the socket is readable, and
  // beforeSleep when the loop is about to sleep. Needs the application object
  // to exist.
  void attachToMainLoop();
  // Sends what is buffered, then runs the pump if anything was read outside
  // it (a blocking wait reads events and replies that the socket then no
  // longer shows); otherwise costs no system call.
  void beforeSleep();

  void flush();

  // Called before every flush of the connection (the pump's, beforeSleep's,
  // flush and sync), in the order added: requests held back to be merged
  // leave there, before what is buffered is sent.
  int addSender(std::function<void()> send);
  void removeSender(int token);

  // How long one pass of the pump runs before the rest waits for the next
  // pass (a flood must not hold up the main loop); tests shorten it.
  void setDispatchSlice(std::chrono::milliseconds slice) { dispatchSlice_ = slice; }

  // Reports an X error on the debug channel.
  void reportError(const xcb_generic_error_t& error);

 private:
  X11Connection() = default;
  void dispatch(const xcb_generic_event_t* event);
  void* waitForReply(unsigned int sequence);
  // Stops at `deadline`: a handler that sends a new request for each reply
  // (the existence checks of a long client list) keeps replies arriving.
  bool takeArrivedReplies(std::chrono::steady_clock::time_point deadline =
                              std::chrono::steady_clock::time_point::max());
  // The first awaited reply, if it has arrived.
  bool takeArrivedReply();
  // Every awaited reply the server sent before `event`.
  void takeRepliesSentBefore(const xcb_generic_event_t& event);
  void internAtoms();
  // The senders, then what is buffered.
  void sendAll();

  struct PendingReply {
    unsigned int sequence;
    std::function<void(void*)> handle;
  };

  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  int screenNumber_ = 0;
  int randrEventBase_ = -1;
  int xinputOpcode_ = -1;
  bool hasScreenSaver_ = false;
  bool hasXTest_ = false;
  bool hasResource_ = false;
  uint32_t rootMask_ = 0;
  // Looked up by name without building a string: the cache asks for atoms by
  // name for every event and reply it handles.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, xcb_atom_t, NameHash, std::equal_to<>> atoms_;
  std::unordered_map<xcb_atom_t, std::string> atomNames_;
  xcb_key_symbols_t* keySymbols_ = nullptr;
  // A keyboard mapping notice came since the table last asked for the mapping.
  bool keyboardMappingChanged_ = false;
  std::map<int, Listener> listeners_;
  std::map<int, std::function<void()>> senders_;
  int nextToken_ = 1;
  std::deque<PendingReply> pending_;
  uint64_t roundTrips_ = 0;
  RequestNumbers requestNumbers_;
  uint64_t eventsDispatched_ = 0, repliesHandled_ = 0;
  bool dispatching_ = false;
  // xcb's count of bytes read when the pump last took everything read.
  uint64_t lookedAt_ = 0;
  std::chrono::milliseconds dispatchSlice_{20};
  bool reportedError_ = false;
  QPointer<QObject> pumpContext_;  // owned by the application object
};

// Whether the owner of a reply handler still lives: it holds a flag that its
// destructor clears, and work waiting on the main queue may keep the flag
// itself past the owner, so its value decides.
inline bool ownerAlive(const std::weak_ptr<bool>& alive) {
  auto flag = alive.lock();
  return flag && *flag;
}

}  // namespace tessellon
