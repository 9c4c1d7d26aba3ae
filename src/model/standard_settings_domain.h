// The domain that the few settings read "from the standard domain" use (the
// Navigator's look and its modifier preset). Normally the standard domain;
// the self-test puts its scratch suite here for its run so that it never
// reads or writes the user's real settings.
#pragma once

#include "platform/defaults/user_defaults.h"

#include <memory>

namespace tessellon {

std::shared_ptr<UserDefaults> standardSettingsDefaults();
// Null puts the standard domain back.
void overrideStandardSettingsDefaults(std::shared_ptr<UserDefaults> defaults);

}  // namespace tessellon
