// The permission assistant in the real program on an X server without a
// window manager: the panel says what is missing and shows; once a window
// manager runs, the panel goes and the start-up's layout flow carries on.
#include <string>

#include "program_fixture.h"

namespace tessellon::testing::e2e {
namespace {

class PermissionAssistantE2E : public ProgramE2E {
 protected:
  PermissionAssistantE2E() { options.windowManager = false; }

  bool panelShows() {
    return session->run({"sh", "-c",
                         "xwininfo -name 'Tessellon Accessibility Assistant' 2>/dev/null | "
                         "grep -q IsViewable"}) == 0;
  }
  // Reads the program's output until a line contains `text` or `seconds` pass.
  bool printedSoon(const std::string& text, double seconds = 15) {
    for (const auto& line : output)
      if (line.find(text) != std::string::npos) return true;
    while (auto line = program->readLine(seconds)) {
      output.push_back(*line);
      if (line->find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(PermissionAssistantE2E, SaysWhatIsMissingUntilAWindowManagerRuns) {
  start("xcb");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(printedSoon("No window manager that follows the EWMH standard is running"));
  ASSERT_TRUE(session->waitUntil([&] { return panelShows(); }, 15));
  EXPECT_FALSE(printed("[Tessellon] Snapping layout to screen..."));

  ChildProcess windowManager(windowManagerCommand(windowManagerName()), session->environment(),
                             false);
  EXPECT_TRUE(printedSoon("[Tessellon] Snapping layout to screen...", 20));
  EXPECT_TRUE(session->waitUntil([&] { return !panelShows(); }, 15));
  EXPECT_TRUE(stopsCleanly());
}

}  // namespace
}  // namespace tessellon::testing::e2e
