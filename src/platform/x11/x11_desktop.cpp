// Managed windows over EWMH and ICCCM: a cache kept current from events, and
// requests to the window manager that are sent and never waited for.
#include "platform/x11/x11_desktop.h"

#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>

#include "base/listeners.h"
#include "platform/dispatch.h"
#include "platform/x11/x11_desktop_tracked.h"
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
// How long a raise is given at least before the stacking is checked to see
// whether the window manager honoured it (and never before it has handled it).
constexpr double kRaiseJudgeDelay = 0.5;

}  // namespace

X11Desktop::X11Desktop(std::shared_ptr<X11Connection> connection,
                       std::shared_ptr<X11Screens> screens)
    : x_(std::move(connection)), screens_(std::move(screens)) {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) hostName_ = host;
  x_->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
  listener_ = x_->addListener([this](const xcb_generic_event_t* e) { onEvent(e); });
  sender_ = x_->addSender([this] { sendHeldFrameWrites(); });
  // One batch at start: every request goes out, then the replies are taken.
  requestWindowManager(false);
  requestRootTree();
  requestActiveWindow();
  requestCurrentDesktop(false);
  // The screens read the list first; what they read is where tracking starts.
  clientList_ = screens_->clientList();
  clientListToken_ =
      clientList_->follow([this](const ClientListChange& change) { applyClientList(change); });
  ClientListChange current;
  current.added = clientList_->list().distinct();
  current.changed = true;
  applyClientList(current);
  x_->takeAllReplies();
  for (auto& [window, t] : windows_) t.announce = true;
  screens_->setActiveWindowFrameSource(
      [this]() -> std::optional<XRect> { return active_ ? outerFrame(active_) : std::nullopt; });
}

X11Desktop::~X11Desktop() {
  screens_->setActiveWindowFrameSource(nullptr);
  sendHeldFrameWrites();
  if (probe_) xcb_destroy_window(x_->xcb(), probe_);
  *alive_ = false;
  x_->removeSender(sender_);
  x_->removeListener(listener_);
  clientList_->unfollow(clientListToken_);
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
    for (xcb_window_t w : clientList_->list().distinct())
      if (isClient(w)) order_.push_back(w);
  }
  return order_;
}

