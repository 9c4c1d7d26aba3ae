// The defaults keys of the saved-layout store. (Settings with a default or a
// reader of their own are declared in settings_catalog.h.)
#pragma once

namespace tessellon::storekeys {

inline constexpr const char* kSavedLayouts = "savedLayouts";
// Where the first unreadable "savedLayouts" value is kept before a save replaces
// it; later ones are kept under this key followed by "-<UTC time>".
inline constexpr const char* kSavedLayoutsUnreadable = "savedLayouts.unreadable";
inline constexpr const char* kActiveLayoutId = "activeLayoutId";
inline constexpr const char* kLastActiveLayoutId = "lastActiveLayoutId";
inline constexpr const char* kActiveLayoutIDsByDisplay = "activeLayoutIDsByDisplay";
inline constexpr const char* kSelectedLayoutDisplayID = "selectedLayoutDisplayID";

}  // namespace tessellon::storekeys
