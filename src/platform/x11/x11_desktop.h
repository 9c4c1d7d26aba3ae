// The managed windows of the X session as the backend's parts share them: a
// cache of every client window (process id, title, class, role, type, state,
// outer frame, minimum size, frame window, mapping) kept current from events
// and filled by asynchronous requests, the stacking order of the root
// window's children, the requests that move, resize, minimize, raise and
// focus windows through the window manager (sent, never waited for), and the
// window events (created, destroyed, moved, resized, minimized, focus, title)
// derived from the one event pump.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dispatch.h"
#include "platform/x11/x11_activations.h"
#include "platform/x11/x11_app_names.h"
#include "platform/x11/x11_client_list_reader.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_geometry.h"
#include "platform/x11/x11_raise.h"
#include "platform/x11/x11_stacking_order.h"

namespace tessellon {

class X11Screens;

enum class DesktopEventType {
  windowCreated,
  windowDestroyed,
  windowMoved,
  windowResized,
  windowMinimized,
  windowDeminimized,
  titleChanged,
  activeWindowChanged,    // window: the new active window (0 for none); previous: the old one
  currentDesktopChanged,  // the virtual desktop shown changed
  applicationHidden,      // pid: hidden through hideApplication, its windows now minimized
  applicationShown,       // pid: hidden no more (unhidden, or one of its windows shown)
  frameChanged,           // window: a client now in another frame (or on the root), as when
                          // the window manager quit, crashed, restarted or was replaced
};

struct DesktopEvent {
  DesktopEventType type;
  xcb_window_t window = 0;
  int32_t pid = 0;            // the window's process id (0 when unknown)
  xcb_window_t previous = 0;  // activeWindowChanged only
  int32_t previousPid = 0;
};

// How long a frame write waits at most for the window manager to unmaximize
// the window first (see X11Desktop::sendAfterUnmaximizing).
inline constexpr double kUnmaximizeWait = 1.0;

class X11Desktop {
 public:
  // Reads the session's current windows before returning (the one batch of
  // requests at start); everything later arrives through the event pump.
  X11Desktop(std::shared_ptr<X11Connection> connection, std::shared_ptr<X11Screens> screens);
  ~X11Desktop();

  X11Connection& x() { return *x_; }
  const std::shared_ptr<X11Connection>& connection() const { return x_; }
  X11Screens& screens() { return *screens_; }
  // The primary monitor in X coordinates (the origin of top-left screen coordinates).
  XRect primaryBounds() const;

  // Managed client windows in the window manager's order (oldest first), once
  // their state has arrived.
  const std::vector<xcb_window_t>& clients() const;
  bool isClient(xcb_window_t window) const;
  // Client windows announced by the window manager whose state is still on its way.
  size_t windowsBeingTracked() const { return windows_.size() - readyCount_; }
  // Client windows whose state has all arrived: what clients() lists, counted
  // without building the list.
  size_t readyClients() const { return readyCount_; }
  // How many windows the last _NET_CLIENT_LIST read named (each once).
  size_t announcedClients() const { return clientList_->list().distinctCount(); }
  // Bottom to top: the root window's children (as the server stacks them) mapped
  // to the clients they frame.
  std::vector<xcb_window_t> stacking() const;
  // Every child of the root window (frames, our own windows, others), bottom
  // to top, as the events last left them.
  const std::vector<xcb_window_t>& rootChildren() const { return rootChildren_.bottomToTop(); }
  // The sequence number of the last ConfigureNotify of a root child that
  // changed its place among the root's children (or may have: one the cache
  // was out of step for); a move or resize alone leaves it.
  uint64_t lastRootRestack() const { return lastRootRestack_; }
  // The process id of a client's application, or 0. An application is what
  // the windows name (WM_CLASS, through the desktop entries), as the task bar
  // shows it: the processes of one (a terminal that runs one per window) are
  // one application, named by the first of them; a process that serves
  // several (an office suite) is one application per name, the first under
  // its own id, the others under ids above any process id.
  int32_t pidOf(xcb_window_t window) const;
  std::vector<xcb_window_t> windowsOf(int32_t pid) const;
  // Whether the application has a client window; costs no walk over the clients.
  bool hasWindowsOf(int32_t pid) const { return clientsOfPid_.count(pid) != 0; }
  xcb_window_t activeWindow() const { return active_; }
  // The window active once the window manager has acted on the activations
  // asked of it (it may lag several behind); else the active window.
  xcb_window_t activeWindowToBe() const;
  // The window manager's frame of a client (the client itself when it has
  // none), or 0 for a window that is not a tracked client.
  xcb_window_t frameOf(xcb_window_t window) const;
  // The client whose window-manager frame this is, or 0.
  xcb_window_t clientForFrame(xcb_window_t frame) const;

