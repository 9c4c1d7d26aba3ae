// When the program follows window changes: never while layout management is
// suspended, else when Sticky Windows or the overlay bars are on.
#include "overlay/overlay_bars.h"

#include "core/layout_store.h"
#include "core/settings.h"
#include "model/ids.h"
#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::ManagerTest;

class ObserveWindowChangesTest : public ManagerTest {};

TEST_F(ObserveWindowChangesTest, FollowsStickyWindowsAndBarsUnlessSuspended) {
  struct Case {
    bool sync;
    bool bars;
    bool suspended;
    bool expected;
  };
  const Case cases[] = {
      {false, false, false, false}, {true, false, false, true}, {false, true, false, true},
      {true, true, false, true},    {true, true, true, false},  {true, false, true, false},
      {false, true, true, false},
  };
  for (const auto& c : cases) {
    suite->set("isSyncEnabled", c.sync);
    suite->set("enableOverlays", c.bars);
    manager->settings().loadSavedConfig();
    manager->layouts().setActiveLayoutId(c.suspended ? tessellonNoLayoutID : "default");
    EXPECT_EQ(manager->bars().shouldObserveWindowChanges(), c.expected)
        << "sync " << c.sync << ", bars " << c.bars << ", suspended " << c.suspended;
  }
}

}  // namespace
}  // namespace tessellon
