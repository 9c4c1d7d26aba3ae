// The xcb connection and its event pump on the Qt main loop.
#include "platform/x11/x11_connection.h"

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/screensaver.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "base/listeners.h"
#include "base/log.h"

namespace tessellon {
namespace {

// Every atom the backend uses, interned in one batch when the connection opens.
constexpr const char* kAtomNames[] = {
    "WM_NAME",
    "WM_CLASS",
    "WM_CLIENT_MACHINE",
    "WM_TRANSIENT_FOR",
    "WM_NORMAL_HINTS",
    "UTF8_STRING",
    "COMPOUND_TEXT",
    "WM_STATE",
    "WM_CHANGE_STATE",
    "WM_WINDOW_ROLE",
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "EDID",
    "_GTK_FRAME_EXTENTS",
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_ACTIVE_WINDOW",
    "_NET_CURRENT_DESKTOP",
    "_NET_NUMBER_OF_DESKTOPS",
    "_NET_WORKAREA",
    "_NET_CLOSE_WINDOW",
    "_NET_MOVERESIZE_WINDOW",
    "_NET_RESTACK_WINDOW",
    "_NET_REQUEST_FRAME_EXTENTS",
    "_NET_FRAME_EXTENTS",
    "_NET_WM_NAME",
    "_NET_WM_PID",
    "_NET_WM_ICON",
    "_NET_WM_DESKTOP",
    "_NET_WM_STRUT",
    "_NET_WM_STRUT_PARTIAL",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MODAL",
    "_NET_WM_STATE_STICKY",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_SHADED",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_BELOW",
    "_NET_WM_STATE_DEMANDS_ATTENTION",
    "_NET_WM_STATE_FOCUSED",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_WINDOW_TYPE_NORMAL",
};

bool debugFromEnvironment() {
  const char* value = std::getenv("TESSELLON_X11_DEBUG");
  return value && std::strcmp(value, "1") == 0;
}

}  // namespace

bool x11DebugEnabled() {
  static const bool enabled = debugFromEnvironment();
  return enabled;
}

void x11Debug(std::string_view message) {
  if (x11DebugEnabled()) logLine(std::string("X11: ") + std::string(message));
}

std::shared_ptr<X11Connection> X11Connection::open(const char* displayName, std::string* error) {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(displayName, &screenNumber);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    if (error) {
      const char* name = displayName ? displayName : std::getenv("DISPLAY");
      *error = (name && *name) ? "the X display \"" + std::string(name) + "\" could not be opened"
                               : "no X display is set (DISPLAY is empty)";
    }
    return nullptr;
  }
  std::shared_ptr<X11Connection> self(new X11Connection());
  self->connection_ = c;
  self->screenNumber_ = screenNumber;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem && i < screenNumber; ++i) xcb_screen_next(&it);
  self->screen_ = it.data;
  if (!self->screen_) {
    if (error) *error = "the X display has no screen";
    return nullptr;
  }
  self->internAtoms();

  // Monitors need RandR 1.5 announced by the client; raw events need XInput 2.
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
  unsigned int randrVersion =
      randr && randr->present ? xcb_randr_query_version(c, 1, 6).sequence : 0;
  unsigned int xiVersion = xi && xi->present ? xcb_input_xi_query_version(c, 2, 2).sequence : 0;
  if (randrVersion) {
    auto v = self->reply<xcb_randr_query_version_reply_t>(randrVersion);
    if (v && (v->major_version > 1 || v->minor_version >= 5))
      self->randrEventBase_ = randr->first_event;
  }
  if (xiVersion) {
    auto v = self->reply<xcb_input_xi_query_version_reply_t>(xiVersion);
    if (v && v->major_version >= 2) self->xinputOpcode_ = xi->major_opcode;
  }
  const xcb_query_extension_reply_t* ss = xcb_get_extension_data(c, &xcb_screensaver_id);
  self->hasScreenSaver_ = ss && ss->present;
  const xcb_query_extension_reply_t* xt = xcb_get_extension_data(c, &xcb_test_id);
  self->hasXTest_ = xt && xt->present;
  // Without it, a request of the extension would close the connection.
  const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
  self->hasResource_ = res && res->present;
  return self;
}

X11Connection::~X11Connection() {
  delete pumpContext_.data();  // stops the socket notifier before the socket goes
  if (keySymbols_) xcb_key_symbols_free(keySymbols_);
  if (connection_) xcb_disconnect(connection_);
}

bool X11Connection::hasError() const { return xcb_connection_has_error(connection_) != 0; }

std::string X11Connection::compositingSelectionName() const {
  return "_NET_WM_CM_S" + std::to_string(screenNumber_);
}

