// The central manager's construction: one shared instance and the documented
// initial state.
#include "core/tessellon_manager.h"
#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::ManagerTest;

class TessellonManagerTest : public ManagerTest {};

TEST_F(TessellonManagerTest, SharedIsOneInstance) {
  EXPECT_EQ(&TessellonManager::shared(), &TessellonManager::shared());
}

TEST_F(TessellonManagerTest, InitialStateIsAsDocumented) {
  TessellonManager fresh;
  EXPECT_EQ(fresh.layout.activeConfig, (GridConfig{3, 1, {}}));
  EXPECT_TRUE(fresh.featureSettings.isSyncEnabled);
  EXPECT_TRUE(fresh.featureSettings.isAnchorAppsEnabled);
  EXPECT_TRUE(fresh.featureSettings.isRememberLastActiveLayoutEnabled);
  EXPECT_FALSE(fresh.featureSettings.isLayoutMemoryEnabled);
  EXPECT_EQ(fresh.overlay.activeOverlayPort, 0);
  ASSERT_TRUE(fresh.agentStatus.overlayHTTPServer);
  EXPECT_FALSE(fresh.agentStatus.overlayHTTPServer->isListening());
  EXPECT_EQ(fresh.agentStatus.overlayHTTPServer->queueLabel, "tessellon.overlay.http");
  EXPECT_EQ(fresh.windowEvents.screenConfigurationGeneration, 0);
  EXPECT_FALSE(fresh.windowEvents.screenTopologyChangedGeneration);
  EXPECT_FALSE(fresh.windowEvents.screenTopologyTriggeredGeneration);
  EXPECT_FALSE(fresh.windowEvents.screenGeometryRefreshedGeneration);
  EXPECT_EQ(fresh.agentStatus.lastAntigravityStepIndex, 0);
  EXPECT_EQ(fresh.activation.lastActivationTime, kDistantPast);
  EXPECT_EQ(fresh.quota.lastQuotaRefreshTime, kDistantPast);
  EXPECT_EQ(fresh.motion.lastProgrammaticFrameSetTime, kDistantPast);
  EXPECT_EQ(fresh.quota.claudeUsageBackoffUntil, kDistantPast);
  EXPECT_FALSE(fresh.menu.mainMenu);
  EXPECT_FALSE(fresh.activation.lastActivatedPID);
  EXPECT_TRUE(fresh.managed.targetPIDs.empty());
  EXPECT_TRUE(fresh.overlay.overlayPanels.empty());
  EXPECT_EQ(fresh.tokenUsage.tokenUsageStats.dailyTokens, 14200);
  EXPECT_GT(fresh.tokenUsage.tokenUsageStats.lastRecordedYear, 2000);
  EXPECT_EQ(fresh.quota.persistedQuotaSnapshotsKey, "TessellonPersistedQuotaSnapshots");
  // Construction reads and writes no setting.
  EXPECT_FALSE(suite->hasStoredValue("enableOverlays"));
  EXPECT_FALSE(UserDefaults::standard()->hasStoredValue("enableOverlays"));
}

TEST_F(TessellonManagerTest, ReplacingDefaultsTurnsOffTheStandardDomainTest) {
  EXPECT_FALSE(manager->usesStandardDefaults());
  {
    ScopedSettingsDomain standard(UserDefaults::standard());
    EXPECT_TRUE(manager->usesStandardDefaults());
  }
  EXPECT_FALSE(manager->usesStandardDefaults());
}

}  // namespace
}  // namespace tessellon