  // Reads of one client window, from the cache. Nothing when it is not a client.
  bool exists(xcb_window_t window) const { return isClient(window); }
  std::optional<std::string> title(xcb_window_t window) const;
  std::optional<std::pair<std::string, std::string>> wmClass(xcb_window_t window) const;
  std::optional<std::string> windowRole(xcb_window_t window) const;
  // The accessibility subrole that the window's type gives.
  std::string subrole(xcb_window_t window) const;
  // The window type atom's suffix ("NORMAL", "DOCK", ...), or empty.
  std::string windowType(xcb_window_t window) const;
  bool hasState(xcb_window_t window, const char* state) const;
  bool isMinimized(xcb_window_t window) const;
  // Mapped, with its window manager's frame mapped too.
  bool isViewable(xcb_window_t window) const;
  // Whether the window is on the virtual desktop shown or on all of them; a
  // window that names no desktop counts as shown.
  bool isOnCurrentDesktop(xcb_window_t window) const;
  // Shown on the screen: a tracked client, viewable, not minimized and on the
  // desktop shown (window managers that keep other desktops' windows mapped
  // still do not show them). The window list and captures both go by it.
  bool isShown(xcb_window_t window) const;
  // Whether the window is one of its application's windows as the accessibility
  // layer lists them: on the current desktop (or all), and no dock, desktop,
  // splash screen or notification.
  bool isListedApplicationWindow(xcb_window_t window) const;
  // The application's listed windows, front to back.
  std::vector<xcb_window_t> listedWindowsOf(int32_t pid) const;
  // Its key window: the active window when it is one of those, else the front
  // one not minimized; 0 when there is none.
  xcb_window_t keyWindowOf(int32_t pid) const;
  // The client rectangle plus _NET_FRAME_EXTENTS less _GTK_FRAME_EXTENTS.
  std::optional<XRect> outerFrame(xcb_window_t window) const;
  // The WM_NORMAL_HINTS minimum size of the client area, when set.
  std::optional<std::pair<int, int>> minimumClientSize(xcb_window_t window) const;

  // The application identity of a process's windows (desktop entry, else WM_CLASS).
  AppIdentity identityOf(int32_t pid);
  // Read on first use; a lookup that finds nothing reads the applications
  // folders again if one changed, so an application installed meanwhile is found.
  const DesktopEntryIndex& desktopEntries();

