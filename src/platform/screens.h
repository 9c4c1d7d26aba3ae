// Connected displays, in the program's coordinates (bottom-left origin, y up).
// The first screen in the list is the primary screen, whose frame starts at (0, 0).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"

namespace tessellon {

struct ScreenInfo {
  uint32_t displayId = 0;  // the display number
  std::string uuid;        // stable display UUID text; empty when unknown
  std::string name;        // localized display name
  Rect frame;              // whole display
  Rect visibleFrame;       // less menu bar, docks and panels
  // The gap above the visible frame is a menu bar whose bottom strip layouts
  // may take (the simulated desktop's standard screen); false where that gap
  // is a panel's exact strut, as on X11.
  bool hasMenuBarStrip = false;
  // The display's device size, the size that identifies it in saved layouts.
  // On X11 points and pixels coincide; 0 when unknown (the frame size stands in).
  int pixelWidth = 0;
  int pixelHeight = 0;
  double backingScaleFactor = 1.0;
  std::optional<Rect> auxiliaryTopLeftArea;  // beside a camera housing, when there is one
  std::optional<Rect> auxiliaryTopRightArea;
  bool operator==(const ScreenInfo&) const = default;
};

class Screens {
 public:
  virtual ~Screens() = default;
  // All connected screens; the primary one first.
  virtual std::vector<ScreenInfo> screens() const = 0;
  // The screen holding the focused window (the primary one when unknown); none
  // when no screen is connected.
  virtual std::optional<ScreenInfo> mainScreen() const = 0;
  // Called on the main queue after the screen configuration changed.
  virtual int addChangeObserver(std::function<void()> observer) = 0;
  virtual void removeChangeObserver(int token) = 0;
  // The display's bounds in the window server's top-left coordinates (origin
  // at the primary screen's top-left corner, y down), as CGDisplayBounds gives
  // them; none for a display that is not connected. The default derives them
  // from the frames: x unchanged, y = primary top - (y + height).
  virtual std::optional<Rect> displayBounds(uint32_t displayId) const;
  // Where the primary screen's top-left corner lies in the window system's own
  // coordinates (top-left origin, y down), in which toolkits place windows:
  // on X11 the root window's, where the primary monitor need not start at 0.
  // The default is (0, 0).
  virtual Point windowSystemOrigin() const { return {}; }
};

// The screen holding the largest part of `window` (program's coordinates);
// null when it lies on none. The main screen is the one holding the active window.
const ScreenInfo* screenHoldingMostOf(const std::vector<ScreenInfo>& screens, const Rect& window);

// The process-wide screen source, the screens slot of the platform bundle
// (platform.h): screens() stops the program when nothing is installed;
// sharedScreens() is then empty.
Screens& screens();
std::shared_ptr<Screens> sharedScreens();
void installScreens(std::shared_ptr<Screens> source);

}  // namespace tessellon
