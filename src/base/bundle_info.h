// The program's identity: its name and bundle identifier, and the version and
// build number compiled in by the build.
#pragma once

#include <string>

namespace tessellon::bundle_info {

// As the workspace, the window list and the standard settings domain know it.
inline constexpr const char* kProgramName = "Tessellon";
inline constexpr const char* kBundleIdentifier = "com.quendrix.Tessellon";

std::string shortVersion();  // "0.1.0"
std::string buildNumber();   // "1"
// Update feed and signing key: none is configured, so both are empty.
std::string updateFeedURL();
std::string updatePublicKey();

}  // namespace tessellon::bundle_info
