// The settings window locator: the window list filtered and converted.
#include "app/settings_window_locator.h"

#include "platform/platform.h"
#include "platform/qt/qt_coordinates.h"
#include "platform/workspace.h"

namespace tessellon::TessellonSettingsWindowLocator {
namespace {

// Finds a window to place a panel over and expresses it in bottom-left coordinates.
// frontmostWindow() goes on only while the wanted application is in front, looks up its process
// and passes the on-screen window list to chooseWindow(), which filters the entries and converts
// each survivor through appKitSnapshot(). A failed step yields no value, and fallbackWindow()
// computes a place from the main screen alone.
double area(const Rect& r) { return r.width() * r.height(); }

}  // namespace

bool isSystemSettingsFrontmost() {
  auto front = workspace().frontmostApplication();
  return front && front->bundleIdentifier && *front->bundleIdentifier == bundleIdentifier;
}

std::optional<TessellonSettingsWindowSnapshot> frontmostWindow() {
  if (!isSystemSettingsFrontmost()) return std::nullopt;
  std::optional<int32_t> pid;
  // The first running application with the identifier supplies the process id; later ones are not
  // looked at.
  for (const RunningApplication& app : workspace().runningApplications()) {
    if (app.bundleIdentifier && *app.bundleIdentifier == bundleIdentifier) {
      pid = app.processIdentifier;
      break;
    }
  }
  if (!pid) return std::nullopt;
  auto list =
      windowServer().windowList(kWindowListOnScreenOnly | kWindowListExcludeDesktopElements);
  if (!list) return std::nullopt;
  return chooseWindow(*list, *pid, [](const Rect& r) { return appKitSnapshot(r); });
}

std::optional<TessellonSettingsWindowSnapshot> chooseWindow(const std::vector<WindowInfo>& windows,
                                                            int32_t pid,
                                                            const SnapshotConverter& convert) {
  std::optional<TessellonSettingsWindowSnapshot> best;
  for (const WindowInfo& info : windows) {
    // An entry that lacks its owner, layer or bounds is skipped, as it cannot be judged.
    if (!info.ownerPid || *info.ownerPid != pid) continue;
    if (!info.layer || *info.layer != kNormalWindowLayer) continue;
    if (!info.bounds) continue;
    const Rect& bounds = *info.bounds;
    // Sheets and small panels of the application fail the size test.
    if (!(bounds.width() > 360 && bounds.height() > 280)) continue;
    auto snapshot = convert(bounds);
    if (!snapshot) continue;
    // Strictly larger: the frontmost of equal areas stays.
    if (!best || area(snapshot->frame) > area(best->frame)) best = snapshot;
  }
  return best;
}

std::optional<TessellonSettingsWindowSnapshot> appKitSnapshot(
    const Rect& windowServerRect, const std::vector<ScreenInfo>& screens,
    const DisplayBoundsReader& displayBounds) {
  const ScreenInfo* chosen = nullptr;
  Rect chosenBounds;
  // Starts below zero so that the first screen with known bounds is taken even when it shares no
  // area with the window.
  double chosenArea = -1;
  for (const ScreenInfo& screen : screens) {
    auto bounds = displayBounds(screen.displayId);
    if (!bounds) continue;
    double shared = area(windowServerRect.intersection(*bounds));
    if (shared > chosenArea) {
      chosen = &screen;
      chosenBounds = *bounds;
      chosenArea = shared;
    }
  }
  if (!chosen) return std::nullopt;
  const Rect& r = windowServerRect;
  // The offset from the display's top-left corner is carried over and the vertical axis flipped.
  // With bounds and frame both (0, 0, 1440, 900), a window at (100, 50) of 800 x 600 gets y = 900
  // - 50 - 600 = 250.
  double dx = r.minX() - chosenBounds.minX();
  double dy = r.minY() - chosenBounds.minY();
  const Rect& f = chosen->frame;
  return TessellonSettingsWindowSnapshot{
      Rect{f.minX() + dx, f.maxY() - dy - r.height(), r.width(), r.height()}, chosen->visibleFrame};
}

std::optional<TessellonSettingsWindowSnapshot> appKitSnapshot(const Rect& windowServerRect) {
  Screens& source = screens();
  return appKitSnapshot(windowServerRect, source.screens(),
                        [&source](uint32_t id) { return source.displayBounds(id); });
}

TessellonSettingsWindowSnapshot fallbackWindow() {
  auto main = screens().mainScreen();
  const double ratio = main ? ui::pixelRatioAt(main->visibleFrame) : 1;
  return fallbackWindow(main, ratio);
}

TessellonSettingsWindowSnapshot fallbackWindow(const std::optional<ScreenInfo>& mainScreen,
                                               double pixelRatio) {
  Rect visible = mainScreen ? mainScreen->visibleFrame : Rect{0, 0, 1100, 800};
  const double dx = 72 * pixelRatio, dy = 58 * pixelRatio;
  Rect frame{visible.minX() + dx, visible.minY() + dy, visible.width() - 2 * dx,
             visible.height() - 2 * dy};
  return {frame, visible};
}

}  // namespace tessellon::TessellonSettingsWindowLocator
