// What X11Desktop keeps of one client, and the tracking's shared constants:
// private to the desktop's two source files (requests and reads in
// x11_desktop.cpp, tracking from replies and events in x11_desktop_tracking.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/x11/x11_desktop.h"

namespace tessellon {

// New windows whose existence is being asked at one time.
inline constexpr int kMaxChecksInFlight = 1024;
// How deep the window manager may nest a client in its frame.
inline constexpr int kMaxFrameDepth = 16;
// How long a window manager starting up is given for each step of taking on
// the windows before it counts as running anyway (see
// X11Desktop::sendWindowManagerProbe).
inline constexpr double kWindowManagerArrivalWait = 2.0;
// The probe's places, one for each move awaited at one time.
inline constexpr int kProbePlaces = 64;
// How long no active window is taken for a step between two windows before
// it is told (see X11Desktop::applyActiveWindow).
inline constexpr double kNoActiveWindowGrace = 0.2;

// The client properties the cache follows.
inline constexpr const char* kTrackedProperties[] = {
    "_NET_WM_PID",        "_NET_WM_NAME",       "WM_NAME",
    "WM_CLASS",           "WM_WINDOW_ROLE",     "_NET_WM_WINDOW_TYPE",
    "WM_TRANSIENT_FOR",   "_NET_WM_STATE",      "WM_STATE",
    "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS", "WM_NORMAL_HINTS",
    "_NET_WM_DESKTOP",    "WM_CLIENT_MACHINE",
};

inline constexpr size_t kTrackedPropertyCount = std::size(kTrackedProperties);
inline constexpr size_t kNetWmStateIndex = 7;
static_assert(std::string_view(kTrackedProperties[kNetWmStateIndex]) == "_NET_WM_STATE");

struct X11Desktop::Tracked {
  uint64_t generation = 0;  // replies for an earlier entry of the same id are dropped
  uint64_t frameWalks = 0;  // walks up to its frame begun; only the newest counts
  bool ready = false;       // the initial replies have all arrived
  bool announce = false;    // publish windowCreated once ready
  int outstanding = 0;      // initial replies still to come
  int32_t process = 0;      // the window's own process (see X11Desktop::processNamed), or 0
  int32_t pid = 0;          // its application's (see X11Desktop::pidOf), set once ready
  std::string joinedAs;     // the class it joined its application under (see joinApplication)
  std::optional<uint32_t> netPid;  // _NET_WM_PID
  int32_t connectionPid = 0;       // the process here of the client's connection (X-Resource), or 0
  std::optional<int32_t> connectionPidInSandbox;  // its id in its own namespace (see processNamed)
  std::optional<std::string> machine;             // WM_CLIENT_MACHINE
  xcb_window_t frame = 0;                         // the top-level ancestor the window manager made
  bool mapped = false;
  bool frameMapped = true;
  std::optional<XRect> client;      // client rectangle in root coordinates
  FrameExtents extents;             // _NET_FRAME_EXTENTS
  FrameExtents gtk;                 // _GTK_FRAME_EXTENTS
  std::optional<uint32_t> desktop;  // _NET_WM_DESKTOP, when set
  std::optional<XRect> published;   // the outer frame last announced
  std::optional<std::string> netName, wmName, role;
  // Its title: the EWMH name, else the ICCCM one.
  const std::optional<std::string>& title() const { return netName ? netName : wmName; }
  std::optional<std::pair<std::string, std::string>> wmClass;
  std::vector<xcb_atom_t> types, states;
  bool hasState(xcb_atom_t state) const {
    return std::find(states.begin(), states.end(), state) != states.end();
  }
  bool transient = false;
  uint32_t wmState = 0;
  // Its client took it off the screen (ICCCM's withdrawal: a synthetic
  // UnmapNotify to the root; or the window manager deleted WM_STATE or made
  // it Withdrawn, or deleted _NET_WM_STATE while the client was unmapped):
  // what the window manager clears as it lets go is no restore or move, and
  // the next read of the client list drops it. It ends when the client maps
  // the window again or a window manager gives it a WM_STATE again.
  bool withdrawing = false;
  SizeHints sizeHints;  // WM_NORMAL_HINTS
  bool minimized = false;
  // The probe behind the newest restore (unhide) asked: until it has moved,
  // the restore is on its way.
  uint64_t restoreProbe = 0;
  // Our own newest writes: until the window manager has handled a write (the
  // probe sent behind it has moved), replies describe the state before it,
  // and so does the reply to any read sent before the write (see writtenSince).
  std::optional<uint64_t> frameWrite, stateWrite;  // widened (RequestNumbers)
  bool frameWriteSeen = true, stateWriteSeen = true;
  // A frame write not sent yet: a position and a size written one after the
  // other leave as one message; a shaded window's waits until it is unshaded,
  // and a maximized one's until the window manager has unmaximized it (see
  // X11Desktop::sendHeldFrameWrites).
  struct HeldFrameWrite {
    std::pair<int, int> origin, outer;  // the outer frame asked for
    // Sent once the window manager has handled the unmaximizing asked
    // before it and its frame extents have been read again: most draw a
    // maximized window without side borders (or a bottom handle).
    bool untilUnmaximized = false;
    // The wait ran out first (a window manager slow to unmaximize): the
    // write goes with the extents known, and is made again if the ones read
    // once the window manager has unmaximized the window differ.
    std::optional<uint64_t> waitRanOut;  // which wait
  };
  std::optional<HeldFrameWrite> heldFrameWrite;
  uint64_t unmaximizeWaits = 0;  // waits for an unmaximizing begun; only the newest counts
  // A write sent before the unmaximizing it waited for was seen handled.
  struct EarlyFrameWrite {
    uint64_t wait = 0, sequence = 0;
    std::pair<int, int> origin, outer;
    FrameExtents extents, gtk;  // those it was worked out with
  };
  std::optional<EarlyFrameWrite> earlyFrameWrite;
  bool geometryInFlight = false, geometryDirty = false;
  // The newest read sent of each followed property (in the order of
  // kTrackedProperties) and of the geometry whose reply will be applied (see
  // replyShowsChange).
  std::array<std::optional<uint64_t>, kTrackedPropertyCount> propertyRead;
  std::optional<uint64_t> geometryRead;
};

// Whether the server takes `write` after `sequence` (a read or an event): a
// read's reply, or an event, from before our own write.
inline bool writtenSince(uint64_t sequence, const std::optional<uint64_t>& write) {
  return write && sequence < *write;
}

template <typename Reply, typename Handler>
void X11Desktop::whenReplied(unsigned int sequence, Handler&& handler) {
  x_->whenReplied<Reply>(sequence,
                         [alive = std::weak_ptr<bool>(alive_),
                          h = std::forward<Handler>(handler)](XReply<Reply> reply) mutable {
                           if (ownerAlive(alive)) h(std::move(reply));
                         });
}

}  // namespace tessellon
