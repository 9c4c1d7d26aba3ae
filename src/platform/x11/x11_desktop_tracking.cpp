// X11Desktop's cache kept current: the root window's state (stacking, active
// window, desktop, client list), each client tracked from its replies, and
// the events that keep it all current (the window manager's own state is in
// x11_desktop_window_manager.cpp).
#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>

#include "platform/dispatch.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_desktop_tracked.h"
#include "platform/x11/x11_properties.h"
#include "platform/x11/x11_screens.h"

namespace tessellon {
namespace {

// Window-supplied extents, clamped like every window-supplied size; none when malformed.
FrameExtents extentsOf(const std::vector<uint32_t>& values) {
  return FrameExtents::fromValues(values).value_or(FrameExtents{});
}

}  // namespace

X11Desktop::Atoms::Atoms(X11Connection& x)
    : netWmPid(x.atom("_NET_WM_PID")),
      netWmName(x.atom("_NET_WM_NAME")),
      wmWindowRole(x.atom("WM_WINDOW_ROLE")),
      netWmWindowType(x.atom("_NET_WM_WINDOW_TYPE")),
      netWmState(x.atom("_NET_WM_STATE")),
      wmState(x.atom("WM_STATE")),
      netFrameExtents(x.atom("_NET_FRAME_EXTENTS")),
      gtkFrameExtents(x.atom("_GTK_FRAME_EXTENTS")),
      netWmDesktop(x.atom("_NET_WM_DESKTOP")),
      netWmStateHidden(x.atom("_NET_WM_STATE_HIDDEN")),
      netWmStateShaded(x.atom("_NET_WM_STATE_SHADED")),
      netWmStateFullscreen(x.atom("_NET_WM_STATE_FULLSCREEN")),
      netActiveWindow(x.atom("_NET_ACTIVE_WINDOW")),
      netSupported(x.atom("_NET_SUPPORTED")),
      netSupportingWmCheck(x.atom("_NET_SUPPORTING_WM_CHECK")),
      netCurrentDesktop(x.atom("_NET_CURRENT_DESKTOP")),
      compoundText(x.atom("COMPOUND_TEXT")),
      netClientList(x.atom("_NET_CLIENT_LIST")) {
  for (const char* name : kTrackedProperties) tracked.push_back(x.atom(name));
}

// ---- The root window's state -----------------------------------------------

void X11Desktop::requestRootTree() {
  if (rootTreeInFlight_) {
    rootTreeDirty_ = true;
    return;
  }
  rootTreeInFlight_ = true;
  auto cookie = xcb_query_tree(x_->xcb(), x_->root());
  unsigned int sequence = cookie.sequence;
  whenReplied<xcb_query_tree_reply_t>(sequence, [this, sequence](auto reply) {
    rootTreeInFlight_ = false;
    if (reply) {
      auto* children = xcb_query_tree_children(reply.get());
      rootChildren_.assign(std::vector<xcb_window_t>(
          children, children + xcb_query_tree_children_length(reply.get())));
      rootTreeSequence_ = x_->widen(sequence);
    }
    if (rootTreeDirty_) {
      rootTreeDirty_ = false;
      requestRootTree();
    }
  });
}

void X11Desktop::onRootChildEvent(const xcb_generic_event_t* event, uint8_t type) {
  const uint64_t sequence = x_->widen(event->full_sequence);
  // Events the last tree read already reflects.
  if (sequence < rootTreeSequence_) {
    if (type == XCB_CONFIGURE_NOTIFY) lastRootRestack_ = sequence;  // not known which
    return;
  }
  switch (type) {
    case XCB_CREATE_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
      if (e->parent == x_->root()) rootChildren_.putOnTop(e->window);
      break;
    }
    case XCB_DESTROY_NOTIFY:
      rootChildren_.remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
      break;
    case XCB_REPARENT_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
      rootChildren_.remove(e->window);
      if (e->parent == x_->root()) rootChildren_.putOnTop(e->window);
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      // The window the event names as below it can have changed since its
      // last event (that one moved, another came between): only the order
      // as it stands tells whether this one moved.
      if (!rootChildren_.contains(e->window) || rootChildren_.below(e->window) != e->above_sibling)
        lastRootRestack_ = sequence;
      if (rootChildren_.contains(e->window) && !rootChildren_.putAbove(e->window, e->above_sibling))
        requestRootTree();  // out of step: read it again
      break;
    }
    case XCB_CIRCULATE_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
      if (e->place == XCB_PLACE_ON_TOP)
        rootChildren_.putOnTop(e->window);
      else
        rootChildren_.putAtBottom(e->window);
      break;
    }
    default:
      break;
  }
}

