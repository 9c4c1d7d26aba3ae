#include "platform/x11/x11_client_list_reader.h"

#include "base/listeners.h"
#include "platform/x11/x11_properties.h"

namespace tessellon {

X11ClientListReader::X11ClientListReader(std::shared_ptr<X11Connection> connection)
    : x_(std::move(connection)) {
  x_->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
  listener_ = x_->addListener([this](const xcb_generic_event_t* event) {
    uint8_t type = event->response_type & 0x7f;
    if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
      // A listed window going away is dropped from the list, which then no
      // longer merely continues the last read (the window cache asks for
      // these events on every client).
      xcb_window_t window =
          type == XCB_UNMAP_NOTIFY
              ? reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window
              : reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
      if (list_.contains(window)) ++departures_;
      return;
    }
    if (type != XCB_PROPERTY_NOTIFY) return;
    auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (e->window == x_->root() && e->atom == x_->atom("_NET_CLIENT_LIST") &&
        !replyShowsChange(sent_, x_->widen(event->full_sequence)))
      request();
  });
  request();
}

X11ClientListReader::~X11ClientListReader() {
  *alive_ = false;
  x_->removeListener(listener_);
}

int X11ClientListReader::follow(std::function<void(const ClientListChange&)> follower) {
  int token = nextToken_++;
  followers_[token] = std::move(follower);
  return token;
}

void X11ClientListReader::unfollow(int token) { followers_.erase(token); }

void X11ClientListReader::request() {
  // One read at a time: changes made after the server took it are read once
  // more when it is back (those made before are in its reply).
  if (inFlight_) {
    dirty_ = true;
    return;
  }
  inFlight_ = true;
  // A window manager appends the clients it takes on, so a read starts at the
  // last window known: if that window is still there, what follows it is new.
  // A list that changed otherwise has another window there, or none, and is
  // read whole. Only a change of order before that window would go unseen, so
  // the list is also read whole after as many reads of its end as the last
  // whole read found windows: each change still costs the same, however long
  // the list.
  const std::vector<uint32_t>& known = list_.windows();
  bool whole = whole_ || departures_ != departuresRead_ || known.empty() || partReadsLeft_ == 0;
  auto from = whole ? 0 : static_cast<uint32_t>(known.size() - 1);
  uint64_t departures = departures_;
  auto cookie =
      requestProperty(*x_, x_->root(), x_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, from);
  sent_ = x_->widen(cookie.sequence);
  std::weak_ptr<bool> alive = alive_;
  x_->whenReplied<xcb_get_property_reply_t>(
      cookie.sequence, [this, alive, from, departures](auto reply) {
        if (!ownerAlive(alive)) return;
        inFlight_ = false;
        // A read that starts past the end of a list grown shorter is refused.
        auto values = cardinalsIn(reply.get());
        ClientListChange change;
        if (from == 0) {
          whole_ = false;
          departuresRead_ = departures;
          partReadsLeft_ = values.size();
          change = list_.update(values);
        } else if (departures_ == departures && !values.empty() &&
                   values.front() == list_.windows()[from]) {
          // (A window that went away while the read was on its way may have
          // been dropped before the read was taken: then it is read whole.)
          --partReadsLeft_;
          change = list_.append(values.subspan(1));
        } else {
          whole_ = dirty_ = true;
        }
        if (change.changed) callEach(followers_, change);
        if (dirty_) {
          dirty_ = false;
          request();
        }
      });
}

}  // namespace tessellon
