// The settings domain in force: the standard domain until a scope puts
// another in place; the Navigator chord and look follow it, and the domain in
// force before comes back when the scope ends (nested scopes too).
#include "model/settings_domain.h"

#include <gtest/gtest.h>

#include "core/hud_appearance_settings.h"
#include "model/navigator_shortcut_preset.h"
#include "support/temporary_home.h"

namespace tessellon {
namespace {

class SettingsDomainTest : public ::testing::Test {
 protected:
  static std::shared_ptr<UserDefaults> freshSuite(const std::string& name) {
    auto s = UserDefaults::suite(name);
    if (s) s->removePersistentDomain(name);
    return s;
  }
  testing::TemporarySettingsHome home;
};

TEST_F(SettingsDomainTest, ReadersFollowTheReplacedDomain) {
  auto standard = UserDefaults::standard();
  auto suite = freshSuite("tessellon.unit-test");
  standard->set("navigatorShortcutPreset", "controlOption");
  suite->set("navigatorShortcutPreset", "function");
  suite->set("hudGlowRadius", 64);

  EXPECT_TRUE(usesStandardSettingsDomain());
  EXPECT_EQ(currentNavigatorShortcutPreset(), NavigatorShortcutPreset::controlOption);
  {
    ScopedSettingsDomain scope(suite);
    EXPECT_FALSE(usesStandardSettingsDomain());
    EXPECT_EQ(currentNavigatorShortcutPreset(), NavigatorShortcutPreset::function);
    EXPECT_EQ(HUDAppearanceSettings::current().glowRadius, 64);
  }
  EXPECT_EQ(currentNavigatorShortcutPreset(), NavigatorShortcutPreset::controlOption);
  EXPECT_EQ(settingsDomain(), standard);
  EXPECT_TRUE(usesStandardSettingsDomain());
}

TEST_F(SettingsDomainTest, NestedScopesPutBackTheDomainBeforeThem) {
  auto outer = freshSuite("tessellon.unit-test.outer");
  auto inner = freshSuite("tessellon.unit-test.inner");
  {
    ScopedSettingsDomain outerScope(outer);
    {
      ScopedSettingsDomain innerScope(inner);
      EXPECT_EQ(settingsDomain(), inner);
      CurrentSettingsDomain current;
      current->set("overlayStyle", "teal");
    }
    EXPECT_EQ(settingsDomain(), outer);
    EXPECT_FALSE(outer->hasStoredValue("overlayStyle"));
    EXPECT_EQ(inner->stringForKey("overlayStyle"), "teal");
  }
  EXPECT_TRUE(usesStandardSettingsDomain());
}

}  // namespace
}  // namespace tessellon