void X11Desktop::requestActiveWindow() {
  auto cookie = requestProperty(*x_, x_->root(), atoms_.netActiveWindow, XCB_ATOM_WINDOW);
  activeRead_ = x_->widen(cookie.sequence);
  whenReplied<xcb_get_property_reply_t>(cookie.sequence, [this](auto reply) {
    auto list = cardinalsOf(reply.get());
    xcb_window_t now = list.empty() ? 0 : list[0];
    if (now != activeSeen_) {
      activeSeen_ = now;
      auto sameApplication = [this](uint32_t asked, uint32_t named) {
        const int32_t pid = pidOf(asked);
        return pid > 0 && pid == pidOf(named);
      };
      // A window named before the window manager has handled our activations
      // was named for something that came before them.
      if (xcb_window_t keptBack = activationsAsked_.report(now, mainQueue().now(), sameApplication,
                                                           probesPassed_ >= activationProbe_))
        sendActivation(keptBack);
    }
    // A desktop switch drops the focus, changes the desktop shown and
    // focuses a window there (fluxbox, in that order). Taken late, the read
    // the first change asked for already finds the window focused on the new
    // desktop, and is answered before the desktop shown is: the window is
    // told once that is known, or it would be taken for one on a hidden
    // desktop (and its application's others for the ones shown).
    if (desktopReads_ > 0) {
      activeHeld_ = now;
      return;
    }
    applyActiveWindow(now);
  });
}

void X11Desktop::requestCurrentDesktop(bool announce) {
  auto cookie = requestProperty(*x_, x_->root(), atoms_.netCurrentDesktop, XCB_ATOM_CARDINAL);
  ++desktopReads_;
  whenReplied<xcb_get_property_reply_t>(cookie.sequence, [this, announce](auto reply) {
    --desktopReads_;
    auto list = cardinalsOf(reply.get());
    currentDesktop_ = list.empty() ? 0 : list[0];
    if (announce) publish({DesktopEventType::currentDesktopChanged});
    if (desktopReads_ == 0 && activeHeld_) {
      const xcb_window_t held = *activeHeld_;
      activeHeld_.reset();
      applyActiveWindow(held);
    }
  });
}

void X11Desktop::applyActiveWindow(xcb_window_t now) {
  // Between two windows a window manager may name none for a moment: openbox
  // drops the focus when a window's focus-out comes in before the next one's
  // focus-in, then names that window. Told as it comes, the application would
  // hear it was deactivated and activated again while it stayed in front. No
  // window is told only once none has been named for a while.
  if (now == 0 && active_ != 0) {
    activeWaiting_ = 0;
    if (!noActiveWindowWait_)
      noActiveWindowWait_ =
          mainQueue().asyncAfter(kNoActiveWindowGrace, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (!ownerAlive(alive)) return;
            noActiveWindowWait_.reset();
            // A window read while the desktop shown is read again comes later.
            if (!activeHeld_) announceActiveWindow(0);
          });
    return;
  }
  if (noActiveWindowWait_) {
    noActiveWindowWait_->cancel();
    noActiveWindowWait_.reset();
  }
  announceActiveWindow(now);
}

void X11Desktop::announceActiveWindow(xcb_window_t now) {
  // A window whose state is still on its way becomes active once it is known,
  // so the change names its process. One not tracked at all may never be (not
  // every window given the focus is listed): the change goes out now, and once
  // more, naming the process, if it becomes a client.
  const Tracked* t = find(now);
  if (now && t && !t->ready) {
    activeWaiting_ = now;
    return;
  }
  activeWaiting_ = now && !t ? now : 0;
  int32_t pid = pidOf(now);
  // The same window again names no change, unless its process is now known,
  // or it is another application's (a client's id handed out again after
  // the window went, or a window that named its process only once shown).
  if (now == active_ && (pid <= 0 || pid == activePid_)) return;
  int32_t previousPid = now == active_ ? activePid_ : pidOf(active_);
  DesktopEvent d{DesktopEventType::activeWindowChanged, now, pid, active_, previousPid};
  active_ = now;
  activePid_ = pid;
  publish(d);
}

