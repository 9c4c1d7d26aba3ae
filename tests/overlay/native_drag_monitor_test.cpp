// The session event tap the bars install: one tap at most, however often it is
// installed; the listen-only tap where no filtering one is allowed; the
// pointer monitors where no tap is; and a tap the system turned off turned
// on again.
#include <gtest/gtest.h>

#include "app/shell_fixture.h"
#include "overlay/overlay_bars.h"

namespace tessellon::testing {
namespace {

class NativeDragMonitorTest : public ShellTest {
 protected:
  const OverlayState& bars() { return manager->bars().state(); }
  size_t tapsCreated() const { return sim->callsNamed("events", "createEventTap").size(); }
};

TEST_F(NativeDragMonitorTest, InstallsOneListenOnlyTapWhereNoFilteringOneIsAllowed) {
  sim->clearCalls();
  manager->bars().installNativeDragMonitor();
  manager->bars().installNativeDragMonitor();
  ASSERT_TRUE(bars().nativeDragEventTap);
  EXPECT_TRUE(bars().nativeDragEventMonitors.empty());
  auto created = sim->callsNamed("events", "createEventTap");
  ASSERT_EQ(created.size(), 2u) << "the filtering tap asked once, then the listen-only one";
  EXPECT_EQ(created[0].detail.rfind("filtering", 0), 0u);
  EXPECT_EQ(created[1].detail.rfind("listenOnly", 0), 0u);
  EXPECT_TRUE(events().isEventTapEnabled(bars().nativeDragEventTap));
}

TEST_F(NativeDragMonitorTest, WithoutATapThePointerMonitorsStandIn) {
  sim->setEventTapsAvailable(false, false);
  sim->clearCalls();
  manager->bars().installNativeDragMonitor();
  manager->bars().installNativeDragMonitor();
  EXPECT_FALSE(bars().nativeDragEventTap);
  EXPECT_EQ(bars().nativeDragEventMonitors.size(), 2u);
  EXPECT_EQ(sim->callsNamed("events", "addGlobalMonitor").size(), 1u);
  EXPECT_EQ(sim->callsNamed("events", "addLocalMonitor").size(), 1u);
}

TEST_F(NativeDragMonitorTest, ATapTurnedOffByTheSystemIsTurnedOnAgain) {
  manager->bars().installNativeDragMonitor();
  const MonitorToken tap = bars().nativeDragEventTap;
  ASSERT_TRUE(tap);
  for (EventType notice : {EventType::tapDisabledByTimeout, EventType::tapDisabledByUserInput}) {
    sim->disableEventTaps(notice);
    EXPECT_FALSE(events().isEventTapEnabled(tap));
    queue->runPending();
    EXPECT_TRUE(events().isEventTapEnabled(tap)) << static_cast<int>(notice);
  }
}

}  // namespace
}  // namespace tessellon::testing
