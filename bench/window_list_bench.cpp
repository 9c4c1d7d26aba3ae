// The X11 window list and the tracking of new clients, on a private Xvfb with
// openbox (the end-to-end session). Run by hand; see README.md.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch_manual.h"
#include "platform/window_server.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_screens.h"
#include "platform/x11/x11_window_server.h"
#include "real_time_queue.h"
#include "x_session.h"

namespace tessellon {
namespace {

namespace e2e = testing::e2e;
using e2e::XSession;

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Waits until the process has used no processor time for half a second,
// running `meanwhile` (if any) every 10 ms.
void waitUntilIdle(int pid, const std::function<void()>& meanwhile = {}) {
  long last = e2e::cpuTicks(pid);
  int quiet = 0;
  while (quiet < 50) {
    ::usleep(10000);
    if (meanwhile) meanwhile();
    long now = e2e::cpuTicks(pid);
    quiet = now == last ? quiet + 1 : 0;
    last = now;
  }
}

// Plain application windows, opened and closed by a process of their own (this
// program again, run with --make-windows), as real clients are: the clients'
// requests then reach the window manager at their own pace also when the
// benchmark runs under callgrind, which slows the benchmark's process alone.
// It reads "open COUNT PLACED" and "close" on standard input and answers
// each with a line once its requests are sent.
//
// Placed windows ask for their position as the user's (USPosition in
// WM_NORMAL_HINTS, as an application restoring its geometry does), so the
// window manager takes it instead of searching for free space.
int makeWindows(const char* display) {
  xcb_connection_t* c = xcb_connect(display, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t name = e2e::internAtom(c, "_NET_WM_NAME"),
                   utf8 = e2e::internAtom(c, "UTF8_STRING"),
                   pidAtom = e2e::internAtom(c, "_NET_WM_PID");
  const uint32_t pid = static_cast<uint32_t>(::getpid());
  std::vector<xcb_window_t> made;
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    int count = 0, placed = 0;
    if (std::sscanf(line, "open %d %d", &count, &placed) == 2) {
      for (int i = 0; i < count; ++i) {
        xcb_window_t w = xcb_generate_id(c);
        int16_t x = static_cast<int16_t>((i * 7) % 1500), y = static_cast<int16_t>((i * 5) % 800);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, x, y, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        std::string title = "Window " + std::to_string(i);
        const char wmClass[] = "bench\0Bench";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof wmClass, wmClass);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, name, utf8, 8,
                            static_cast<uint32_t>(title.size()), title.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (placed) {
          std::array<uint32_t, 18> hints{};  // WM_SIZE_HINTS: flags, then x and y
          hints[0] = XCB_ICCCM_SIZE_HINT_US_POSITION;
          hints[1] = static_cast<uint32_t>(x);
          hints[2] = static_cast<uint32_t>(y);
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS,
                              XCB_ATOM_WM_SIZE_HINTS, 32, hints.size(), hints.data());
        }
        xcb_map_window(c, w);
        made.push_back(w);
      }
    } else if (std::strncmp(line, "close", 5) == 0) {
      for (xcb_window_t w : made) xcb_destroy_window(c, w);
      made.clear();
    } else {
      break;
    }
    xcb_flush(c);
    std::fputs("done\n", stdout);
    std::fflush(stdout);
  }
  xcb_disconnect(c);
  return 0;
}

// The benchmark's end of a window-making process.
class WindowMaker {
 public:
  explicit WindowMaker(const std::string& display) {
    // Under valgrind this names the benchmark, not the tool, so the maker
    // runs natively (valgrind follows no child by default).
    std::string self(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) return;
    self.resize(static_cast<size_t>(n));
    process_ = std::make_unique<e2e::ChildProcess>(
        std::vector<std::string>{self, "--make-windows", display}, std::vector<std::string>{},
        true);
  }
  bool ok() { return process_ && process_->running(); }

  // Opens `count` windows, returning once their requests are sent.
  bool open(int count, bool placed = false) {
    return ask("open " + std::to_string(count) + " " + (placed ? "1" : "0"));
  }
  // Closes every window it opened.
  bool close() { return ask("close"); }

