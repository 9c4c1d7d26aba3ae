// The replaceable home of the standard-domain settings.
#include "model/standard_settings_domain.h"

namespace tessellon {
namespace {

std::shared_ptr<UserDefaults>& overrideSlot() {
  static std::shared_ptr<UserDefaults> slot;
  return slot;
}

}  // namespace

std::shared_ptr<UserDefaults> standardSettingsDefaults() {
  if (auto o = overrideSlot()) return o;
  return UserDefaults::standard();
}

void overrideStandardSettingsDefaults(std::shared_ptr<UserDefaults> defaults) {
  overrideSlot() = std::move(defaults);
}

}  // namespace tessellon