void X11Desktop::applyClientList(const ClientListChange& change) {
  // Only what changed since the last read is looked at: a list read for each
  // new client costs that client, not every client again.
  for (xcb_window_t w : change.removed) untrack(w);
  // The root is never a client, whatever a list names: selecting a client's
  // events on it would replace the root's own event mask.
  for (xcb_window_t w : change.added)
    if (w != x_->root() && !windows_.count(w)) beginTracking(w, true);
  if (change.changed) orderStale_ = true;
}

// ---- Tracking one client -------------------------------------------------

void X11Desktop::beginTracking(xcb_window_t window, bool announce) {
  Tracked& t = windows_[window];
  t.generation = nextGeneration_++;
  t.announce = announce;
  toCheck_.push_back(window);
  checkExistence();
}

void X11Desktop::checkExistence() {
  // First only whether each window exists: a forged client list costs one
  // small request per id, not the whole set, and only so many are out at once.
  while (checksInFlight_ < kMaxChecksInFlight && !toCheck_.empty()) {
    xcb_window_t window = toCheck_.front();
    toCheck_.pop_front();
    Tracked* t = find(window);
    if (!t || t->ready) continue;
    ++checksInFlight_;
    uint64_t generation = t->generation;
    auto cookie = xcb_get_window_attributes(x_->xcb(), window);
    whenReplied<xcb_get_window_attributes_reply_t>(
        cookie.sequence, [this, window, generation](auto reply) {
          --checksInFlight_;
          checkExistence();
          existenceChecked(window, generation, reply != nullptr);
        });
  }
}

void X11Desktop::existenceChecked(xcb_window_t window, uint64_t generation, bool exists) {
  Tracked* t = find(window);
  if (!t || t->generation != generation) return;
  if (!exists) {
    // Gone (or never a window). A second check of a window listed twice can
    // find it gone after the first made it a client: it leaves as one.
    untrack(window);
    return;
  }
  xcb_change_window_attributes(x_->xcb(), window, XCB_CW_EVENT_MASK, &kClientEventMask);
  t->outstanding = 1;  // held until every request below is out
  requestWindowState(window);
  for (size_t i = 0; i < atoms_.tracked.size(); ++i) requestWindowProperty(window, i, true);
  // Answered after _NET_WM_PID, in the same batch.
  requestResourcePid(window, generation);
  requestGeometry(window, true);
  ++t->outstanding;
  resolveFrame(window, window, generation, 0, true, ++t->frameWalks);
  initialReplyDone(window, generation);
}

void X11Desktop::initialReplyDone(xcb_window_t window, uint64_t generation) {
  Tracked* t = find(window);
  if (!t || t->generation != generation || t->ready || --t->outstanding > 0) return;
  t->ready = true;
  ++readyCount_;
  joinApplication(*t);
  orderStale_ = true;
  t->published = outerOf(*t);
  t->minimized = minimizedAsTracked(*t);
  const int32_t pid = t->pid;
  const bool shown = !t->minimized;
  if (t->announce) publish({DesktopEventType::windowCreated, window, pid});
  if (shown) windowShown(pid);
  // (A window held back for the desktop shown is the newer news.)
  if (activeWaiting_ == window && !activeHeld_) applyActiveWindow(window);
}

void X11Desktop::requestWindowState(xcb_window_t window) {
  Tracked* t = find(window);
  if (!t) return;
  uint64_t generation = t->generation;
  bool initial = !t->ready;
  if (initial) ++t->outstanding;
  auto cookie = xcb_get_window_attributes(x_->xcb(), window);
  whenReplied<xcb_get_window_attributes_reply_t>(
      cookie.sequence, [this, window, generation, initial](auto reply) {
        Tracked* t = find(window);
        if (!t || t->generation != generation) return;
        if (reply) t->mapped = reply->map_state != XCB_MAP_STATE_UNMAPPED;
        if (initial) initialReplyDone(window, generation);
      });
}