  // Requests to the window manager. None waits: they leave with the next flush
  // (the event pump flushes before the loop sleeps). A frame write updates the
  // cache at once with what the window manager is expected to make of it; the
  // events that follow correct it. It is held until the flush (or until
  // another request of ours to the window manager), so that the position and
  // the size written one after the other reach the window manager as one
  // frame: sent apart, it would make the frame in between (the new position
  // at the old size), and a read could find the window there.
  void setOuterFrame(xcb_window_t window, std::optional<std::pair<int, int>> topLeft,
                     std::optional<std::pair<int, int>> size);
  void setState(xcb_window_t window, const char* state, bool on);
  // One _NET_WM_STATE message for states that belong together (at most two).
  void setStates(xcb_window_t window, const char* first, const char* second, bool on);
  void minimize(xcb_window_t window);
  // Restores a minimized window without activating it: _NET_WM_STATE_HIDDEN
  // removed, or, once a window manager ignored that (metacity), a map request
  // for the client, which it takes as a de-iconify without focusing.
  void deminimize(xcb_window_t window);
  void activate(xcb_window_t window);
  // Hiding an application, kept apart from minimizing: hiding minimizes its
  // windows not minimized, on every desktop, and it is hidden once the window
  // manager has minimized them, until unhideApplication or until one of its
  // windows shows (restored by anyone, or a new one); minimizing all its
  // windows does not hide it. Unhiding restores the windows the hiding
  // minimized without activating them and leaves a window minimized before
  // alone. Both are false for a process with no window.
  bool hideApplication(int32_t pid);
  bool unhideApplication(int32_t pid);
  bool isHidden(int32_t pid) const;
  // Brings the window to the front without focusing it, with the first method
  // the window manager honours (see x11_raise.h). Where it honours none (marco),
  // only activating brings a window forward.
  void raise(xcb_window_t window);
  // Raises the windows, back to front, and then activates `key`, judging the
  // raises together: the activation is part of the same request, so it voids
  // none of their checks, and a method found ignored is dropped and the whole
  // request sent again with the next one.
  void raiseThenActivate(const std::vector<xcb_window_t>& backToFront, xcb_window_t key);
  void close(xcb_window_t window);

  // Whether the window manager lists the atom in _NET_SUPPORTED (kept current).
  // Only a window manager that runs counts: one whose check window is there
  // (see requestWindowManager); a crashed one leaves its list behind.
  bool wmSupports(const char* atomName) const;
  // The window manager announces any EWMH support at all (_NET_SUPPORTED).
  bool wmSupportsAnything() const { return !supported_.empty(); }
  // The running window manager's check window (_NET_SUPPORTING_WM_CHECK); 0 for none.
  xcb_window_t windowManagerCheck() const { return wmCheck_; }
  // A window manager announced itself and is still taking the windows on: it
  // counts (wmSupports) once it has.
  bool windowManagerArriving() const { return arrival_.check != 0; }
  // One line naming what moving and activating windows needs and the window
  // manager lacks; empty when it has it all.
  std::string missingWindowManagerSupport() const;

  // Window events, delivered synchronously from the event pump (a hide or an
  // unhide from inside the call).
  int subscribe(std::function<void(const DesktopEvent&)> listener);
  void unsubscribe(int token);

  // Runs `then` on the main queue once the window manager has handled what
  // the server took before (the probe sent now has moved) and the reads that
  // set off are answered; after WindowServer::kCatchUpLimit seconds at most.
  void whenWindowManagerCaughtUp(std::function<void()> then);

  // How long a frame write waits at most for the window manager to
  // unmaximize the window first (see sendAfterUnmaximizing; tests shorten it).
  void setUnmaximizeWait(double seconds) { unmaximizeWait_ = seconds; }

