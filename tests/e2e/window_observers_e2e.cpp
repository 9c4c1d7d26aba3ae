// Window observers on a real X server: after a saved layout is applied
// through the window layout, a window that the slot's application opens
// later is announced through its application's observer and joins the slot.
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
  activateLayoutOn(list[0], "Mail", grid);

  WindowLayout& windows = manager->windows();
  windows.prepareRuntimeDisplayContexts();
  windows.resolveManagedWindows();
  windows.snapLayoutToScreen();
  windows.setupAXObservers();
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

}  // namespace
}  // namespace tessellon::testing::e2e