std::vector<xcb_window_t> X11Desktop::stacking() const {
  std::vector<xcb_window_t> result;
  result.reserve(clients().size());
  std::unordered_set<xcb_window_t> placed;
  for (xcb_window_t child : rootChildren()) {
    auto owner = frameOwner_.find(child);
    if (owner == frameOwner_.end() || !frameTabs_.count(child)) {
      xcb_window_t client = owner != frameOwner_.end() ? owner->second : child;
      if (isClient(client) && placed.insert(client).second) result.push_back(client);
      continue;
    }
    // Tabs in one frame: the hidden ones below the one shown.
    std::vector<xcb_window_t> inFrame;
    forEachClientInFrame(child, [&](xcb_window_t client) { inFrame.push_back(client); });
    std::stable_partition(inFrame.begin(), inFrame.end(), [&](xcb_window_t w) {
      const Tracked* t = find(w);
      return !t || !t->mapped;
    });
    for (xcb_window_t client : inFrame)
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
  return t->title();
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
  // The first type we know wins, as EWMH orders them by preference. Every
  // type EWMH names is interned at start: an atom of no known name is none of
  // them, and costs no round trip (a client may list any number of them).
  const std::string prefix = "_NET_WM_WINDOW_TYPE_";
  for (xcb_atom_t type : t->types) {
    const std::string* name = x_->knownAtomName(type);
    if (name && name->rfind(prefix, 0) == 0) return name->substr(prefix.size());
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
  return t->hasState(x_->atom(state));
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

bool X11Desktop::isShown(xcb_window_t window) const {
  return isViewable(window) && !isMinimized(window) && isOnCurrentDesktop(window);
}

bool X11Desktop::isListedApplicationWindow(xcb_window_t window) const {
  std::string type = windowType(window);
  if (type == "DOCK" || type == "DESKTOP" || type == "SPLASH" || type == "NOTIFICATION")
    return false;
  return isOnCurrentDesktop(window);
}

std::vector<xcb_window_t> X11Desktop::listedWindowsOf(int32_t pid) const {
  std::vector<xcb_window_t> result;
  auto stack = stacking();
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (pidOf(*it) == pid && isListedApplicationWindow(*it)) result.push_back(*it);
  return result;
}

xcb_window_t X11Desktop::keyWindowOf(int32_t pid) const {
  // (The active window may be a notification the window manager focused.)
  // As it will be once the window manager has done what we asked: while it
  // works through our requests it names windows that only pass the focus on
  // (an application's other windows, raised before the one it had), and the
  // key window read then is raised last again.
  xcb_window_t active = activeWindowToBe();
  if (active && pidOf(active) == pid && isListedApplicationWindow(active)) return active;
  for (xcb_window_t w : listedWindowsOf(pid))
    if (!isMinimized(w)) return w;
  return 0;
}

xcb_window_t X11Desktop::frameOf(xcb_window_t window) const {
  const Tracked* t = find(window);
  if (!t) return 0;
  return t->frame ? t->frame : window;
}

xcb_window_t X11Desktop::clientForFrame(xcb_window_t frame) const {
  // Of tabs, the one shown; else the first.
  xcb_window_t first = 0, shown = 0;
  forEachClientInFrame(frame, [&](xcb_window_t client) {
    if (!first) first = client;
    if (const Tracked* t = find(client); !shown && t && t->mapped) shown = client;
  });
  return shown ? shown : first;
}

void X11Desktop::addToFrame(xcb_window_t frame, xcb_window_t client) {
  auto [owner, added] = frameOwner_.try_emplace(frame, client);
  if (added || owner->second == client) return;
  auto [from, to] = frameTabs_.equal_range(frame);
  for (auto it = from; it != to; ++it)
    if (it->second == client) return;
  frameTabs_.emplace(frame, client);
}

void X11Desktop::removeFromFrame(xcb_window_t frame, xcb_window_t client) {
  auto [from, to] = frameTabs_.equal_range(frame);
  auto owner = frameOwner_.find(frame);
  if (owner != frameOwner_.end() && owner->second == client) {
    if (from == to) {
      frameOwner_.erase(owner);
    } else {
      owner->second = from->second;  // the next tab holds the frame
      frameTabs_.erase(from);
    }
    return;
  }
  for (auto it = from; it != to; ++it) {
    if (it->second != client) continue;
    frameTabs_.erase(it);
    return;
  }
}

std::optional<XRect> X11Desktop::outerOf(const Tracked& t) const {
  if (!t.client) return std::nullopt;
  // A full-screen window has no decorations, whatever extents the window
  // manager left on it (marco keeps those of its frame).
  const bool fullScreen = t.hasState(atoms_.netWmStateFullscreen);
  return outerFrameOf(*t.client, fullScreen ? std::nullopt : std::optional(t.extents), t.gtk);
}

std::optional<XRect> X11Desktop::outerFrame(xcb_window_t window) const {
  const Tracked* t = ready(window);
  return t ? outerOf(*t) : std::nullopt;
}

std::optional<std::pair<int, int>> X11Desktop::minimumClientSize(xcb_window_t window) const {
  const Tracked* t = ready(window);
  return t ? t->sizeHints.effectiveMinimum() : std::nullopt;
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
  // The window manager takes our requests in the order they were made.
  sendHeldFrameWrites();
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
  // A full-screen window stays on its monitor: openbox, metacity and icewm
  // refuse the write (openbox without an event, so the frame expected would
  // stay in the cache), fluxbox would move it and leave it full screen.
  if (hasState(window, "_NET_WM_STATE_FULLSCREEN")) return;
  // A maximized window ignores moves and resizes in most window managers.
  const bool unmaximizing = hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") ||
                            hasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ");
  if (unmaximizing)
    setStates(window, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", false);

  // Position and size always travel together: a window manager given only one
  // may make up the other (fluxbox grows the window on each move).
  std::optional<XRect> current = outerOf(*t);
  if (!current && (!topLeft || !size)) return;
  std::pair<int, int> origin = topLeft ? *topLeft : std::make_pair(current->x, current->y);
  std::pair<int, int> outer = size ? *size : std::make_pair(current->width, current->height);
  // Held until the next flush: a write of the size (or the position) right
  // after this one takes its place, and the window manager gets one frame.
  // One that follows an unmaximizing still on its way waits for it too.
  const bool waiting = unmaximizing || (t->heldFrameWrite && t->heldFrameWrite->untilUnmaximized);
  if (!t->heldFrameWrite) heldFrameWrites_.push_back(window);
  t->heldFrameWrite = Tracked::HeldFrameWrite{origin, outer, waiting, std::nullopt};
  t->frameWriteSeen = false;
  // Expected at once; the window manager's events correct it.
  t->client = expectedClient(*t, origin, outer);
}

XRect X11Desktop::expectedClient(const Tracked& t, std::pair<int, int> origin,
                                 std::pair<int, int> outer) const {
  // North-west gravity: x and y place the window manager's frame; the size is the client's.
  const MoveResizeValues v = moveResizeValuesFor(origin, outer, t.extents, t.gtk);
  // Not every window manager keeps a window to its size hints (fluxbox keeps
  // none of them, icewm neither the minimum nor the maximum): the write
  // does, so that the frame expected is the one every window manager gives.
  // openbox sends no event when the write leaves the window as it was, and
  // then nothing else would correct the cache.
  const auto [cw, ch] = clientSizeWithin({v.width, v.height}, t.sizeHints);
  return XRect{saturatedInt32(int64_t{v.x} + t.extents.left),
               saturatedInt32(int64_t{v.y} + t.extents.top), cw, ch};
}

void X11Desktop::sendAfterUnmaximizing(xcb_window_t window) {
  Tracked* asked = find(window);
  if (!asked) return;
  const uint64_t generation = asked->generation, wait = ++asked->unmaximizeWaits;
  // Back on the list, to leave with the next flush; a later wait voids this one.
  auto release = [this, window, generation, wait](bool ranOut) {
    Tracked* t = find(window);
    if (!t || t->generation != generation || t->unmaximizeWaits != wait || !t->heldFrameWrite ||
        !t->heldFrameWrite->untilUnmaximized)
      return;
    t->heldFrameWrite->untilUnmaximized = false;
    if (ranOut) t->heldFrameWrite->waitRanOut = wait;
    heldFrameWrites_.push_back(window);
    x_->flush();
  };
  // The window manager unmaximizes the window (and sets its new extents)
  // before it passes the probe on; the extents are read then, afresh, as the
  // read an event of theirs started may still be on its way.
  sendProbe([this, window, generation, wait, release] {
    const Tracked* t = find(window);
    if (!t || t->generation != generation) return;
    auto cookie = requestProperty(*x_, window, atoms_.netFrameExtents);
    whenReplied<xcb_get_property_reply_t>(
        cookie.sequence, [this, window, generation, wait, release](auto reply) {
          Tracked* t = find(window);
          if (!t || t->generation != generation) return;
          applyProperty(window, *t, atoms_.netFrameExtents, reply.get());
          release(false);
          rewriteEarlyFrameWrite(window, *t, wait);
        });
  });
  // A window manager that keeps the probe (or is very slow) does not keep
  // the write: it goes with the extents known by then.
  mainQueue().asyncAfter(unmaximizeWait_, [alive = std::weak_ptr<bool>(alive_), release] {
    if (ownerAlive(alive)) release(true);
  });
}

void X11Desktop::rewriteEarlyFrameWrite(xcb_window_t window, Tracked& t, uint64_t wait) {
  std::optional<Tracked::EarlyFrameWrite> early;
  early.swap(t.earlyFrameWrite);
  // Only while it is the newest write, with none held behind it.
  if (!early || early->wait != wait || t.frameWrite != early->sequence || t.heldFrameWrite) return;
  // Written with the maximized window's extents, it would leave the window
  // that much larger (or smaller) once the window manager has put its
  // borders back: the same frame is asked again with the extents it has now.
  if (early->extents == t.extents && early->gtk == t.gtk) return;
  t.heldFrameWrite = Tracked::HeldFrameWrite{early->origin, early->outer, false, std::nullopt};
  heldFrameWrites_.push_back(window);
  t.frameWriteSeen = false;
  t.client = expectedClient(t, early->origin, early->outer);
  x_->flush();
}

void X11Desktop::sendHeldFrameWrites() {
  if (heldFrameWrites_.empty()) return;
  std::vector<xcb_window_t> held;
  held.swap(heldFrameWrites_);
  struct SentFrameWrite {
    xcb_window_t window;
    uint64_t generation;
    uint64_t sequence;
  };
  std::vector<SentFrameWrite> sent;
  const uint32_t given = kMoveResizeX | kMoveResizeY | kMoveResizeWidth | kMoveResizeHeight |
                         (kSourcePager << kMoveResizeSourceShift);
  for (xcb_window_t window : held) {
    Tracked* t = find(window);
    if (!t || !t->heldFrameWrite) continue;  // gone, or its id handed out again
    // A shaded window keeps its write until it is unshaded: fluxbox takes a
    // move or resize of a shaded window as leaving it shaded for good (neither
    // a _NET_WM_STATE request nor a double click on its title unshades it
    // afterwards). The cache shows the frame expected meanwhile, which the
    // window gets once unshaded.
    if (hasState(window, "_NET_WM_STATE_SHADED")) {
      heldFrameWrites_.push_back(window);
      continue;
    }
    // Written with the extents of the maximized window, the write would
    // leave the window that much larger once the window manager has put its
    // borders back (openbox, fluxbox, xfwm4 and marco do): it waits, off the
    // list, until the extents it will have are known.
    if (t->heldFrameWrite->untilUnmaximized) {
      sendAfterUnmaximizing(window);
      continue;
    }
    const Tracked::HeldFrameWrite held = *t->heldFrameWrite;
    t->heldFrameWrite.reset();
    // Gone full screen meanwhile: the window manager would refuse the write
    // (openbox without an event), so the frame it keeps is read instead.
    if (hasState(window, "_NET_WM_STATE_FULLSCREEN")) {
      t->frameWriteSeen = true;
      requestGeometry(window, false);
      continue;
    }
    // The client's size from the extents it has now: shading changes them
    // under fluxbox (no bottom handle), and a write held while the window was
    // shaded would leave it that much taller once unshaded.
    const MoveResizeValues v = moveResizeValuesFor(held.origin, held.outer, t->extents, t->gtk);
    const XRect client = expectedClient(*t, held.origin, held.outer);
    t->client = client;
    // A window of static gravity (every Qt window) is placed by its own
    // position. Placed by its frame's, openbox keeps the position it works
    // out from that and reads it as the client's on the window's next resize
    // of its own: the window jumps up and left by its decorations.
    const bool placedByClient = t->sizeHints.gravity == XCB_GRAVITY_STATIC;
    const uint32_t flags = (placedByClient ? XCB_GRAVITY_STATIC : XCB_GRAVITY_NORTH_WEST) | given;
    const int32_t x = placedByClient ? client.x : v.x, y = placedByClient ? client.y : v.y;
    t->frameWrite = x_->widen(tessellon::sendToRoot(
        *x_, window, x_->atom("_NET_MOVERESIZE_WINDOW"), flags, static_cast<uint32_t>(x),
        static_cast<uint32_t>(y), static_cast<uint32_t>(client.width),
        static_cast<uint32_t>(client.height)));
    t->frameWriteSeen = false;
    t->earlyFrameWrite.reset();
    if (held.waitRanOut)
      t->earlyFrameWrite = Tracked::EarlyFrameWrite{*held.waitRanOut, *t->frameWrite, held.origin,
                                                    held.outer,       t->extents,     t->gtk};
    sent.push_back({window, t->generation, *t->frameWrite});
  }
  if (sent.empty()) return;
  // A write the window manager refuses, or carries out otherwise than the
  // frame expected, may come with no event at all (openbox sends none when
  // the window stays as it was, as when a window keeping its proportions is
  // asked the same frame again): once it has handled the writes, the frames
  // it made are read, and they count.
  sendProbe([this, sent = std::move(sent)] {
    for (const SentFrameWrite& write : sent) {
      Tracked* t = find(write.window);
      if (!t || t->generation != write.generation || t->frameWrite != write.sequence ||
          t->heldFrameWrite)
        continue;  // gone, or written again since
      t->frameWriteSeen = true;
      requestGeometry(write.window, false);
    }
  });
}

void X11Desktop::setState(xcb_window_t window, const char* state, bool on) {
  setStates(window, state, nullptr, on);
}

void X11Desktop::setStates(xcb_window_t window, const char* first, const char* second, bool on) {
  xcb_atom_t a = x_->atom(first), b = second ? x_->atom(second) : xcb_atom_t{XCB_ATOM_NONE};
  unsigned int sequence = sendToRoot(window, x_->atom("_NET_WM_STATE"),
                                     on ? kStateAdd : kStateRemove, a, b, kSourcePager);
  Tracked* t = find(window);
  if (!t) return;
  t->stateWrite = x_->widen(sequence);
  t->stateWriteSeen = false;
  for (xcb_atom_t s : {a, b}) {
    if (s == XCB_ATOM_NONE) continue;
    if (on && !t->hasState(s)) t->states.push_back(s);
    if (!on) std::erase(t->states, s);
  }
  // Handled once the probe sent behind it has moved (as a frame write is:
  // see configured); the states the window manager left are read then.
  sendProbe([this, window, generation = t->generation, write = *t->stateWrite] {
    Tracked* t = find(window);
    if (!t || t->generation != generation || t->stateWrite != write) return;
    t->stateWriteSeen = true;
    requestWindowProperty(window, kNetWmStateIndex, false);
  });
}

void X11Desktop::minimize(xcb_window_t window) {
  ++minimizesSent_;
  sendToRoot(window, x_->atom("WM_CHANGE_STATE"), XCB_ICCCM_WM_STATE_ICONIC);
  // openbox ignores that for a window on a desktop not shown once it has
  // restored it there (by the state's removal); it takes the state's addition.
  if (!isOnCurrentDesktop(window)) setState(window, "_NET_WM_STATE_HIDDEN", true);
}

void X11Desktop::deminimize(xcb_window_t window) {
  // Not _NET_ACTIVE_WINDOW, and mapping only where removing the state is
  // ignored: openbox focuses a window mapped again.
  if (unhideByMapping_)
    xcb_map_window(x_->xcb(), window);
  else
    setState(window, "_NET_WM_STATE_HIDDEN", false);
  // On its way until the window manager has handled it (see hideApplication).
  if (Tracked* t = find(window)) t->restoreProbe = sendProbe();
  if (unhideByMapping_) return x_->flush();
  // Judged from WM_STATE, which only the window manager writes, once it has
  // handled the request (the probe behind it has moved: however long a
  // loaded machine keeps it, slow is not ignored) and read afresh then, as
  // the cache may not have caught up yet; a window still iconic then is
  // mapped instead, and so is every later one. Nothing waits for the answer.
  const Tracked* asked = ready(window);
  if (!asked) return x_->flush();
  sendProbe([this, window, generation = asked->generation, minimizes = minimizesSent_] {
    auto stillAsked = [this, window, generation, minimizes] {
      const Tracked* t = ready(window);
      return t && t->generation == generation && minimizesSent_ == minimizes &&
             isOnCurrentDesktop(window);
    };
    if (!stillAsked()) return;
    auto cookie = requestProperty(*x_, window, atoms_.wmState);
    whenReplied<xcb_get_property_reply_t>(cookie.sequence, [this, window, stillAsked](auto reply) {
      auto state = cardinalsOf(reply.get());
      if (state.empty() || state[0] != XCB_ICCCM_WM_STATE_ICONIC || !stillAsked()) return;
      unhideByMapping_ = true;
      deminimize(window);
    });
  });
  x_->flush();
}

bool X11Desktop::hideApplication(int32_t pid) {
  std::vector<xcb_window_t> windows = windowsOf(pid);
  if (windows.empty()) return false;
  Hiding& hiding = hiding_[pid];
  for (xcb_window_t w : windows) {
    // A window whose restore is still on its way shows minimized in the
    // cache, yet the window manager is about to restore it: it is minimized
    // again, after that restore.
    const Tracked* t = find(w);
    const bool restoring = t && probesPassed_ < t->restoreProbe;
    if (isMinimized(w) && !restoring) continue;
    minimize(w);
    hiding.windows.insert(w);
    if (restoring) hiding.restoring.insert(w);
  }
  hiding.minimizes = minimizesSent_;
  if (!hiding.restoring.empty()) {
    // Once the window manager has handled the hide, a restore reported is a new one.
    sendProbe([this, pid, minimizes = minimizesSent_] {
      auto entry = hiding_.find(pid);
      if (entry != hiding_.end() && entry->second.minimizes == minimizes)
        entry->second.restoring.clear();
    });
    x_->flush();
  }
  checkHidden(pid);
  return true;
}

bool X11Desktop::unhideApplication(int32_t pid) {
  std::vector<xcb_window_t> windows = windowsOf(pid);
  if (windows.empty()) return false;
  auto entry = hiding_.find(pid);
  if (entry == hiding_.end()) return true;
  const std::unordered_set<xcb_window_t> minimized = std::move(entry->second.windows);
  windowShown(pid);  // hidden no more, announced when it was hidden
  // Also a window whose minimizing is still on its way: the window manager
  // handles the two requests in order.
  for (xcb_window_t w : windows)
    if (minimized.count(w)) deminimize(w);
  return true;
}

bool X11Desktop::isHidden(int32_t pid) const {
  auto entry = hiding_.find(pid);
  return entry != hiding_.end() && entry->second.done;
}

xcb_window_t X11Desktop::activeWindowToBe() const {
  return activationsAsked_.activeToBe(active_, mainQueue().now());
}

void X11Desktop::activate(xcb_window_t window) {
  ++frontRequestsSent_;  // voids a raise's check still to come
  // The window the window manager still names active, while one of ours is
  // taking the focus elsewhere, is asked for once the focus has moved.
  if (activationsAsked_.ask(window, activeSeen_, mainQueue().now())) sendActivation(window);
}

void X11Desktop::sendActivation(xcb_window_t window) {
  sendToRoot(window, x_->atom("_NET_ACTIVE_WINDOW"), kSourcePager, XCB_CURRENT_TIME, 0);
  // Handled once the probe sent behind it has moved (see requestActiveWindow).
  activationProbe_ = sendProbe();
}

void X11Desktop::raise(xcb_window_t window) { raiseThenActivate({window}, 0); }

void X11Desktop::raiseThenActivate(const std::vector<xcb_window_t>& backToFront, xcb_window_t key) {
  if (!raiseMethods_)
    raiseMethods_.emplace(wmSupports("_NET_RESTACK_WINDOW"), wmSupports("_NET_WM_STATE_ABOVE"));
  if (auto method = raiseMethods_->current()) return raiseWith(backToFront, key, *method);
  if (key) activate(key);
}

void X11Desktop::raiseWith(const std::vector<xcb_window_t>& windows, xcb_window_t key,
                           RaiseMethod method) {
  // For each window, the frames that should end up below it: the other normal
  // windows in front of it now, but for the ones raised with it. Transients,
  // windows kept above, full-screen ones (a window manager may keep those in a
  // layer of their own, as openbox and metacity do the focused one) and hidden
  // ones may rightly stay where they are. A window kept below the others comes
  // only to the top of that layer: the windows not kept below stay in front of it.
  struct Raised {
    xcb_window_t window, frame;
    std::vector<uint32_t> wereAbove;
  };
  std::vector<Raised> raised;
  const auto& children = rootChildren();
  for (xcb_window_t window : windows) {
    const Tracked* t = find(window);
    xcb_window_t frame = t && t->frame ? t->frame : window;
    const bool keptBelow = hasState(window, "_NET_WM_STATE_BELOW");
    std::vector<uint32_t> wereAbove;
    auto at = std::find(children.begin(), children.end(), frame);
    for (auto other = at == children.end() ? at : at + 1; other != children.end(); ++other) {
      xcb_window_t client = clientForFrame(*other);
      const Tracked* c = ready(client);
      if (!c || std::find(windows.begin(), windows.end(), client) != windows.end() ||
          c->transient || hasState(client, "_NET_WM_STATE_ABOVE") ||
          hasState(client, "_NET_WM_STATE_FULLSCREEN") || isMinimized(client) ||
          (keptBelow && !hasState(client, "_NET_WM_STATE_BELOW")))
        continue;
      if (std::string type = windowType(client); !type.empty() && type != "NORMAL") continue;
      wereAbove.push_back(*other);
    }
    sendRaise(*x_, method, window, frame, hasState(window, "_NET_WM_STATE_ABOVE"));
    if (!wereAbove.empty()) raised.push_back({window, frame, std::move(wereAbove)});
  }
  const xcb_window_t activeBefore = active_;
  if (key) activate(key);
  uint64_t serial = ++frontRequestsSent_;
  if (raised.empty()) return x_->flush();  // already in front: nothing to learn
  // Judged from the stacking that the events keep current, once the window
  // manager has handled the raises (the probe sent behind them has moved: a
  // window manager slow on a loaded machine is not taken for one that
  // ignores them, which would be learnt for good) and has had half a second
  // (the time it takes to act), whichever comes later; and only when no
  // other raise or activation went out and the active window stayed the
  // same, or became the one activated here, meanwhile (a window raised or
  // activated by someone else then may rightly cover these). An ignored
  // method is dropped and the same request sent again with the next one;
  // nothing ever waits for the answer.
  auto judge = [this, windows, key, method, raised, serial, activeBefore] {
    if (frontRequestsSent_ != serial || (active_ != activeBefore && !(key && active_ == key)))
      return;
    bool ignored = false;
    for (const Raised& r : raised)
      if (windows_.count(r.window))  // one gone since tells nothing
        ignored |= raiseOutcome(rootChildren(), r.frame, r.wereAbove) == RaiseOutcome::ignored;
    // Another window manager runs since: nothing is learnt of it from this one.
    if (!ignored || !raiseMethods_) return;
    raiseMethods_->ignored(method);
    std::vector<xcb_window_t> left;
    for (xcb_window_t w : windows)
      if (windows_.count(w)) left.push_back(w);
    if (key && !windows_.count(key)) return;
    if (auto next = raiseMethods_->current(); next && !left.empty()) raiseWith(left, key, *next);
  };
  auto waits = std::make_shared<int>(2);
  auto oneDone = [judge, waits] {
    if (--*waits == 0) judge();
  };
  sendProbe(oneDone);
  x_->flush();
  mainQueue().asyncAfter(kRaiseJudgeDelay, [alive = alive_, oneDone] {
    if (*alive) oneDone();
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

void X11Desktop::publish(const DesktopEvent& event) { callEach(listeners_, event); }

}  // namespace tessellon
