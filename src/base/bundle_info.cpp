/*
 * Returns the compiled-in version and build macros as std::string values, a fresh one for each
 * call.
 */
#include "base/bundle_info.h"

#include "bundle_info_values.h"

namespace tessellon::bundle_info {

std::string shortVersion() { return TESSELLON_VERSION_STRING; }
std::string buildNumber() { return TESSELLON_BUILD_STRING; }
std::string updateFeedURL() { return {}; }
std::string updatePublicKey() { return {}; }

}  // namespace tessellon::bundle_info