void X11Desktop::requestWindowProperty(xcb_window_t window, size_t index, bool initial) {
  Tracked* t = find(window);
  if (!t) return;
  uint64_t generation = t->generation;
  xcb_atom_t property = atoms_.tracked[index];
  if (initial) ++t->outstanding;
  auto cookie = tessellon::requestProperty(*x_, window, property);
  const unsigned int sequence = cookie.sequence;
  const uint64_t request = x_->widen(sequence);
  // A state read sent before the window manager took our own state write
  // describes the state before it, and so does one already out when we
  // wrote: the reply is judged when it comes.
  bool isState = property == atoms_.netWmState;
  if (!isState || t->stateWriteSeen) t->propertyRead[index] = request;
  whenReplied<xcb_get_property_reply_t>(
      sequence, [this, window, generation, initial, property, isState, request](auto reply) {
        Tracked* t = find(window);
        if (!t || t->generation != generation) return;
        if (!isState || (t->stateWriteSeen && !writtenSince(request, t->stateWrite)))
          applyProperty(window, *t, property, reply.get());
        // A client that stops naming its process is its connection's again.
        if (property == atoms_.netWmPid && !t->netPid && t->connectionPid > 0)
          setProcess(window, *t, t->connectionPid);
        if (initial) initialReplyDone(window, generation);
      });
}

void X11Desktop::applyProperty(xcb_window_t window, Tracked& t, xcb_atom_t property,
                               const xcb_get_property_reply_t* reply) {
  if (property == atoms_.netWmPid) {
    auto pid = cardinalsOf(reply);
    t.netPid = pid.empty() ? std::nullopt : std::optional<uint32_t>(pid[0]);
    if (t.netPid) setProcess(window, t, processNamed(t));
  } else if (property == XCB_ATOM_WM_CLIENT_MACHINE) {
    t.machine = textOf(reply, atoms_.compoundText);
    if (t.netPid) setProcess(window, t, processNamed(t));
  } else if (property == atoms_.netWmName || property == XCB_ATOM_WM_NAME) {
    // Toolkits write both names for each new title, and a client may write
    // one again unchanged: only a change of the title as read is announced.
    const std::optional<std::string> before = t.title();
    (property == XCB_ATOM_WM_NAME ? t.wmName : t.netName) = textOf(reply, atoms_.compoundText);
    if (t.ready && t.title() != before) publish({DesktopEventType::titleChanged, window, t.pid});
  } else if (property == XCB_ATOM_WM_CLASS) {
    auto wmClass = wmClassOf(reply);
    auto change = [&] {
      t.wmClass = std::move(wmClass);
      identities_.clear();
    };
    if (t.ready && wmClass != t.wmClass)
      moveToApplication(window, t, change);
    else
      change();
  } else if (property == atoms_.wmWindowRole) {
    t.role = textOf(reply, atoms_.compoundText);
  } else if (property == atoms_.netWmWindowType) {
    auto types = cardinalsOf(reply);
    t.types.assign(types.begin(), types.end());
  } else if (property == XCB_ATOM_WM_TRANSIENT_FOR) {
    t.transient = !cardinalsOf(reply).empty();
  } else if (property == atoms_.netWmState) {
    auto states = cardinalsOf(reply);
    t.states.assign(states.begin(), states.end());
    if (t.ready) checkMinimized(window);
    // Made full screen around our last frame write: the window manager keeps
    // it on its monitor whatever we asked, and the events that showed it
    // there may have come before the server took the write. Its geometry is
    // read again, and believed.
    if (t.ready && !t.frameWriteSeen && t.hasState(atoms_.netWmStateFullscreen)) {
      t.frameWriteSeen = true;
      requestGeometry(window, false);
    }
  } else if (property == atoms_.wmState) {
    auto state = cardinalsOf(reply);
    const uint32_t before = t.wmState;
    t.wmState = state.empty() ? 0 : state[0];
    if (t.ready && before != XCB_ICCCM_WM_STATE_WITHDRAWN)
      t.withdrawing = t.withdrawing || t.wmState == XCB_ICCCM_WM_STATE_WITHDRAWN;
    else if (t.wmState != XCB_ICCCM_WM_STATE_WITHDRAWN)
      t.withdrawing = false;  // managed again
    if (t.ready) checkMinimized(window);
  } else if (property == atoms_.netFrameExtents) {
    t.extents = extentsOf(cardinalsOf(reply));
    if (t.heldFrameWrite)
      t.client = expectedClient(t, t.heldFrameWrite->origin, t.heldFrameWrite->outer);
    if (t.ready) checkGeometry(window);
  } else if (property == atoms_.gtkFrameExtents) {
    t.gtk = extentsOf(cardinalsOf(reply));
    if (t.heldFrameWrite)
      t.client = expectedClient(t, t.heldFrameWrite->origin, t.heldFrameWrite->outer);
    if (t.ready) checkGeometry(window);
  } else if (property == atoms_.netWmDesktop) {
    auto desktop = cardinalsOf(reply);
    t.desktop = desktop.empty() ? std::nullopt : std::optional<uint32_t>(desktop[0]);
  } else if (property == XCB_ATOM_WM_NORMAL_HINTS) {
    xcb_size_hints_t hints{};
    t.sizeHints = {};
    if (reply && xcb_icccm_get_wm_size_hints_from_reply(
                     &hints, const_cast<xcb_get_property_reply_t*>(reply))) {
      if (hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE)
        t.sizeHints.minimum = hintedClientSize(hints.min_width, hints.min_height);
      if (hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE)
        t.sizeHints.maximum = hintedClientSize(hints.max_width, hints.max_height);
      if (hints.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE)
        t.sizeHints.base = hintedClientSize(hints.base_width, hints.base_height);
      if (hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC)
        t.sizeHints.increment = hintedClientSize(hints.width_inc, hints.height_inc);
      if (hints.flags & XCB_ICCCM_SIZE_HINT_P_ASPECT) {
        t.sizeHints.minAspect = std::pair{hints.min_aspect_num, hints.min_aspect_den};
        t.sizeHints.maxAspect = std::pair{hints.max_aspect_num, hints.max_aspect_den};
      }
      if (hints.flags & XCB_ICCCM_SIZE_HINT_P_WIN_GRAVITY) t.sizeHints.gravity = hints.win_gravity;
    }
  }
}

