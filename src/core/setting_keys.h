// The defaults keys of the settings that the central state, the overlay bars
// and the Navigator read. Each key is spelled here once; its registered value
// lives in registered_defaults.cpp and its reader (with fallback and clamp)
// in the settings type that owns it.
#pragma once

namespace tessellon::keys {

// Overlay bars.
inline constexpr const char* kEnableOverlays = "enableOverlays";
inline constexpr const char* kOverlayShowOnAllOpenApps = "overlayShowOnAllOpenApps";
inline constexpr const char* kOverlayStyle = "overlayStyle";
inline constexpr const char* kOverlaySize = "overlaySize";
inline constexpr const char* kOverlayOpacity = "overlayOpacity";
inline constexpr const char* kOverlayAppStyles = "overlayAppStyles";
inline constexpr const char* kOverlayQuotaSource = "overlayQuotaSource";
inline constexpr const char* kOverlayQuotaDisplayMode = "overlayQuotaDisplayMode";
inline constexpr const char* kOverlayAppQuotaProviders = "overlayAppQuotaProviders";
inline constexpr const char* kOverlayPort = "overlayPort";
inline constexpr const char* kOverlayShowMetrics = "overlayShowMetrics";
inline constexpr const char* kOverlayShowAgentStatus = "overlayShowAgentStatus";
inline constexpr const char* kOverlayShowTransferProgress = "overlayShowTransferProgress";
inline constexpr const char* kOverlayShowTokenCounter = "overlayShowTokenCounter";
inline constexpr const char* kOverlayTokenCounterTimeframe = "overlayTokenCounterTimeframe";
inline constexpr const char* kOverlayShowQuotaResetTime = "overlayShowQuotaResetTime";
inline constexpr const char* kOverlayCustomColor = "overlayCustomColor";
inline constexpr const char* kOverlayAppCustomColors = "overlayAppCustomColors";
inline constexpr const char* kOverlayCornerRadius = "overlayCornerRadius";
inline constexpr const char* kOverlayBorderLuminosity = "overlayBorderLuminosity";

// Global input and layout switching.
inline constexpr const char* kNavigatorShortcutPreset = "navigatorShortcutPreset";
inline constexpr const char* kEnableNotchTrigger = "enableNotchTrigger";
inline constexpr const char* kAutoSwitchLayoutOnActivation = "autoSwitchLayoutOnActivation";
inline constexpr const char* kEnableWindowExpandToFullLayout = "enableWindowExpandToFullLayout";

// Feature switches mirrored by the manager.
inline constexpr const char* kIsSyncEnabled = "isSyncEnabled";
inline constexpr const char* kIsLayoutMemoryEnabled = "isLayoutMemoryEnabled";
inline constexpr const char* kIsAnchorAppsEnabled = "isAnchorAppsEnabled";
inline constexpr const char* kRememberLastActiveLayoutPerApp = "rememberLastActiveLayoutPerApp";
inline constexpr const char* kLastActiveLayoutIdByApp = "lastActiveLayoutIdByApp";

// The saved-layout store.
inline constexpr const char* kSavedLayouts = "savedLayouts";
inline constexpr const char* kSavedLayoutsUnreadable = "savedLayouts.unreadable";
inline constexpr const char* kActiveLayoutId = "activeLayoutId";
inline constexpr const char* kLastActiveLayoutId = "lastActiveLayoutId";
inline constexpr const char* kActiveLayoutIDsByDisplay = "activeLayoutIDsByDisplay";
inline constexpr const char* kSelectedLayoutDisplayID = "selectedLayoutDisplayID";

}  // namespace tessellon::keys
