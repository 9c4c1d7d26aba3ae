// The real program run as a child process against the test's X session, with
// a temporary home whose stored settings a test writes before the start.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace tessellon::testing::e2e {

inline constexpr const char* kSetupDone = "[Tessellon] Setup completed successfully.";

// Output lines until the program exits or `seconds` pass.
inline std::vector<std::string> linesOf(ChildProcess& program, double seconds) {
  std::vector<std::string> lines;
  while (auto line = program.readLine(seconds)) lines.push_back(*line);
  return lines;
}

class ProgramE2E : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    if (HasFatalFailure()) return;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessellon-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home = pattern;
    std::filesystem::create_directories(defaultsFile().parent_path());
  }
  void TearDown() override {
    program.reset();
    if (!home.empty()) std::filesystem::remove_all(home);
    E2ETest::TearDown();
  }

  std::filesystem::path defaultsFile() const {
    return std::filesystem::path(home) / "config/tessellon/defaults/com.quendrix.Tessellon.json";
  }
  void writeDefaults(const std::string& json) { std::ofstream(defaultsFile()) << json; }
  std::string readDefaults() const {
    std::ifstream in(defaultsFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Starts the program and collects its output until the start-up is done.
  void start(const std::string& qtPlatform = "offscreen") {
    program = std::make_unique<ChildProcess>(
        std::vector<std::string>{TESSELLON_PROGRAM},
        std::vector<std::string>{"DISPLAY=" + session->display(), "QT_QPA_PLATFORM=" + qtPlatform,
                                 "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11",
                                 "HOME=" + home + "/home", "XDG_CONFIG_HOME=" + home + "/config"},
        true);
    std::optional<std::string> line;
    while ((line = program->readLine(15))) {
      output.push_back(*line);
      if (*line == kSetupDone) return;
    }
    FAIL() << "no end of start-up; output:\n" << program->drainOutput();
  }
  bool printed(const std::string& line) const {
    return std::find(output.begin(), output.end(), line) != output.end();
  }
  // Stops the program with SIGTERM; true when it exits 0 and says it stopped.
  bool stopsCleanly() {
    ::kill(program->pid(), SIGTERM);
    auto lines = linesOf(*program, 10);
    auto status = program->waitForExit(10);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 &&
           std::find(lines.begin(), lines.end(), "[Tessellon] Tessellon stopped.") != lines.end();
  }

  std::string home;
  std::unique_ptr<ChildProcess> program;
  std::vector<std::string> output;
};

}  // namespace tessellon::testing::e2e