void X11Desktop::requestResourcePid(xcb_window_t window, uint64_t generation) {
  // The server knows the process of a local client's connection: the
  // process of a client that sets no _NET_WM_PID, and the process here of a
  // sandboxed one (see processNamed). A window's connection never changes.
  Tracked* t = find(window);
  if (!t || !x_->hasResourceExtension()) return;
  bool initial = !t->ready;
  if (initial) ++t->outstanding;
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  auto cookie = xcb_res_query_client_ids(x_->xcb(), 1, &spec);
  whenReplied<xcb_res_query_client_ids_reply_t>(
      cookie.sequence, [this, window, generation, initial](auto reply) {
        Tracked* t = find(window);
        if (!t || t->generation != generation) return;
        if (reply) {
          for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
               xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) >= 1) {
              t->connectionPid = static_cast<int32_t>(*xcb_res_client_id_value_value(it.data));
              setProcess(window, *t, t->netPid ? processNamed(*t) : t->connectionPid);
              break;
            }
          }
        }
        if (initial) initialReplyDone(window, generation);
      });
}

void X11Desktop::requestGeometry(xcb_window_t window, bool initial) {
  Tracked* t = find(window);
  if (!t) return;
  if (t->geometryInFlight && !initial) {
    t->geometryDirty = true;  // one more read once this one is back
    return;
  }
  t->geometryInFlight = true;
  uint64_t generation = t->generation;
  if (initial) ++t->outstanding;
  auto geometry = xcb_get_geometry(x_->xcb(), window);
  const uint64_t request = x_->widen(geometry.sequence);
  if (t->frameWriteSeen) t->geometryRead = request;  // see Tracked::frameWrite
  auto translated = xcb_translate_coordinates(x_->xcb(), window, x_->root(), 0, 0);
  auto size = std::make_shared<std::optional<std::pair<int, int>>>();
  whenReplied<xcb_get_geometry_reply_t>(geometry.sequence, [size](auto reply) {
    if (reply) *size = std::make_pair(int{reply->width}, int{reply->height});
  });
  whenReplied<xcb_translate_coordinates_reply_t>(
      translated.sequence, [this, window, generation, initial, size, request](auto reply) {
        Tracked* t = find(window);
        if (!t || t->generation != generation) return;
        t->geometryInFlight = false;
        // Judged now: a frame write made while the read was out is newer.
        bool trusted = t->frameWriteSeen && !writtenSince(request, t->frameWrite);
        if (reply && *size && trusted)
          t->client = XRect{reply->dst_x, reply->dst_y, (*size)->first, (*size)->second};
        if (initial)
          initialReplyDone(window, generation);
        else
          checkGeometry(window);
        if (t->geometryDirty) {
          t->geometryDirty = false;
          requestGeometry(window, false);
        }
      });
}

