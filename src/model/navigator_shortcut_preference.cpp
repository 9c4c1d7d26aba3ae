// Reading the chosen Navigator chord from the settings domain in force (the
// standard one; the self-test's scratch suite during the self-test). Kept
// apart from the preset table so that code using only the table does not pull
// in the defaults store.
#include "model/navigator_shortcut_preset.h"
#include "model/settings_domain.h"
#include "platform/defaults/user_defaults.h"

namespace tessellon {

NavigatorShortcutPreset currentNavigatorShortcutPreset() {
  std::optional<std::string> stored;
  if (auto value = settingsDomain()->object(std::string(kNavigatorShortcutPresetPreferenceKey))) {
    if (const std::string* text = value->asString()) stored = *text;
  }
  return navigatorShortcutPresetFromStored(stored);
}

}  // namespace tessellon
