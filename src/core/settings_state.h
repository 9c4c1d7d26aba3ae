// The feature switches and per-application layout memory that the manager
// mirrors from the defaults domain (loaded at start, written with their keys).
#pragma once

#include <map>
#include <string>

namespace tessellon {

struct SettingsState {
  bool isSyncEnabled = true;                      // "isSyncEnabled"
  bool isLayoutMemoryEnabled = false;             // "isLayoutMemoryEnabled"
  bool isAnchorAppsEnabled = true;                // "isAnchorAppsEnabled"
  bool isRememberLastActiveLayoutEnabled = true;  // "rememberLastActiveLayoutPerApp"
  // Lower-cased, trimmed application name to the last layout made active with it.
  std::map<std::string, std::string> lastActiveLayoutIdByApp;  // "lastActiveLayoutIdByApp"
};

}  // namespace tessellon
