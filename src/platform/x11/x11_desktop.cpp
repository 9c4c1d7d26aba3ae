// Managed windows over EWMH and ICCCM: a cache kept current from events, and
// requests to the window manager that are sent and never waited for.
#include "platform/x11/x11_desktop.h"

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>

#include "platform/dispatch.h"
#include "platform/x11/x11_properties.h"
#include "platform/x11/x11_screens.h"

namespace tessellon {
namespace {

// _NET_MOVERESIZE_WINDOW, data.l[0]: the gravity in bits 0-7, which of x, y,
// width and height are given in bits 8-11, the source indication from bit 12.
constexpr uint32_t kMoveResizeX = 1u << 8;
constexpr uint32_t kMoveResizeY = 1u << 9;
constexpr uint32_t kMoveResizeWidth = 1u << 10;
constexpr uint32_t kMoveResizeHeight = 1u << 11;
constexpr uint32_t kMoveResizeSourceShift = 12;
// Source indication: requests come from a pager-like tool, not the application.
// _NET_WM_STATE, data.l[0].
// New windows whose existence is being asked at one time.
constexpr int kMaxChecksInFlight = 1024;
// How long a raise is given before the stacking is checked to see whether the
// window manager honoured it.
constexpr double kRaiseJudgeDelay = 0.5;

// How deep the window manager may nest a client in its frame.
constexpr int kMaxFrameDepth = 16;

const char* const kTrackedProperties[] = {
    "_NET_WM_PID",         "_NET_WM_NAME",     "WM_NAME",         "WM_CLASS", "WM_WINDOW_ROLE",
    "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR", "_NET_WM_STATE",   "WM_STATE", "_NET_FRAME_EXTENTS",
    "_GTK_FRAME_EXTENTS",  "WM_NORMAL_HINTS",  "_NET_WM_DESKTOP",
};

// _NET_WM_DESKTOP of a window shown on every desktop.
constexpr uint32_t kAllDesktops = 0xFFFFFFFF;

// Window-supplied extents, clamped like every window-supplied size; none when malformed.
FrameExtents extentsOf(const std::vector<uint32_t>& values) {
  return FrameExtents::fromValues(values).value_or(FrameExtents{});
}

}  // namespace

struct X11Desktop::Tracked {
  uint64_t generation = 0;  // replies for an earlier entry of the same id are dropped
  bool ready = false;       // the initial replies have all arrived
  bool announce = false;    // publish windowCreated once ready
  int outstanding = 0;      // initial replies still to come
  int32_t pid = 0;
  bool netPid = false;
  xcb_window_t frame = 0;  // the top-level ancestor the window manager made
  bool mapped = false;
  bool frameMapped = true;
  std::optional<XRect> client;      // client rectangle in root coordinates
  FrameExtents extents;             // _NET_FRAME_EXTENTS
  FrameExtents gtk;                 // _GTK_FRAME_EXTENTS
  std::optional<uint32_t> desktop;  // _NET_WM_DESKTOP, when set
  std::optional<XRect> published;   // the outer frame last announced
  std::optional<std::string> netName, wmName, role;
  std::optional<std::pair<std::string, std::string>> wmClass;
  std::vector<xcb_atom_t> types, states;
  bool transient = false;
  uint32_t wmState = 0;
  std::optional<std::pair<int, int>> minSize;
  bool minimized = false;
  // Our own writes: until an event shows the server past a write, replies
  // describe the state before the window manager handled it.
  unsigned int frameWrite = 0, stateWrite = 0;
  bool frameWriteSeen = true, stateWriteSeen = true;
  bool geometryInFlight = false, geometryDirty = false;
};

template <typename Reply>
void X11Desktop::whenReplied(unsigned int sequence, std::function<void(XReply<Reply>)> handler) {
  std::weak_ptr<bool> alive = alive_;
  x_->whenReplied<Reply>(sequence, [alive, h = std::move(handler)](XReply<Reply> reply) {
    if (alive.lock()) h(std::move(reply));
  });
}

X11Desktop::X11Desktop(std::shared_ptr<X11Connection> connection,
                       std::shared_ptr<X11Screens> screens)
    : x_(std::move(connection)), screens_(std::move(screens)) {
  x_->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
  listener_ = x_->addListener([this](const xcb_generic_event_t* e) { onEvent(e); });
  // One batch at start: every request goes out, then the replies are taken.
  requestSupported();
  requestRootTree();
  requestActiveWindow();
  requestCurrentDesktop(false);
  requestClientList();
  x_->takeAllReplies();
  for (auto& [window, t] : windows_) t.announce = true;
}

X11Desktop::~X11Desktop() {
  *alive_ = false;
  x_->removeListener(listener_);
}

XRect X11Desktop::primaryBounds() const { return screens_->primaryBounds(); }

X11Desktop::Tracked* X11Desktop::find(xcb_window_t window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

const X11Desktop::Tracked* X11Desktop::find(xcb_window_t window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

const X11Desktop::Tracked* X11Desktop::ready(xcb_window_t window) const {
  const Tracked* t = find(window);
  return t && t->ready ? t : nullptr;
}

bool X11Desktop::isClient(xcb_window_t window) const { return ready(window) != nullptr; }

const std::vector<xcb_window_t>& X11Desktop::clients() const {
  if (orderStale_) {
    orderStale_ = false;
    identities_.clear();
    order_.clear();
    for (xcb_window_t w : clientList_)
      if (isClient(w)) order_.push_back(w);
  }
  return order_;
}

std::vector<xcb_window_t> X11Desktop::stacking() const {
  std::vector<xcb_window_t> result;
  result.reserve(clients().size());
  std::unordered_set<xcb_window_t> placed;
  for (xcb_window_t child : rootChildren_) {
    auto owner = frameOwner_.find(child);
    xcb_window_t client = owner != frameOwner_.end() ? owner->second : child;
    if (isClient(client) && placed.insert(client).second) result.push_back(client);
  }
  // A client whose frame is not (yet) among the root's children goes below the rest.
  std::vector<xcb_window_t> missing;
  for (xcb_window_t w : clients())
    if (!placed.count(w)) missing.push_back(w);
  result.insert(result.begin(), missing.begin(), missing.end());
  return result;
}

int32_t X11Desktop::pidOf(xcb_window_t window) const {
  const Tracked* t = ready(window);
  return t ? t->pid : 0;
}

std::vector<xcb_window_t> X11Desktop::windowsOf(int32_t pid) const {
  std::vector<xcb_window_t> result;
  for (xcb_window_t w : clients())
    if (pidOf(w) == pid) result.push_back(w);
  return result;
}

std::optional<std::string> X11Desktop::title(xcb_window_t window) const {
  const Tracked* t = ready(window);
  if (!t) return std::nullopt;
  return t->netName ? t->netName : t->wmName;
}

std::optional<std::pair<std::string, std::string>> X11Desktop::wmClass(xcb_window_t window) const {
  const Tracked* t = ready(window);
  return t ? t->wmClass : std::nullopt;
}

std::optional<std::string> X11Desktop::windowRole(xcb_window_t window) const {
  const Tracked* t = ready(window);
  return t ? t->role : std::nullopt;
}

std::string X11Desktop::windowType(xcb_window_t window) const {
  const Tracked* t = ready(window);
  if (!t) return {};
  // The first type we know wins, as EWMH orders them by preference.
  const std::string prefix = "_NET_WM_WINDOW_TYPE_";
  for (xcb_atom_t type : t->types) {
    std::string name = x_->atomName(type);
    if (name.rfind(prefix, 0) == 0) return name.substr(prefix.size());
  }
  return {};
}

std::string X11Desktop::subrole(xcb_window_t window) const {
  std::string type = windowType(window);
  if (type == "NORMAL") return "AXStandardWindow";
  if (type == "DIALOG") return "AXDialog";
  if (type == "UTILITY" || type == "TOOLBAR") return "AXFloatingWindow";
  if (type.empty()) {
    const Tracked* t = ready(window);
    return t && t->transient ? "AXDialog" : "AXStandardWindow";
  }
  if (type == "DESKTOP") return "AXDesktop";
  return "AXUnknown";
}

bool X11Desktop::hasState(xcb_window_t window, const char* state) const {
  const Tracked* t = ready(window);
  if (!t) return false;
  xcb_atom_t a = x_->atom(state);
  return std::find(t->states.begin(), t->states.end(), a) != t->states.end();
}

bool X11Desktop::isMinimized(xcb_window_t window) const {
  const Tracked* t = ready(window);
  return t && t->minimized;
}

bool X11Desktop::isViewable(xcb_window_t window) const {
  const Tracked* t = ready(window);
  return t && t->mapped && t->frameMapped;
}

bool X11Desktop::isOnCurrentDesktop(xcb_window_t window) const {
  const Tracked* t = ready(window);
  if (!t || !t->desktop || *t->desktop == kAllDesktops) return true;
  return *t->desktop == currentDesktop_;
}

bool X11Desktop::isListedApplicationWindow(xcb_window_t window) const {
  std::string type = windowType(window);
  if (type == "DOCK" || type == "DESKTOP" || type == "SPLASH" || type == "NOTIFICATION")
    return false;
  return isOnCurrentDesktop(window);
}

xcb_window_t X11Desktop::frameOf(xcb_window_t window) const {
  const Tracked* t = find(window);
  if (!t) return 0;
  return t->frame ? t->frame : window;
}

xcb_window_t X11Desktop::clientForFrame(xcb_window_t frame) const {
  auto owner = frameOwner_.find(frame);
  return owner == frameOwner_.end() ? 0 : owner->second;
}

std::optional<XRect> X11Desktop::outerOf(const Tracked& t) const {
  if (!t.client) return std::nullopt;
  return outerFrameOf(*t.client, t.extents, t.gtk);
}

std::optional<XRect> X11Desktop::outerFrame(xcb_window_t window) const {
  const Tracked* t = ready(window);
  return t ? outerOf(*t) : std::nullopt;
}

std::optional<std::pair<int, int>> X11Desktop::minimumClientSize(xcb_window_t window) const {
  const Tracked* t = ready(window);
  return t ? t->minSize : std::nullopt;
}

const DesktopEntryIndex& X11Desktop::desktopEntries() {
  if (!entries_) entries_ = DesktopEntryIndex::fromEnvironment();
  return *entries_;
}

AppIdentity X11Desktop::identityOf(int32_t pid) {
  // Asked for every window of a list: kept until the windows or their classes change.
  if (auto it = identities_.find(pid); it != identities_.end()) return it->second;
  AppIdentity identity;
  for (xcb_window_t w : windowsOf(pid)) {
    if (auto cls = wmClass(w)) {
      identity = identityFor(desktopEntries(), cls->first, cls->second);
      break;
    }
  }
  identities_[pid] = identity;
  return identity;
}

// ---- Requests to the window manager ---------------------------------------

unsigned int X11Desktop::sendToRoot(xcb_window_t window, xcb_atom_t type, uint32_t d0, uint32_t d1,
                                    uint32_t d2, uint32_t d3, uint32_t d4) {
  return tessellon::sendToRoot(*x_, window, type, d0, d1, d2, d3, d4);
}

bool X11Desktop::wmSupports(const char* atomName) const {
  return supported_.count(x_->atom(atomName)) != 0;
}

std::string X11Desktop::missingWindowManagerSupport() const {
  std::string missing;
  for (const char* name : {"_NET_MOVERESIZE_WINDOW", "_NET_ACTIVE_WINDOW"}) {
    if (wmSupports(name)) continue;
    if (!missing.empty()) missing += " and ";
    missing += name;
  }
  if (missing.empty()) return {};
  return "The window manager does not announce " + missing +
         " (_NET_SUPPORTED): windows may not move, resize or come forward as asked.";
}

void X11Desktop::setOuterFrame(xcb_window_t window, std::optional<std::pair<int, int>> topLeft,
                               std::optional<std::pair<int, int>> size) {
  Tracked* t = find(window);
  if ((!topLeft && !size) || !t || !t->ready) return;
  // A maximized window ignores moves and resizes in most window managers.
  if (hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") ||
      hasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ"))
    setStates(window, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", false);

  // Position and size always travel together: a window manager given only one
  // may make up the other (fluxbox grows the window on each move).
  std::optional<XRect> current = outerOf(*t);
  if (!current && (!topLeft || !size)) return;
  std::pair<int, int> origin = topLeft ? *topLeft : std::make_pair(current->x, current->y);
  std::pair<int, int> outer = size ? *size : std::make_pair(current->width, current->height);
  // North-west gravity: x and y place the window manager's frame; the size is the client's.
  MoveResizeValues v = moveResizeValuesFor(origin, outer, t->extents, t->gtk);
  int32_t fx = v.x, fy = v.y, cw = v.width, ch = v.height;
  // Not every window manager keeps a window at its minimum size; the write does.
  if (t->minSize) {
    cw = std::max(cw, t->minSize->first);
    ch = std::max(ch, t->minSize->second);
  }
  uint32_t flags = XCB_GRAVITY_NORTH_WEST | kMoveResizeX | kMoveResizeY | kMoveResizeWidth |
                   kMoveResizeHeight | (kSourcePager << kMoveResizeSourceShift);
  t->frameWrite =
      sendToRoot(window, x_->atom("_NET_MOVERESIZE_WINDOW"), flags, static_cast<uint32_t>(fx),
                 static_cast<uint32_t>(fy), static_cast<uint32_t>(cw), static_cast<uint32_t>(ch));
  t->frameWriteSeen = false;
  // Expected at once; the window manager's events correct it.
  t->client = XRect{fx + t->extents.left, fy + t->extents.top, cw, ch};
}

void X11Desktop::setState(xcb_window_t window, const char* state, bool on) {
  setStates(window, state, nullptr, on);
}

void X11Desktop::setStates(xcb_window_t window, const char* first, const char* second, bool on) {
  xcb_atom_t a = x_->atom(first), b = second ? x_->atom(second) : xcb_atom_t{XCB_ATOM_NONE};
  unsigned int sequence = sendToRoot(window, x_->atom("_NET_WM_STATE"),
                                     on ? kStateAdd : kStateRemove, a, b, kSourcePager);
  if (Tracked* t = find(window)) {
    t->stateWrite = sequence;
    t->stateWriteSeen = false;
    for (xcb_atom_t s : {a, b}) {
      if (s == XCB_ATOM_NONE) continue;
      bool has = std::find(t->states.begin(), t->states.end(), s) != t->states.end();
      if (on && !has) t->states.push_back(s);
      if (!on) std::erase(t->states, s);
    }
  }
}

void X11Desktop::minimize(xcb_window_t window) {
  ++minimizesSent_;
  sendToRoot(window, x_->atom("WM_CHANGE_STATE"), XCB_ICCCM_WM_STATE_ICONIC);
}

void X11Desktop::deminimize(xcb_window_t window) {
  // Not _NET_ACTIVE_WINDOW, and mapping only where removing the state is
  // ignored: openbox focuses a window mapped again.
  if (unhideByMapping_) {
    xcb_map_window(x_->xcb(), window);
    x_->flush();
    return;
  }
  setState(window, "_NET_WM_STATE_HIDDEN", false);
  x_->flush();
  // Judged from WM_STATE, which only the window manager writes, once it had
  // time to act; a window still iconic then is mapped instead, and so is every
  // later one. Nothing waits for the answer.
  mainQueue().asyncAfter(
      kRaiseJudgeDelay, [this, alive = alive_, window, minimizes = minimizesSent_] {
        const Tracked* t = *alive ? ready(window) : nullptr;
        if (!t || minimizesSent_ != minimizes || t->wmState != XCB_ICCCM_WM_STATE_ICONIC ||
            !isOnCurrentDesktop(window))
          return;
        unhideByMapping_ = true;
        deminimize(window);
      });
}

void X11Desktop::activate(xcb_window_t window) {
  sendToRoot(window, x_->atom("_NET_ACTIVE_WINDOW"), kSourcePager, XCB_CURRENT_TIME, 0);
}

void X11Desktop::raise(xcb_window_t window) {
  if (!raiseMethods_)
    raiseMethods_.emplace(wmSupports("_NET_RESTACK_WINDOW"), wmSupports("_NET_WM_STATE_ABOVE"));
  if (auto method = raiseMethods_->current()) raiseWith(window, *method);
}

void X11Desktop::raiseWith(xcb_window_t window, RaiseMethod method) {
  const Tracked* t = find(window);
  xcb_window_t frame = t && t->frame ? t->frame : window;
  // The frames that should end up below it: the other normal windows in front
  // of it now. Transients, windows kept above and hidden ones may rightly stay
  // where they are.
  std::vector<uint32_t> wereAbove;
  auto at = std::find(rootChildren_.begin(), rootChildren_.end(), frame);
  for (auto other = at == rootChildren_.end() ? at : at + 1; other != rootChildren_.end();
       ++other) {
    xcb_window_t client = clientForFrame(*other);
    const Tracked* c = ready(client);
    if (!c || client == window || c->transient || hasState(client, "_NET_WM_STATE_ABOVE") ||
        isMinimized(client))
      continue;
    if (std::string type = windowType(client); !type.empty() && type != "NORMAL") continue;
    wereAbove.push_back(*other);
  }
  sendRaise(*x_, method, window, frame, hasState(window, "_NET_WM_STATE_ABOVE"));
  x_->flush();
  uint64_t serial = ++raisesSent_;
  if (wereAbove.empty()) return;  // already in front: nothing to learn
  // Judged once the window manager had time to act, from the stacking that its
  // events keep current, and only when no other raise went out meanwhile (that
  // one may rightly cover this window). An ignored method is dropped and the
  // next one tried for this same raise; nothing ever waits for the answer.
  mainQueue().asyncAfter(
      kRaiseJudgeDelay, [this, alive = alive_, window, frame, method, wereAbove, serial] {
        if (!*alive || !windows_.count(window) || raisesSent_ != serial) return;
        if (raiseOutcome(rootChildren_, frame, wereAbove) != RaiseOutcome::ignored) return;
        raiseMethods_->ignored(method);
        if (auto next = raiseMethods_->current()) raiseWith(window, *next);
      });
}

void X11Desktop::close(xcb_window_t window) {
  sendToRoot(window, x_->atom("_NET_CLOSE_WINDOW"), XCB_CURRENT_TIME, kSourcePager);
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

// ---- The root window's state -----------------------------------------------

void X11Desktop::requestSupported() {
  auto cookie = requestProperty(*x_, x_->root(), x_->atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
  whenReplied<xcb_get_property_reply_t>(cookie.sequence, [this](auto reply) {
    auto list = cardinalsOf(reply.get());
    supported_ = std::unordered_set<xcb_atom_t>(list.begin(), list.end());
  });
}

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
      rootChildren_.assign(children, children + xcb_query_tree_children_length(reply.get()));
      rootTreeSequence_ = sequence;
    }
    if (rootTreeDirty_) {
      rootTreeDirty_ = false;
      requestRootTree();
    }
  });
}

void X11Desktop::onRootChildEvent(const xcb_generic_event_t* event, uint8_t type) {
  // Events the last tree read already reflects.
  if (static_cast<int32_t>(event->full_sequence - rootTreeSequence_) < 0) return;
  auto remove = [&](xcb_window_t w) { std::erase(rootChildren_, w); };
  auto placeAbove = [&](xcb_window_t w, xcb_window_t sibling) {
    remove(w);
    auto at = sibling == XCB_WINDOW_NONE
                  ? rootChildren_.begin()
                  : std::find(rootChildren_.begin(), rootChildren_.end(), sibling);
    if (at == rootChildren_.end()) return requestRootTree();  // out of step: read it again
    rootChildren_.insert(sibling == XCB_WINDOW_NONE ? at : at + 1, w);
  };
  switch (type) {
    case XCB_CREATE_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
      if (e->parent == x_->root()) rootChildren_.push_back(e->window);
      break;
    }
    case XCB_DESTROY_NOTIFY:
      remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
      break;
    case XCB_REPARENT_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
      remove(e->window);
      if (e->parent == x_->root()) rootChildren_.push_back(e->window);
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (std::find(rootChildren_.begin(), rootChildren_.end(), e->window) != rootChildren_.end())
        placeAbove(e->window, e->above_sibling);
      break;
    }
    case XCB_CIRCULATE_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
      remove(e->window);
      if (e->place == XCB_PLACE_ON_TOP)
        rootChildren_.push_back(e->window);
      else
        rootChildren_.insert(rootChildren_.begin(), e->window);
      break;
    }
    default:
      break;
  }
}