 private:
  bool ask(const std::string& what) {
    return ok() && process_->writeLine(what) && process_->readLine(60) == "done";
  }
  std::unique_ptr<e2e::ChildProcess> process_;
};

// The backend as the program builds it, over the session's display.
struct Backend {
  explicit Backend(const std::string& display) {
    queue = std::make_shared<ManualMainQueue>();
    installQueues(queue, std::make_shared<ManualBackgroundQueue>());
    std::string error;
    x = X11Connection::open(display.c_str(), &error);
    screens = std::make_shared<X11Screens>(x);
    desktop = std::make_shared<X11Desktop>(x, screens);
    server = std::make_shared<X11WindowServer>(desktop);
  }
  // The main queue's clock follows the real one, as the program's does, so
  // work scheduled for later (the grace before no active window is told)
  // runs or is dropped when due instead of piling up.
  void pump() {
    x->dispatchPending();
    e2e::runQueueInRealTime(*queue, started);
    x->beforeSleep();
  }
  // Pumps until a pass finds nothing more to handle: a pass takes a slice of
  // what has arrived at a time.
  void drain() {
    uint64_t handled;
    do {
      handled = x->eventsDispatched() + x->repliesHandled();
      pump();
    } while (x->eventsDispatched() + x->repliesHandled() != handled);
  }
  // How long the loop may sleep, in milliseconds: until the queue's next item
  // is due (on the queue's clock, which follows the real one), but never past
  // `deadline`.
  int sleepFor(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    auto until = deadline;
    if (auto due = queue->nextDue())
      until =
          std::min(until, started + duration_cast<steady_clock::duration>(duration<double>(*due)));
    auto ms = duration_cast<milliseconds>(until - steady_clock::now()).count() + 1;
    return static_cast<int>(std::clamp<long long>(ms, 0, 1000));
  }
  // Pumps as the program's main loop does: whenever the connection has
  // something to read or the main queue's next item is due, and before it
  // sleeps, counting the pump's CPU time and passes. Never inlined, so that
  // callgrind can count its instructions by name (see README.md).
  [[gnu::noinline]] bool pumpUntil(const std::function<bool()>& condition, double seconds,
                                   double* cpu, int* passes) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(seconds));
    for (;;) {
      double start = threadSeconds();
      pump();
      *cpu += threadSeconds() - start;
      ++*passes;
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{xcb_get_file_descriptor(x->xcb()), POLLIN, 0};
      ::poll(&p, 1, sleepFor(deadline));
    }
  }
  std::shared_ptr<ManualMainQueue> queue;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::shared_ptr<X11Connection> x;
  std::shared_ptr<X11Screens> screens;
  std::shared_ptr<X11Desktop> desktop;
  std::shared_ptr<X11WindowServer> server;
};

// Closes the maker's windows. The window manager's own work for the closing
// (its lists, its frames unmapped and destroyed) goes on after the clients are
// gone: all of its events are taken here, so none is counted in the next round.
bool closeAll(XSession& session, WindowMaker& maker, Backend& backend) {
  if (!maker.close()) return false;
  session.waitUntil(
      [&] { return backend.desktop->clients().empty() && session.managedWindows().empty(); }, 120,
      [&] { backend.pump(); });
  waitUntilIdle(session.windowManagerPid(), [&] { backend.pump(); });
  backend.drain();
  return true;
}

std::unique_ptr<XSession> startSession(benchmark::State& state) {
  std::string error;
  auto session = XSession::start(e2e::SessionOptions{}, &error);
  if (!session) state.SkipWithError(("no X session: " + error).c_str());
  return session;
}