void X11Connection::internAtoms() {
  // The list, and the one name that depends on the screen, in one batch.
  std::vector<std::string> names(std::begin(kAtomNames), std::end(kAtomNames));
  names.push_back(compositingSelectionName());
  std::vector<unsigned int> cookies;
  cookies.reserve(names.size());
  for (const std::string& name : names)
    cookies.push_back(
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.data()).sequence);
  for (size_t i = 0; i < cookies.size(); ++i) {
    auto r = reply<xcb_intern_atom_reply_t>(cookies[i]);
    if (!r || r->atom == XCB_ATOM_NONE) continue;
    atoms_[names[i]] = r->atom;
    atomNames_[r->atom] = names[i];
  }
}

xcb_atom_t X11Connection::atom(std::string_view name) {
  if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
  std::string key(name);
  x11Debug("atom " + key + " is not in the start-up list");
  auto r = reply<xcb_intern_atom_reply_t>(
      xcb_intern_atom(connection_, 0, static_cast<uint16_t>(key.size()), key.data()).sequence);
  xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  if (a != XCB_ATOM_NONE) atoms_[key] = a, atomNames_[a] = key;
  return a;
}

const std::string* X11Connection::knownAtomName(xcb_atom_t a) const {
  auto it = atomNames_.find(a);
  return it == atomNames_.end() ? nullptr : &it->second;
}

std::string X11Connection::atomName(xcb_atom_t a) {
  if (auto it = atomNames_.find(a); it != atomNames_.end()) return it->second;
  auto r = reply<xcb_get_atom_name_reply_t>(xcb_get_atom_name(connection_, a).sequence);
  if (!r) return {};
  std::string name(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
  atoms_[name] = a;
  atomNames_[a] = name;
  return name;
}

xcb_key_symbols_t* X11Connection::keySymbols() {
  if (!keySymbols_) {
    keySymbols_ = xcb_key_symbols_alloc(connection_);
  } else if (keyboardMappingChanged_ && !hasError()) {
    // The table asks for the mapping again on a notice only once a lookup has
    // taken the answer to what it asked before: a notice that came after the
    // server answered, but before any lookup, was lost, and the table kept
    // the mapping of the notice before. So a lookup first takes any answer
    // still waiting, and then the table asks for the mapping as it is now.
    xcb_key_symbols_get_keysym(keySymbols_, xcb_get_setup(connection_)->min_keycode, 0);
    xcb_mapping_notify_event_t notice{};
    notice.request = XCB_MAPPING_KEYBOARD;
    xcb_refresh_keyboard_mapping(keySymbols_, &notice);
  }
  keyboardMappingChanged_ = false;
  return keySymbols_;
}

void X11Connection::selectRootEvents(uint32_t mask) {
  if ((rootMask_ | mask) == rootMask_) return;
  rootMask_ |= mask;
  xcb_change_window_attributes(connection_, root(), XCB_CW_EVENT_MASK, &rootMask_);
  xcb_flush(connection_);
}

void* X11Connection::waitForReply(unsigned int sequence) {
  void* result = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (!xcb_poll_for_reply(connection_, sequence, &result, &error)) {
    ++roundTrips_;
    result = xcb_wait_for_reply(connection_, sequence, &error);
  }
  XReply<xcb_generic_error_t> owned(error);
  if (owned) reportError(*owned);
  return result;
}

XReply<xcb_generic_error_t> X11Connection::check(xcb_void_cookie_t cookie) {
  ++roundTrips_;
  return XReply<xcb_generic_error_t>(xcb_request_check(connection_, cookie));
}

void X11Connection::sync() {
  for (auto& [token, send] : senders_) send();
  reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus(connection_).sequence);
}

void X11Connection::reportError(const xcb_generic_error_t& error) {
  if (!x11DebugEnabled()) return;
  char line[160];
  std::snprintf(line, sizeof line, "error %u for request %u.%u (sequence %u) on resource 0x%x",
                error.error_code, error.major_code, error.minor_code, error.full_sequence,
                error.resource_id);
  x11Debug(line);
}

int X11Connection::addListener(Listener listener) {
  int token = nextToken_++;
  listeners_[token] = std::move(listener);
  return token;
}

void X11Connection::removeListener(int token) { listeners_.erase(token); }

int X11Connection::addSender(std::function<void()> send) {
  int token = nextToken_++;
  senders_[token] = std::move(send);
  return token;
}

void X11Connection::removeSender(int token) { senders_.erase(token); }

void X11Connection::sendAll() {
  for (auto& [token, send] : senders_) send();
  xcb_flush(connection_);
}

void X11Connection::dispatch(const xcb_generic_event_t* event) {
  // Errors of requests nobody checks (a window that vanished meanwhile) are expected.
  if (event->response_type == 0) {
    reportError(*reinterpret_cast<const xcb_generic_error_t*>(event));
    return;
  }
  // Noted here, asked for on the next lookup (see keySymbols).
  if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY &&
      reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request == XCB_MAPPING_KEYBOARD)
    keyboardMappingChanged_ = true;
  callEach(listeners_, event);
}