void X11Desktop::resolveFrame(xcb_window_t window, xcb_window_t from, uint64_t generation,
                              int depth, bool counted, uint64_t walk) {
  // Walks up from `from` until the root's child: that is the window manager's
  // frame, and its own mapping decides whether the client is seen. The mapping
  // of a window above the client is asked for with its parent, so finding the
  // frame costs no round trip more; it is dropped when the walk goes on. A
  // walk that a reparenting since has begun anew was looking at a chain that
  // is gone (one level deeper, it could end after the newer walk): it stops,
  // having only counted its initial reply.
  auto tree = xcb_query_tree(x_->xcb(), from);
  auto isFrame = std::make_shared<bool>(false);
  whenReplied<xcb_query_tree_reply_t>(
      tree.sequence, [this, window, from, generation, depth, counted, walk, isFrame](auto reply) {
        Tracked* t = find(window);
        if (!t || t->generation != generation) return;
        if (t->frameWalks != walk) {
          if (counted) initialReplyDone(window, generation);
          return;
        }
        xcb_window_t parent = reply ? reply->parent : xcb_window_t{XCB_WINDOW_NONE};
        if (parent != x_->root() && parent != XCB_WINDOW_NONE && depth < kMaxFrameDepth)
          return resolveFrame(window, parent, generation, depth + 1, counted,
                              walk);  // the count moves on
        const bool changed = t->frame && t->frame != from;
        if (changed) removeFromFrame(t->frame, window);
        t->frame = from;
        addToFrame(from, window);
        if (changed && t->ready) publish({DesktopEventType::frameChanged, window, t->pid});
        // Reparented: the client's place on the root changed with it, and a move
        // of the new frame before now was not known as one of the client's.
        if (!counted) requestGeometry(window, false);
        if (from == window) {
          t->frameMapped = true;
          if (counted) initialReplyDone(window, generation);
          return;
        }
        *isFrame = true;
      });
  if (from == window) return;
  auto attributes = xcb_get_window_attributes(x_->xcb(), from);
  whenReplied<xcb_get_window_attributes_reply_t>(
      attributes.sequence, [this, window, generation, counted, walk, isFrame](auto reply) {
        if (!*isFrame) return;
        Tracked* t = find(window);
        if (!t || t->generation != generation) return;
        if (reply && t->frameWalks == walk)
          t->frameMapped = reply->map_state != XCB_MAP_STATE_UNMAPPED;
        if (counted)
          initialReplyDone(window, generation);
        else if (t->ready)
          checkMinimized(window);
      });
}

void X11Desktop::configured(xcb_window_t client, uint64_t eventSequence) {
  // A client or its frame moved or changed size: its geometry is read again.
  // No event shows our own frame write carried out, not even the client's
  // after the server took it: the window manager works through what it was
  // sent in turn, and may configure the window for something that came
  // before (fluxbox placing a dialog just mapped) while the write waits. A
  // read then would find the window where it stood, and a pass acting on
  // that would undo the write. The probe sent behind the write shows it
  // handled (see sendHeldFrameWrites); until then the reads are set aside.
  Tracked* t = find(client);
  if (!t) return;
  if (!replyShowsChange(t->geometryRead, eventSequence)) requestGeometry(client, false);
}

