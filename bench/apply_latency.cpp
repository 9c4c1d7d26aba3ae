// How long a layout key takes to arrange N windows, against wmctrl moving the
// same windows to the same frames. Run by hand (see README.md), never as a test.
//
// For each N (4, 16, 64) it starts a private Xvfb with openbox, one test
// client per application (N of them), and two saved layouts of an equal grid
// on the primary monitor: "forward" gives application i cell i, "backward"
// cell N-1-i, so every window moves on every switch. First wmctrl moves the
// windows between the two sets of frames (one wmctrl process per window, as
// a script would), then the real program is started and the two layouts'
// keys are pressed in turn through XTest. Each time runs until the last
// window's outer frame is exactly its cell.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "platform/dispatch_manual.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_screens.h"
#include "x_session.h"

using namespace tessellon;
using namespace tessellon::testing::e2e;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kDebounce = 0.08;
constexpr double kDeadline = 10;

struct Figures {
  double median = 0, p90 = 0;
};

Figures figuresOf(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) {
    const size_t i = static_cast<size_t>(std::ceil(q * static_cast<double>(samples.size()))) - 1;
    return samples[std::min(i, samples.size() - 1)];
  };
  return {at(0.5), at(0.9)};
}

// Polls until every window's outer frame is its target; seconds since `t0`, or -1.
// The program's output read meanwhile goes to `log` (when given), so a run
// that misses can show what the program did.
double settled(XSession& session, const std::vector<std::pair<uint32_t, XRect>>& targets,
               Clock::time_point t0, ChildProcess* program,
               std::vector<std::string>* log = nullptr) {
  for (;;) {
    if (program)
      while (auto line = program->readLine(0))  // keeps the program's output pipe from filling
        if (log) log->push_back(*line);
    bool all = true;
    for (const auto& [window, rect] : targets)
      if (session.outerFrame(window) != rect) {
        all = false;
        break;
      }
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    if (all) return elapsed;
    if (elapsed > kDeadline) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

xcb_keycode_t keycodeOf(xcb_connection_t* c, xcb_keysym_t sym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  auto* map = xcb_get_keyboard_mapping_reply(
      c,
      xcb_get_keyboard_mapping(c, setup->min_keycode,
                               static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
      nullptr);
  xcb_keycode_t code = 0;
  if (!map) return 0;
  xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(map); ++i)
    if (syms[i] == sym) {
      code = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
      break;
    }
  free(map);
  return code;
}

// Alt+<key> through XTest, as a keyboard would send it.
void pressAlt(XSession& session, xcb_keysym_t key) {
  xcb_connection_t* c = session.connection();
  const xcb_keycode_t alt = keycodeOf(c, 0xffe9 /* Alt_L */), code = keycodeOf(c, key);
  for (auto [type, k] : {std::pair{XCB_KEY_PRESS, alt}, std::pair{XCB_KEY_PRESS, code},
                         std::pair{XCB_KEY_RELEASE, code}, std::pair{XCB_KEY_RELEASE, alt}})
    xcb_test_fake_input(c, static_cast<uint8_t>(type), k, XCB_CURRENT_TIME, session.root(), 0, 0,
                        0);
  xcb_flush(c);
}

// Runs a command to its end, spawned directly, so the reference pays only wmctrl's own cost.
void runDirectly(const std::vector<std::string>& argv, const std::string& display) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::string displayVar = "DISPLAY=" + display;
  char* env[] = {displayVar.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env) != 0) return;
  int status = 0;
  waitpid(pid, &status, 0);
}

std::string hex(uint32_t window) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", window);
  return text;
}

