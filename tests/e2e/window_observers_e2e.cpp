// Window observers on a real X server: after a saved layout is applied
// through the window layout, a window that the slot's application opens
// later is announced through its application's observer and joins the slot;
// one that the window manager focuses as it opens keeps the focus and leads
// its stacked slot.
#include <algorithm>
#include <memory>
#include <optional>

#include "base/json.h"
#include "base/log.h"
#include "core/layout_store.h"
#include "core/tessellon_manager.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "platform/platform.h"
#include "platform/x11/x11_events.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"
#include "support/temporary_home.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class WindowObserversE2E : public WindowLayoutE2ETest {
 protected:
};

TEST_F(WindowObserversE2E, AWindowOpenedAfterTheLayoutIsAppliedJoinsItsSlot) {
  // Mail's second window stays unmapped until the layout is in force.
  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,Mail", "--title", "Inbox",      "--size",  "350x250",
                 "--pos",    "120,120", "--window",  "--class", "mail,Mail",  "--title", "Draft",
                 "--size",   "300x200", "--pos",     "200,200", "--unmapped", "1"});
  ASSERT_TRUE(mail);

  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  GridConfig grid{2, 1, {}};
  grid.slots = {WindowSlot(0, "Mail", 0, 1, 0, 1, WindowGroupConfiguration(AppWindowMode::tile)),
                WindowSlot(1, "None", 1, 1, 0, 1)};
  WindowLayout& windows = applyLayoutOn(list[0], "Mail", grid);
  const auto& managed = windows.managed().managedWindowsBySlot;
  ASSERT_EQ(managed.count(0), 1u);
  ASSERT_EQ(managed.at(0).size(), 1u);
  EXPECT_EQ(managed.at(0)[0].windowID, mail->window(0));
  EXPECT_EQ(windows.managed().observers.size(), 1u);
  EXPECT_EQ(windows.windowEvents().appObservers.size(), 1u);

  ASSERT_TRUE(mail->command("map 1"));
  auto joined = [&] {
    auto it = managed.find(0);
    if (it == managed.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const ManagedWindowTarget& t) { return t.windowID == mail->window(1); });
  };
  EXPECT_TRUE(waitFor(joined));
  EXPECT_EQ(managed.at(0).size(), 2u);
}

TEST_F(WindowObserversE2E, ANewWindowTheWindowManagerFocusesKeepsTheFocusAndLeadsItsStack) {
  auto editor = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--size", "500x600", "--pos", "0,50"});
  // Mail's other two windows open while the user works elsewhere.
  auto mail = launchTracked(
      *desktop,
      {"--window", "--class",    "mail,Mail", "--title", "Inbox",      "--size",  "350x250",
       "--pos",    "700,120",    "--window",  "--class", "mail,Mail",  "--title", "Draft",
       "--size",   "300x200",    "--pos",     "760,200", "--unmapped", "1",       "--window",
       "--class",  "mail,Mail",  "--title",   "Note",    "--size",     "300x200", "--pos",
       "820,260",  "--unmapped", "1"});
  auto outside = launchTracked(*desktop, {"--window", "--class", "browser,Browser", "--size",
                                          "400x300", "--pos", "300,400"});
  ASSERT_TRUE(editor && mail && outside);

  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  GridConfig grid{2, 1, {}};
  grid.slots = {WindowSlot(0, "Editor", 0, 1, 0, 1),
                WindowSlot(1, "Mail", 1, 1, 0, 1, WindowGroupConfiguration(AppWindowMode::stack))};
  activateLayoutOn(list[0], "Pair", grid);
  WindowLayout& layout = manager->windows();
  layout.prepareRuntimeDisplayContexts();
  layout.resolveManagedWindows();
  layout.snapLayoutToScreen();
  layout.setupAXObservers();
  const auto& managed = layout.managed().managedWindowsBySlot;
  ASSERT_EQ(managed.count(1), 1u);
  ASSERT_EQ(managed.at(1).size(), 1u);
  deliverWorkspaceNotices();

  // The user works in the layout's editor (its staging done and its own
  // activations past being taken for their echoes), or in the browser.
  struct Case {
    const char* name;
    const TestClient& front;
    int opened;  // Mail's window the case maps
  };
  for (const Case& c : {Case{"from the layout", *editor, 1}, Case{"from outside", *outside, 2}}) {
    SCOPED_TRACE(c.name);
    const std::string frontName = &c.front == editor.get() ? "Editor" : "Browser";
    const size_t before = activationLogLinesWith("handleAppActivation: app='" + frontName + "'");
    ASSERT_EQ(session->run({"xdotool", "windowactivate", std::to_string(c.front.window(0))}), 0);
    ASSERT_TRUE(waitFor([&] { return isFrontmost(c.front); }));
    ASSERT_TRUE(waitFor([&] {
      return activationLogLinesWith("handleAppActivation: app='" + frontName + "'") > before;
    }));
    ASSERT_TRUE(waitForActivationsToSettle());
    ASSERT_TRUE(waitForQuiet(0.3));
    ASSERT_TRUE(isFrontmost(c.front));

    // Mail opens a window; the window manager focuses it, which the layout
    // hears of as Mail's activation.
    const uint32_t opened = mail->window(c.opened);
    const size_t mailActivations = activationLogLinesWith("handleAppActivation: app='Mail'");
    ASSERT_TRUE(mail->command("map " + std::to_string(c.opened)));
    ASSERT_TRUE(waitFor([&] {
      return activationLogLinesWith("handleAppActivation: app='Mail'") > mailActivations;
    }));

    // Whatever the layout does with the activation and the new window has
    // been done.
    ASSERT_TRUE(waitFor([&] { return !layout.activation().isActivatingGroup; }));
    ASSERT_TRUE(waitForQuiet(1.0));
    EXPECT_EQ(desktop->activeWindow(), opened);
    EXPECT_EQ(topDown({mail->window(0), mail->window(1), mail->window(2)}).front(), opened);
    EXPECT_EQ(managed.at(1).size(), static_cast<size_t>(c.opened + 1));
    EXPECT_EQ(layout.managed().activeWindowIDBySlot.at(1), opened);
  }
}

}  // namespace
}  // namespace tessellon::testing::e2e
