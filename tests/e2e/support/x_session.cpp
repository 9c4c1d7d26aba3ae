// Starting and stopping the end-to-end X session and its processes.
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

namespace tessellon::testing::e2e {
namespace {

using Clock = std::chrono::steady_clock;

double secondsLeft(Clock::time_point deadline) {
  return std::chrono::duration<double>(deadline - Clock::now()).count();
}

Clock::time_point deadlineIn(double seconds) {
  return Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
}

// Writes `text` to `file`, making its folder first.
void writeText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

}  // namespace

std::string windowManagerName() {
  const char* name = std::getenv("TESSELLON_E2E_WM");
  return name && *name ? name : "openbox";
}

std::vector<std::string> windowManagerCommand(const std::string& name) {
  if (name == "openbox" || name == "fluxbox" || name == "icewm") return {name};
  // Both would otherwise ask a session manager that is not there; compositing
  // only costs time on a virtual screen.
  if (name == "metacity" || name == "marco")
    return {name, "--replace", "--sm-disable", "--no-composite"};
  // xfwm4 reads its settings through xfconfd, which needs a session bus.
  if (name == "xfwm4") return {"dbus-run-session", "--", "xfwm4", "--replace", "--compositor=off"};
  return {};
}

// --- ChildProcess -----------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnv, bool pipes) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (pipes && (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)) return;
  pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Never outlive the test process, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);
    if (pipes) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
    } else {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
    }
    for (const auto& e : extraEnv) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (pid_ > 0) ::setpgid(pid_, pid_);  // also here, so that no kill can come before it
  if (pipes) {
    ::close(in[0]);
    ::close(out[1]);
    stdinFd_ = in[1];
    stdoutFd_ = out[0];
  }
}

ChildProcess::~ChildProcess() {
  terminate();
  if (stdinFd_ >= 0) ::close(stdinFd_);
  if (stdoutFd_ >= 0) ::close(stdoutFd_);
}

bool ChildProcess::running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    return false;
  }
  return true;
}

std::optional<std::string> ChildProcess::readLine(double seconds) {
  auto deadline = deadlineIn(seconds);
  for (;;) {
    if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    if (stdoutFd_ < 0) return std::nullopt;
    const double left = secondsLeft(deadline);
    pollfd p{stdoutFd_, POLLIN, 0};
    // No time left still takes what the pipe already holds: a caller polling
    // with 0 keeps the child's output from filling the pipe and blocking it.
    if (::poll(&p, 1, left > 0 ? static_cast<int>(left * 1000) + 1 : 0) <= 0) {
      if (left <= 0) return std::nullopt;
      continue;
    }
    char chunk[1024];
    ssize_t n = ::read(stdoutFd_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<size_t>(n));
  }
}

std::string ChildProcess::drainOutput() {
  if (stdoutFd_ >= 0) {
    pollfd p{stdoutFd_, POLLIN, 0};
    char chunk[1024];
    while (::poll(&p, 1, 0) > 0) {
      ssize_t n = ::read(stdoutFd_, chunk, sizeof chunk);
      if (n <= 0) break;
      buffered_.append(chunk, static_cast<size_t>(n));
    }
  }
  return buffered_;
}

