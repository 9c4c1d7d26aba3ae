// RandR monitors as the program's screens.
#include "platform/x11/x11_screens.h"

#include "platform/dispatch.h"
#include "platform/x11/x11_properties.h"

#include <xcb/randr.h>

#include <cstdlib>

namespace tessellon {

X11Screens::X11Screens(std::shared_ptr<X11Connection> connection) : x_(std::move(connection)) {
  x_->selectRootEvents(XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
  if (x_->randrEventBase() >= 0) {
    xcb_randr_select_input(x_->xcb(), x_->root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    x_->flush();
  }
  listener_ = x_->addListener([this](const xcb_generic_event_t* e) { onEvent(e); });
  XRect primary;
  screens_ = describeScreens(readMonitors(), readStruts(), x_->screen()->width_in_pixels,
                             x_->screen()->height_in_pixels, &primary, readWorkArea());
  primaryBounds_ = primary;
}

X11Screens::~X11Screens() {
  *alive_ = false;
  x_->removeListener(listener_);
}

std::vector<ScreenInfo> X11Screens::screens() const { return screens_; }

std::optional<ScreenInfo> X11Screens::mainScreen() const {
  if (screens_.empty()) return std::nullopt;
  auto active = readCardinals(*x_, x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  if (!active.empty() && active[0] != XCB_WINDOW_NONE) {
    if (auto bounds = rootGeometry(*x_, active[0])) {
      Rect window = toProgramRect(*bounds, primaryBounds_);
      const ScreenInfo* best = nullptr;
      double bestArea = 0;
      for (const auto& s : screens_) {
        Rect overlap = s.frame.intersection(window);
        double area = overlap.width() * overlap.height();
        if (area > bestArea) bestArea = area, best = &s;
      }
      if (best) return *best;
    }
  }
  return screens_.front();
}

int X11Screens::addChangeObserver(std::function<void()> observer) {
  int token = nextToken_++;
  observers_[token] = std::move(observer);
  return token;
}

void X11Screens::removeChangeObserver(int token) { observers_.erase(token); }

void X11Screens::refresh() {
  XRect primary;
  auto fresh = describeScreens(readMonitors(), readStruts(), x_->screen()->width_in_pixels,
                               x_->screen()->height_in_pixels, &primary, readWorkArea());
  if (fresh == screens_ && primary == primaryBounds_) return;
  screens_ = std::move(fresh);
  primaryBounds_ = primary;
  mainQueue().async([this, alive = alive_] {
    if (!*alive) return;
    auto copy = observers_;
    for (auto& [token, observer] : copy)
      if (observers_.count(token)) observer();
  });
}

void X11Screens::onEvent(const xcb_generic_event_t* event) {
  uint8_t type = event->response_type & 0x7f;
  int randr = x_->randrEventBase();
  bool relevant = false;
  if (randr >= 0 && (type == randr + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randr + XCB_RANDR_NOTIFY)) {
    relevant = true;
  } else if (type == XCB_CONFIGURE_NOTIFY) {
    auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
    relevant = e->window == x_->root();
  } else if (type == XCB_PROPERTY_NOTIFY) {
    auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    // The window manager republishes the work area whenever a strut changes.
    relevant = e->window == x_->root() && (e->atom == x_->atom("_NET_WORKAREA") ||
                                           e->atom == x_->atom("_NET_CLIENT_LIST") ||
                                           e->atom == x_->atom("_NET_CURRENT_DESKTOP"));
  }
  if (relevant) refresh();
}

std::vector<MonitorDescription> X11Screens::readMonitors() {
  std::vector<MonitorDescription> result;
  xcb_connection_t* c = x_->xcb();
  if (x_->randrEventBase() >= 0) {
    auto* reply = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, x_->root(), 1), nullptr);
    if (reply) {
      xcb_atom_t edidAtom = x_->atom("EDID");
      for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem;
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
          auto* o = xcb_randr_get_output_info_reply(
              c, xcb_randr_get_output_info(c, output[0], XCB_CURRENT_TIME), nullptr);
          if (o) {
            m.connector = std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(o)),
                                      xcb_randr_get_output_info_name_length(o));
            free(o);
          }
          auto* p = xcb_randr_get_output_property_reply(
              c, xcb_randr_get_output_property(c, output[0], edidAtom, XCB_ATOM_ANY, 0, 256, 0, 0),
              nullptr);
          if (p && p->format == 8) {
            const uint8_t* data = xcb_randr_get_output_property_data(p);
            m.edid = parseEdid(std::vector<uint8_t>(
                data, data + xcb_randr_get_output_property_data_length(p)));
          }
          free(p);
        }
        result.push_back(std::move(m));
      }
      free(reply);
    }
  }
  if (result.empty()) {
    // Without RandR the root window is the one display.
    MonitorDescription m;
    m.connector = "screen";
    m.bounds = XRect{0, 0, x_->screen()->width_in_pixels, x_->screen()->height_in_pixels};
    m.primary = true;
    result.push_back(m);
  }
  return result;
}

std::vector<Strut> X11Screens::readStruts() {
  std::vector<Strut> struts;
  int w = x_->screen()->width_in_pixels, h = x_->screen()->height_in_pixels;
  auto clients = readCardinals(*x_, x_->root(), x_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
  xcb_atom_t partial = x_->atom("_NET_WM_STRUT_PARTIAL"), plain = x_->atom("_NET_WM_STRUT");
  for (uint32_t window : clients) {
    auto values = readCardinals(*x_, window, partial, XCB_ATOM_CARDINAL);
    if (values.size() < 12) values = readCardinals(*x_, window, plain, XCB_ATOM_CARDINAL);
    if (auto s = Strut::fromValues(values, w, h)) struts.push_back(*s);
  }
  return struts;
}

std::optional<XRect> X11Screens::readWorkArea() {
  // Four values per virtual desktop; the one shown counts.
  auto values = readCardinals(*x_, x_->root(), x_->atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL);
  auto current = readCardinals(*x_, x_->root(), x_->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
  size_t at = current.empty() ? 0 : static_cast<size_t>(current[0]) * 4;
  if (at + 4 > values.size()) at = 0;
  if (values.size() < 4) return std::nullopt;
  auto value = [&](size_t i) { return static_cast<int>(std::min<uint32_t>(values[at + i], 1u << 20)); };
  return XRect{value(0), value(1), value(2), value(3)};
}

}  // namespace tessellon
