// The 31 settings that have a registered default: their fallback values,
// registered in memory into whichever domain the manager holds, never written.
#pragma once

#include "platform/user_defaults.h"

namespace tessellon {

// The whole table as one dictionary, registered in a single call.
const DefaultsDictionary& registeredSettingDefaults();

}  // namespace tessellon