bool ChildProcess::writeLine(const std::string& line) {
  if (stdinFd_ < 0) return false;
  std::string text = line + "\n";
  return ::write(stdinFd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::optional<int> ChildProcess::waitForExit(double seconds) {
  auto deadline = deadlineIn(seconds);
  while (running()) {
    if (secondsLeft(deadline) <= 0) return std::nullopt;
    // Child exit has no descriptor to poll here; a short wait between checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

void ChildProcess::pause(bool paused) {
  if (!running()) return;
  int signal = paused ? SIGSTOP : SIGCONT;
  if (::kill(-pid_, signal) != 0) ::kill(pid_, signal);
}

void ChildProcess::terminate() {
  if (!running()) return;
  // The child leads its own process group: whatever it started goes with it
  // (and goes on first, should it be stopped).
  if (::kill(-pid_, SIGTERM) != 0) ::kill(pid_, SIGTERM);
  pause(false);
  if (!waitForExit(3)) {
    if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
  }
}

// --- TestClient ---------------------------------------------------------------

TestClient::TestClient(const std::string& display, const std::vector<std::string>& args) {
  std::vector<std::string> argv{TESSELLON_E2E_CLIENT};
  argv.insert(argv.end(), args.begin(), args.end());
  process_ =
      std::make_unique<ChildProcess>(argv, std::vector<std::string>{"DISPLAY=" + display}, true);
  while (auto line = process_->readLine(10)) {
    if (*line == "ready") return;
    unsigned index = 0, id = 0;
    char state[16] = "";
    int outer = 0, inner = 0;
    if (std::sscanf(line->c_str(), "sandboxed %d %d", &outer, &inner) == 2)
      sandboxed_ = std::make_pair(outer, inner);
    if (std::sscanf(line->c_str(), "window %u %u %15s", &index, &id, state) == 3) {
      windows_.push_back(id);
      if (std::string(state) == "mapped") mapped_.push_back(id);
    }
  }
  windows_.clear();  // never became ready
}

bool TestClient::command(const std::string& line) {
  if (!process_->writeLine(line)) return false;
  auto reply = process_->readLine(5);
  return reply && *reply == "ok";
}

void TestClient::quit() {
  process_->writeLine("quit");
  if (!process_->waitForExit(5)) process_->terminate();
}

// --- XSession -----------------------------------------------------------------

std::unique_ptr<XSession> XSession::start(const SessionOptions& options, std::string* error) {
  std::unique_ptr<XSession> s(new XSession());
  int fds[2];
  if (::pipe2(fds, 0) != 0) {
    *error = "pipe failed";
    return nullptr;
  }
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  // Xvfb picks a free display itself and writes its number when ready.
  std::vector<std::string> serverCommand{"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          "3200x1200x24",
                                         "-nolisten", "tcp",        "-noreset"};
  for (const auto& name : options.disabledExtensions)
    serverCommand.insert(serverCommand.end(), {"-extension", name});
  s->server_ = std::make_unique<ChildProcess>(serverCommand, std::vector<std::string>{}, false);
  ::close(fds[1]);
  std::string number;
  auto deadline = deadlineIn(15);
  for (;;) {
    double left = secondsLeft(deadline);
    pollfd p{fds[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) break;
    char chunk[32];
    ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    number.append(chunk, static_cast<size_t>(n));
    if (number.find('\n') != std::string::npos) break;
  }
  ::close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) {
    *error = "Xvfb did not start (is it installed? run scripts/install-deps.sh)";
    return nullptr;
  }
  s->display_ = ":" + number;

  s->connection_ = xcb_connect(s->display_.c_str(), nullptr);
  if (xcb_connection_has_error(s->connection_)) {
    *error = "cannot connect to " + s->display_;
    return nullptr;
  }
  s->root_ = xcb_setup_roots_iterator(xcb_get_setup(s->connection_)).data->root;

  // Two monitors on the one screen: LEFT takes the server's only output (so
  // that the output's own monitor goes away), RIGHT has none. LEFT is at the
  // root's origin, which makes it the primary one.
  for (auto [name, r, output] :
       {std::tuple{"LEFT", kLeftMonitor, "screen"}, std::tuple{"RIGHT", kRightMonitor, "none"}}) {
    std::string geometry = std::to_string(r.width) + "/" + std::to_string(r.width * 254 / 960) +
                           "x" + std::to_string(r.height) + "/" +
                           std::to_string(r.height * 254 / 960) + "+" + std::to_string(r.x) + "+" +
                           std::to_string(r.y);
    if (s->run({"xrandr", "--setmonitor", name, geometry, output}) != 0) {
      *error = std::string("xrandr could not define monitor ") + name +
               " (is x11-xserver-utils installed? run scripts/install-deps.sh)";
      return nullptr;
    }
  }

  s->focusFollowsMouse_ = options.focusFollowsMouse;
  if (options.windowManager) {
    std::string name = windowManagerName();
    if (windowManagerCommand(name).empty()) {
      *error = "TESSELLON_E2E_WM names an unknown window manager: " + name;
      return nullptr;
    }
    // fluxbox has been seen, rarely and on a busy machine only, to run without
    // ever managing the screen: the window manager gets one more start.
    bool started = s->startWindowManager(name);
    if (!started) {
      std::fprintf(stderr, "%s did not come up in time; starting it once more\n", name.c_str());
      s->stopWindowManager(true);
      started = s->startWindowManager(name);
    }
    if (!started) {
      *error = name + " did not start (is it installed? run scripts/install-deps.sh)";
      return nullptr;
    }
  }
  return s;
}

std::vector<std::string> XSession::windowManagerEnvironment(const std::string& name) {
  if (home_.empty()) {
    home_ = (std::filesystem::temp_directory_path() /
             ("tessellon-e2e-home-" + std::to_string(::getpid()) + "-" + display_.substr(1)))
                .string();
    std::filesystem::create_directories(home_);
  }
  std::vector<std::string> env{"DISPLAY=" + display_, "HOME=" + home_,
                               "XDG_CONFIG_HOME=" + home_ + "/.config",
                               // GTK window managers would start an accessibility bus.
                               "NO_AT_BRIDGE=1"};
  if (name == "fluxbox") {
    // fluxbox restores the wallpaper through fbsetbg, which on a fresh home
    // finds no wallpaper setter and says so in an xmessage window: a client
    // no test expects. A do-nothing fbsetbg comes first in its PATH.
    auto bin = std::filesystem::path(home_) / "bin";
    std::filesystem::create_directories(bin);
    auto script = bin / "fbsetbg";
    writeText(script, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    env.push_back("PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  }
  return env;
}

void XSession::writeFocusFollowsMouseSettings(const std::string& name,
                                              std::vector<std::string>& environment) {
  const std::filesystem::path home(home_);
  if (name == "openbox") {
    // The stock settings, the focus following the pointer.
    std::stringstream rc;
    rc << std::ifstream("/etc/xdg/openbox/rc.xml").rdbuf();
    std::string text = rc.str();
    const std::string stock = "<followMouse>no</followMouse>";
    if (const size_t at = text.find(stock); at != std::string::npos)
      text.replace(at, stock.size(), "<followMouse>yes</followMouse>");
    writeText(home / ".config/openbox/rc.xml", text);
  } else if (name == "icewm") {
    writeText(home / ".icewm/focus_mode", "FocusMode=2\n");  // sloppy
  } else if (name == "fluxbox") {
    writeText(home / ".fluxbox/init", "session.screen0.focusModel: MouseFocus\n");
  } else if (name == "metacity" || name == "marco") {
    // Their settings from a key file in the fresh home.
    const std::string group =
        name == "metacity" ? "org/gnome/desktop/wm/preferences" : "org/mate/marco/general";
    writeText(home / ".config/glib-2.0/settings/keyfile", "[" + group + "]\nfocus-mode='sloppy'\n");
    environment.push_back("GSETTINGS_BACKEND=keyfile");
  } else if (name == "xfwm4") {
    // Read through xfconfd from the channel's file in the fresh home.
    writeText(home / ".config/xfce4/xfconf/xfce-perchannel-xml/xfwm4.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<channel name=\"xfwm4\" "
              "version=\"1.0\">\n  <property name=\"general\" type=\"empty\">\n    <property "
              "name=\"click_to_focus\" type=\"bool\" value=\"false\"/>\n  "
              "</property>\n</channel>\n");
  }
}

std::optional<uint32_t> XSession::supportingWindowManagerCheck() {
  auto check = cardinals(root_, "_NET_SUPPORTING_WM_CHECK");
  if (!check || check->empty()) return std::nullopt;
  return (*check)[0];
}

bool XSession::startWindowManager(const std::string& name) {
  auto command = windowManagerCommand(name);
  if (command.empty()) return false;
  // The one running now, if any, is replaced: the new one takes over the
  // screen (with --replace where it has it) and the old one exits.
  const std::optional<uint32_t> before = supportingWindowManagerCheck();
  if (name == "openbox" || name == "icewm") command.push_back("--replace");
  std::vector<std::string> environment = windowManagerEnvironment(name);
  if (focusFollowsMouse_) writeFocusFollowsMouseSettings(name, environment);
  auto previous = std::move(windowManager_);
  windowManager_ = std::make_unique<ChildProcess>(command, environment, false);
  // Its check window, not the one of the manager it replaces (nor one left
  // behind by a manager that was killed).
  bool ready = waitUntil(
                   [&] {
                     auto check = supportingWindowManagerCheck();
                     if (!check || (previous && check == before)) return false;
                     auto* a = xcb_get_window_attributes_reply(
                         connection_, xcb_get_window_attributes(connection_, *check), nullptr);
                     free(a);
                     return a != nullptr;
                   },
                   15) &&
               windowManagerIsManaging() && ownPanelsAreInPlace(name);
  if (previous) {
    previous->waitForExit(5);
    previous.reset();
  }
  return ready;
}

void XSession::stopWindowManager(bool crash) {
  if (!windowManager_) return;
  if (crash) {
    // A crash: the server alone puts the clients back on the root.
    ::kill(-windowManager_->pid(), SIGKILL);
    ::kill(windowManager_->pid(), SIGKILL);
  }
  windowManager_.reset();
}

bool XSession::restartWindowManager(const std::vector<uint32_t>& clients) {
  if (!windowManager_) return false;
  // The restarted manager may hand out the same ids as before (its check
  // window, its frames): what shows the restart is each client put back on
  // the root and then into a frame again, seen on a connection of its own.
  xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  std::map<uint32_t, int> steps;  // 1: on the root, 2: in a new frame
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  for (uint32_t client : clients) {
    xcb_change_window_attributes(c, client, XCB_CW_EVENT_MASK, &mask);
    steps[client] = 0;
  }
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c),
                                 nullptr));  // selected before the restart
  const std::string name = windowManagerName();
  const bool asked = (name == "openbox" || name == "icewm") && run({name, "--restart"}) == 0;
  bool done =
      asked && waitUntil([&] {
        while (auto* e = xcb_poll_for_event(c)) {
          if ((e->response_type & 0x7f) == XCB_REPARENT_NOTIFY) {
            auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
            auto step = steps.find(r->window);
            if (step != steps.end()) {
              if (r->parent == root_)
                step->second = 1;
              else if (step->second == 1)
                step->second = 2;
            }
          }
          free(e);
        }
        return std::all_of(steps.begin(), steps.end(), [](const auto& s) { return s.second == 2; });
      });
  xcb_disconnect(c);
  return done && windowManagerIsManaging();
}

bool XSession::ownPanelsAreInPlace(const std::string& name) {
  // icewm maps its task bar a moment after it starts managing windows (on a
  // loaded machine, well after), and then publishes the work area that
  // leaves the task bar out: every test starts from the desktop as it stays.
  if (name != "icewm") return true;
  auto* geometry =
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr);
  if (!geometry) return false;
  const std::vector<uint32_t> wholeRoot{0, 0, geometry->width, geometry->height};
  free(geometry);
  return waitUntil([&] {
    auto area = cardinals(root_, "_NET_WORKAREA");
    return area && area->size() >= 4 &&
           std::vector<uint32_t>(area->begin(), area->begin() + 4) != wholeRoot;
  });
}

bool XSession::windowManagerIsManaging() {
  // The window manager announces itself before its event loop runs, and a
  // window mapped meanwhile can be missed: map a probe window until it is
  // managed, then take it away again.
  xcb_window_t probe = xcb_generate_id(connection_);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  auto listed = [&] {
    auto list = managedWindows();
    return std::find(list.begin(), list.end(), probe) != list.end();
  };
  bool managed = false;
  for (int attempt = 0; attempt < 40 && !managed; ++attempt) {
    xcb_unmap_window(connection_, probe);
    xcb_map_window(connection_, probe);
    xcb_flush(connection_);
    managed = waitUntil(listed, 0.25);
  }
  xcb_destroy_window(connection_, probe);
  xcb_flush(connection_);
  return managed && waitUntil([&] { return !listed(); }, 10);
}

bool XSession::waitForWindowManager(const std::function<void()>& pump) {
  xcb_connection_t* c = connection_;
  xcb_window_t probe = xcb_generate_id(c);
  uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  uint32_t position[] = {7, 7};
  xcb_configure_window(c, probe, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
  xcb_flush(c);
  bool moved = waitUntil(
      [&] {
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, probe), nullptr);
        bool there = g && g->x == 7 && g->y == 7;
        free(g);
        return there;
      },
      15, pump);
  xcb_destroy_window(c, probe);
  xcb_flush(c);
  return moved;
}

XSession::~XSession() {
  if (connection_) xcb_disconnect(connection_);
  windowManager_.reset();
  server_.reset();
  if (!home_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
}

void XSession::pauseWindowManager(bool paused) {
  if (windowManager_) windowManager_->pause(paused);
}

int XSession::windowManagerPid() const { return windowManager_ ? windowManager_->pid() : -1; }

std::unique_ptr<TestClient> XSession::launch(const std::vector<std::string>& args) {
  auto client = std::make_unique<TestClient>(display_, args);
  if (client->windows().empty()) {
    std::fprintf(stderr, "e2e: the test client did not start: %s\n",
                 client->process().drainOutput().c_str());
    return nullptr;
  }
  // Ready when the window manager manages every window the client mapped: it
  // lists the window and has taken it on (given it WM_STATE, or put it in a
  // frame: openbox gives no WM_STATE to a window on a desktop not shown). The
  // server hands the ids of a client that quit to the next one, and the list
  // names a window of the same id until the window manager has seen the old
  // one go.
  bool managed = waitUntil(
      [&] {
        auto list = managedWindows();
        for (uint32_t id : client->mappedWindows())
          if (std::find(list.begin(), list.end(), id) == list.end() ||
              (!cardinals(id, "WM_STATE") && topLevelOf(id) == id))
            return false;
        return true;
      },
      20);
  if (!managed) {
    std::fprintf(stderr,
                 "e2e: the window manager did not manage the client's windows (%zu listed, %s)\n",
                 managedWindows().size(),
                 windowManager_ && windowManager_->running() ? "running" : "not running");
    return nullptr;
  }
  return client;
}

int XSession::run(const std::vector<std::string>& argv, double seconds) {
  ChildProcess p(argv, environment(), false);
  auto status = p.waitForExit(seconds);
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

xcb_atom_t internAtom(xcb_connection_t* c, const std::string& name) {
  auto* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  free(r);
  return a;
}

long cpuTicks(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');  // the command's name may hold spaces
  if (close == std::string::npos) return -1;
  // After the command's closing parenthesis: fields 3 onwards; utime is 14, stime 15.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stol(field);
  return ticks;
}

xcb_atom_t XSession::atom(const std::string& name) { return internAtom(connection_, name); }

std::optional<std::vector<uint32_t>> XSession::cardinals(uint32_t window,
                                                         const std::string& property) {
  auto* r = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_ATOM_ANY, 0, 4096),
      nullptr);
  if (!r || r->type == XCB_ATOM_NONE || r->format != 32) {
    free(r);
    return std::nullopt;
  }
  auto* v = static_cast<uint32_t*>(xcb_get_property_value(r));
  std::vector<uint32_t> values(v, v + xcb_get_property_value_length(r) / 4);
  free(r);
  return values;
}

std::vector<uint32_t> XSession::managedWindows() {
  return cardinals(root_, "_NET_CLIENT_LIST").value_or(std::vector<uint32_t>{});
}

bool XSession::hasState(uint32_t window, const std::string& state) {
  auto states = cardinals(window, "_NET_WM_STATE").value_or(std::vector<uint32_t>{});
  return std::find(states.begin(), states.end(), atom(state)) != states.end();
}

std::vector<uint32_t> XSession::clientsBottomToTop() {
  auto children = [&](uint32_t window, uint32_t* parent) {
    std::vector<uint32_t> list;
    auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    if (!tree) return list;
    if (parent) *parent = tree->parent;
    auto* c = xcb_query_tree_children(tree);
    list.assign(c, c + xcb_query_tree_children_length(tree));
    free(tree);
    return list;
  };
  // Each client's top-level ancestor: the frame the window manager made for it.
  std::map<uint32_t, uint32_t> clientOfFrame;
  for (uint32_t client : managedWindows()) {
    uint32_t current = client, parent = 0;
    for (int depth = 0; depth < 16; ++depth) {
      parent = 0;
      children(current, &parent);
      if (parent == root_ || parent == 0) break;
      current = parent;
    }
    clientOfFrame[current] = client;
  }
  std::vector<uint32_t> order;
  for (uint32_t child : children(root_, nullptr))
    if (auto it = clientOfFrame.find(child); it != clientOfFrame.end()) order.push_back(it->second);
  return order;
}

bool XSession::clickAt(int x, int y) {
  return run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}) == 0;
}

