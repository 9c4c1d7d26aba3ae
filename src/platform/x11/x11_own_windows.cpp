// Our own windows: traits and stacking against the window manager's frames.
#include "platform/x11/x11_own_windows.h"

#include <xcb/shape.h>
#include <xcb/xcb_icccm.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/x11/x11_properties.h"

namespace tessellon {
namespace {

// How often an anchored window is put back after others moved it, and our
// state written again after others rewrote it.
constexpr int kMaxPutBacks = 3;

// The EWMH window type that fits a level: what the window is to a window
// manager or compositor that looks at it.
const char* windowTypeFor(int level) {
  if (level >= kScreenSaverWindowLevel) return "_NET_WM_WINDOW_TYPE_TOOLTIP";
  if (level >= kPopUpMenuWindowLevel) return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
  return "_NET_WM_WINDOW_TYPE_UTILITY";
}

}  // namespace

void settleToolkitRequests(const X11Connection& ours) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* toolkit = x11 ? x11->connection() : nullptr;
  if (toolkit && toolkit != ours.xcb()) syncConnection(toolkit);
}

X11OwnWindows::X11OwnWindows(std::shared_ptr<X11Desktop> desktop)
    : desktop_(std::move(desktop)), x_(desktop_->x()) {
  // Restacks and maps of every top-level window, for keeping levels.
  x_.selectRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
  listener_ = x_.addListener([this](const xcb_generic_event_t* e) { onEvent(e); });
  desktopToken_ = desktop_->subscribe([this](const DesktopEvent& e) {
    if (e.type != DesktopEventType::frameChanged && e.type != DesktopEventType::windowCreated)
      return;
    clientFrameChanged(e.window);
    // A new client's frame was made on top of the root's children, and
    // mapped, before it was known as one (a window manager need not restack
    // it afterwards).
    if (e.type == DesktopEventType::windowCreated) keepLevels();
  });
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(x_.xcb(), &xcb_shape_id);
  hasShape_ = shape && shape->present;
  watchCompositing();
}

X11OwnWindows::~X11OwnWindows() {
  x_.removeListener(listener_);
  desktop_->unsubscribe(desktopToken_);
}

