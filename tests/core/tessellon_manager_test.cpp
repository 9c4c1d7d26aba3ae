// The central manager's construction: one shared instance, and the documented
// initial state of every feature it holds.
#include "core/tessellon_manager.h"

#include "overlay/overlay_bars.h"
#include "quota/quota.h"
#include "status/agent_status.h"
#include "status/process_metrics_monitor.h"
#include "status/token_counters.h"
#include "status/transfers.h"
#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::ManagerTest;

// Checks what a manager holds straight after construction, before any settings are loaded, and how
// the choice of settings domain is reported. The initial-state test builds its own manager and
// reads each feature's state through the accessors, so changes made to the shared or the fixture's
// manager cannot affect it. The domain test relies on the fixture having replaced the standard
// defaults beforehand.
class TessellonManagerTest : public ManagerTest {};

TEST_F(TessellonManagerTest, SharedIsOneInstance) {
  EXPECT_EQ(&TessellonManager::shared(), &TessellonManager::shared());
}

TEST_F(TessellonManagerTest, InitialStateIsAsDocumented) {
  TessellonManager fresh;
  // Three columns by one row holds only until settings are loaded; loadSavedConfig() on a fresh
  // domain gives the 2 by 2 grid instead.
  EXPECT_EQ(fresh.windows().activeConfig(), (GridConfig{3, 1, {}}));
  EXPECT_TRUE(fresh.settings().isSyncEnabled());
  EXPECT_TRUE(fresh.settings().isAnchorAppsEnabled());
  EXPECT_TRUE(fresh.settings().isRememberLastActiveLayoutEnabled());
  EXPECT_FALSE(fresh.settings().isLayoutMemoryEnabled());
  EXPECT_EQ(fresh.bars().state().activeOverlayPort, 0);
  const AgentStatusState& agentStatus = fresh.agentStatus().state();
  // Asserted rather than expected, since the next two checks dereference the server. It exists
  // from the start but does not listen yet.
  ASSERT_TRUE(agentStatus.overlayHTTPServer);
  EXPECT_FALSE(agentStatus.overlayHTTPServer->isListening());
  EXPECT_EQ(agentStatus.overlayHTTPServer->queueLabel, "tessellon.overlay.http");
  const WindowEventsState& windowEvents = fresh.windows().windowEvents();
  EXPECT_EQ(windowEvents.screenConfigurationGeneration, 0);
  EXPECT_FALSE(windowEvents.screenTopologyChangedGeneration);
  EXPECT_FALSE(windowEvents.screenTopologyTriggeredGeneration);
  EXPECT_FALSE(windowEvents.screenGeometryRefreshedGeneration);
  EXPECT_EQ(agentStatus.lastAntigravityStepIndex, 0);
  // A time in the distant past stands for "not yet", so the field needs no separate flag.
  EXPECT_EQ(fresh.windows().activation().lastActivationTime, kDistantPast);
  EXPECT_EQ(fresh.quota().state().lastQuotaRefreshTime, kDistantPast);
  EXPECT_EQ(fresh.windows().motion().lastProgrammaticFrameSetTime, kDistantPast);
  EXPECT_EQ(fresh.quota().state().claudeUsageBackoffUntil, kDistantPast);
  EXPECT_FALSE(fresh.shell().menu().mainMenu);
  EXPECT_FALSE(fresh.windows().activation().lastActivatedPID);
  EXPECT_TRUE(fresh.windows().managed().targetPIDs.empty());
  EXPECT_TRUE(fresh.bars().state().overlayPanels.empty());
  // The daily count starts at 14200, not at zero.
  EXPECT_EQ(fresh.tokenCounters().state().tokenUsageStats.dailyTokens, 14200);
  EXPECT_GT(fresh.tokenCounters().state().tokenUsageStats.lastRecordedYear, 2000);
  EXPECT_EQ(fresh.quota().state().persistedQuotaSnapshotsKey, "TessellonPersistedQuotaSnapshots");
  EXPECT_TRUE(fresh.metrics().state().cachedProcessMetricsByPID.empty());
  EXPECT_TRUE(fresh.transfers().state().lastTransferProgressByAppName.empty());
  // Construction reads and writes no setting.
  EXPECT_FALSE(suite->hasStoredValue("enableOverlays"));
  // Looks at the standard domain too, which would reveal a write that bypassed the fixture's
  // suite.
  EXPECT_FALSE(UserDefaults::standard()->hasStoredValue("enableOverlays"));
}

TEST_F(TessellonManagerTest, ReplacingDefaultsTurnsOffTheStandardDomainTest) {
  EXPECT_FALSE(usesStandardSettingsDomain());
  {
    // The inner block limits this override: leaving it brings back the fixture's suite, which the
    // last check confirms.
    ScopedSettingsDomain standard(UserDefaults::standard());
    EXPECT_TRUE(usesStandardSettingsDomain());
  }
  EXPECT_FALSE(usesStandardSettingsDomain());
}

}  // namespace
}  // namespace tessellon