 private:
  struct Tracked;
  void onEvent(const xcb_generic_event_t* event);
  void onRootChildEvent(const xcb_generic_event_t* event, uint8_t type);
  void applyClientList(const ClientListChange& change);
  void configured(xcb_window_t client, uint64_t eventSequence);
  void addToFrame(xcb_window_t frame, xcb_window_t client);
  void removeFromFrame(xcb_window_t frame, xcb_window_t client);
  // Calls `each` with the clients in a frame: the one in frameOwner_ first,
  // then any tabs (nothing for a window that is no frame).
  template <class Each>
  void forEachClientInFrame(xcb_window_t frame, Each each) const {
    auto owner = frameOwner_.find(frame);
    if (owner == frameOwner_.end()) return;
    each(owner->second);
    if (frameTabs_.empty()) return;
    auto [from, to] = frameTabs_.equal_range(frame);
    for (auto it = from; it != to; ++it) each(it->second);
  }
  void beginTracking(xcb_window_t window, bool announce);
  void checkExistence();
  void existenceChecked(xcb_window_t window, uint64_t generation, bool exists);
  void requestWindowState(xcb_window_t window);
  // Reads the followed property atoms_.tracked[index].
  void requestWindowProperty(xcb_window_t window, size_t index, bool initial);
  void applyProperty(xcb_window_t window, Tracked& t, xcb_atom_t property,
                     const xcb_get_property_reply_t* reply);
  void requestGeometry(xcb_window_t window, bool initial);
  // `walk`: the window's frame walk this step belongs to (Tracked::frameWalks).
  void resolveFrame(xcb_window_t window, xcb_window_t from, uint64_t generation, int depth,
                    bool counted, uint64_t walk);
  void requestResourcePid(xcb_window_t window, uint64_t generation);
  void initialReplyDone(xcb_window_t window, uint64_t generation);
  void requestRootTree();
  void requestActiveWindow();
  void requestCurrentDesktop(bool announce);
  // The active window as read (none waits kNoActiveWindowGrace), and as told.
  void applyActiveWindow(xcb_window_t now);
  void announceActiveWindow(xcb_window_t now);
  // Which window manager runs: the root's _NET_SUPPORTING_WM_CHECK names a
  // window whose own property names itself, for as long as that window is
  // there. Then its _NET_SUPPORTED is read; without one nothing is supported.
  // `announced`: read because the root's property changed while we run (a
  // window manager starting now); `listWrites`: clientListWrites_ then.
  void requestWindowManager(bool announced, uint64_t listWrites = 0);
  void windowManagerNamed(xcb_window_t check, bool announced, uint64_t listWrites);
  void windowManagerFound(xcb_window_t check);
  // A window manager that announces itself while we run counts only once it
  // has taken on the windows there are: once it has written _NET_CLIENT_LIST
  // since it announced itself (or there are no windows), it is asked to move
  // our probe window, and the probe moving shows it has handled everything
  // it was sent before. Each step gives up waiting after a while.
  void sendWindowManagerProbe();
  void windowManagerArrived();
  // Asks the window manager to move our probe window and runs `then` once
  // the probe has moved: the window manager has then handled all it was sent
  // before (see sendWindowManagerProbe). Returns the probe's number: it has
  // moved once probesPassed_ reaches it (the probes move in turn).
  uint64_t sendProbe(std::function<void()> then = {});
  void probeMoved(int16_t probeX);
  void requestSupported();
  void applySupported(const std::vector<uint32_t>& list);
  void untrack(xcb_window_t window);
  void setProcess(xcb_window_t window, Tracked& t, int32_t process);
  // The process a client names (see the definition), and whether a machine
  // name is this machine's.
  int32_t processNamed(Tracked& t);
  bool isThisMachine(const std::string& machine) const;
  void forgetRemoteProcess(int32_t process);
  // A client that names another process or class once it shows leaves its
  // application and joins the one it names now (`change` makes the change
  // in between); see the definition.
  void moveToApplication(xcb_window_t window, Tracked& t, const std::function<void()>& change);
  // A client that becomes ready joins its process's application (see pidOf);
  // one that goes leaves it, and one that changes process or class leaves it
  // and joins anew.
  void joinApplication(Tracked& t);
  void leaveApplication(const Tracked& t);
  // What a client joins its process's application under: its class, or
  // nothing (no class, no process, or this program's own window).
  static std::string classKeyOf(const Tracked& t);
  // The application a process's first client under `identity` joins, given
  // the applications the process has so far.
  struct ProcessApplication;
  int32_t applicationFor(int32_t process, const std::string& identity,
                         const std::map<std::string, ProcessApplication>& applications);
  void countOfPid(int32_t pid, int by);
  void checkGeometry(xcb_window_t window);
  void checkMinimized(xcb_window_t window);
  // One of the process's windows shows: a hidden application is hidden no more.
  // `window`: the one restored, when a restore shows it.
  void windowShown(int32_t pid, xcb_window_t window = 0);
  // A hiding under way is done once the windows it minimized all are.
  void checkHidden(int32_t pid);
  bool minimizedAsTracked(const Tracked& t) const;
  void publish(const DesktopEvent& event);
  Tracked* find(xcb_window_t window);
  const Tracked* find(xcb_window_t window) const;
  const Tracked* ready(xcb_window_t window) const;
  std::optional<XRect> outerOf(const Tracked& t) const;
  // Raises `windows` (back to front), then activates `key` if one is given,
  // and judges the raises once the window manager has handled them.
  void raiseWith(const std::vector<xcb_window_t>& windows, xcb_window_t key, RaiseMethod method);
  void sendActivation(xcb_window_t window);  // _NET_ACTIVE_WINDOW, as a pager asks
  // Sends the frame writes held back (see setOuterFrame), in the order they
  // were first made.
  void sendHeldFrameWrites();
  // Sends the write held for `window` once the window manager has handled
  // what it was sent before (its unmaximizing) and its frame extents are read.
  void sendAfterUnmaximizing(xcb_window_t window);
  // Asks a write sent before its unmaximizing was seen handled again, when
  // the extents read since differ from the ones it was worked out with.
  void rewriteEarlyFrameWrite(xcb_window_t window, Tracked& t, uint64_t wait);
  // The client rectangle a write of the outer frame `origin`, `outer` gives
  // the window with the frame extents it has now.
  XRect expectedClient(const Tracked& t, std::pair<int, int> origin,
                       std::pair<int, int> outer) const;
  // Returns the request's sequence number. The frame writes held go first.
  unsigned int sendToRoot(xcb_window_t window, xcb_atom_t type, uint32_t d0, uint32_t d1 = 0,
                          uint32_t d2 = 0, uint32_t d3 = 0, uint32_t d4 = 0);
  template <typename Reply, typename Handler>
  void whenReplied(unsigned int sequence, Handler&& handler);