void BM_WindowList(benchmark::State& state) {
  auto session = startSession(state);
  if (!session) return;
  WindowMaker maker(session->display());
  const size_t count = static_cast<size_t>(state.range(0));
  if (!maker.open(static_cast<int>(count))) return state.SkipWithError("no window maker");
  Backend backend(session->display());
  bool tracked = session->waitUntil([&] { return backend.desktop->clients().size() == count; }, 60,
                                    [&] { backend.pump(); });
  if (!tracked) return state.SkipWithError("the clients were not all tracked");
  uint64_t before = backend.x->roundTrips();
  size_t listed = 0;
  for (auto _ : state) {
    auto list =
        backend.server->windowList(kWindowListOnScreenOnly | kWindowListExcludeDesktopElements, 0);
    listed = list ? list->size() : 0;
    benchmark::DoNotOptimize(list);
  }
  state.counters["windows"] = static_cast<double>(listed);
  state.counters["round_trips_per_call"] = static_cast<double>(backend.x->roundTrips() - before) /
                                           static_cast<double>(state.iterations());
}
BENCHMARK(BM_WindowList)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// The main thread's CPU time from new clients appearing until all are tracked.
void trackNewClients(benchmark::State& state, bool placed, bool queued = false) {
  auto session = startSession(state);
  if (!session) return;
  WindowMaker maker(session->display());
  if (!maker.ok()) return state.SkipWithError("no window maker");
  Backend backend(session->display());
  // The backend's first reads of the screen are not the clients' tracking,
  // nor is what it does once for an application it has not seen before (all
  // the windows are the maker's): one window, tracked and closed untimed.
  backend.x->takeAllReplies();
  backend.drain();
  if (!maker.open(1) || !session->waitUntil([&] { return backend.desktop->readyClients() == 1; },
                                            60, [&] { backend.pump(); }))
    return state.SkipWithError("the first window was not tracked");
  if (!closeAll(*session, maker, backend)) return state.SkipWithError("the window maker stopped");
  const size_t count = static_cast<size_t>(state.range(0));
  int passes = 0;
  double wall = 0;
  uint64_t events = 0, replies = 0;
  for (auto _ : state) {
    uint64_t eventsBefore = backend.x->eventsDispatched(),
             repliesBefore = backend.x->repliesHandled();
    if (!maker.open(static_cast<int>(count), placed))
      return state.SkipWithError("the window maker stopped");
    if (queued) {
      session->waitUntil([&] { return session->managedWindows().size() == count; }, 120);
      waitUntilIdle(session->windowManagerPid());
    }
    double cpu = 0;
    auto startedAt = std::chrono::steady_clock::now();
    // Checked after every pass, so in constant time: the list of clients is
    // built afresh after each change, and building it for every pass would
    // run through all the clients between two passes.
    bool tracked = backend.pumpUntil([&] { return backend.desktop->readyClients() == count; }, 120,
                                     &cpu, &passes);
    if (!tracked || backend.desktop->clients().size() != count)
      return state.SkipWithError("the clients were not all tracked");
    state.SetIterationTime(cpu);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    events += backend.x->eventsDispatched() - eventsBefore;
    replies += backend.x->repliesHandled() - repliesBefore;
    if (!closeAll(*session, maker, backend)) return state.SkipWithError("the window maker stopped");
  }
  double iterations = static_cast<double>(state.iterations());
  state.counters["passes"] = passes / iterations;
  state.counters["events"] = static_cast<double>(events) / iterations;
  state.counters["replies"] = static_cast<double>(replies) / iterations;
  state.counters["wall_s"] = wall / iterations;
}
void BM_TrackNewClients(benchmark::State& state) { trackNewClients(state, false); }
BENCHMARK(BM_TrackNewClients)
    ->Arg(300)
    ->Arg(600)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The same with placed windows: the window manager's own work per window then
// no longer grows with the number of windows, so it hands out its events as
// evenly for 600 as for 300 (see README.md).
void BM_TrackNewPlacedClients(benchmark::State& state) { trackNewClients(state, true); }
BENCHMARK(BM_TrackNewPlacedClients)
    ->Arg(300)
    ->Arg(600)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The same clients, appearing while the backend is not pumping: the window
// manager has managed them all and gone idle before the pump runs, so their
// events and the replies to the reads they set off come in long runs, and
// the time is the tracking's own work rather than the wakeups that the window
// manager's pace sets (see README.md).
void BM_TrackQueuedClients(benchmark::State& state) { trackNewClients(state, false, true); }
BENCHMARK(BM_TrackQueuedClients)
    ->Arg(300)
    ->Arg(600)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace tessellon

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--make-windows") == 0)
    return tessellon::makeWindows(argv[2]);
  std::signal(SIGPIPE, SIG_IGN);  // a maker gone shows as a failed write, not the end
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
