// Reading the chosen Navigator chord from the standard defaults domain (the
// self-test puts its scratch suite in its place, see standard_settings_domain.h). Kept
// apart from the preset table so that code using only the table does not pull
// in the defaults store.
#include "model/navigator_shortcut_preset.h"
#include "model/standard_settings_domain.h"
#include "platform/defaults/user_defaults.h"

namespace tessellon {

NavigatorShortcutPreset currentNavigatorShortcutPreset() {
  std::optional<std::string> stored;
  if (auto value =
          standardSettingsDefaults()->object(std::string(kNavigatorShortcutPresetPreferenceKey))) {
    if (const std::string* text = value->asString()) stored = *text;
  }
  return navigatorShortcutPresetFromStored(stored);
}

}  // namespace tessellon
