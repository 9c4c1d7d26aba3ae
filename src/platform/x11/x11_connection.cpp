// The xcb connection and its event pump on the Qt main loop.
#include "platform/x11/x11_connection.h"

#include "base/log.h"

#include <xcb/randr.h>
#include <xcb/screensaver.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <vector>

namespace tessellon {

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

  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c, &self->ewmh_);
  self->ewmhReady_ = xcb_ewmh_init_atoms_replies(&self->ewmh_, cookies, nullptr);

  // Monitors need RandR 1.5 announced by the client; raw events need XInput 2.
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (randr && randr->present) {
    auto* v = xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 6), nullptr);
    if (v && (v->major_version > 1 || v->minor_version >= 5)) self->randrEventBase_ = randr->first_event;
    free(v);
  }
  const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
  if (xi && xi->present) {
    auto* v = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    if (v && v->major_version >= 2) self->xinputOpcode_ = xi->major_opcode;
    free(v);
  }
  const xcb_query_extension_reply_t* ss = xcb_get_extension_data(c, &xcb_screensaver_id);
  self->hasScreenSaver_ = ss && ss->present;
  const xcb_query_extension_reply_t* xt = xcb_get_extension_data(c, &xcb_test_id);
  self->hasXTest_ = xt && xt->present;
  return self;
}

X11Connection::~X11Connection() {
  for (auto* event : deferred_) free(event);
  delete pumpContext_.data();  // stops the socket notifier before the socket goes
  if (keySymbols_) xcb_key_symbols_free(keySymbols_);
  if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
  if (connection_) xcb_disconnect(connection_);
}

bool X11Connection::hasError() const { return xcb_connection_has_error(connection_) != 0; }

xcb_atom_t X11Connection::atom(std::string_view name) {
  std::string key(name);
  if (auto it = atoms_.find(key); it != atoms_.end()) return it->second;
  auto* reply = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(key.size()), key.data()),
      nullptr);
  xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  free(reply);
  if (a != XCB_ATOM_NONE) atoms_[key] = a;
  return a;
}

xcb_key_symbols_t* X11Connection::keySymbols() {
  if (!keySymbols_) keySymbols_ = xcb_key_symbols_alloc(connection_);
  return keySymbols_;
}

std::string X11Connection::atomName(xcb_atom_t a) {
  for (const auto& [name, value] : atoms_)
    if (value == a) return name;
  auto* reply = xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, a), nullptr);
  if (!reply) return {};
  std::string name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
  free(reply);
  atoms_[name] = a;
  return name;
}

void X11Connection::selectRootEvents(uint32_t mask) {
  if ((rootMask_ | mask) == rootMask_) return;
  rootMask_ |= mask;
  xcb_change_window_attributes(connection_, root(), XCB_CW_EVENT_MASK, &rootMask_);
  xcb_flush(connection_);
}

int X11Connection::addListener(Listener listener) {
  int token = nextToken_++;
  listeners_[token] = std::move(listener);
  return token;
}

void X11Connection::removeListener(int token) { listeners_.erase(token); }

void X11Connection::dispatch(xcb_generic_event_t* event) {
  // Errors of requests nobody checks (a window that vanished meanwhile) are expected.
  if (event->response_type == 0) return;
  if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY && keySymbols_)
    xcb_refresh_keyboard_mapping(keySymbols_, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
  std::vector<int> tokens;
  tokens.reserve(listeners_.size());
  for (const auto& [token, listener] : listeners_) tokens.push_back(token);
  for (int token : tokens) {
    auto it = listeners_.find(token);  // a listener may remove another
    if (it != listeners_.end()) {
      Listener copy = it->second;
      copy(event);
    }
  }
}

void X11Connection::dispatchPending() {
  if (dispatching_) return;  // a listener's own round trip must not re-enter
  dispatching_ = true;
  while (!deferred_.empty()) {
    xcb_generic_event_t* event = deferred_.front();
    deferred_.pop_front();
    dispatch(event);
    free(event);
  }
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    dispatch(event);
    free(event);
  }
  dispatching_ = false;
  if (hasError() && !reportedError_) {
    reportedError_ = true;
    logLine("The connection to the X server was lost.");
    if (pumpContext_) pumpContext_->deleteLater();
  }
}

void X11Connection::attachToMainLoop() {
  if (pumpContext_ || !QCoreApplication::instance()) return;
  pumpContext_ = new QObject(QCoreApplication::instance());
  auto* notifier = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read,
                                       pumpContext_);
  QObject::connect(notifier, &QSocketNotifier::activated, pumpContext_,
                   [this] { dispatchPending(); });
  if (auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread())) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, pumpContext_, [this] {
      flush();
      dispatchPending();
    });
  }
}

void X11Connection::flush() { xcb_flush(connection_); }

void X11Connection::scheduleDeferred() {
  // Events read while waiting no longer show on the socket: dispatch them soon.
  if (deferred_.empty() || !pumpContext_) return;
  QMetaObject::invokeMethod(pumpContext_, [this] { dispatchPending(); }, Qt::QueuedConnection);
}

bool X11Connection::waitForEvent(const std::function<bool(const xcb_generic_event_t*)>& match,
                                 double seconds) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
  xcb_flush(connection_);
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      if (event->response_type != 0 && match(event)) {
        free(event);
        scheduleDeferred();
        return true;
      }
      deferred_.push_back(event);
    }
    if (hasError()) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      scheduleDeferred();
      return false;
    }
    pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()) + 1);
  }
}

}  // namespace tessellon
