// The end-to-end harness: a private X server (Xvfb) with two RandR monitors,
// an EWMH window manager (openbox unless TESSELLON_E2E_WM names another one:
// fluxbox, icewm, metacity, marco or xfwm4) and our small test clients, all
// killed when the session object goes (also when the test fails or the test
// process dies). Waits poll a condition against a deadline; none sleeps.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/x11/x11_geometry.h"

namespace tessellon::testing::e2e {

// A child process; killed (TERM, then KILL) when destroyed. The child also
// gets SIGKILL should the test process die first.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
               bool pipes);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  bool running();
  // Reads one line of the child's output, waiting at most `seconds`.
  std::optional<std::string> readLine(double seconds);
  // All output read so far and what is readable now, for failure messages.
  std::string drainOutput();
  bool writeLine(const std::string& line);
  // Stops the child and what it started (SIGSTOP), or lets them go on.
  void pause(bool paused);
  void terminate();
  // Waits for the child to exit on its own; its status, or none at the deadline.
  std::optional<int> waitForExit(double seconds);

 private:
  int pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  std::string buffered_;
  std::optional<int> status_;
};

// A window of a test client.
struct ClientWindow {
  uint32_t id = 0;
};

// One e2e_client process with its windows.
class TestClient {
 public:
  // `args` as e2e_client takes them; fails the test when the client does not start.
  TestClient(const std::string& display, const std::vector<std::string>& args);
  int pid() const { return process_->pid(); }
  const std::vector<uint32_t>& windows() const { return windows_; }
  // The windows the client mapped at start.
  const std::vector<uint32_t>& mappedWindows() const { return mapped_; }
  // Started with --sandbox: its process's id here and in its namespace.
  std::optional<std::pair<int, int>> sandboxed() const { return sandboxed_; }
  uint32_t window(size_t index) const { return windows_.at(index); }
  // Sends a command ("destroy 0", "title 0 New") and waits for the client's reply.
  bool command(const std::string& line);
  void quit();
  ChildProcess& process() { return *process_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::vector<uint32_t> windows_;
  std::vector<uint32_t> mapped_;
  std::optional<std::pair<int, int>> sandboxed_;
};

struct SessionOptions {
  bool windowManager = true;
  std::vector<std::string> disabledExtensions;  // X server extensions left out
  // The window manager's focus setting: stock (click to focus) when false,
  // else the focus follows the pointer (sloppy: it stays on the last window
  // the pointer was in while the pointer is over the desktop).
  bool focusFollowsMouse = false;
};

// The window manager the tests run under: TESSELLON_E2E_WM, else "openbox".
std::string windowManagerName();
// Skips the running (GoogleTest) test under window manager `wm`, saying why:
// for a test that cannot mean anything there.
#define TESSELLON_E2E_SKIP_UNDER(wm, reason)                  \
  if (::tessellon::testing::e2e::windowManagerName() == (wm)) \
  GTEST_SKIP() << "not under " << (wm) << ": " << (reason)
// Skips a test of raising without the focus under the window managers that
// raise a window only by activating it.
#define TESSELLON_E2E_SKIP_WHERE_RAISING_ACTIVATES() \
  for (const char* wm_ : {"marco", "xfwm4"})         \
  TESSELLON_E2E_SKIP_UNDER(wm_, "it raises a window only by activating it")
// Skips a test that needs both monitors under the window managers that see
// only the one with an output.
#define TESSELLON_E2E_SKIP_WHERE_RIGHT_IS_UNSEEN() \
  TESSELLON_E2E_SKIP_UNDER("xfwm4", "it does not see RIGHT, a RandR monitor without output")
// The command that starts it on a display (xfwm4 inside its own D-Bus session);
// empty for a name the harness does not know.
std::vector<std::string> windowManagerCommand(const std::string& name);

// The atom of `name` on connection `c` (a round trip); XCB_ATOM_NONE when the
// server does not answer.
xcb_atom_t internAtom(xcb_connection_t* c, const std::string& name);
// A process's user and system time so far, in clock ticks; -1 when unreadable.
long cpuTicks(int pid);

class XSession {
 public:
  // The two monitors: LEFT (primary) and RIGHT, top-aligned, RIGHT shorter.
  static constexpr XRect kLeftMonitor{0, 0, 1920, 1080};
  static constexpr XRect kRightMonitor{1920, 0, 1280, 1024};

  // Starts everything; on failure `error` says what and the session is null.
  static std::unique_ptr<XSession> start(const SessionOptions& options, std::string* error);
  ~XSession();

  const std::string& display() const { return display_; }
  xcb_connection_t* connection() const { return connection_; }
  xcb_window_t root() const { return root_; }
  std::vector<std::string> environment() const { return {"DISPLAY=" + display_}; }

