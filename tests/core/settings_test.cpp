// Registered defaults, the loading of the saved feature switches and layout
// memory, and the auto-switch setting.
#include "core/settings_catalog.h"
#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::ManagerTest;

// Checks how settings combine three layers: a value stored in the defaults domain, a registered
// default, and the fallback used when neither exists. Most tests put raw values into the fixture's
// suite, call loadSavedConfig() and read the result through the manager's getters. The auto-switch
// setting needs no load: its getter follows the domain directly, and its setter stores the value
// and rebuilds the menu. Registration must come before loading where a test expects registered
// defaults, because the load stores enableOverlays itself when nothing is registered.
class SettingsLoadingTest : public ManagerTest {};

TEST_F(SettingsLoadingTest, FreshDomainLoadsTheDocumentedSwitches) {
  manager->settings().registerOverlayDefaults();
  manager->settings().loadSavedConfig();
  EXPECT_TRUE(manager->settings().isSyncEnabled());
  EXPECT_TRUE(manager->settings().isAnchorAppsEnabled());
  EXPECT_TRUE(manager->settings().isRememberLastActiveLayoutEnabled());
  EXPECT_FALSE(manager->settings().isLayoutMemoryEnabled());
  EXPECT_TRUE(manager->settings().lastActiveLayoutIdByApp().empty());
  EXPECT_FALSE(suite->hasStoredValue("enableOverlays"));
  EXPECT_EQ(suite->integerForKey("overlayPort"), 8999);
  EXPECT_EQ(suite->stringForKey("navigatorShortcutPreset"), "optionShift");
  EXPECT_EQ(suite->doubleForKey("hudGlowRadius"), 48.0);
  EXPECT_EQ(suite->dictionaryForKey("overlayAppStyles"), DefaultsDictionary{});
  // Pins the size of the registered set, so adding or removing a default means changing this
  // number too.
  EXPECT_EQ(settings::registeredDefaults().size(), 31u);
  // The active grid is the built-in default layout's.
  EXPECT_EQ(manager->windows().activeConfig().columns, 2);
  EXPECT_EQ(manager->windows().activeConfig().rows, 2);
}

// Each switch is stored alone, so a switch read from another's key shows.
TEST_F(SettingsLoadingTest, StoredSwitchesWinOverTheirFallbacks) {
  // Pairs each stored key with the value expected when the key is absent and the getter that must
  // reflect it.
  struct Switch {
    const char* key;
    bool fallback;
    bool (Settings::*read)() const;
  } switches[] = {
      {"isSyncEnabled", true, &Settings::isSyncEnabled},
      {"isAnchorAppsEnabled", true, &Settings::isAnchorAppsEnabled},
      {"rememberLastActiveLayoutPerApp", true, &Settings::isRememberLastActiveLayoutEnabled},
      {"isLayoutMemoryEnabled", false, &Settings::isLayoutMemoryEnabled},
  };
  for (const auto& stored : switches) {
    // Clears what the previous round stored; otherwise two switches would differ from their
    // fallbacks and a mixed-up key could go unnoticed.
    for (const auto& s : switches) suite->removeObject(s.key);
    // Storing the opposite of the fallback makes the stored value visible: isLayoutMemoryEnabled
    // falls back to false, so true is stored.
    suite->set(stored.key, !stored.fallback);
    manager->settings().loadSavedConfig();
    // Both loops refer to the same array, so comparing addresses picks out the stored switch. Four
    // rounds of four reads give 16 checks.
    for (const auto& s : switches)
      EXPECT_EQ((manager->settings().*s.read)(), &s == &stored ? !s.fallback : s.fallback)
          << stored.key << " stored, " << s.key << " read";
  }
}

// The fallback true applies only to an absent key; a string that is no boolean reads as false.
TEST_F(SettingsLoadingTest, PresentNonBooleanSwitchIsNotReplacedByTrue) {
  suite->set("isSyncEnabled", "nonsense");
  manager->settings().loadSavedConfig();
  EXPECT_FALSE(manager->settings().isSyncEnabled());
}

