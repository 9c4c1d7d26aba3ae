// Which window manager runs, what it supports, and when one that starts
// while we run has taken the windows on; the probe window whose moves show
// that the window manager has handled what it was sent before.
#include <utility>

#include "platform/dispatch.h"
#include "platform/window_server.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_desktop_tracked.h"
#include "platform/x11/x11_properties.h"

namespace tessellon {

void X11Desktop::requestWindowManager(bool announced, uint64_t listWrites) {
  // A window manager that crashed leaves its _NET_SUPPORTED and its
  // _NET_SUPPORTING_WM_CHECK on the root (metacity and fluxbox leave the list
  // when they quit, too): only a check window that is there and names itself
  // says one runs (EWMH). Its destruction ends it; the next one sets the
  // root's property anew.
  const uint64_t read = ++windowManagerReads_;
  auto cookie = requestProperty(*x_, x_->root(), atoms_.netSupportingWmCheck, XCB_ATOM_WINDOW);
  whenReplied<xcb_get_property_reply_t>(cookie.sequence, [this, read, announced,
                                                          listWrites](auto reply) {
    if (read != windowManagerReads_) return;
    auto list = cardinalsOf(reply.get());
    const xcb_window_t check = list.empty() ? 0 : list[0];
    if (!check || check == x_->root()) {
      rootNamedCheck_ = 0;
      return windowManagerNamed(0, announced, listWrites);
    }
    // Selected before its own property is read, so that its destruction
    // after that read is seen, and so is its own property written after it:
    // openbox names the window on the root first, so a read between the two
    // writes finds none there. (A client's mask already has both.)
    rootNamedCheck_ = check;
    if (!windows_.count(check)) {
      const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(x_->xcb(), check, XCB_CW_EVENT_MASK, &mask);
    }
    auto own = requestProperty(*x_, check, atoms_.netSupportingWmCheck, XCB_ATOM_WINDOW);
    whenReplied<xcb_get_property_reply_t>(own.sequence, [this, read, check, announced,
                                                         listWrites](auto reply) {
      if (read != windowManagerReads_) return;
      auto named = cardinalsOf(reply.get());
      windowManagerNamed(!named.empty() && named[0] == check ? check : 0, announced, listWrites);
    });
  });
}

void X11Desktop::windowManagerNamed(xcb_window_t check, bool announced, uint64_t listWrites) {
  if (!check) {
    arrival_ = {};
    return windowManagerFound(0);
  }
  // The running window manager wrote its property again: nothing changed.
  if (check == wmCheck_) return windowManagerFound(check);
  if (check == arrival_.check) return;  // still taking the windows on
  // At start it runs already, its windows long taken on.
  if (!announced) return windowManagerFound(check);
  // One starting now announces itself before it has taken on the windows
  // there are, and metacity ignores a frame write for a window it has not
  // taken on yet: a layout applied at once would be lost, and the frames it
  // then makes taken for the user's doing. It counts once it has (see
  // sendWindowManagerProbe); the one it replaces counts no more.
  if (wmCheck_) windowManagerFound(0);
  arrival_ = Arrival{check, ++arrivals_, false};
  // A write of the list since the announcement shows it has begun; a later
  // one sends the probe as it comes (see onEvent).
  if (windows_.empty() || clientListWrites_ > listWrites) return sendWindowManagerProbe();
  mainQueue().asyncAfter(kWindowManagerArrivalWait, [this, alive = std::weak_ptr<bool>(alive_),
                                                     number = arrival_.number] {
    if (ownerAlive(alive) && arrival_.number == number && arrival_.check && !arrival_.probeSent)
      sendWindowManagerProbe();
  });
}

void X11Desktop::sendWindowManagerProbe() {
  arrival_.probeSent = true;
  const uint64_t number = arrival_.number;
  const auto arrived = [this, number] {
    if (arrival_.number == number && arrival_.check) windowManagerArrived();
  };
  sendProbe(arrived);
  mainQueue().asyncAfter(kWindowManagerArrivalWait, [alive = std::weak_ptr<bool>(alive_), arrived] {
    if (ownerAlive(alive)) arrived();
  });
}

uint64_t X11Desktop::sendProbe(std::function<void()> then) {
  if (!probe_) {
    probe_ = xcb_generate_id(x_->xcb());
    xcb_create_window(x_->xcb(), XCB_COPY_FROM_PARENT, probe_, x_->root(), -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  }
  // A window manager passes a configure request of a window it does not
  // manage on to the server, in turn with everything else it was sent: the
  // root's ConfigureNotify of the probe at its new place comes once it has.
  // Without a window manager holding the redirect the server moves it at once.
  const auto probeX = static_cast<int16_t>(-101 - static_cast<int>(++probes_ % kProbePlaces));
  const uint64_t number = probes_;
  probesAwaited_.push_back({probeX, std::move(then)});
  const uint32_t position[] = {static_cast<uint32_t>(static_cast<int32_t>(probeX))};
  xcb_configure_window(x_->xcb(), probe_, XCB_CONFIG_WINDOW_X, position);
  // A window manager that never passes the probe on would have them pile up:
  // the oldest awaited is taken as done once there is a move for each place.
  // This one is sent first, so that what that one's `then` sends comes after
  // it and the probes move in the order of their numbers.
  if (probesAwaited_.size() > static_cast<size_t>(kProbePlaces)) {
    auto oldest = std::move(probesAwaited_.front().then);
    probesAwaited_.pop_front();
    ++probesPassed_;
    if (oldest) oldest();
  }
  return number;
}

void X11Desktop::whenWindowManagerCaughtUp(std::function<void()> then) {
  auto run = onlyOnce([then = std::move(then)] { mainQueue().async(then); });
  // The window manager takes the probe's configure request in turn with the
  // input and requests before it, so what it did for them has reached us
  // once the probe has moved; the reads that set off are answered before a
  // request sent after that.
  sendProbe([this, run] {
    whenReplied<xcb_get_input_focus_reply_t>(xcb_get_input_focus(x_->xcb()).sequence,
                                             [run](auto) { run(); });
    x_->flush();
  });
  x_->flush();
  mainQueue().asyncAfter(WindowServer::kCatchUpLimit, run);
}

void X11Desktop::probeMoved(int16_t probeX) {
  // The window manager handles what it is sent in order: the probes sent
  // before this one are through too.
  auto at = std::find_if(probesAwaited_.begin(), probesAwaited_.end(),
                         [&](const AwaitedProbe& p) { return p.x == probeX; });
  if (at == probesAwaited_.end()) return;
  std::vector<std::function<void()>> done;
  for (auto it = probesAwaited_.begin(); it != std::next(at); ++it)
    done.push_back(std::move(it->then));
  probesAwaited_.erase(probesAwaited_.begin(), std::next(at));
  probesPassed_ += done.size();
  for (auto& then : done)
    if (then) then();
}

void X11Desktop::windowManagerArrived() {
  const xcb_window_t check = arrival_.check;
  arrival_ = {};
  windowManagerFound(check);
}

void X11Desktop::windowManagerFound(xcb_window_t check) {
  wmCheck_ = check;
  if (check)
    requestSupported();
  else
    applySupported({});
}

void X11Desktop::requestSupported() {
  auto cookie = requestProperty(*x_, x_->root(), atoms_.netSupported, XCB_ATOM_ATOM);
  whenReplied<xcb_get_property_reply_t>(cookie.sequence, [this](auto reply) {
    // The list of a window manager that has gone meanwhile counts no more.
    applySupported(wmCheck_ ? cardinalsOf(reply.get()) : std::vector<uint32_t>{});
  });
}

void X11Desktop::applySupported(const std::vector<uint32_t>& list) {
  bool hiddenBefore = supported_.count(atoms_.netWmStateHidden) != 0;
  supported_ = std::unordered_set<xcb_atom_t>(list.begin(), list.end());
  // What was learned of one window manager (and what was chosen while none
  // ran) does not hold for the next: it is learned again.
  if (learnedOf_ != wmCheck_) {
    learnedOf_ = wmCheck_;
    raiseMethods_.reset();
    unhideByMapping_ = false;
  }
  // What counts as minimized depends on it (see minimizedAsTracked).
  if (hiddenBefore != (supported_.count(atoms_.netWmStateHidden) != 0))
    for (auto& [window, t] : windows_)
      if (t.ready) checkMinimized(window);
}

}  // namespace tessellon
