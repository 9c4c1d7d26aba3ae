// Registered defaults, the loading of the saved feature switches and layout
// memory, and the auto-switch setting.
#include "core/settings_catalog.h"
#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::ManagerTest;

// Tests here change the suite first and then call loadSavedConfig, because featureSettings is
// checked as filled by that call, while the auto-switch setting is read through the manager
// directly.
class SettingsLoadingTest : public ManagerTest {};

TEST_F(SettingsLoadingTest, FreshDomainLoadsTheDocumentedSwitches) {
  // Registration comes before loading, and the order matters: with enableOverlays already
  // registered, loading has no need to store it, as checked below.
  manager->registerOverlayDefaults();
  manager->loadSavedConfig();
  // None of these switches is in the registered table, so the values come from the loader's own
  // fallbacks: true for the first three, false for layout memory.
  EXPECT_TRUE(manager->featureSettings.isSyncEnabled);
  EXPECT_TRUE(manager->featureSettings.isAnchorAppsEnabled);
  EXPECT_TRUE(manager->featureSettings.isRememberLastActiveLayoutEnabled);
  EXPECT_FALSE(manager->featureSettings.isLayoutMemoryEnabled);
  EXPECT_TRUE(manager->featureSettings.lastActiveLayoutIdByApp.empty());
  EXPECT_FALSE(suite->hasStoredValue("enableOverlays"));
  EXPECT_EQ(suite->integerForKey("overlayPort"), 8999);
  EXPECT_EQ(suite->stringForKey("navigatorShortcutPreset"), "optionShift");
  EXPECT_EQ(suite->doubleForKey("hudGlowRadius"), 48.0);
  EXPECT_EQ(suite->dictionaryForKey("overlayAppStyles"), DefaultsDictionary{});
  EXPECT_EQ(settings::registeredDefaults().size(), 31u);
  // The active grid is the built-in default layout's.
  EXPECT_EQ(manager->layout.activeConfig.columns, 2);
  EXPECT_EQ(manager->layout.activeConfig.rows, 2);
}

TEST_F(SettingsLoadingTest, StoredSwitchesWinOverTheirFallbacks) {
  // Every switch is stored as the opposite of its fallback, so a key that was not read would show
  // up.
  suite->set("isSyncEnabled", false);
  suite->set("isAnchorAppsEnabled", false);
  suite->set("rememberLastActiveLayoutPerApp", false);
  suite->set("isLayoutMemoryEnabled", true);
  manager->loadSavedConfig();
  EXPECT_FALSE(manager->featureSettings.isSyncEnabled);
  EXPECT_FALSE(manager->featureSettings.isAnchorAppsEnabled);
  EXPECT_FALSE(manager->featureSettings.isRememberLastActiveLayoutEnabled);
  EXPECT_TRUE(manager->featureSettings.isLayoutMemoryEnabled);
}

TEST_F(SettingsLoadingTest, PresentNonBooleanSwitchIsNotReplacedByTrue) {
  // The key is present, so the fallback of true doesn't apply. The text goes through boolean
  // conversion instead, which yields false.
  suite->set("isSyncEnabled", "nonsense");
  manager->loadSavedConfig();
  EXPECT_FALSE(manager->featureSettings.isSyncEnabled);
}

TEST_F(SettingsLoadingTest, LayoutMemoryLoadsOnlyWhenEveryValueIsAString) {
  // The number under mail discards the finder entry too, so a half-valid memory is never loaded.
  suite->set("lastActiveLayoutIdByApp", DefaultsDictionary{{"finder", "a"}, {"mail", 3}});
  manager->loadSavedConfig();
  EXPECT_TRUE(manager->featureSettings.lastActiveLayoutIdByApp.empty());
  suite->set("lastActiveLayoutIdByApp", DefaultsDictionary{{"finder", "a"}, {"mail", "b"}});
  manager->loadSavedConfig();
  EXPECT_EQ(manager->featureSettings.lastActiveLayoutIdByApp,
            (std::map<std::string, std::string>{{"finder", "a"}, {"mail", "b"}}));
  // The previous load left two entries in the map. Finding a string where a dictionary belongs
  // must clear them, so a reload replaces the old map and doesn't keep it when the stored value is
  // unusable.
  suite->set("lastActiveLayoutIdByApp", "finder");
  manager->loadSavedConfig();
  EXPECT_TRUE(manager->featureSettings.lastActiveLayoutIdByApp.empty());
}

TEST_F(SettingsLoadingTest, EnableOverlaysIsStoredOnlyWithoutRegisteredDefaults) {
  // Without registration, loading itself writes true to the domain. This is the counterpart of the
  // fresh-domain test, where registering first leaves nothing stored.
  manager->loadSavedConfig();
  EXPECT_TRUE(suite->hasStoredValue("enableOverlays"));
  EXPECT_TRUE(suite->boolForKey("enableOverlays"));
}

TEST_F(SettingsLoadingTest, StoredValueWinsOverRegisteredAndRemovalBringsItBack) {
  manager->registerOverlayDefaults();
  suite->set("overlayStyle", "teal");
  EXPECT_EQ(suite->stringForKey("overlayStyle"), "teal");
  // Removal deletes only the stored layer; the registered "blue" underneath was hidden by "teal",
  // not overwritten.
  suite->removeObject("overlayStyle");
  EXPECT_EQ(suite->stringForKey("overlayStyle"), "blue");
}

TEST_F(SettingsLoadingTest, AutoSwitchCountsOnlyBooleans) {
  EXPECT_FALSE(manager->isAutoSwitchLayoutEnabled());
  // Neither the text "true" nor the integer 1 switches this on, although a plain boolean
  // conversion might accept them. Anything but a real boolean reads as off.
  suite->set("autoSwitchLayoutOnActivation", "true");
  EXPECT_FALSE(manager->isAutoSwitchLayoutEnabled());
  suite->set("autoSwitchLayoutOnActivation", 1);
  EXPECT_FALSE(manager->isAutoSwitchLayoutEnabled());
  suite->set("autoSwitchLayoutOnActivation", true);
  EXPECT_TRUE(manager->isAutoSwitchLayoutEnabled());
}

TEST_F(SettingsLoadingTest, AutoSwitchWriteAlwaysStoresAndRebuildsTheMenu) {
  // False is already what an absent key reads as, yet the write must still leave a stored value
  // behind.
  manager->setAutoSwitchLayoutEnabled(false);
  EXPECT_TRUE(suite->hasStoredValue("autoSwitchLayoutOnActivation"));
  EXPECT_EQ(menuBuilds, 1);
  // Writing the same value again rebuilds the menu a second time, so the setter must not return
  // early when nothing has changed.
  manager->setAutoSwitchLayoutEnabled(false);
  EXPECT_EQ(menuBuilds, 2);
  manager->setAutoSwitchLayoutEnabled(true);
  EXPECT_TRUE(manager->isAutoSwitchLayoutEnabled());
}

TEST_F(SettingsLoadingTest, AnotherDefaultsObjectIsReadAndWritten) {
  auto other = freshSuite("tessellon.unit-test.other");
  // From here the manager's writes go to the other domain, and the fixture's suite must stay
  // without the key.
  ScopedSettingsDomain otherScope(other);
  manager->setAutoSwitchLayoutEnabled(true);
  EXPECT_TRUE(other->boolForKey("autoSwitchLayoutOnActivation"));
  EXPECT_FALSE(suite->hasStoredValue("autoSwitchLayoutOnActivation"));
}

}  // namespace
}  // namespace tessellon