bool X11Connection::takeArrivedReply() {
  void* result = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (pending_.empty() ||
      !xcb_poll_for_reply(connection_, pending_.front().sequence, &result, &error))
    return false;
  PendingReply next = std::move(pending_.front());
  pending_.pop_front();
  XReply<xcb_generic_error_t> owned(error);
  if (owned) reportError(*owned);
  next.handle(result);  // the handler owns the reply
  ++repliesHandled_;
  return true;
}

bool X11Connection::takeArrivedReplies(std::chrono::steady_clock::time_point deadline) {
  bool took = false;
  while (!(took && std::chrono::steady_clock::now() > deadline) && takeArrivedReply()) took = true;
  return took;
}

void X11Connection::takeRepliesSentBefore(const xcb_generic_event_t& event) {
  // Already read (the server sent them before the event), so never a wait,
  // and never cut short by the slice: the event must find their state.
  while (!pending_.empty() && !eventPrecedes(event.full_sequence, pending_.front().sequence) &&
         takeArrivedReply()) {
  }
}

void X11Connection::takeAllReplies() {
  while (!pending_.empty()) {
    if (takeArrivedReplies()) continue;
    PendingReply next = std::move(pending_.front());
    pending_.pop_front();
    next.handle(waitForReply(next.sequence));
  }
}

bool X11Connection::dispatchPending() {
  if (dispatching_) return false;  // a listener's own round trip must not re-enter
  dispatching_ = true;
  sendAll();
  // A flood (a forged client list, a burst of events) is taken in slices so
  // the main loop keeps running; the rest follows on the next pass.
  auto deadline = std::chrono::steady_clock::now() + dispatchSlice_;
  bool more = false;
  auto pastDeadline = [&] { return std::chrono::steady_clock::now() > deadline; };
  for (;;) {
    // Replies first: a reply read together with later events describes the
    // state before them. Looking for one that has not arrived reads the socket.
    bool progress = takeArrivedReplies(deadline);
    // Then every event read so far, without a read of the socket for each
    // (every system call counts when the pump runs hundreds of times for a
    // burst of new windows). The replies the server sent before an event
    // (its sequence number tells) are all handled before it, even past the
    // slice: the event describes a change of the state they read.
    XReply<xcb_generic_event_t> event{pending_.empty() ? xcb_poll_for_event(connection_)
                                                       : xcb_poll_for_queued_event(connection_)};
    // Everything read until now is taken: the replies up to the first that
    // had not arrived when the socket was last read, the events in turn below.
    uint64_t looked = xcb_total_read(connection_);
    while (event) {
      takeRepliesSentBefore(*event);
      dispatch(event.get());
      ++eventsDispatched_;
      progress = true;
      if (pastDeadline()) {
        more = true;
        break;
      }
      event.reset(xcb_poll_for_queued_event(connection_));
    }
    // What the handlers asked for. Sending reads what has arrived meanwhile
    // too, and so may a handler's blocking wait.
    sendAll();
    if (more) break;
    if (progress && pastDeadline()) {  // replies may be left in xcb's buffers
      more = true;
      break;
    }
    // Nothing read since everything was looked at: what comes next makes the
    // socket readable, and the main loop calls again. Otherwise look once
    // more: replies and events read by a flush or a wait would sit in xcb's
    // buffers while the socket shows nothing. (A pass used to end only when
    // a further read found nothing, a system call more for every pass: a
    // burst of new windows takes thousands of passes.)
    if (xcb_total_read(connection_) == looked) break;
  }
  // A pass cut short by the slice leaves work behind: the next beforeSleep
  // runs the pump whatever was read.
  lookedAt_ = more ? std::numeric_limits<uint64_t>::max() : xcb_total_read(connection_);
  dispatching_ = false;
  if (more && pumpContext_)
    QMetaObject::invokeMethod(
        pumpContext_, [this] { dispatchPending(); }, Qt::QueuedConnection);
  if (hasError() && !reportedError_) {
    reportedError_ = true;
    logLine("The connection to the X server was lost.");
    pending_.clear();
    if (pumpContext_) pumpContext_->deleteLater();
  }
  return more;
}

void X11Connection::attachToMainLoop() {
  if (pumpContext_ || !QCoreApplication::instance()) return;
  pumpContext_ = new QObject(QCoreApplication::instance());
  auto* notifier = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read,
                                       pumpContext_);
  QObject::connect(notifier, &QSocketNotifier::activated, pumpContext_,
                   [this] { dispatchPending(); });
  if (auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread())) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, pumpContext_,
                     [this] { beforeSleep(); });
  }
}

void X11Connection::beforeSleep() {
  if (dispatching_) return;
  sendAll();  // requests sent outside the pump
  // Only a read outside the pump (a blocking wait, or the flush just now) can
  // have left events or replies that the socket no longer shows.
  if (xcb_total_read(connection_) != lookedAt_) dispatchPending();
}

void X11Connection::flush() { sendAll(); }

}  // namespace tessellon