bool XSession::clickIn(uint32_t window) {
  auto rect = rootRect(window);
  return rect && clickAt(rect->x + rect->width / 2, rect->y + rect->height / 2);
}

xcb_keycode_t XSession::keycodeOf(xcb_keysym_t keysym, bool firstColumnOnly) {
  xcb_connection_t* c = connection_;
  const xcb_setup_t* setup = xcb_get_setup(c);
  auto* map = xcb_get_keyboard_mapping_reply(
      c,
      xcb_get_keyboard_mapping(c, setup->min_keycode,
                               static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
      nullptr);
  if (!map) return 0;
  xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  const int step = firstColumnOnly ? map->keysyms_per_keycode : 1;
  xcb_keycode_t found = 0;
  for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(map) && !found; i += step)
    if (syms[i] == keysym)
      found = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
  free(map);
  return found;
}

void XSession::fakeCombinations(const std::vector<std::vector<xcb_keycode_t>>& combinations) {
  for (const auto& codes : combinations) {
    for (xcb_keycode_t code : codes)
      xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
      xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  xcb_flush(connection_);
}

std::optional<XRect> XSession::rootRect(uint32_t window) {
  auto* g = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
  auto* t = xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
  std::optional<XRect> result;
  if (g && t) result = XRect{t->dst_x, t->dst_y, g->width, g->height};
  free(g);
  free(t);
  return result;
}

uint32_t XSession::topLevelOf(uint32_t window) {
  for (int depth = 0; depth < 16; ++depth) {
    auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    if (!tree) return 0;
    const uint32_t parent = tree->parent;
    free(tree);
    if (parent == root_) return window;
    window = parent;
  }
  return 0;
}

uint32_t XSession::activeWindow() {
  auto active = cardinals(root(), "_NET_ACTIVE_WINDOW");
  return active && !active->empty() ? active->front() : 0;
}

uint32_t XSession::inputFocus() {
  auto* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
  const uint32_t focus = reply ? reply->focus : 0;
  free(reply);
  return focus;
}

bool XSession::isMapped(uint32_t window) {
  auto* a = xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window), nullptr);
  const bool mapped = a && a->map_state != XCB_MAP_STATE_UNMAPPED;
  free(a);
  return mapped;
}

