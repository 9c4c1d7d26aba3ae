#include "platform/x11/x11_client_list_reader.h"

#include "base/listeners.h"
#include "platform/x11/x11_properties.h"

namespace tessellon {

X11ClientListReader::X11ClientListReader(std::shared_ptr<X11Connection> connection)
    : x_(std::move(connection)) {
  x_->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
  listener_ = x_->addListener([this](const xcb_generic_event_t* event) {
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (e->window == x_->root() && e->atom == x_->atom("_NET_CLIENT_LIST") &&
        !replyShowsChange(sent_, event->full_sequence))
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
  auto cookie = requestProperty(*x_, x_->root(), x_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
  sent_ = cookie.sequence;
  std::weak_ptr<bool> alive = alive_;
  x_->whenReplied<xcb_get_property_reply_t>(cookie.sequence, [this, alive](auto reply) {
    if (!alive.lock()) return;
    inFlight_ = false;
    ClientListChange change = list_.update(cardinalsIn(reply.get()));
    if (change.changed) callEach(followers_, change);
    if (dirty_) {
      dirty_ = false;
      request();
    }
  });
}

}  // namespace tessellon
