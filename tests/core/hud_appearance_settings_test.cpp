// Navigator appearance: clamps, the legacy blur migration, colour fallbacks,
// and reading the settings domain in force.
#include "core/hud_appearance_settings.h"

#include "core/settings_catalog.h"
#include "model/settings_domain.h"
#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::ManagerTest;

// Checks how HUDAppearanceSettings::current() turns the values in a settings domain into a usable
// look. Tests write raw keys into the suite, read the whole look back and compare single fields,
// covering absent, out-of-range and malformed values. Without an argument current() reads the
// domain in force, which a scope can replace for a while.
class HUDAppearanceTest : public ManagerTest {};

TEST(HUDAppearanceClamped, LimitsToUnitRange) {
  EXPECT_EQ(HUDAppearanceSettings::clamped(-0.5), 0.0);
  EXPECT_EQ(HUDAppearanceSettings::clamped(1.5), 1.0);
  EXPECT_NEAR(HUDAppearanceSettings::clamped(0.42), 0.42, 0.001);
}

TEST_F(HUDAppearanceTest, AllAbsentGivesTheDocumentedLook) {
  // No defaults are registered here, so these are the fallbacks in the reader itself. They differ
  // from the registered ones further down, such as a glow radius of 8 against 48.
  auto s = HUDAppearanceSettings::current(*suite);
  EXPECT_EQ(s.backdropColor, (RGBAColor{0, 0, 0, 1}));
  EXPECT_EQ(s.backdropOpacity, 0);
  EXPECT_EQ(s.blurRadius, 0);
  EXPECT_FALSE(s.glowEnabled);
  EXPECT_EQ(s.glowColor, tessellonBrandYellow);
  EXPECT_EQ(s.glowRadius, 8);
  EXPECT_FALSE(s.borderEnabled);
  EXPECT_EQ(s.borderColor, RGBAColor::white(1.0, 0.18));
}

TEST_F(HUDAppearanceTest, BlurRadiusMigratesFromTheLegacyStrength) {
  struct Case {
    std::optional<bool> migrated;
    double legacy;
    double radius;
    // Until the flag is true the radius comes from the legacy strength times 40: 0.5 gives 20 and
    // the stored 99 is ignored, while 2.0 stops at 40. Once it is true the stored radius counts,
    // held to 0 to 40: 55 gives 40 and -3 gives 0.
    double expected;
  } cases[] = {{std::nullopt, 0.5, 99, 20},
               {false, 2.0, 0, 40},
               {true, 0.5, 55, 40},
               {true, 0.9, -3, 0},
               {true, 0.1, 12, 12}};
  for (const auto& c : cases) {
    // An absent flag and a stored false are separate cases, so the key is removed rather than set.
    if (c.migrated)
      suite->set("hudBackdropBlurRadiusMigrated", *c.migrated);
    else
      suite->removeObject("hudBackdropBlurRadiusMigrated");
    suite->set("hudBackdropBlur", c.legacy);
    suite->set("hudBackdropBlurRadius", c.radius);
    EXPECT_EQ(HUDAppearanceSettings::current(*suite).blurRadius, c.expected);
  }
  // Reading converts; it never writes the flag.
  EXPECT_TRUE(suite->hasStoredValue("hudBackdropBlurRadiusMigrated"));
}

TEST_F(HUDAppearanceTest, RadiiOpacityAndColoursFallBackOrClamp) {
  suite->set("hudGlowRadius", 4);
  // The radius is held to 8 to 100: 4 reads as 8, and 150 below as 100.
  EXPECT_EQ(HUDAppearanceSettings::current(*suite).glowRadius, 8);
  suite->set("hudGlowRadius", 150);
  EXPECT_EQ(HUDAppearanceSettings::current(*suite).glowRadius, 100);
  suite->set("hudBackdropOpacity", 1.3);
  EXPECT_EQ(HUDAppearanceSettings::current(*suite).backdropOpacity, 1.0);
  // Too few components, or one that is no number, reject the whole colour instead of filling in
  // the rest.
  suite->set("hudGlowColor", DefaultsArray{0.1, 0.2});
  EXPECT_EQ(HUDAppearanceSettings::current(*suite).glowColor, tessellonBrandYellow);
  suite->set("hudGlowColor", DefaultsArray{0.1, "x", 0.3});
  EXPECT_EQ(HUDAppearanceSettings::current(*suite).glowColor, tessellonBrandYellow);
  // Three components are enough; alpha then becomes 1.
  suite->set("hudBorderColor", DefaultsArray{1, 1, 1});
  EXPECT_EQ(HUDAppearanceSettings::current(*suite).borderColor, (RGBAColor{1, 1, 1, 1}));
}

TEST_F(HUDAppearanceTest, RegisteredDefaultsGiveTheRegisteredLook) {
  suite->registerDefaults(settings::registeredDefaults());
  auto s = HUDAppearanceSettings::current(*suite);
  EXPECT_DOUBLE_EQ(s.backdropOpacity, 0.3);
  EXPECT_TRUE(s.glowEnabled);
  EXPECT_EQ(s.glowRadius, 48);
  EXPECT_EQ(s.glowColor, (RGBAColor{0, 0.5474505424499512, 0.9651219248771667, 1}));
}

TEST_F(HUDAppearanceTest, CurrentReadsTheDomainInForce) {
  auto other = freshSuite("tessellon.unit-test.other");
  other->set("hudGlowRadius", 64);
  {
    ScopedSettingsDomain scope(other);
    EXPECT_EQ(HUDAppearanceSettings::current().glowRadius, 64);
  }
  // Leaving the block ends the scope and puts the earlier domain back.
  EXPECT_EQ(settingsDomain(), suite);
}

TEST(HUDAppearanceKeys, PreferenceKeysInOrder) {
  const auto& keys = HUDAppearanceSettings::preferenceKeys();
  EXPECT_EQ(keys.size(), 10u);
  EXPECT_STREQ(keys.front(), "hudBackdropColor");
  EXPECT_STREQ(keys.back(), "hudBorderColor");
}

}  // namespace
}  // namespace tessellon
