// The program's version and build number, compiled in by the build.
#pragma once

#include <string>

namespace tessellon::bundle_info {

std::string shortVersion();  // "0.1.0"
std::string buildNumber();   // "1"
// Update feed and signing key: none is configured, so both are empty.
std::string updateFeedURL();
std::string updatePublicKey();

}  // namespace tessellon::bundle_info
