// A layout application's window that the user minimized, on a real X server:
// the window layout, on the X11 backend and told of activations as the
// program is, brings back hidden companions when another of the layout's
// applications comes forward, and a minimized window is no hidden one.
#include <algorithm>
#include <string>
#include <vector>

#include "core/tessellon_manager.h"
#include "platform/platform.h"
#include "platform/workspace.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class MinimizedCompanionsE2E : public WindowLayoutE2ETest {
 protected:
  // The user minimizes the window, as a task bar asks it of the window manager.
  void minimizeAsUser(uint32_t window) {
    EXPECT_EQ(session->run({"xdotool", "windowminimize", std::to_string(window)}), 0);
  }
};

TEST_F(MinimizedCompanionsE2E, ALayoutApplicationsOnlyWindowMinimizedByTheUserStaysMinimized) {
  auto editor = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--size", "500x600", "--pos", "0,50"});
  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,Mail", "--size", "500x600", "--pos", "600,50"});
  ASSERT_TRUE(editor && mail);
  const uint32_t mailWindow = mail->window(0);

  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  const GridConfig grid = editorAndMailColumns();
  WindowLayout& layout = applyLayoutOn(list[0], "Pair", grid);
  const auto& managed = layout.managed().managedWindowsBySlot;
  ASSERT_EQ(managed.count(0), 1u);
  ASSERT_EQ(managed.count(1), 1u);
  EXPECT_EQ(managed.at(1).front().windowID, mailWindow);
  // The editor in front before the layout hears of anything, once the window
  // manager has handled what came before: a starved one gives the new
  // windows the focus late, and the layout would hear of that.
  desktop->activate(editor->window(0));
  ASSERT_TRUE(session->waitForWindowManager([&] { pump(); }));
  ASSERT_TRUE(waitFor([&] { return isFrontmost(*editor); }));
  ASSERT_TRUE(waitForQuiet(0.3));
  deliverWorkspaceNotices();

  // Mail comes forward, and the layout with it; its own activations are
  // past being taken for their echoes.
  desktop->activate(mailWindow);
  ASSERT_TRUE(waitFor([&] { return isFrontmost(*mail); }));
  ASSERT_TRUE(
      waitFor([&] { return activationLogLinesWith("handleAppActivation: app='Mail'") == 1; }));
  ASSERT_TRUE(waitForActivationsToSettle());
  ASSERT_TRUE(waitForQuiet(0.3));
  ASSERT_TRUE(isFrontmost(*mail));
  ASSERT_FALSE(desktop->isMinimized(mailWindow));

  // The user minimizes Mail's only window; the focus goes to the editor (the
  // window manager's choice, or the user's click).
  const size_t editorActivations = activationLogLinesWith("handleAppActivation: app='Editor'");
  minimizeAsUser(mailWindow);
  ASSERT_TRUE(waitFor([&] { return desktop->isMinimized(mailWindow); }));
  EXPECT_EQ(session->run({"xdotool", "windowactivate", std::to_string(editor->window(0))}), 0);
  ASSERT_TRUE(waitFor([&] { return isFrontmost(*editor); }));
  ASSERT_TRUE(waitFor([&] {
    return activationLogLinesWith("handleAppActivation: app='Editor'") > editorActivations;
  }));

  // Whatever the layout does with the activation has been done.
  ASSERT_TRUE(waitFor([&] { return !layout.activation().isActivatingGroup; }));
  ASSERT_TRUE(waitForQuiet(1.0));
  EXPECT_TRUE(desktop->isMinimized(mailWindow));
  EXPECT_TRUE(session->hasState(mailWindow, "_NET_WM_STATE_HIDDEN"));
  EXPECT_FALSE(work->runningApplication(mail->pid())->isHidden);
  EXPECT_TRUE(isFrontmost(*editor));
}

}  // namespace
}  // namespace tessellon::testing::e2e