  // The atoms every event and reply is compared with, looked up once: by
  // name, each comparison would hash the name again.
  struct Atoms {
    explicit Atoms(X11Connection& x);
    xcb_atom_t netWmPid, netWmName, wmWindowRole, netWmWindowType, netWmState, wmState,
        netFrameExtents, gtkFrameExtents, netWmDesktop, netWmStateHidden, netWmStateShaded,
        netWmStateFullscreen, netActiveWindow, netSupported, netSupportingWmCheck,
        netCurrentDesktop, compoundText, netClientList;
    std::vector<xcb_atom_t> tracked;  // the properties read and followed for each client
  };

  std::shared_ptr<X11Connection> x_;
  const Atoms atoms_{*x_};
  std::shared_ptr<X11Screens> screens_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int listener_ = 0;
  int sender_ = 0;
  std::vector<xcb_window_t> heldFrameWrites_;          // the windows whose frame write is held
  std::unordered_map<xcb_window_t, Tracked> windows_;  // announced clients, tracked or on the way
  std::shared_ptr<X11ClientListReader> clientList_;    // shared with the screens
  int clientListToken_ = 0;
  mutable std::vector<xcb_window_t> order_;  // its tracked clients, rebuilt when read
  mutable bool orderStale_ = false;
  size_t readyCount_ = 0;
  std::unordered_map<int32_t, int> clientsOfPid_;  // clients by application
  // The processes with clients: the application each class (WM_CLASS's two
  // names) of a process joined (see pidOf), and how many of the process's
  // clients joined it; and the application of each identity, while it has
  // clients.
  struct ProcessApplication {
    int32_t application = 0;
    int clients = 0;
  };
  std::unordered_map<int32_t, std::map<std::string, ProcessApplication>> processes_;
  std::unordered_map<std::string, int32_t> applicationOfIdentity_;
  // Applications a process serves besides its first are numbered from here:
  // above any process id Linux hands out (PID_MAX_LIMIT, 2^22).
  static constexpr int32_t kFirstUnheldId = 1 << 22;
  int32_t nextApplicationId_ = kFirstUnheldId;
  // The processes of other machines that clients shown here name (machine,
  // process there), each under an id taken from the same range, while a
  // client names it.
  std::map<std::pair<std::string, uint32_t>, int32_t> remoteProcesses_;
  std::string hostName_;  // this machine's
  // The window manager's frames and the clients in them: mostly one, kept
  // in the first map; a frame holding several (tabs) keeps the others in the
  // second.
  std::unordered_map<xcb_window_t, xcb_window_t> frameOwner_;      // frame → client
  std::unordered_multimap<xcb_window_t, xcb_window_t> frameTabs_;  // frame → more clients
  StackingOrder rootChildren_;
  uint64_t rootTreeSequence_ = 0;  // root events older than this are in the tree
  uint64_t lastRootRestack_ = 0;
  bool rootTreeInFlight_ = false, rootTreeDirty_ = false;
  std::unordered_set<xcb_atom_t> supported_;
  xcb_window_t wmCheck_ = 0;  // the running window manager's check window
  // The check window the root names, once read; its own property is watched,
  // as a window manager may name it on the root before it names itself there.
  xcb_window_t rootNamedCheck_ = 0;
  // A window manager that announced itself and is taking the windows on (see
  // sendWindowManagerProbe); its check is 0 when there is none.
  struct Arrival {
    xcb_window_t check = 0;
    uint64_t number = 0;  // voids the waits of an earlier arrival
    bool probeSent = false;
  };
  Arrival arrival_;
  uint64_t arrivals_ = 0;
  uint64_t clientListWrites_ = 0;           // changes of the root's _NET_CLIENT_LIST seen
  xcb_window_t probe_ = 0;                  // unmapped, input only; made on first use
  uint64_t probes_ = 0, probesPassed_ = 0;  // sent, and moved (or given up on)
  // The probe's moves asked for and not seen yet, oldest first: where to, and
  // what to do once the window manager has handled what was sent before.
  struct AwaitedProbe {
    int16_t x;
    std::function<void()> then;
  };
  std::deque<AwaitedProbe> probesAwaited_;
  uint64_t windowManagerReads_ = 0;  // a newer read, or the check window gone, voids older ones
  xcb_window_t active_ = 0;
  int32_t activePid_ = 0;                // the process the last change named
  xcb_window_t activeSeen_ = 0;          // _NET_ACTIVE_WINDOW as last read
  PendingActivations activationsAsked_;  // ours, not yet reported
  uint32_t currentDesktop_ = 0;          // _NET_CURRENT_DESKTOP as last read
  int desktopReads_ = 0;                 // reads of _NET_CURRENT_DESKTOP not yet answered
  // The active window a read found while the desktop shown was being read
  // again, told once that read is in.
  std::optional<xcb_window_t> activeHeld_;
  xcb_window_t activeWaiting_ = 0;      // the active window, announced once it is tracked
  std::optional<uint64_t> activeRead_;  // the newest read of _NET_ACTIVE_WINDOW
  WorkItemPtr noActiveWindowWait_;      // no window named since, told when it runs
  uint64_t nextGeneration_ = 1;
  std::deque<xcb_window_t> toCheck_;  // new windows waiting for their existence check
  int checksInFlight_ = 0;
  std::optional<DesktopEntryIndex> entries_;
  mutable std::unordered_map<int32_t, AppIdentity> identities_;  // by process id
  std::map<int, std::function<void(const DesktopEvent&)>> listeners_;
  int nextToken_ = 1;
  std::optional<RaiseMethods> raiseMethods_;  // learnt from the window manager as it goes
  // Raises and activations sent so far: a later one voids a raise's check.
  uint64_t frontRequestsSent_ = 0;
  uint64_t activationProbe_ = 0;  // the probe behind our newest activation
  uint64_t minimizesSent_ = 0;    // so a minimize after an unhide voids its check
  bool unhideByMapping_ = false;  // learnt: the window manager ignores _NET_WM_STATE_HIDDEN removed
  xcb_window_t learnedOf_ = 0;    // the check window of the one these two were learnt of
  // The applications hidden or being hidden: the windows the hiding
  // minimized, and whether they all are (it is hidden, and announced so).
  struct Hiding {
    std::unordered_set<xcb_window_t> windows;
    // Windows whose restore, asked before the hide, was still on its way:
    // the window manager reports that restore before the minimizing, and it
    // shows no window again (until the probe behind the hide has moved).
    std::unordered_set<xcb_window_t> restoring;
    uint64_t minimizes = 0;  // minimizesSent_ once its windows were sent
    bool done = false;
  };
  std::unordered_map<int32_t, Hiding> hiding_;
  double unmaximizeWait_ = kUnmaximizeWait;
};

}  // namespace tessellon