std::optional<XRect> XSession::outerFrame(uint32_t window) {
  std::optional<XRect> r = rootRect(window);
  if (!r) return r;
  // A full-screen window has no decorations, whatever extents the window
  // manager left on it (marco keeps those of its frame, off the screen).
  if (hasState(window, "_NET_WM_STATE_FULLSCREEN")) return r;
  auto extents = cardinals(window, "_NET_FRAME_EXTENTS");
  if (extents && extents->size() == 4) {
    int left = static_cast<int>((*extents)[0]), right = static_cast<int>((*extents)[1]);
    int top = static_cast<int>((*extents)[2]), bottom = static_cast<int>((*extents)[3]);
    r = XRect{r->x - left, r->y - top, r->width + left + right, r->height + top + bottom};
  }
  return r;
}

bool XSession::waitUntil(const std::function<bool()>& condition, double seconds,
                         const std::function<void()>& pump) {
  auto deadline = deadlineIn(seconds);
  for (;;) {
    if (pump) pump();
    if (condition()) return true;
    if (secondsLeft(deadline) <= 0) return false;
    // Wake on the next event from the server, or check again shortly.
    pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
    ::poll(&p, 1, 10);
    while (auto* e = xcb_poll_for_event(connection_)) free(e);
  }
}

}  // namespace tessellon::testing::e2e