bool runSize(int count, int runs) {
  std::string error;
  auto session = XSession::start(SessionOptions{}, &error);
  if (!session) {
    std::fprintf(stderr, "no session: %s\n", error.c_str());
    return false;
  }
  const int side = static_cast<int>(std::lround(std::sqrt(count)));
  std::vector<std::unique_ptr<TestClient>> clients;
  for (int i = 0; i < count; ++i) {
    const std::string name = "App" + std::to_string(i);
    clients.push_back(
        session->launch({"--window", "--class", "app" + std::to_string(i) + "," + name, "--size",
                         "200x150", "--pos", "100,100"}));
    if (!clients.back()) return false;
  }
  if (!session->waitUntil(
          [&] { return session->managedWindows().size() >= static_cast<size_t>(count); })) {
    std::fprintf(stderr, "the window manager did not manage %d windows\n", count);
    return false;
  }

  auto x = X11Connection::open(session->display().c_str(), &error);
  if (!x) return false;
  const std::vector<ScreenInfo> screens = X11Screens(x).screens();
  const Rect visible = screens.at(0).visibleFrame;
  const double primaryTop = screens.at(0).frame.maxY();
  const double w = visible.width() / side, h = visible.height() / side;
  // Cell i of the grid, row by row from the top left, in root coordinates.
  auto cell = [&](int i) {
    return XRect{static_cast<int>(visible.minX() + w * (i % side)),
                 static_cast<int>(primaryTop - visible.maxY() + h * (i / side)),
                 static_cast<int>(w), static_cast<int>(h)};
  };
  std::vector<std::pair<uint32_t, XRect>> forward, backward;
  GridConfig forwardGrid{side, side, {}}, backwardGrid{side, side, {}};
  for (int i = 0; i < count; ++i) {
    const std::string name = "App" + std::to_string(i);
    forward.emplace_back(clients[static_cast<size_t>(i)]->window(0), cell(i));
    backward.emplace_back(clients[static_cast<size_t>(i)]->window(0), cell(count - 1 - i));
    forwardGrid.slots.push_back(WindowSlot(i, name, i % side, 1, i / side, 1));
    const int j = count - 1 - i;
    backwardGrid.slots.push_back(WindowSlot(i, name, j % side, 1, j / side, 1));
  }

  // The reference: wmctrl, one process per window. Its geometry is the
  // client's, placed by its north-west corner: the frame's size less the
  // window manager's borders, at the frame's position.
  std::vector<double> reference;
  for (int run = 0; run < runs; ++run) {
    const auto& targets = run % 2 == 0 ? forward : backward;
    std::vector<std::vector<std::string>> commands;
    for (const auto& [window, rect] : targets) {
      auto extents = session->cardinals(window, "_NET_FRAME_EXTENTS")
                         .value_or(std::vector<uint32_t>{0, 0, 0, 0});
      const int l = static_cast<int>(extents[0]), r = static_cast<int>(extents[1]),
                t = static_cast<int>(extents[2]), b = static_cast<int>(extents[3]);
      commands.push_back({"wmctrl", "-i", "-r", hex(window), "-e",
                          "0," + std::to_string(rect.x) + "," + std::to_string(rect.y) + "," +
                              std::to_string(rect.width - l - r) + "," +
                              std::to_string(rect.height - t - b)});
    }
    const auto t0 = Clock::now();
    for (const auto& command : commands) runDirectly(command, session->display());
    const double took = settled(*session, targets, t0, nullptr);
    if (took < 0) {
      std::fprintf(stderr, "wmctrl: the windows did not reach their frames (N=%d)\n", count);
      return false;
    }
    reference.push_back(took);
  }

  // The program, with both layouts and their keys (Option+1, Option+2) stored; bars off.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "tessellon-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return false;
  const std::filesystem::path home = pattern;
  const auto defaults = home / "config/tessellon/defaults/com.quendrix.Tessellon.json";
  std::filesystem::create_directories(defaults.parent_path());
  const TessellonDisplayDescriptor left = screenDisplayDescriptor(screens.at(0));
  const std::vector<NamedLayout> layouts{
      NamedLayout("forward", "Forward", forwardGrid, std::nullopt, std::nullopt,
                  std::vector<DisplayLayout>{DisplayLayout(left, forwardGrid)}),
      NamedLayout("backward", "Backward", backwardGrid, std::nullopt, std::nullopt,
                  std::vector<DisplayLayout>{DisplayLayout(left, backwardGrid)})};
  std::ofstream(defaults)
      << R"({"enableOverlays": false, "savedLayouts": {"$json": )" +
             json::dumpStrict(json::encode(layouts)) +
             R"(}, "layoutShortcuts": {"$json": {)"
             R"("forward": {"keyCode": 18, "modifierFlagsRaw": 524288, "characters": "1"}, )"
             R"("backward": {"keyCode": 19, "modifierFlagsRaw": 524288, "characters": "2"}}}})";
  std::vector<double> ours;
  int missed = 0;
  {
    ChildProcess program(
        {TESSELLON_PROGRAM},
        {"DISPLAY=" + session->display(), "QT_QPA_PLATFORM=offscreen",
         "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11", "HOME=" + (home / "home").string(),
         "XDG_CONFIG_HOME=" + (home / "config").string()},
        true);
    bool started = false;
    while (auto line = program.readLine(20))
      if (*line == "[Tessellon] Setup completed successfully.") {
        started = true;
        break;
      }
    if (!started) {
      std::fprintf(stderr, "the program did not start:\n%s\n", program.drainOutput().c_str());
      return false;
    }
    for (int run = 0; run < runs; ++run) {
      const auto& targets = run % 2 == 0 ? forward : backward;
      const auto t0 = Clock::now();
      pressAlt(*session, run % 2 == 0 ? '1' : '2');
      std::vector<std::string> log;
      const double took = settled(*session, targets, t0, &program, &log);
      if (took < 0) {
        // Counted and reported, not measured: what the program said since the
        // press, and which windows stayed off their cells.
        ++missed;
        std::fprintf(stderr, "N=%d run %d missed; the program said:\n", count, run);
        for (const std::string& line : log) std::fprintf(stderr, "  %s\n", line.c_str());
        for (const auto& [window, rect] : targets)
          if (auto at = session->outerFrame(window); at != rect)
            std::fprintf(stderr, "N=%d run %d: 0x%x at %d,%d %dx%d, wanted %d,%d %dx%d\n", count,
                         run, window, at ? at->x : 0, at ? at->y : 0, at ? at->width : 0,
                         at ? at->height : 0, rect.x, rect.y, rect.width, rect.height);
        continue;
      }
      ours.push_back(took - kDebounce);
    }
    ::kill(program.pid(), SIGTERM);
    program.waitForExit(10);
  }
  std::filesystem::remove_all(home);

  if (ours.empty()) return false;
  const Figures o = figuresOf(ours), r = figuresOf(reference);
  std::printf("| %d | %.1f | %.1f | %.1f | %.1f | %d |\n", count, o.median * 1000, o.p90 * 1000,
              r.median * 1000, r.p90 * 1000, missed);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) / 2 * 2 : 20;
  std::printf("%d runs each; milliseconds (ours less the %.2f s debounce)\n\n", runs, kDebounce);
  std::printf("| windows | ours median | ours p90 | wmctrl median | wmctrl p90 | missed |\n");
  std::printf("| --- | --- | --- | --- | --- | --- |\n");
  std::fflush(stdout);
  bool ok = true;
  std::vector<int> sizes{4, 16, 64};
  if (argc > 2) sizes = {std::atoi(argv[2])};  // one size only, e.g. 64
  for (int count : sizes) ok = runSize(count, runs) && ok;
  return ok ? 0 : 1;
}
