// RandR monitors as the program's screens.
#include "platform/x11/x11_screens.h"

#include <xcb/randr.h>

#include "platform/dispatch.h"
#include "platform/x11/x11_properties.h"

namespace tessellon {
namespace {

constexpr int kMaxStrutReads = 1024;

}  // namespace

// Events are selected and the listener is added before the first read, so a change made after that
// read still comes in as an event. The client list is followed next, and the replies are taken in
// one go before the screens are laid out.
X11Screens::X11Screens(std::shared_ptr<X11Connection> connection) : x_(std::move(connection)) {
  x_->selectRootEvents(XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
  if (x_->randrEventBase() >= 0) {
    xcb_randr_select_input(
        x_->xcb(), x_->root(),
        XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
            XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    x_->flush();
  }
  listener_ = x_->addListener([this](const xcb_generic_event_t* e) { onEvent(e); });
  monitors_ = readMonitors();
  clientList_ = std::make_shared<X11ClientListReader>(x_);
  clientListToken_ =
      clientList_->follow([this](const ClientListChange& change) { clientListChanged(change); });
  requestWorkArea();
  x_->takeAllReplies();  // the struts of the clients there are, in one batch
  XRect primary;
  screens_ =
      describeScreens(monitors_, knownStruts(), rootWidth_, rootHeight_, &primary, workArea_);
  primaryBounds_ = primary;
}

// The listener and the client list's follower hold a bare `this` and are taken back here. Replies
// and queued observer calls that touch the object cannot be, so they look at alive_, which is
// cleared before anything else.
X11Screens::~X11Screens() {
  *alive_ = false;
  x_->removeListener(listener_);
  clientList_->unfollow(clientListToken_);
}

std::vector<ScreenInfo> X11Screens::screens() const { return screens_; }

// The screen holding most of the active window, read from the window model's
// cache: no round trip.
std::optional<ScreenInfo> X11Screens::mainScreen() const {
  if (screens_.empty()) return std::nullopt;
  if (auto bounds = activeWindowFrame_ ? activeWindowFrame_() : std::nullopt) {
    if (const ScreenInfo* best =
            screenHoldingMostOf(screens_, toProgramRect(*bounds, primaryBounds_)))
      return *best;
  }
  return screens_.front();
}

void X11Screens::setActiveWindowFrameSource(std::function<std::optional<XRect>()> source) {
  activeWindowFrame_ = std::move(source);
}

// The primary monitor's top left corner in X coordinates, which is zero in the program's: with the
// primary at 1920,0 this gives (1920, 0).
Point X11Screens::windowSystemOrigin() const {
  return Point{static_cast<double>(primaryBounds_.x), static_cast<double>(primaryBounds_.y)};
}

int X11Screens::addChangeObserver(std::function<void()> observer) {
  int token = nextToken_++;
  observers_[token] = std::move(observer);
  return token;
}

void X11Screens::removeChangeObserver(int token) { observers_.erase(token); }

void X11Screens::refresh() {
  monitors_ = readMonitors();
  update();
}

// The raw numbers are kept in struts_ and interpreted here against the root's present size, so a
// resized root needs no new read of the clients.
std::vector<Strut> X11Screens::knownStruts() const {
  std::vector<Strut> struts;
  for (const auto& [window, values] : struts_)
    if (auto s = Strut::fromValues(values, rootWidth_, rootHeight_)) struts.push_back(*s);
  return struts;
}

void X11Screens::update() {
  XRect primary;
  auto fresh =
      describeScreens(monitors_, knownStruts(), rootWidth_, rootHeight_, &primary, workArea_);
  // The primary's rectangle is compared too: coordinate conversions rest on it, so a change of it
  // alone must reach the observers.
  if (fresh == screens_ && primary == primaryBounds_) return;
  screens_ = std::move(fresh);
  primaryBounds_ = primary;
  // Observers run later from the main queue and find the new screens in place. The loop walks a
  // copy, so an observer may add or remove others, and the count() test passes over one removed
  // earlier in the same round.
  mainQueue().async([this, alive = alive_] {
    if (!*alive) return;
    auto copy = observers_;
    for (auto& [token, observer] : copy)
      if (observers_.count(token)) observer();
  });
}

void X11Screens::clientListChanged(const ClientListChange& change) {
  // Only the clients that came or went since the last read are looked at.
  bool lost = false;
  for (uint32_t window : change.removed) {
    auto it = struts_.find(window);
    if (it == struts_.end()) continue;
    // struts_ also serves as the set of known clients: one without struts has an empty entry. Only
    // the loss of a filled entry can change the screens, so only that leads to update().
    lost = lost || !it->second.empty();
    struts_.erase(it);
  }
  for (uint32_t window : change.added) {
    if (struts_.emplace(window, std::vector<uint32_t>{}).second)
      toRead_.push_back(window);  // only new clients are read
  }
  readNewStruts();
  if (lost) update();
}

// Runs when the client list changes and again after each finished read, so the queue drains by
// itself. With 1500 new clients and no read under way, 1024 are asked at once and the other 476
// follow one by one as answers come in.
void X11Screens::readNewStruts() {
  // A bounded number at a time, so a forged client list cannot flood the connection.
  while (readsInFlight_ < kMaxStrutReads && !toRead_.empty()) {
    xcb_window_t window = toRead_.front();
    // A client that left while it waited here has lost its entry in struts_ and is skipped.
    toRead_.pop_front();
    // The root's own event mask is not a client's (nor are its struts).
    if (!struts_.count(window) || window == x_->root()) continue;
    // Set before the strut is read: the server handles requests in order, so nothing falls between
    // the read and the events asked for.
    xcb_change_window_attributes(x_->xcb(), window, XCB_CW_EVENT_MASK, &kClientEventMask);
    requestStrut(window);
  }
}

void X11Screens::requestStrut(xcb_window_t window) {
  ++readsInFlight_;
  auto partial = requestProperty(*x_, window, x_->atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL);
  auto plain = requestProperty(*x_, window, x_->atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL);
  // Shared by the two callbacks: the first leaves the partial strut here, and the second, whose
  // reply comes later, decides between the two.
  auto values = std::make_shared<std::vector<uint32_t>>();
  std::weak_ptr<bool> alive = alive_;
  x_->whenReplied<xcb_get_property_reply_t>(
      partial.sequence, [values](auto reply) { *values = cardinalsOf(reply.get()); });
  x_->whenReplied<xcb_get_property_reply_t>(
      plain.sequence, [this, alive, window, values](auto reply) {
        if (!ownerAlive(alive)) return;
        // Given back before the client is looked up: one that has gone meanwhile must free its
        // slot too, or the queue would stall in the end.
        --readsInFlight_;
        readNewStruts();
        auto it = struts_.find(window);
        if (it == struts_.end()) return;
        // A full _NET_WM_STRUT_PARTIAL has 12 numbers and wins; a client that sets only
        // _NET_WM_STRUT leaves `values` empty, and the plain reply is taken.
        auto fresh = values->size() >= 12 ? *values : cardinalsOf(reply.get());
        if (fresh == it->second) return;  // most clients have none
        it->second = std::move(fresh);
        update();
      });
}

void X11Screens::onEvent(const xcb_generic_event_t* event) {
  uint8_t type = event->response_type & 0x7f;
  int randr = x_->randrEventBase();
  bool relevant = false;
  // RandR's event numbers are offsets from a base the server assigns: with base 89 these are 89
  // and 90.
  if (randr >= 0 &&
      (type == randr + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randr + XCB_RANDR_NOTIFY)) {
    relevant = true;
  } else if (type == XCB_CONFIGURE_NOTIFY) {
    auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
    relevant = e->window == x_->root();
  } else if (type == XCB_PROPERTY_NOTIFY) {
    auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (e->window == x_->root()) {
      // The window manager republishes the work area whenever a strut changes.
      if (e->atom == x_->atom("_NET_WORKAREA") || e->atom == x_->atom("_NET_CURRENT_DESKTOP"))
        requestWorkArea();
    } else if (struts_.count(e->window) && (e->atom == x_->atom("_NET_WM_STRUT_PARTIAL") ||
                                            e->atom == x_->atom("_NET_WM_STRUT"))) {
      requestStrut(e->window);
    }
    // No monitors are read for a property: the requests sent above call update() when their
    // replies are in.
    return;
  }
  if (relevant) refresh();
}

std::vector<MonitorDescription> X11Screens::readMonitors() {
  std::vector<MonitorDescription> result;
  xcb_connection_t* c = x_->xcb();
  // RandR resizes the root when monitors come, go or move. Both are asked
  // for before either answer is awaited: one round trip.
  auto rootCookie = xcb_get_geometry(c, x_->root());
  std::optional<xcb_randr_get_monitors_cookie_t> monitorsCookie;
  if (x_->randrEventBase() >= 0) monitorsCookie = xcb_randr_get_monitors(c, x_->root(), 1);
  rootWidth_ = x_->screen()->width_in_pixels, rootHeight_ = x_->screen()->height_in_pixels;
  if (auto root = x_->reply<xcb_get_geometry_reply_t>(rootCookie.sequence))
    rootWidth_ = root->width, rootHeight_ = root->height;
  if (monitorsCookie) {
    auto reply = x_->reply<xcb_randr_get_monitors_reply_t>(monitorsCookie->sequence);
    if (reply) {
      xcb_atom_t edidAtom = x_->atom("EDID");
      for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
           xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* info = it.data;
        MonitorDescription m;
        m.bounds = XRect{info->x, info->y, info->width, info->height};
        m.primary = info->primary;
        m.widthMillimeters = static_cast<int>(info->width_in_millimeters);
        m.heightMillimeters = static_cast<int>(info->height_in_millimeters);
        m.connector = x_->atomName(info->name);
        int outputs = xcb_randr_monitor_info_outputs_length(info);
        const xcb_randr_output_t* output = xcb_randr_monitor_info_outputs(info);
        if (outputs > 0) {
          auto infoCookie = xcb_randr_get_output_info(c, output[0], XCB_CURRENT_TIME);
          // The length counts 4-byte units: 256 of them are 1024 bytes, room for eight EDID blocks
          // of 128.
          auto edidCookie =
              xcb_randr_get_output_property(c, output[0], edidAtom, XCB_ATOM_ANY, 0, 256, 0, 0);
          if (auto o = x_->reply<xcb_randr_get_output_info_reply_t>(infoCookie.sequence))
            m.connector =
                std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(o.get())),
                            xcb_randr_get_output_info_name_length(o.get()));
          auto p = x_->reply<xcb_randr_get_output_property_reply_t>(edidCookie.sequence);
          // A missing property answers with format 0, which leaves the EDID unset.
          if (p && p->format == 8) {
            const uint8_t* data = xcb_randr_get_output_property_data(p.get());
            m.edid = parseEdid(std::vector<uint8_t>(
                data, data + xcb_randr_get_output_property_data_length(p.get())));
          }
        }
        result.push_back(std::move(m));
      }
    }
  }
  // Also reached when RandR is there but its request fails or lists no monitor, so the result is
  // never empty.
  if (result.empty()) {
    // Without RandR the root window is the one display.
    MonitorDescription m;
    m.connector = "screen";
    m.bounds = XRect{0, 0, rootWidth_, rootHeight_};
    m.primary = true;
    result.push_back(m);
  }
  return result;
}

void X11Screens::requestWorkArea() {
  auto area = requestProperty(*x_, x_->root(), x_->atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL);
  auto current =
      requestProperty(*x_, x_->root(), x_->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
  auto values = std::make_shared<std::vector<uint32_t>>();
  std::weak_ptr<bool> alive = alive_;
  x_->whenReplied<xcb_get_property_reply_t>(
      area.sequence, [values](auto reply) { *values = cardinalsOf(reply.get()); });
  // Replies come in request order: the work area is in by the time the desktop is.
  x_->whenReplied<xcb_get_property_reply_t>(current.sequence, [this, alive, values](auto reply) {
    if (!ownerAlive(alive)) return;
    auto desktop = cardinalsOf(reply.get());
    // _NET_WORKAREA holds four numbers for each desktop, so those of desktop 2 start at index 8.
    // An unset _NET_CURRENT_DESKTOP counts as desktop 0.
    workArea_ = workAreaOf(*values, desktop.empty() ? 0 : desktop[0]);
    update();
  });
}

}  // namespace tessellon
