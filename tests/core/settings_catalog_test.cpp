// The registered-defaults table, key by key, as its readers see it; and that
// registration writes nothing.
#include "core/settings_catalog.h"

#include <filesystem>

#include "core/overlay_settings.h"
#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::ManagerTest;

// Gives each test a suite and a manager. Registration runs through the manager and the results are
// read back from the suite, so these tests cover the table and the route it takes into the store.
class RegisteredDefaultsTest : public ManagerTest {};

// Taking doubles makes each element a real, even a whole one such as 1.0. That matters because the
// comparison in the test below tells integers from reals.
DefaultsValue numbers(std::initializer_list<double> values) {
  DefaultsArray a;
  for (double v : values) a.emplace_back(v);
  return a;
}

TEST_F(RegisteredDefaultsTest, EveryKeyReadsItsRegisteredValue) {
  manager->settings().registerOverlayDefaults();
  const std::pair<const char*, DefaultsValue> expected[] = {
      {"enableOverlays", true},
      {"overlayShowOnAllOpenApps", false},
      {"overlayStyle", "blue"},
      {"overlaySize", "medium"},
      {"overlayOpacity", "opaque"},
      {"overlayAppStyles", DefaultsDictionary{}},
      {"overlayQuotaSource", "off"},
      {"overlayQuotaDisplayMode", "text"},
      {"overlayAppQuotaProviders", DefaultsDictionary{}},
      {"overlayPort", 8999},
      {"overlayShowMetrics", true},
      {"overlayShowAgentStatus", true},
      {"overlayShowTokenCounter", false},
      {"overlayTokenCounterTimeframe", "daily"},
      {"overlayShowQuotaResetTime", true},
      {"overlayCornerRadius", 4.0},
      {"overlayBorderLuminosity", 0.0},
      {"hudBackdropColor", numbers({0.0, 0.0, 0.0, 1.0})},
      {"hudBackdropOpacity", 0.3},
      {"hudBackdropBlur", 0.0},
      {"hudBackdropBlurRadius", 0.0},
      {"hudBackdropBlurRadiusMigrated", true},
      {"hudGlowEnabled", true},
      {"hudGlowColor", numbers({0.0, 0.5474505424499512, 0.9651219248771667, 1.0})},
      {"hudGlowRadius", 48.0},
      {"hudBorderEnabled", false},
      {"hudBorderColor", numbers({1.0, 1.0, 1.0, 0.18})},
      {"navigatorShortcutPreset", "optionShift"},
      {"enableNotchTrigger", true},
      {"autoSwitchLayoutOnActivation", false},
      {"enableWindowExpandToFullLayout", true},
  };
  // The keys in the table are distinct, so equal counts plus a successful lookup of each leave no
  // room for an extra registered key. A new default needs a row here and a new total in the
  // settings loading test.
  EXPECT_EQ(std::size(expected), settings::registeredDefaults().size());
  for (const auto& [key, value] : expected) {
    auto found = suite->object(key);
    // Ends the test on a missing key, before the optional is dereferenced below.
    ASSERT_TRUE(found.has_value()) << key;
    EXPECT_EQ(*found, value) << key;  // same type too: integers stay integers, reals reals
  }
  // Registered values can be read through object() yet don't appear here, and no domain file is
  // created on disk either.
  EXPECT_TRUE(suite->dictionaryRepresentation().empty());
  EXPECT_FALSE(std::filesystem::exists(domainFile("tessellon.unit-test")));
  // The unregistered switches stay absent.
  EXPECT_FALSE(suite->object("enableLayoutNavigator").has_value());
  EXPECT_FALSE(suite->object("enableLayoutShortcuts").has_value());
  // Having no registered value, this switch relies on its reader, and OverlaySettings takes the
  // absent key as true.
  EXPECT_FALSE(suite->object("overlayShowTransferProgress").has_value());
}

TEST_F(RegisteredDefaultsTest, RegistrationGoesToTheDomainTheManagerHoldsNow) {
  auto other = freshSuite("tessellon.unit-test.other");
  // While this scope is alive the manager works on the other domain, though the fixture's suite
  // was in force before. The domain must therefore be looked up at the time of the call, not
  // remembered from earlier.
  ScopedSettingsDomain otherScope(other);
  manager->settings().registerOverlayDefaults();
  EXPECT_EQ(other->integerForKey("overlayPort"), 8999);
  EXPECT_FALSE(suite->object("overlayPort").has_value());
  // True and 8999 can only come from the registered layer, since an empty domain would give false
  // and 1.
  OverlaySettings s = OverlaySettings::current(*other);
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.port, 8999);
  EXPECT_TRUE(s.showMetrics);
}

TEST_F(RegisteredDefaultsTest, ArgumentlessCurrentReadsTheDomainInForce) {
  auto other = freshSuite("tessellon.unit-test.other");
  ScopedSettingsDomain otherScope(other);
  // Purple is neither the fallback nor the registered style, so reading it back shows which domain
  // was consulted.
  other->set("overlayStyle", "purple");
  EXPECT_EQ(OverlaySettings::current().style, OverlayStyle::purple);
}

TEST_F(RegisteredDefaultsTest, GlobalInputSwitchesCountOnlyBooleansAndReadOnOtherwise) {
  const settings::BoolSetting* switches[] = {
      &settings::enableLayoutNavigator, &settings::enableNotchTrigger,
      &settings::enableWindowExpandToFullLayout, &settings::enableLayoutShortcuts};
  for (const auto* s : switches) {
    // The absent case has to be checked first, because each later step leaves a value under the
    // key.
    EXPECT_TRUE(s->read(*suite)) << s->key;
    suite->set(s->key, "no");
    EXPECT_TRUE(s->read(*suite)) << s->key;
    // Integer 0 is not taken for false: only a real boolean false turns these switches off. The
    // store must therefore keep booleans and integers apart.
    suite->set(s->key, 0);
    EXPECT_TRUE(s->read(*suite)) << s->key;
    suite->set(s->key, false);
    EXPECT_FALSE(s->read(*suite)) << s->key;
  }
}

TEST_F(RegisteredDefaultsTest, PlainSwitchesUseTheStoresBooleanConversion) {
  // Here 0 does mean false and "YES" means true, unlike the global input switches above. Moving a
  // switch from one kind of reading to the other changes what existing stored values mean.
  suite->set(settings::isAnchorAppsEnabled.key, 0);
  EXPECT_FALSE(settings::isAnchorAppsEnabled.read(*suite));
  suite->set(settings::isAnchorAppsEnabled.key, "YES");
  EXPECT_TRUE(settings::isAnchorAppsEnabled.read(*suite));
  // Removing the key brings back the fallback of true, so an absent value and a stored 0 are
  // different cases.
  suite->removeObject(settings::isAnchorAppsEnabled.key);
  EXPECT_TRUE(settings::isAnchorAppsEnabled.read(*suite));
}

}  // namespace
}  // namespace tessellon
