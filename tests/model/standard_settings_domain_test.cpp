// The standard-domain settings read through the replaceable domain: the
// Navigator chord and look follow the object put in place, and the standard
// domain comes back when it is removed.
#include "core/hud_appearance_settings.h"
#include "model/navigator_shortcut_preset.h"
#include "model/standard_settings_domain.h"
#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::ManagerTest;

class StandardSettingsDomainTest : public ManagerTest {};

TEST_F(StandardSettingsDomainTest, ReadersFollowTheReplacedDomain) {
  auto standard = UserDefaults::standard();
  standard->set("navigatorShortcutPreset", "controlOption");
  suite->set("navigatorShortcutPreset", "function");
  suite->set("hudGlowRadius", 64);

  EXPECT_EQ(currentNavigatorShortcutPreset(), NavigatorShortcutPreset::controlOption);
  overrideStandardSettingsDefaults(suite);
  EXPECT_EQ(currentNavigatorShortcutPreset(), NavigatorShortcutPreset::function);
  EXPECT_EQ(HUDAppearanceSettings::current().glowRadius, 64);
  overrideStandardSettingsDefaults(nullptr);
  EXPECT_EQ(currentNavigatorShortcutPreset(), NavigatorShortcutPreset::controlOption);
  EXPECT_EQ(standardSettingsDefaults(), standard);
}

}  // namespace
}  // namespace tessellon