void X11Desktop::untrack(xcb_window_t window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  bool wasClient = it->second.ready;
  int32_t pid = it->second.pid;
  const int32_t process = it->second.process;
  if (it->second.frame) removeFromFrame(it->second.frame, window);
  if (wasClient) {
    --readyCount_;
    leaveApplication(it->second);
  }
  windows_.erase(it);
  forgetRemoteProcess(process);
  orderStale_ = true;
  if (activeWaiting_ == window) activeWaiting_ = 0;
  activationsAsked_.forget(window);
  // X hands the id out again; an application that quits is hidden no more.
  if (auto entry = hiding_.find(pid); wasClient && entry != hiding_.end()) {
    entry->second.windows.erase(window);
    if (!hasWindowsOf(pid)) hiding_.erase(entry);
  }
  if (wasClient) {
    publish({DesktopEventType::windowDestroyed, window, pid});
    checkHidden(pid);
  }
}

void X11Desktop::checkGeometry(xcb_window_t window) {
  Tracked* t = find(window);
  if (!t || !t->ready || t->withdrawing) return;
  auto now = outerOf(*t);
  if (!now) return;
  auto before = t->published;
  t->published = now;
  if (!before) return;
  int32_t pid = t->pid;
  if (now->x != before->x || now->y != before->y)
    publish({DesktopEventType::windowMoved, window, pid});
  if (now->width != before->width || now->height != before->height)
    publish({DesktopEventType::windowResized, window, pid});
}

// A window manager that supports _NET_WM_STATE_HIDDEN sets it on every
// minimized window, and may also put windows on desktops not shown into the
// iconic WM_STATE (openbox, metacity and fluxbox do): there only the state
// counts, as EWMH asks of pagers. WM_STATE is the sign only where the window
// manager has no such state.
bool X11Desktop::minimizedAsTracked(const Tracked& t) const {
  // metacity marks a shaded window hidden and Iconic, as it marks a minimized
  // one, though its title bar still shows: only the frame tells the two
  // apart, mapped while the window is shaded, unmapped once it is minimized.
  if (t.hasState(atoms_.netWmStateShaded) && t.frameMapped) return false;
  if (t.hasState(atoms_.netWmStateHidden)) return true;
  return t.wmState == XCB_ICCCM_WM_STATE_ICONIC && !supported_.count(atoms_.netWmStateHidden);
}

void X11Desktop::checkMinimized(xcb_window_t window) {
  Tracked* t = find(window);
  if (!t || t->withdrawing) return;
  bool minimized = minimizedAsTracked(*t);
  if (minimized == t->minimized) return;
  t->minimized = minimized;
  const int32_t pid = t->pid;
  publish({minimized ? DesktopEventType::windowMinimized : DesktopEventType::windowDeminimized,
           window, pid});
  if (minimized)
    checkHidden(pid);
  else
    windowShown(pid, window);
}

void X11Desktop::windowShown(int32_t pid, xcb_window_t window) {
  auto entry = hiding_.find(pid);
  if (entry == hiding_.end()) return;
  // The restore asked before the hide, reported before its minimizing.
  if (window && entry->second.restoring.erase(window)) return;
  const bool wasHidden = entry->second.done;
  hiding_.erase(entry);
  if (wasHidden) publish({DesktopEventType::applicationShown, 0, pid});
}

void X11Desktop::checkHidden(int32_t pid) {
  auto entry = hiding_.find(pid);
  if (entry == hiding_.end() || entry->second.done) return;
  for (xcb_window_t w : entry->second.windows)
    if (!isMinimized(w)) return;
  entry->second.done = true;
  publish({DesktopEventType::applicationHidden, 0, pid});
}

// ---- Events ------------------------------------------------------------------