bool X11OwnWindows::setTraits(NativeWindowId native, const OwnWindowTraits& traits) {
  auto window = static_cast<xcb_window_t>(native);
  if (native == 0 || native != window) return false;
  settleToolkitRequests(x_);  // the window may have been made just now
  auto attributes = x_.reply<xcb_get_window_attributes_reply_t>(
      xcb_get_window_attributes(x_.xcb(), window).sequence);
  if (!attributes) return false;
  bool viewable = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
  bool wasOverrideRedirect = attributes->override_redirect;

  Own own;
  own.traits = traits;
  own.overrideRedirect = traits.neverFocused;
  // Override-redirect counts when the window is mapped: a shown window is
  // mapped again for the change to take.
  bool remap = viewable && own.overrideRedirect != wasOverrideRedirect;
  // Unmapped until then: its state is written on the window, where the window
  // manager about to take it reads it (a request would find no managed window).
  own.mapped = viewable && !remap;
  if (remap) xcb_unmap_window(x_.xcb(), window);
  if (own.overrideRedirect != wasOverrideRedirect) {
    uint32_t value = own.overrideRedirect ? 1 : 0;
    xcb_change_window_attributes(x_.xcb(), window, XCB_CW_OVERRIDE_REDIRECT, &value);
  }

  xcb_atom_t type = x_.atom(windowTypeFor(traits.level));
  xcb_change_property(x_.xcb(), XCB_PROP_MODE_REPLACE, window, x_.atom("_NET_WM_WINDOW_TYPE"),
                      XCB_ATOM_ATOM, 32, 1, &type);
  writeInputHint(window, !traits.neverFocused);
  bool managedAndShown = viewable && !own.overrideRedirect && !remap;
  if (managedAndShown) {
    auto current = readCardinals(x_, x_.root(), x_.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    uint32_t here = current.empty() ? 0 : current[0];
    sendToRoot(x_, window, x_.atom("_NET_WM_DESKTOP"), traits.onAllDesktops ? kAllDesktops : here,
               kSourcePager);
  } else if (traits.onAllDesktops) {
    xcb_change_property(x_.xcb(), XCB_PROP_MODE_REPLACE, window, x_.atom("_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
  } else {
    xcb_delete_property(x_.xcb(), window, x_.atom("_NET_WM_DESKTOP"));
  }
  if (own.overrideRedirect) {
    // To see a window manager rewrite the state of a window it does not manage.
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x_.xcb(), window, XCB_CW_EVENT_MASK, &mask);
  }
  windows_[window] = own;
  writeState(window, own);
  setClickThrough(window, traits.clickThrough);
  if (remap) xcb_map_window(x_.xcb(), window);
  // One round trip, so that the toolkit, which reads and extends
  // _NET_WM_STATE on its own connection when it shows the window, finds ours.
  x_.sync();
  return true;
}

std::vector<std::pair<const char*, bool>> X11OwnWindows::wantedStates(const Own& own) {
  const OwnWindowTraits& t = own.traits;
  return {
      {"_NET_WM_STATE_STICKY", t.onAllDesktops},
      {"_NET_WM_STATE_SKIP_TASKBAR", t.skipsTaskbarAndPager},
      {"_NET_WM_STATE_SKIP_PAGER", t.skipsTaskbarAndPager},
      {"_NET_WM_STATE_ABOVE", t.level > kNormalWindowLevel},
  };
}

void X11OwnWindows::writeState(xcb_window_t window, const Own& own) {
  const auto wanted = wantedStates(own);
  if (own.mapped && !own.overrideRedirect) {
    // The window manager owns the state of a managed, shown window.
    for (const auto& [name, on] : wanted)
      sendToRoot(x_, window, x_.atom("_NET_WM_STATE"), on ? kStateAdd : kStateRemove, x_.atom(name),
                 0, kSourcePager);
    return;
  }
  // Keep what others put there (the toolkit's own states), change ours.
  auto states = readCardinals(x_, window, x_.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
  for (const auto& [name, on] : wanted) {
    xcb_atom_t atom = x_.atom(name);
    std::erase(states, atom);
    if (on) states.push_back(atom);
  }
  xcb_change_property(x_.xcb(), XCB_PROP_MODE_REPLACE, window, x_.atom("_NET_WM_STATE"),
                      XCB_ATOM_ATOM, 32, static_cast<uint32_t>(states.size()), states.data());
}

void X11OwnWindows::writeInputHint(xcb_window_t window, bool input) {
  xcb_icccm_wm_hints_t hints{};
  auto reply =
      x_.reply<xcb_get_property_reply_t>(xcb_icccm_get_wm_hints(x_.xcb(), window).sequence);
  if (!reply || !xcb_icccm_get_wm_hints_from_reply(&hints, reply.get()))
    hints = xcb_icccm_wm_hints_t{};
  xcb_icccm_wm_hints_set_input(&hints, input ? 1 : 0);
  xcb_icccm_set_wm_hints(x_.xcb(), window, &hints);
}

void X11OwnWindows::setClickThrough(xcb_window_t window, bool on) {
  if (!hasShape_) return;
  if (on) {
    // An empty input region: every click and hover falls through.
    xcb_shape_rectangles(x_.xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         window, 0, 0, 0, nullptr);
  } else {
    xcb_shape_mask(x_.xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
  }
}

bool X11OwnWindows::orderRelativeTo(NativeWindowId native, OrderPlace place, uint32_t otherWindow) {
  auto window = static_cast<xcb_window_t>(native);
  auto it = windows_.find(window);
  if (it == windows_.end() || otherWindow == 0 || otherWindow == window) return false;
  xcb_window_t sibling = desktop_->frameOf(otherWindow);
  if (!sibling && windows_.count(otherWindow)) sibling = otherWindow;  // another of ours
  if (!sibling) return false;
  if (it->second.overrideRedirect) {
    // Our window and the frame are both children of the root: the server
    // restacks them directly, with no window manager in between.
    unsigned int sequence = placeBeside(window, sibling, place);
    bool client = desktop_->isClient(otherWindow);
    it->second.anchor = client ? otherWindow : 0;
    it->second.anchorPlace = place;
    it->second.anchorSequence = x_.widen(sequence);
    it->second.movedByOthers = 0;
    it->second.framesAboveAnchor = client ? framesAbove(sibling) : std::vector<xcb_window_t>{};
  } else {
    sendToRoot(x_, window, x_.atom("_NET_RESTACK_WINDOW"), kSourcePager, otherWindow,
               place == OrderPlace::above ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW);
  }
  x_.flush();
  return true;
}

std::optional<uint32_t> X11OwnWindows::windowNumber(NativeWindowId native) const {
  // The toolkit's id is the X window's.
  auto window = static_cast<xcb_window_t>(native);
  if (!windows_.count(window)) return std::nullopt;
  return window;
}

bool X11OwnWindows::orderFront(NativeWindowId native) {
  auto window = static_cast<xcb_window_t>(native);
  auto it = windows_.find(window);
  if (it == windows_.end()) return false;
  it->second.raisedAt = ++raises_;
  it->second.anchor = 0;
  uint32_t mode = XCB_STACK_MODE_ABOVE;
  // A managed window's request goes to the window manager as a configure request.
  xcb_configure_window(x_.xcb(), window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
  if (it->second.overrideRedirect) keepLevels();
  x_.flush();
  return true;
}

void X11OwnWindows::keepLevels() {
  std::vector<std::pair<xcb_window_t, const Own*>> raised;
  for (const auto& [window, own] : windows_)
    if (own.overrideRedirect && own.mapped && own.traits.level > kNormalWindowLevel)
      raised.emplace_back(window, &own);
  if (raised.empty()) return;
  std::sort(raised.begin(), raised.end(), [](const auto& a, const auto& b) {
    if (a.second->traits.level != b.second->traits.level)
      return a.second->traits.level < b.second->traits.level;
    return a.second->raisedAt < b.second->raisedAt;
  });
  uint32_t mode = XCB_STACK_MODE_ABOVE;
  for (const auto& [window, own] : raised)
    xcb_configure_window(x_.xcb(), window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
  x_.flush();
}

unsigned int X11OwnWindows::placeBeside(xcb_window_t window, xcb_window_t frame, OrderPlace place) {
  uint32_t values[] = {frame,
                       static_cast<uint32_t>(place == OrderPlace::above ? XCB_STACK_MODE_ABOVE
                                                                        : XCB_STACK_MODE_BELOW)};
  return xcb_configure_window(x_.xcb(), window,
                              XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values)
      .sequence;
}

std::vector<xcb_window_t> X11OwnWindows::framesAbove(xcb_window_t frame) const {
  const auto& children = desktop_->rootChildren();
  std::vector<xcb_window_t> above;
  auto at = std::find(children.begin(), children.end(), frame);
  if (at == children.end()) return above;
  for (auto it = at + 1; it != children.end(); ++it)
    if (desktop_->clientForFrame(*it)) above.push_back(*it);
  return above;
}

void X11OwnWindows::keepAnchored(uint64_t eventSequence, xcb_window_t moved) {
  const auto& children = desktop_->rootChildren();
  auto indexOf = [&](xcb_window_t w) {
    auto it = std::find(children.begin(), children.end(), w);
    return it == children.end() ? -1 : static_cast<int>(it - children.begin());
  };
  // Our windows anchored on the same side of the same client share the place
  // beside its frame, in any order among themselves: a window is in place
  // when only such windows stand between it and the frame (putting it back
  // directly beside the frame would put another of them out of place, and
  // that one back in turn, without end).
  auto inPlace = [&](const Own& own, int mine, int theirs) {
    int step = own.anchorPlace == OrderPlace::above ? 1 : -1;
    if ((mine - theirs) * step <= 0) return false;
    for (int at = theirs + step; at != mine; at += step) {
      auto other = windows_.find(children[at]);
      if (other == windows_.end() || other->second.anchor != own.anchor ||
          other->second.anchorPlace != own.anchorPlace)
        return false;
    }
    return true;
  };
  bool sent = false;
  for (auto& [window, own] : windows_) {
    if (!own.anchor || !own.overrideRedirect || !own.mapped) continue;
    xcb_window_t frame = desktop_->frameOf(own.anchor);
    int mine = indexOf(window), theirs = indexOf(frame);
    if (mine < 0) {
      own.anchor = 0;  // our window went
      continue;
    }
    // The client between two frames while the window manager changes (or
    // not listed for that moment): it goes beside the next one once that is
    // known (clientFrameChanged). It is let go when it is destroyed.
    if (!frame || theirs < 0) continue;
    // The client came forward past a frame that stood above it: it covers
    // ours now, which stays where it is.
    auto now = framesAbove(frame);
    bool passed =
        std::any_of(own.framesAboveAnchor.begin(), own.framesAboveAnchor.end(),
                    [&](xcb_window_t f) { return indexOf(f) >= 0 && indexOf(f) < theirs; });
    own.framesAboveAnchor = now;
    // Events the server sent before it placed our window tell of restacks
    // that came before the anchoring (the cache had not caught up yet).
    bool afterAnchoring = eventSequence >= own.anchorSequence;
    if (passed && afterAnchoring) {
      own.anchor = 0;
      continue;
    }
    // Window managers that restack the whole stack of their frames (icewm,
    // metacity, xfwm4) leave our window wherever that put it.
    if (!inPlace(own, mine, theirs)) {
      // Our own requests leave it in place: someone else moved it.
      if (window == moved && afterAnchoring && ++own.movedByOthers > kMaxPutBacks) {
        own.anchor = 0;
        continue;
      }
      placeBeside(window, frame, own.anchorPlace);
      sent = true;
    }
  }
  if (sent) x_.flush();
}

void X11OwnWindows::clientFrameChanged(xcb_window_t client) {
  const xcb_window_t frame = desktop_->frameOf(client);
  const auto& children = desktop_->rootChildren();
  if (!frame || std::find(children.begin(), children.end(), frame) == children.end()) return;
  bool sent = false;
  for (auto& [window, own] : windows_) {
    if (own.anchor != client || !own.overrideRedirect || !own.mapped) continue;
    // Placed anew, as when it was first ordered there: what stood above the
    // old frame says nothing of this one.
    own.anchorSequence = x_.widen(placeBeside(window, frame, own.anchorPlace));
    own.movedByOthers = 0;
    own.framesAboveAnchor = framesAbove(frame);
    sent = true;
  }
  if (sent) x_.flush();
}

bool X11OwnWindows::isFrame(xcb_window_t window) const {
  const auto& clients = desktop_->clients();
  return std::any_of(clients.begin(), clients.end(),
                     [&](xcb_window_t client) { return desktop_->frameOf(client) == window; });
}

void X11OwnWindows::onEvent(const xcb_generic_event_t* event) {
  uint8_t type = event->response_type & 0x7f;
  onCompositingEvent(event);
  if (type == XCB_MAP_NOTIFY) {
    auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
    if (e->event != x_.root()) return;
    auto it = windows_.find(e->window);
    if (it != windows_.end()) it->second.mapped = true;
    if (it != windows_.end() || isFrame(e->window)) {
      keepAnchored(x_.widen(event->full_sequence), 0);
      keepLevels();
    }
  } else if (type == XCB_UNMAP_NOTIFY) {
    auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
    if (auto it = windows_.find(e->window); it != windows_.end() && e->event == x_.root())
      it->second.mapped = false;
  } else if (type == XCB_CONFIGURE_NOTIFY) {
    auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
    // A managed window's frame changed place: it may have gone over ours.
    // Other applications' own override-redirect windows (menus, tooltips)
    // are left where they are.
    // A move or resize alone (same window below it) changes no stacking.
    if (e->event != x_.root()) return;
    const uint64_t sequence = x_.widen(event->full_sequence);
    if (auto own = windows_.find(e->window); own != windows_.end()) {
      // Restacked by someone else: put it back beside its client, but give
      // up on a window manager that keeps moving it (metacity and marco lift
      // it back over the frames they restack), rather than fight it.
      if (own->second.anchor) keepAnchored(sequence, e->window);
      return;
    }
    // (The window cache has taken the event already.)
    bool restacked = desktop_->lastRootRestack() == sequence;
    if (restacked && isFrame(e->window)) {
      keepAnchored(sequence, 0);
      keepLevels();
    }
  } else if (type == XCB_PROPERTY_NOTIFY) {
    auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    auto it = windows_.find(e->window);
    if (it == windows_.end() || e->atom != x_.atom("_NET_WM_STATE")) return;
    Own& own = it->second;
    if (!own.overrideRedirect || own.stateRewrites >= kMaxPutBacks) return;
    // metacity rewrites the state of a shown override-redirect window in its
    // own way, leaving _NET_WM_STATE_ABOVE out: ours goes back.
    auto states = readCardinals(x_, e->window, e->atom, XCB_ATOM_ATOM);
    for (const auto& [name, on] : wantedStates(own)) {
      bool has = std::find(states.begin(), states.end(), x_.atom(name)) != states.end();
      if (has != on) {
        ++own.stateRewrites;
        writeState(e->window, own);
        x_.flush();
        break;
      }
    }
  } else if (type == XCB_DESTROY_NOTIFY) {
    // Only the server tells of a window destroyed; any client may send one.
    if (event->response_type & 0x80) return;
    auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
    windows_.erase(e->window);
    for (auto& [window, own] : windows_)
      if (own.anchor == e->window) own.anchor = 0;  // its client went
  }
}

}  // namespace tessellon
