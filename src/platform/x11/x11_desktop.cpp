// Managed windows over EWMH and ICCCM, and their events.
#include "platform/x11/x11_desktop.h"

#include "platform/dispatch.h"
#include "platform/x11/x11_properties.h"
#include "platform/x11/x11_screens.h"

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>

namespace tessellon {
namespace {

constexpr uint32_t kSourcePager = 2;  // requests come from a pager-like tool, not the app
constexpr uint32_t kClientMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

}  // namespace

X11Desktop::X11Desktop(std::shared_ptr<X11Connection> connection,
                       std::shared_ptr<X11Screens> screens)
    : x_(std::move(connection)), screens_(std::move(screens)) {
  x_->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  listener_ = x_->addListener([this](const xcb_generic_event_t* e) { onEvent(e); });
  barrier_ = xcb_generate_id(x_->xcb());
  uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(x_->xcb(), XCB_COPY_FROM_PARENT, barrier_, x_->root(), -10, -10, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  readClientList(false);
  auto active = readCardinals(*x_, x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  active_ = active.empty() ? 0 : active[0];
}

X11Desktop::~X11Desktop() {
  *alive_ = false;
  x_->removeListener(listener_);
  xcb_destroy_window(x_->xcb(), barrier_);
  x_->flush();
}

XRect X11Desktop::primaryBounds() const { return screens_->primaryBounds(); }

std::vector<xcb_window_t> X11Desktop::stacking() {
  auto list = readCardinals(*x_, x_->root(), x_->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
  if (list.empty()) return order_;
  return std::vector<xcb_window_t>(list.begin(), list.end());
}

int32_t X11Desktop::pidOf(xcb_window_t window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? 0 : it->second.pid;
}

std::vector<xcb_window_t> X11Desktop::windowsOf(int32_t pid) const {
  std::vector<xcb_window_t> result;
  for (xcb_window_t w : order_)
    if (pidOf(w) == pid) result.push_back(w);
  return result;
}

xcb_window_t X11Desktop::activeWindow() {
  auto active = readCardinals(*x_, x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  return active.empty() ? 0 : active[0];
}

bool X11Desktop::exists(xcb_window_t window) {
  auto* attributes = xcb_get_window_attributes_reply(
      x_->xcb(), xcb_get_window_attributes(x_->xcb(), window), nullptr);
  free(attributes);
  return attributes != nullptr;
}

std::optional<std::string> X11Desktop::title(xcb_window_t window) {
  if (auto name = readText(*x_, window, x_->atom("_NET_WM_NAME"))) return name;
  return readText(*x_, window, XCB_ATOM_WM_NAME);
}

std::optional<std::pair<std::string, std::string>> X11Desktop::wmClass(xcb_window_t window) {
  return readWmClass(*x_, window);
}

std::optional<std::string> X11Desktop::windowRole(xcb_window_t window) {
  return readText(*x_, window, x_->atom("WM_WINDOW_ROLE"));
}

std::string X11Desktop::windowType(xcb_window_t window) {
  auto types = readCardinals(*x_, window, x_->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
  // The first type we know wins, as EWMH orders them by preference.
  for (uint32_t type : types) {
    std::string name = x_->atomName(type);
    const std::string prefix = "_NET_WM_WINDOW_TYPE_";
    if (name.rfind(prefix, 0) == 0) return name.substr(prefix.size());
  }
  return {};
}

std::string X11Desktop::subrole(xcb_window_t window) {
  std::string type = windowType(window);
  if (type == "NORMAL") return "AXStandardWindow";
  if (type == "DIALOG") return "AXDialog";
  if (type == "UTILITY" || type == "TOOLBAR") return "AXFloatingWindow";
  if (type.empty()) {
    auto transient = readCardinals(*x_, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    return transient.empty() ? "AXStandardWindow" : "AXDialog";
  }
  if (type == "DESKTOP") return "AXDesktop";
  return "AXUnknown";
}

bool X11Desktop::hasState(xcb_window_t window, const char* state) {
  auto states = readCardinals(*x_, window, x_->atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
  return std::find(states.begin(), states.end(), x_->atom(state)) != states.end();
}

bool X11Desktop::isMinimized(xcb_window_t window) {
  if (hasState(window, "_NET_WM_STATE_HIDDEN")) return true;
  auto wmState = readCardinals(*x_, window, x_->atom("WM_STATE"));
  return !wmState.empty() && wmState[0] == XCB_ICCCM_WM_STATE_ICONIC;
}

bool X11Desktop::isOnCurrentDesktop(xcb_window_t window) {
  constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
  auto desktop = readCardinals(*x_, window, x_->atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
  if (desktop.empty() || desktop[0] == kAllDesktops) return true;
  auto current = readCardinals(*x_, x_->root(), x_->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
  return desktop[0] == (current.empty() ? 0 : current[0]);
}

bool X11Desktop::isListedApplicationWindow(xcb_window_t window) {
  std::string type = windowType(window);
  if (type == "DOCK" || type == "DESKTOP" || type == "SPLASH" || type == "NOTIFICATION") return false;
  return isOnCurrentDesktop(window);
}

std::optional<XRect> X11Desktop::outerFrame(xcb_window_t window) {
  auto client = rootGeometry(*x_, window);
  if (!client) return std::nullopt;
  XRect r = *client;
  auto frame = readCardinals(*x_, window, x_->atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
  if (frame.size() == 4) {
    int l = static_cast<int>(frame[0]), rt = static_cast<int>(frame[1]);
    int t = static_cast<int>(frame[2]), b = static_cast<int>(frame[3]);
    r = XRect{r.x - l, r.y - t, r.width + l + rt, r.height + t + b};
  }
  // Client-side decorations draw their shadow inside the window; it is not frame.
  auto gtk = readCardinals(*x_, window, x_->atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
  if (gtk.size() == 4) {
    int l = static_cast<int>(gtk[0]), rt = static_cast<int>(gtk[1]);
    int t = static_cast<int>(gtk[2]), b = static_cast<int>(gtk[3]);
    r = XRect{r.x + l, r.y + t, std::max(1, r.width - l - rt), std::max(1, r.height - t - b)};
  }
  return r;
}

std::optional<std::pair<int, int>> X11Desktop::minimumClientSize(xcb_window_t window) {
  xcb_size_hints_t hints;
  if (!xcb_icccm_get_wm_normal_hints_reply(x_->xcb(), xcb_icccm_get_wm_normal_hints(x_->xcb(), window),
                                           &hints, nullptr))
    return std::nullopt;
  if (hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) return std::make_pair(hints.min_width, hints.min_height);
  if (hints.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE) return std::make_pair(hints.base_width, hints.base_height);
  return std::nullopt;
}

const DesktopEntryIndex& X11Desktop::desktopEntries() {
  if (!entries_) entries_ = DesktopEntryIndex::fromEnvironment();
  return *entries_;
}

AppIdentity X11Desktop::identityOf(int32_t pid) {
  for (xcb_window_t w : windowsOf(pid))
    if (auto cls = wmClass(w)) return identityFor(desktopEntries(), cls->first, cls->second);
  return {};
}

void X11Desktop::sendToRoot(xcb_window_t window, xcb_atom_t type, uint32_t d0, uint32_t d1,
                            uint32_t d2, uint32_t d3, uint32_t d4) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  event.data.data32[0] = d0;
  event.data.data32[1] = d1;
  event.data.data32[2] = d2;
  event.data.data32[3] = d3;
  event.data.data32[4] = d4;
  xcb_send_event(x_->xcb(), 0, x_->root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

bool X11Desktop::wmSupports(const char* atomName) {
  auto supported = readCardinals(*x_, x_->root(), x_->atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
  return std::find(supported.begin(), supported.end(), x_->atom(atomName)) != supported.end();
}

void X11Desktop::syncWithWindowManager() {
  // The window manager handles client messages in order: once it has answered
  // a frame-extents request for our own window, it has handled what came before.
  xcb_atom_t extents = x_->atom("_NET_FRAME_EXTENTS");
  if (wmSupports("_NET_REQUEST_FRAME_EXTENTS")) {
    sendToRoot(barrier_, x_->atom("_NET_REQUEST_FRAME_EXTENTS"), 0);
    bool answered = x_->waitForEvent(
        [&](const xcb_generic_event_t* e) {
          if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
          auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
          return p->window == barrier_ && p->atom == extents;
        },
        0.5);
    if (answered) return;
  }
  free(xcb_get_input_focus_reply(x_->xcb(), xcb_get_input_focus(x_->xcb()), nullptr));
}

void X11Desktop::setOuterFrame(xcb_window_t window, std::optional<std::pair<int, int>> topLeft,
                               std::optional<std::pair<int, int>> size) {
  if (!topLeft && !size) return;
  // A maximized window ignores moves and resizes in most window managers.
  if (hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") ||
      hasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ")) {
    sendToRoot(window, x_->atom("_NET_WM_STATE"), 0, x_->atom("_NET_WM_STATE_MAXIMIZED_VERT"),
               x_->atom("_NET_WM_STATE_MAXIMIZED_HORZ"), kSourcePager);
  }
  int l = 0, r = 0, t = 0, b = 0, gl = 0, gr = 0, gt = 0, gb = 0;
  auto frame = readCardinals(*x_, window, x_->atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
  if (frame.size() == 4) l = frame[0], r = frame[1], t = frame[2], b = frame[3];
  auto gtk = readCardinals(*x_, window, x_->atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
  if (gtk.size() == 4) gl = gtk[0], gr = gtk[1], gt = gtk[2], gb = gtk[3];

  // North-west gravity: x and y place the window manager's frame; the size is the client's.
  uint32_t flags = XCB_GRAVITY_NORTH_WEST | (kSourcePager << 12);
  int32_t fx = 0, fy = 0, cw = 0, ch = 0;
  if (topLeft) {
    flags |= (1u << 8) | (1u << 9);
    fx = topLeft->first - gl;
    fy = topLeft->second - gt;
  }
  if (size) {
    flags |= (1u << 10) | (1u << 11);
    cw = std::max(1, size->first - l - r + gl + gr);
    ch = std::max(1, size->second - t - b + gt + gb);
  }
  sendToRoot(window, x_->atom("_NET_MOVERESIZE_WINDOW"), flags, static_cast<uint32_t>(fx),
             static_cast<uint32_t>(fy), static_cast<uint32_t>(cw), static_cast<uint32_t>(ch));
  syncWithWindowManager();
}

void X11Desktop::setState(xcb_window_t window, const char* state, bool on) {
  sendToRoot(window, x_->atom("_NET_WM_STATE"), on ? 1 : 0, x_->atom(state), 0, kSourcePager);
  syncWithWindowManager();
}

void X11Desktop::minimize(xcb_window_t window) {
  sendToRoot(window, x_->atom("WM_CHANGE_STATE"), XCB_ICCCM_WM_STATE_ICONIC);
  syncWithWindowManager();
}

void X11Desktop::deminimize(xcb_window_t window) {
  // Neither mapping the window nor _NET_ACTIVE_WINDOW: window managers focus the window then.
  setState(window, "_NET_WM_STATE_HIDDEN", false);
}

void X11Desktop::activate(xcb_window_t window) {
  sendToRoot(window, x_->atom("_NET_ACTIVE_WINDOW"), kSourcePager, XCB_CURRENT_TIME, 0);
  syncWithWindowManager();
}

void X11Desktop::raise(xcb_window_t window) {
  if (!raiseMethods_)
    raiseMethods_.emplace(wmSupports("_NET_RESTACK_WINDOW"), wmSupports("_NET_WM_STATE_ABOVE"));
  if (auto method = raiseMethods_->current()) raiseWith(window, *method);
}

void X11Desktop::raiseWith(xcb_window_t window, RaiseMethod method) {
  auto it = windows_.find(window);
  xcb_window_t frame = it != windows_.end() ? it->second.frame : window;
  // The frames that should end up below it: the other normal windows in front
  // of it now. Its own transients, windows kept above and hidden ones may
  // rightly stay where they are.
  std::vector<uint32_t> stack = rootStack(*x_), wereAbove;
  auto at = std::find(stack.begin(), stack.end(), frame);
  for (auto other = at == stack.end() ? stack.end() : at + 1; other != stack.end(); ++other) {
    xcb_window_t client = clientForFrame(*other);
    if (!client || client == window || hasState(client, "_NET_WM_STATE_ABOVE") || isMinimized(client))
      continue;
    if (std::string type = windowType(client); !type.empty() && type != "NORMAL") continue;
    auto transient = readCardinals(*x_, client, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    if (!transient.empty() && transient[0] == window) continue;
    wereAbove.push_back(*other);
  }
  sendRaise(*x_, method, window, frame, hasState(window, "_NET_WM_STATE_ABOVE"));
  syncWithWindowManager();
  if (wereAbove.empty()) return;  // already in front: nothing to learn
  // Judged once the window manager had its turn; an ignored method is dropped
  // and the next one tried for this same raise.
  mainQueue().async([this, alive = alive_, window, frame, method, wereAbove] {
    if (!*alive || !windows_.count(window)) return;
    if (raiseOutcome(rootStack(*x_), frame, wereAbove) != RaiseOutcome::ignored) return;
    raiseMethods_->ignored(method);
    if (auto next = raiseMethods_->current()) raiseWith(window, *next);
  });
}

void X11Desktop::close(xcb_window_t window) {
  sendToRoot(window, x_->atom("_NET_CLOSE_WINDOW"), XCB_CURRENT_TIME, kSourcePager);
  x_->flush();
}

int X11Desktop::subscribe(std::function<void(const DesktopEvent&)> listener) {
  int token = nextToken_++;
  listeners_[token] = std::move(listener);
  return token;
}

void X11Desktop::unsubscribe(int token) { listeners_.erase(token); }

void X11Desktop::publish(const DesktopEvent& event) {
  auto copy = listeners_;
  for (auto& [token, listener] : copy)
    if (listeners_.count(token)) listener(event);
}

xcb_window_t X11Desktop::topLevelAncestor(xcb_window_t window) {
  xcb_window_t current = window;
  for (int depth = 0; depth < 16; ++depth) {
    auto* tree = xcb_query_tree_reply(x_->xcb(), xcb_query_tree(x_->xcb(), current), nullptr);
    if (!tree) return current;
    xcb_window_t parent = tree->parent;
    free(tree);
    if (parent == x_->root() || parent == XCB_WINDOW_NONE) return current;
    current = parent;
  }
  return current;
}

xcb_window_t X11Desktop::clientForFrame(xcb_window_t frame) const {
  for (const auto& [window, tracked] : windows_)
    if (tracked.frame == frame) return window;
  return 0;
}

void X11Desktop::readClientList(bool announce) {
  auto list = readCardinals(*x_, x_->root(), x_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
  std::vector<xcb_window_t> fresh(list.begin(), list.end());
  std::vector<xcb_window_t> gone;
  for (xcb_window_t w : order_)
    if (std::find(fresh.begin(), fresh.end(), w) == fresh.end()) gone.push_back(w);
  for (xcb_window_t w : gone) untrack(w);
  for (xcb_window_t w : fresh)
    if (!windows_.count(w)) track(w, announce);
  order_.clear();
  for (xcb_window_t w : fresh)
    if (windows_.count(w)) order_.push_back(w);
}

void X11Desktop::track(xcb_window_t window, bool announce) {
  xcb_change_window_attributes(x_->xcb(), window, XCB_CW_EVENT_MASK, &kClientMask);
  Tracked t;
  auto pid = readCardinals(*x_, window, x_->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
  t.pid = pid.empty() ? resourcePid(window) : static_cast<int32_t>(pid[0]);
  t.frame = topLevelAncestor(window);
  if (t.frame != window) {
    uint32_t frameMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x_->xcb(), t.frame, XCB_CW_EVENT_MASK, &frameMask);
  }
  t.outer = outerFrame(window);
  t.minimized = isMinimized(window);
  windows_[window] = t;
  order_.push_back(window);
  if (announce) publish({DesktopEventType::windowCreated, window, t.pid});
}

int32_t X11Desktop::resourcePid(xcb_window_t window) {
  // Clients that do not set _NET_WM_PID: the server knows the process of local clients.
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  auto* reply = xcb_res_query_client_ids_reply(x_->xcb(), xcb_res_query_client_ids(x_->xcb(), 1, &spec),
                                               nullptr);
  int32_t pid = 0;
  if (reply) {
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem; xcb_res_client_id_value_next(&it)) {
      if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
          xcb_res_client_id_value_value_length(it.data) >= 1) {
        pid = static_cast<int32_t>(*xcb_res_client_id_value_value(it.data));
        break;
      }
    }
    free(reply);
  }
  return pid;
}

void X11Desktop::untrack(xcb_window_t window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  int32_t pid = it->second.pid;
  windows_.erase(it);
  std::erase(order_, window);
  publish({DesktopEventType::windowDestroyed, window, pid});
}

void X11Desktop::checkGeometry(xcb_window_t window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  auto now = outerFrame(window);
  if (!now) return;
  auto before = it->second.outer;
  it->second.outer = now;
  if (!before) return;
  int32_t pid = it->second.pid;
  if (now->x != before->x || now->y != before->y) publish({DesktopEventType::windowMoved, window, pid});
  if (now->width != before->width || now->height != before->height)
    publish({DesktopEventType::windowResized, window, pid});
}

void X11Desktop::onEvent(const xcb_generic_event_t* event) {
  uint8_t type = event->response_type & 0x7f;
  if (type == XCB_PROPERTY_NOTIFY) {
    auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (e->window == x_->root()) {
      if (e->atom == x_->atom("_NET_CLIENT_LIST")) {
        readClientList(true);
      } else if (e->atom == x_->atom("_NET_ACTIVE_WINDOW")) {
        xcb_window_t now = activeWindow();
        if (now != active_) {
          DesktopEvent d{DesktopEventType::activeWindowChanged, now, pidOf(now), active_, pidOf(active_)};
          active_ = now;
          publish(d);
        }
      } else if (e->atom == x_->atom("_NET_CURRENT_DESKTOP")) {
        publish({DesktopEventType::currentDesktopChanged});
      }
      return;
    }
    auto it = windows_.find(e->window);
    if (it == windows_.end()) return;
    if (e->atom == x_->atom("_NET_WM_STATE") || e->atom == x_->atom("WM_STATE")) {
      bool minimized = isMinimized(e->window);
      if (minimized != it->second.minimized) {
        it->second.minimized = minimized;
        publish({minimized ? DesktopEventType::windowMinimized : DesktopEventType::windowDeminimized,
              e->window, it->second.pid});
      }
    } else if (e->atom == x_->atom("_NET_WM_NAME") || e->atom == XCB_ATOM_WM_NAME) {
      publish({DesktopEventType::titleChanged, e->window, it->second.pid});
    } else if (e->atom == x_->atom("_NET_FRAME_EXTENTS") || e->atom == x_->atom("_GTK_FRAME_EXTENTS")) {
      checkGeometry(e->window);
    }
  } else if (type == XCB_CONFIGURE_NOTIFY) {
    auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
    if (windows_.count(e->window)) {
      checkGeometry(e->window);
    } else if (xcb_window_t client = clientForFrame(e->window)) {
      checkGeometry(client);
    }
  } else if (type == XCB_REPARENT_NOTIFY) {
    auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
    auto it = windows_.find(e->window);
    if (it != windows_.end()) {
      it->second.frame = topLevelAncestor(e->window);
      uint32_t frameMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      if (it->second.frame != e->window)
        xcb_change_window_attributes(x_->xcb(), it->second.frame, XCB_CW_EVENT_MASK, &frameMask);
    }
  } else if (type == XCB_DESTROY_NOTIFY) {
    auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
    untrack(e->window);
  }
}

}  // namespace tessellon