void X11Desktop::onEvent(const xcb_generic_event_t* event) {
  uint8_t type = event->response_type & 0x7f;
  switch (type) {
    case XCB_PROPERTY_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (e->window == x_->root()) {
        if (e->atom == atoms_.netActiveWindow) {
          if (!replyShowsChange(activeRead_, x_->widen(event->full_sequence)))
            requestActiveWindow();
        } else if (e->atom == atoms_.netSupported) {
          if (wmCheck_) requestSupported();
        } else if (e->atom == atoms_.netSupportingWmCheck) {
          requestWindowManager(true, clientListWrites_);
        } else if (e->atom == atoms_.netClientList) {
          ++clientListWrites_;
          if (arrival_.check && !arrival_.probeSent) sendWindowManagerProbe();
        } else if (e->atom == atoms_.netCurrentDesktop)
          requestCurrentDesktop(true);
        return;
      }
      // The check window the root names has named itself (or no more).
      if (e->window == rootNamedCheck_ && e->atom == atoms_.netSupportingWmCheck)
        return requestWindowManager(true, clientListWrites_);
      Tracked* t = find(e->window);
      if (!t) return;
      // Window managers delete WM_STATE, and _NET_WM_STATE as EWMH asks, when
      // they let go of a window its client has unmapped. On a desktop not
      // shown the window manager keeps the client unmapped itself, and
      // fluxbox deletes _NET_WM_STATE whenever its last state goes: there
      // that says nothing of the client.
      if (e->state == XCB_PROPERTY_DELETE && t->ready &&
          (e->atom == atoms_.wmState ||
           (e->atom == atoms_.netWmState && !t->mapped && isOnCurrentDesktop(e->window))))
        t->withdrawing = true;
      const uint64_t sequence = x_->widen(event->full_sequence);
      for (size_t i = 0; i < atoms_.tracked.size(); ++i) {
        if (atoms_.tracked[i] != e->atom) continue;
        if (!replyShowsChange(t->propertyRead[i], sequence))
          requestWindowProperty(e->window, i, false);
        return;
      }
      return;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (e->event == x_->root() && e->window != x_->root()) onRootChildEvent(event, type);
      if (e->window == probe_ && probe_) return probeMoved(e->x);
      const uint64_t sequence = x_->widen(event->full_sequence);
      if (find(e->window)) return configured(e->window, sequence);
      forEachClientInFrame(e->window, [&](xcb_window_t client) { configured(client, sequence); });
      return;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
      bool mapped = type == XCB_MAP_NOTIFY;
      xcb_window_t w = mapped ? reinterpret_cast<const xcb_map_notify_event_t*>(event)->window
                              : reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
      if (event->response_type & 0x80) {
        // Sent by a client, not the server: a synthetic UnmapNotify to the
        // root is how a client withdraws its window; no window's mapping changed.
        auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        if (Tracked* t = find(w); t && !mapped && e->event == x_->root() && t->ready)
          t->withdrawing = true;
        return;
      }
      if (Tracked* t = find(w)) {
        t->mapped = mapped;
        if (mapped) t->withdrawing = false;  // shown again
      }
      // A frame mapped or unmapped: what counts as minimized depends on it
      // for a shaded window (see minimizedAsTracked).
      std::vector<xcb_window_t> framed;
      forEachClientInFrame(w, [&](xcb_window_t client) {
        if (Tracked* t = find(client); t && client != w) {
          t->frameMapped = mapped;
          if (t->ready) framed.push_back(client);
        }
      });
      for (xcb_window_t client : framed) checkMinimized(client);
      return;
    }
    case XCB_REPARENT_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
      if (e->event == x_->root()) onRootChildEvent(event, type);
      if (e->event == e->window) {
        if (Tracked* t = find(e->window))
          resolveFrame(e->window, e->window, t->generation, 0, false, ++t->frameWalks);
      }
      return;
    }
    case XCB_CREATE_NOTIFY: {
      onRootChildEvent(event, type);
      // A new window with the id of a listed client that went away (ids are
      // handed out again): the list read next may still name it, unchanged,
      // so it is tracked now; a read that no longer names it drops it.
      auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
      if (e->parent == x_->root() && !find(e->window) && clientList_->list().contains(e->window))
        beginTracking(e->window, true);
      return;
    }
    case XCB_CIRCULATE_NOTIFY:
      if (reinterpret_cast<const xcb_circulate_notify_event_t*>(event)->event == x_->root())
        onRootChildEvent(event, type);
      return;
    case XCB_DESTROY_NOTIFY: {
      // Only the server tells of a window destroyed; any client may send one.
      if (event->response_type & 0x80) return;
      auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      if (e->event == x_->root()) onRootChildEvent(event, type);
      if (e->window == rootNamedCheck_) rootNamedCheck_ = 0;
      if (e->window == wmCheck_ && wmCheck_) {
        // The window manager has gone (a crash leaves its properties behind).
        ++windowManagerReads_;
        windowManagerFound(0);
      } else if (e->window == arrival_.check && arrival_.check) {
        ++windowManagerReads_;  // gone before it had taken the windows on
        arrival_ = {};
      }
      untrack(e->window);
      return;
    }
    default:
      return;
  }
}

}  // namespace tessellon
