// A layout application with windows on two virtual desktops, on a real X
// server: when the user goes to the other desktop and works in the
// application's window there, the layout's staging (told of the activation as
// the program is) leaves the user on that desktop and in that window.
#include <string>
#include <vector>

#include "core/tessellon_manager.h"
#include "platform/platform.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class DesktopSwitchE2E : public WindowLayoutE2ETest {
 protected:
  uint32_t currentDesktop() {
    auto value = session->cardinals(session->root(), "_NET_CURRENT_DESKTOP");
    return value && !value->empty() ? value->front() : ~0u;
  }
  uint32_t desktopOf(uint32_t window) {
    auto value = session->cardinals(window, "_NET_WM_DESKTOP");
    return value && !value->empty() ? value->front() : ~0u;
  }
};

TEST_F(DesktopSwitchE2E, WorkingOnAnotherDesktopDoesNotPullTheUserBack) {
  auto editor = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--size", "500x600", "--pos", "0,50",
                 "--window", "--class", "editor,Editor", "--size", "500x600", "--pos", "0,50"});
  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,Mail", "--size", "500x600", "--pos", "600,50"});
  ASSERT_TRUE(editor && mail);
  // The editor's second window lives on the second desktop.
  const uint32_t away = editor->window(1);
  ASSERT_TRUE(editor->command("desktop 1 1"));
  ASSERT_TRUE(waitFor([&] { return desktopOf(away) == 1; }));
  ASSERT_TRUE(waitForQuiet(0.3));

  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  const GridConfig grid = editorAndMailColumns();
  WindowLayout& layout = applyLayoutOn(list[0], "Pair", grid);
  const auto& managed = layout.managed().managedWindowsBySlot;
  ASSERT_EQ(managed.count(0), 1u);
  ASSERT_EQ(managed.at(0).front().windowID, editor->window(0));
  // Mail in front, and the layout's own activations past being taken for echoes.
  desktop->activate(mail->window(0));
  ASSERT_TRUE(waitFor([&] { return isFrontmost(*mail); }));
  ASSERT_TRUE(waitForQuiet(2.0));
  deliverWorkspaceNotices();

  // The user goes to the second desktop and clicks the editor's window there.
  ASSERT_EQ(session->run({"xdotool", "set_desktop", "1"}), 0);
  ASSERT_TRUE(waitFor([&] { return currentDesktop() == 1; }));
  EXPECT_EQ(session->run({"xdotool", "windowactivate", std::to_string(away)}), 0);
  ASSERT_TRUE(
      waitFor([&] { return activationLogLinesWith("handleAppActivation: app='Editor'") >= 1; }));

  // Whatever the layout does with the activation has been done.
  ASSERT_TRUE(waitFor([&] { return !layout.activation().isActivatingGroup; }, 5));
  ASSERT_TRUE(waitForQuiet(1.0));
  EXPECT_EQ(currentDesktop(), 1u);
  EXPECT_EQ(desktop->activeWindow(), away);
}

}  // namespace
}  // namespace tessellon::testing::e2e