  std::unique_ptr<TestClient> launch(const std::vector<std::string>& args);
  // Runs a program of the system against this display (xdotool, ...).
  int run(const std::vector<std::string>& argv, double seconds = 10);

  xcb_atom_t atom(const std::string& name);
  // _NET_CLIENT_LIST, read now.
  std::vector<uint32_t> managedWindows();
  // The window's own rectangle in root coordinates; none when it is gone.
  std::optional<XRect> rootRect(uint32_t window);
  // Clicks the left button through XTest at a root point, or in the middle of
  // the window (false when it is gone): real input the window manager sees.
  bool clickAt(int x, int y);
  bool clickIn(uint32_t window);
  // The first key that gives `keysym` in the server's keyboard mapping (only
  // in a key's first column with `firstColumnOnly`), or 0.
  xcb_keycode_t keycodeOf(xcb_keysym_t keysym, bool firstColumnOnly = false);
  // Presses each combination's keys in order and lets go of them in reverse,
  // one combination after the other, through XTest on this connection
  // (xdotool announces a keyboard mapping itself). They leave in one batch:
  // no key waits on a process the system schedules late.
  void fakeCombinations(const std::vector<std::vector<xcb_keycode_t>>& combinations);
  void fakeKeys(const std::vector<xcb_keycode_t>& codes) { fakeCombinations({codes}); }
  // The window's outer frame in root coordinates: its rectangle plus
  // _NET_FRAME_EXTENTS. None when the window is gone.
  std::optional<XRect> outerFrame(uint32_t window);
  // The window's ancestor that is a child of the root, as the server has it
  // (the window manager's frame, or the window itself); 0 when it is gone.
  uint32_t topLevelOf(uint32_t window);
  // Whether the window is mapped (its ancestors may not be); false when it is gone.
  bool isMapped(uint32_t window);
  // The window the window manager names active on the root; 0 for none.
  uint32_t activeWindow();
  // The window the server has the keyboard focus on (0 for none, 1 for the
  // pointer's root), whatever the window manager names.
  uint32_t inputFocus();
  std::optional<std::vector<uint32_t>> cardinals(uint32_t window, const std::string& property);
  bool hasState(uint32_t window, const std::string& state);
  // The managed windows bottom to top as the server stacks their frames (the
  // root's children), whatever the window manager publishes.
  std::vector<uint32_t> clientsBottomToTop();

  // Stops the window manager, or lets it go on: what it is asked meanwhile
  // waits for it, as when it lags behind on a loaded machine.
  void pauseWindowManager(bool paused);
  // The window manager's process id; -1 when the session runs none.
  int windowManagerPid() const;
  // Ends the window manager: with `crash` it is killed (SIGKILL) and the
  // server alone puts its clients back on the root, else it is asked to quit
  // (SIGTERM) and does so itself.
  void stopWindowManager(bool crash);
  // Starts window manager `name` (see windowManagerCommand), replacing the
  // one running (openbox and icewm are given --replace), and waits until it
  // manages windows and the one it replaced has gone. False when it does not.
  bool startWindowManager(const std::string& name);
  // Has the window manager restart itself in place (openbox and icewm
  // --restart) and waits until each of `clients` was put back on the root and
  // into a new frame. False under another window manager.
  bool restartWindowManager(const std::vector<uint32_t>& clients);
  // The window _NET_SUPPORTING_WM_CHECK names; none without a window manager.
  std::optional<uint32_t> supportingWindowManagerCheck();

  // Waits until the window manager has handled everything it was sent before
  // (by any connection that has reached the server), pumping meanwhile: it
  // handles what it is sent in order, and passes on a configure request for
  // a window it does not manage (an unmapped input-only probe of ours; fluxbox
  // answers no frame-extents request, so that is no such wait).
  bool waitForWindowManager(const std::function<void()>& pump = nullptr);

  // Polls `condition` until it holds or `seconds` pass; `pump` runs between tries.
  // The default deadline is generous: it only matters when a test fails.
  bool waitUntil(const std::function<bool()>& condition, double seconds = 15,
                 const std::function<void()>& pump = nullptr);

 private:
  XSession() = default;
  bool windowManagerIsManaging();
  // Waits until the window manager's own panels (icewm's task bar) keep their
  // part of the screen; true at once under window managers without one.
  bool ownPanelsAreInPlace(const std::string& name);
  std::vector<std::string> windowManagerEnvironment(const std::string& name);
  // Writes the window manager's settings for the focus to follow the pointer
  // into its fresh home.
  void writeFocusFollowsMouseSettings(const std::string& name,
                                      std::vector<std::string>& environment);
  std::string display_;
  std::string home_;
  bool focusFollowsMouse_ = false;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> windowManager_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

}  // namespace tessellon::testing::e2e