TEST_F(SettingsLoadingTest, LayoutMemoryLoadsOnlyWhenEveryValueIsAString) {
  // The integer 3 under mail rejects the whole dictionary, so the valid finder entry is dropped as
  // well.
  suite->set("lastActiveLayoutIdByApp", DefaultsDictionary{{"finder", "a"}, {"mail", 3}});
  manager->settings().loadSavedConfig();
  EXPECT_TRUE(manager->settings().lastActiveLayoutIdByApp().empty());
  suite->set("lastActiveLayoutIdByApp", DefaultsDictionary{{"finder", "a"}, {"mail", "b"}});
  manager->settings().loadSavedConfig();
  EXPECT_EQ(manager->settings().lastActiveLayoutIdByApp(),
            (std::map<std::string, std::string>{{"finder", "a"}, {"mail", "b"}}));
  // The two entries loaded just before must disappear: a value of the wrong type empties the
  // memory instead of leaving the old one.
  suite->set("lastActiveLayoutIdByApp", "finder");
  manager->settings().loadSavedConfig();
  EXPECT_TRUE(manager->settings().lastActiveLayoutIdByApp().empty());
}

TEST_F(SettingsLoadingTest, EnableOverlaysIsStoredOnlyWithoutRegisteredDefaults) {
  manager->settings().loadSavedConfig();
  EXPECT_TRUE(suite->hasStoredValue("enableOverlays"));
  EXPECT_TRUE(suite->boolForKey("enableOverlays"));
}

TEST_F(SettingsLoadingTest, StoredValueWinsOverRegisteredAndRemovalBringsItBack) {
  manager->settings().registerOverlayDefaults();
  suite->set("overlayStyle", "teal");
  EXPECT_EQ(suite->stringForKey("overlayStyle"), "teal");
  suite->removeObject("overlayStyle");
  EXPECT_EQ(suite->stringForKey("overlayStyle"), "blue");
}

TEST_F(SettingsLoadingTest, AutoSwitchCountsOnlyBooleans) {
  EXPECT_FALSE(manager->settings().isAutoSwitchLayoutEnabled());
  suite->set("autoSwitchLayoutOnActivation", "true");
  EXPECT_FALSE(manager->settings().isAutoSwitchLayoutEnabled());
  // The integer 1 must stay distinct from true, so the value's stored type matters and not just
  // its truth.
  suite->set("autoSwitchLayoutOnActivation", 1);
  EXPECT_FALSE(manager->settings().isAutoSwitchLayoutEnabled());
  suite->set("autoSwitchLayoutOnActivation", true);
  EXPECT_TRUE(manager->settings().isAutoSwitchLayoutEnabled());
}

TEST_F(SettingsLoadingTest, AutoSwitchWriteAlwaysStoresAndRebuildsTheMenu) {
  manager->settings().setAutoSwitchLayoutEnabled(false);
  EXPECT_TRUE(suite->hasStoredValue("autoSwitchLayoutOnActivation"));
  EXPECT_EQ(menuBuilds, 1);
  // Writing the value already stored still rebuilds the menu, taking the count from 1 to 2.
  manager->settings().setAutoSwitchLayoutEnabled(false);
  EXPECT_EQ(menuBuilds, 2);
  manager->settings().setAutoSwitchLayoutEnabled(true);
  EXPECT_TRUE(manager->settings().isAutoSwitchLayoutEnabled());
}

TEST_F(SettingsLoadingTest, AnotherDefaultsObjectIsReadAndWritten) {
  auto other = freshSuite("tessellon.unit-test.other");
  // Redirects settings to the other domain while the manager already exists, so the setter has to
  // look up the current domain when called.
  ScopedSettingsDomain otherScope(other);
  manager->settings().setAutoSwitchLayoutEnabled(true);
  EXPECT_TRUE(other->boolForKey("autoSwitchLayoutOnActivation"));
  EXPECT_FALSE(suite->hasStoredValue("autoSwitchLayoutOnActivation"));
}

}  // namespace
}  // namespace tessellon
