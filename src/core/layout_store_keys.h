// The defaults keys of the saved-layout store. (Settings with a default or a
// reader of their own are declared in settings_catalog.h.)
#pragma once

namespace tessellon::storekeys {

inline constexpr const char* kSavedLayouts = "savedLayouts";
// Where an unreadable "savedLayouts" value is kept before anything replaces it.
inline constexpr const char* kSavedLayoutsUnreadable = "savedLayouts.unreadable";
inline constexpr const char* kActiveLayoutId = "activeLayoutId";
inline constexpr const char* kLastActiveLayoutId = "lastActiveLayoutId";
inline constexpr const char* kActiveLayoutIDsByDisplay = "activeLayoutIDsByDisplay";
inline constexpr const char* kSelectedLayoutDisplayID = "selectedLayoutDisplayID";

}  // namespace tessellon::storekeys
