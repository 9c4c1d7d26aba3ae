// Finds the settings window that the permission assistant floats its panel
// over: the frontmost settings application's largest normal window, taken
// from the window server's list, converted to the program's bottom-left
// coordinates and paired with the visible frame of the screen showing most of
// it; and a fallback place on the main screen when there is no such window.
// Stateless; main thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "base/geometry.h"
#include "platform/screens.h"
#include "platform/window_server.h"

namespace tessellon {

struct TessellonSettingsWindowSnapshot {
  Rect frame;         // the settings window, bottom-left coordinates
  Rect visibleFrame;  // the usable part of the screen chosen for it
  bool operator==(const TessellonSettingsWindowSnapshot&) const = default;
};

namespace TessellonSettingsWindowLocator {

// The settings application's identifier. On X11 no application carries it:
// the desktop has no pane that grants the access, so nothing is found there.
inline constexpr const char* bundleIdentifier = "com.apple.systempreferences";

// The frontmost application is the settings application.
bool isSystemSettingsFrontmost();

// The settings application's main window while it is in front; none otherwise.
std::optional<TessellonSettingsWindowSnapshot> frontmostWindow();

// The main screen's visible frame inset by 72 x 58 points, with that visible
// frame; (0, 0, 1100, 800) stands in for a missing main screen. A point is
// `pixelRatio` pixels; the first form takes the main screen's (ui::pixelRatioAt).
TessellonSettingsWindowSnapshot fallbackWindow();
TessellonSettingsWindowSnapshot fallbackWindow(const std::optional<ScreenInfo>& mainScreen,
                                               double pixelRatio = 1);

// The window to use among the window list's entries (front to back): the
// largest by area of `pid`'s normal-layer windows wider than 360 and higher
// than 280 points that convert to a snapshot; of equal areas the frontmost.
using SnapshotConverter =
    std::function<std::optional<TessellonSettingsWindowSnapshot>(const Rect&)>;
std::optional<TessellonSettingsWindowSnapshot> chooseWindow(const std::vector<WindowInfo>& windows,
                                                            int32_t pid,
                                                            const SnapshotConverter& convert);

// A window-server rectangle (top-left coordinates) as a snapshot: placed on
// the screen whose display bounds share the largest area with it (the first
// on a tie, so a window on no screen maps to the first), converted through
// that screen's frame. Screens whose bounds are unknown are skipped; none when
// no screen remains.
using DisplayBoundsReader = std::function<std::optional<Rect>(uint32_t displayId)>;
std::optional<TessellonSettingsWindowSnapshot> appKitSnapshot(
    const Rect& windowServerRect, const std::vector<ScreenInfo>& screens,
    const DisplayBoundsReader& displayBounds);
// The same over the connected screens.
std::optional<TessellonSettingsWindowSnapshot> appKitSnapshot(const Rect& windowServerRect);

}  // namespace TessellonSettingsWindowLocator
}  // namespace tessellon
