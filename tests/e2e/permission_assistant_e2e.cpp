// The permission assistant in the real program on an X server without a
// window manager: the panel says what is missing and shows; once a window
// manager runs, the panel goes and the start-up's layout flow carries on.
#include <algorithm>
#include <string>

#include "frames.h"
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

// On a screen Qt scales by 2 the panel keeps its place in points, as its
// content does: its 560 x 118 points are 1120 x 236 pixels, and so are its
// distances. With no window manager it sits over the fallback settings
// window, LEFT inset by 72 x 58 points; it is centred over that window's
// part from 190 points in, its top 72 points below the window's top.
TEST_F(PermissionAssistantE2E, ThePanelKeepsItsPlaceInPointsOnAScaledScreen) {
  start("xcb", {"QT_SCALE_FACTOR=2"});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(session->waitUntil([&] { return panelShows(); }, 15));
  // The window: x 144 to 1776, top 116. Its part from 380 in: 524 to 1776,
  // so the panel starts at 524 + (1252 - 1120) / 2; its top is 116 + 144.
  const XRect expected{590, 260, 1120, 236};
  std::vector<FoundWindow> seen;
  EXPECT_TRUE(session->waitUntil(
      [&] {
        seen = windowsOfClass("tessellon");
        return std::any_of(seen.begin(), seen.end(),
                           [&](const FoundWindow& w) { return w.rect == expected; });
      },
      15))
      << "expected " << describeRect(expected) << ", the program's windows: " << [&] {
           std::string all;
           for (const auto& w : seen) all += describeRect(w.rect) + " ";
           return all;
         }();
  EXPECT_TRUE(stopsCleanly());
}

}  // namespace
}  // namespace tessellon::testing::e2e
