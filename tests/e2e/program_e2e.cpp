// The real program's start: the X11 backend when a display opens, a clear
// message when none does.
#include <signal.h>
#include <sys/wait.h>

#include "e2e_fixture.h"

namespace tessellon::testing::e2e {
namespace {

// Output lines until the program exits or `seconds` pass.
std::vector<std::string> linesOf(ChildProcess& program, double seconds) {
  std::vector<std::string> lines;
  while (auto line = program.readLine(seconds)) lines.push_back(*line);
  return lines;
}

TEST(ProgramStartE2E, WithoutADisplayItSaysItNeedsAnX11Session) {
  struct Case {
    std::vector<std::string> env;
    bool mentionsXWayland;
  };
  const Case cases[] = {
      {{"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=tty"}, false},
      {{"DISPLAY=", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"}, true},
      {{"DISPLAY=:999", "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11"}, false},  // no such server
  };
  for (const auto& c : cases) {
    ChildProcess program({TESSELLON_PROGRAM}, c.env, true);
    auto lines = linesOf(program, 10);
    auto status = program.waitForExit(10);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("[Tessellon] Tessellon needs an X11 session", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find("XWayland") != std::string::npos, c.mentionsXWayland) << lines[0];
  }
}

class ProgramE2E : public E2ETest {};

TEST_F(ProgramE2E, StartsOnTheX11BackendAndStopsOnSignal) {
  ChildProcess program({TESSELLON_PROGRAM},
                       {"DISPLAY=" + session->display(), "QT_QPA_PLATFORM=offscreen",
                        "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11"},
                       true);
  std::optional<std::string> line;
  bool started = false;
  while (!started && (line = program.readLine(15)))
    started = *line == "[Tessellon] Tessellon started.";
  ASSERT_TRUE(started) << program.drainOutput();
  ::kill(program.pid(), SIGTERM);
  auto lines = linesOf(program, 10);
  auto status = program.waitForExit(10);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[Tessellon] Tessellon stopped."), lines.end());
}

}  // namespace
}  // namespace tessellon::testing::e2e