void X11Desktop::requestActiveWindow() {
  auto cookie = requestProperty(*x_, x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  whenReplied<xcb_get_property_reply_t>(cookie.sequence, [this](auto reply) {
    auto list = cardinalsOf(reply.get());
    applyActiveWindow(list.empty() ? 0 : list[0]);
  });
}

void X11Desktop::requestCurrentDesktop(bool announce) {
  auto cookie =
      requestProperty(*x_, x_->root(), x_->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
  whenReplied<xcb_get_property_reply_t>(cookie.sequence, [this, announce](auto reply) {
    auto list = cardinalsOf(reply.get());
    currentDesktop_ = list.empty() ? 0 : list[0];
    if (announce) publish({DesktopEventType::currentDesktopChanged});
  });
}

void X11Desktop::applyActiveWindow(xcb_window_t now) {
  // A window whose state is still on its way becomes active once it is known,
  // so the change names its process.
  const Tracked* t = find(now);
  if (now && t && !t->ready) {
    activeWaiting_ = now;
    return;
  }
  activeWaiting_ = 0;
  if (now == active_) return;
  DesktopEvent d{DesktopEventType::activeWindowChanged, now, pidOf(now), active_, pidOf(active_)};
  active_ = now;
  publish(d);
}

void X11Desktop::requestClientList() {
  // One read at a time: a burst of changes is read once more when it is back.
  if (clientListInFlight_) {
    clientListDirty_ = true;
    return;
  }
  clientListInFlight_ = true;
  auto cookie = requestProperty(*x_, x_->root(), x_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
  whenReplied<xcb_get_property_reply_t>(cookie.sequence, [this](auto reply) {
    clientListInFlight_ = false;
    applyClientList(cardinalsOf(reply.get()));
    if (clientListDirty_) {
      clientListDirty_ = false;
      requestClientList();
    }
  });
}

void X11Desktop::applyClientList(const std::vector<uint32_t>& list) {
  clientList_.assign(list.begin(), list.end());
  std::unordered_set<xcb_window_t> fresh(list.begin(), list.end());
  std::vector<xcb_window_t> gone;
  for (const auto& [w, t] : windows_)
    if (!fresh.count(w)) gone.push_back(w);
  for (xcb_window_t w : gone) untrack(w);
  for (xcb_window_t w : clientList_)
    if (!windows_.count(w)) beginTracking(w, true);
  orderStale_ = true;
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
    windows_.erase(window);  // never a client; nothing was announced
    return;
  }
  xcb_change_window_attributes(x_->xcb(), window, XCB_CW_EVENT_MASK, &kClientEventMask);
  t->outstanding = 1;  // held until every request below is out
  requestWindowState(window);
  for (const char* name : kTrackedProperties) requestWindowProperty(window, x_->atom(name), true);
  requestGeometry(window, true);
  ++t->outstanding;
  resolveFrame(window, window, generation, 0, true);
  initialReplyDone(window, generation);
}

void X11Desktop::initialReplyDone(xcb_window_t window, uint64_t generation) {
  Tracked* t = find(window);
  if (!t || t->generation != generation || t->ready || --t->outstanding > 0) return;
  t->ready = true;
  ++readyCount_;
  orderStale_ = true;
  t->published = outerOf(*t);
  t->minimized = (std::find(t->states.begin(), t->states.end(), x_->atom("_NET_WM_STATE_HIDDEN")) !=
                  t->states.end()) ||
                 t->wmState == XCB_ICCCM_WM_STATE_ICONIC;
  if (t->announce) publish({DesktopEventType::windowCreated, window, t->pid});
  if (activeWaiting_ == window) applyActiveWindow(window);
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

void X11Desktop::requestWindowProperty(xcb_window_t window, xcb_atom_t property, bool initial) {
  Tracked* t = find(window);
  if (!t) return;
  uint64_t generation = t->generation;
  if (initial) ++t->outstanding;
  auto cookie = tessellon::requestProperty(*x_, window, property);
  // A state read sent before the window manager took our own state write
  // describes the state before it.
  bool trusted = property != x_->atom("_NET_WM_STATE") || t->stateWriteSeen;
  whenReplied<xcb_get_property_reply_t>(
      cookie.sequence, [this, window, generation, initial, property, trusted](auto reply) {
        Tracked* t = find(window);
        if (!t || t->generation != generation) return;
        if (trusted) applyProperty(window, *t, property, reply.get());
        if (property == x_->atom("_NET_WM_PID") && !t->netPid)
          requestResourcePid(window, generation);
        if (initial) initialReplyDone(window, generation);
      });
}

void X11Desktop::applyProperty(xcb_window_t window, Tracked& t, xcb_atom_t property,
                               const xcb_get_property_reply_t* reply) {
  if (property == x_->atom("_NET_WM_PID")) {
    auto pid = cardinalsOf(reply);
    t.netPid = !pid.empty();
    if (t.netPid) t.pid = static_cast<int32_t>(pid[0]);
  } else if (property == x_->atom("_NET_WM_NAME") || property == XCB_ATOM_WM_NAME) {
    (property == XCB_ATOM_WM_NAME ? t.wmName : t.netName) = textOf(reply);
    if (t.ready) publish({DesktopEventType::titleChanged, window, t.pid});
  } else if (property == XCB_ATOM_WM_CLASS) {
    t.wmClass = wmClassOf(reply);
    identities_.clear();
  } else if (property == x_->atom("WM_WINDOW_ROLE")) {
    t.role = textOf(reply);
  } else if (property == x_->atom("_NET_WM_WINDOW_TYPE")) {
    auto types = cardinalsOf(reply);
    t.types.assign(types.begin(), types.end());
  } else if (property == XCB_ATOM_WM_TRANSIENT_FOR) {
    t.transient = !cardinalsOf(reply).empty();
  } else if (property == x_->atom("_NET_WM_STATE")) {
    auto states = cardinalsOf(reply);
    t.states.assign(states.begin(), states.end());
    if (t.ready) checkMinimized(window);
  } else if (property == x_->atom("WM_STATE")) {
    auto state = cardinalsOf(reply);
    t.wmState = state.empty() ? 0 : state[0];
    if (t.ready) checkMinimized(window);
  } else if (property == x_->atom("_NET_FRAME_EXTENTS")) {
    t.extents = extentsOf(cardinalsOf(reply));
    if (t.ready) checkGeometry(window);
  } else if (property == x_->atom("_GTK_FRAME_EXTENTS")) {
    t.gtk = extentsOf(cardinalsOf(reply));
    if (t.ready) checkGeometry(window);
  } else if (property == x_->atom("_NET_WM_DESKTOP")) {
    auto desktop = cardinalsOf(reply);
    t.desktop = desktop.empty() ? std::nullopt : std::optional<uint32_t>(desktop[0]);
  } else if (property == XCB_ATOM_WM_NORMAL_HINTS) {
    xcb_size_hints_t hints{};
    t.minSize.reset();
    if (reply && xcb_icccm_get_wm_size_hints_from_reply(
                     &hints, const_cast<xcb_get_property_reply_t*>(reply))) {
      if (hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE)
        t.minSize = hintedClientSize(hints.min_width, hints.min_height);
      else if (hints.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE)
        t.minSize = hintedClientSize(hints.base_width, hints.base_height);
    }
  }
}

void X11Desktop::requestResourcePid(xcb_window_t window, uint64_t generation) {
  // Clients that do not set _NET_WM_PID: the server knows the process of local clients.
  Tracked* t = find(window);
  if (!t) return;
  bool initial = !t->ready;
  if (initial) ++t->outstanding;
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  auto cookie = xcb_res_query_client_ids(x_->xcb(), 1, &spec);
  whenReplied<xcb_res_query_client_ids_reply_t>(
      cookie.sequence, [this, window, generation, initial](auto reply) {
        Tracked* t = find(window);
        if (!t || t->generation != generation) return;
        if (reply && !t->netPid) {
          for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
               xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) >= 1) {
              t->pid = static_cast<int32_t>(*xcb_res_client_id_value_value(it.data));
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
  bool trusted = t->frameWriteSeen;  // see Tracked::frameWrite
  auto geometry = xcb_get_geometry(x_->xcb(), window);
  auto translated = xcb_translate_coordinates(x_->xcb(), window, x_->root(), 0, 0);
  auto size = std::make_shared<std::optional<std::pair<int, int>>>();
  whenReplied<xcb_get_geometry_reply_t>(geometry.sequence, [size](auto reply) {
    if (reply) *size = std::make_pair(int{reply->width}, int{reply->height});
  });
  whenReplied<xcb_translate_coordinates_reply_t>(
      translated.sequence, [this, window, generation, initial, size, trusted](auto reply) {
        Tracked* t = find(window);
        if (!t || t->generation != generation) return;
        t->geometryInFlight = false;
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
                              int depth, bool counted) {
  // Walks up from `from` until the root's child: that is the window manager's frame.
  auto cookie = xcb_query_tree(x_->xcb(), from);
  whenReplied<xcb_query_tree_reply_t>(cookie.sequence, [this, window, from, generation, depth,
                                                        counted](auto reply) {
    Tracked* t = find(window);
    if (!t || t->generation != generation) return;
    xcb_window_t parent = reply ? reply->parent : xcb_window_t{XCB_WINDOW_NONE};
    if (parent != x_->root() && parent != XCB_WINDOW_NONE && depth < kMaxFrameDepth)
      return resolveFrame(window, parent, generation, depth + 1, counted);  // the count moves on
    if (t->frame && t->frame != from) frameOwner_.erase(t->frame);
    t->frame = from;
    frameOwner_[from] = window;
    if (from == window) {
      t->frameMapped = true;
      if (counted) initialReplyDone(window, generation);
      return;
    }
    // The frame's own mapping decides whether the client is seen.
    auto attributes = xcb_get_window_attributes(x_->xcb(), from);
    whenReplied<xcb_get_window_attributes_reply_t>(
        attributes.sequence, [this, window, generation, counted](auto reply) {
          Tracked* t = find(window);
          if (!t || t->generation != generation) return;
          if (reply) t->frameMapped = reply->map_state != XCB_MAP_STATE_UNMAPPED;
          if (counted) initialReplyDone(window, generation);
        });
  });
}

void X11Desktop::untrack(xcb_window_t window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  bool wasClient = it->second.ready;
  int32_t pid = it->second.pid;
  if (it->second.frame) frameOwner_.erase(it->second.frame);
  if (wasClient) --readyCount_;
  windows_.erase(it);
  orderStale_ = true;
  if (activeWaiting_ == window) activeWaiting_ = 0;
  if (wasClient) publish({DesktopEventType::windowDestroyed, window, pid});
}

void X11Desktop::checkGeometry(xcb_window_t window) {
  Tracked* t = find(window);
  if (!t || !t->ready) return;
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

void X11Desktop::checkMinimized(xcb_window_t window) {
  Tracked* t = find(window);
  if (!t) return;
  bool minimized = std::find(t->states.begin(), t->states.end(),
                             x_->atom("_NET_WM_STATE_HIDDEN")) != t->states.end() ||
                   t->wmState == XCB_ICCCM_WM_STATE_ICONIC;
  if (minimized == t->minimized) return;
  t->minimized = minimized;
  publish({minimized ? DesktopEventType::windowMinimized : DesktopEventType::windowDeminimized,
           window, t->pid});
}

// ---- Events ------------------------------------------------------------------

void X11Desktop::onEvent(const xcb_generic_event_t* event) {
  uint8_t type = event->response_type & 0x7f;
  switch (type) {
    case XCB_PROPERTY_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (e->window == x_->root()) {
        if (e->atom == x_->atom("_NET_CLIENT_LIST"))
          requestClientList();
        else if (e->atom == x_->atom("_NET_ACTIVE_WINDOW"))
          requestActiveWindow();
        else if (e->atom == x_->atom("_NET_SUPPORTED"))
          requestSupported();
        // The window manager's own order confirms ours: read the tree again.
        else if (e->atom == x_->atom("_NET_CLIENT_LIST_STACKING"))
          requestRootTree();
        else if (e->atom == x_->atom("_NET_CURRENT_DESKTOP"))
          requestCurrentDesktop(true);
        return;
      }
      Tracked* t = find(e->window);
      if (!t) return;
      if (e->atom == x_->atom("_NET_WM_STATE") &&
          static_cast<int32_t>(event->full_sequence - t->stateWrite) >= 0)
        t->stateWriteSeen = true;
      for (const char* name : kTrackedProperties)
        if (x_->atom(name) == e->atom) return requestWindowProperty(e->window, e->atom, false);
      return;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (e->event == x_->root() && e->window != x_->root()) onRootChildEvent(event, type);
      xcb_window_t client = find(e->window) ? e->window : 0;
      if (!client) {
        auto owner = frameOwner_.find(e->window);
        if (owner != frameOwner_.end()) client = owner->second;
      }
      if (!client) return;
      Tracked* t = find(client);
      if (static_cast<int32_t>(event->full_sequence - t->frameWrite) >= 0) t->frameWriteSeen = true;
      requestGeometry(client, false);
      return;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
      bool mapped = type == XCB_MAP_NOTIFY;
      xcb_window_t w = mapped ? reinterpret_cast<const xcb_map_notify_event_t*>(event)->window
                              : reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
      if (Tracked* t = find(w)) t->mapped = mapped;
      auto owner = frameOwner_.find(w);
      if (owner != frameOwner_.end() && owner->second != w)
        if (Tracked* t = find(owner->second)) t->frameMapped = mapped;
      return;
    }
    case XCB_REPARENT_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
      if (e->event == x_->root()) onRootChildEvent(event, type);
      if (e->event == e->window) {
        if (Tracked* t = find(e->window))
          resolveFrame(e->window, e->window, t->generation, 0, false);
      }
      return;
    }
    case XCB_CREATE_NOTIFY:
      onRootChildEvent(event, type);
      return;
    case XCB_CIRCULATE_NOTIFY:
      if (reinterpret_cast<const xcb_circulate_notify_event_t*>(event)->event == x_->root())
        onRootChildEvent(event, type);
      return;
    case XCB_DESTROY_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      if (e->event == x_->root()) onRootChildEvent(event, type);
      untrack(e->window);
      return;
    }
    default:
      return;
  }
}

}  // namespace tessellon
