// Our own top-level windows (the bars, the Navigator's panels, the window
// switcher, the dropdowns, the tooltip) in the desktop's stacking order: their
// window traits, set once before a window is first shown, and ordering one of
// them directly above or below another application's window. Windows are
// named by the toolkit's native id of the top-level window (Qt's `WId`), so
// this header needs no toolkit type.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessellon {

// The toolkit's native id of one of our top-level windows.
using NativeWindowId = uint64_t;

// Window levels, with the raw values the behaviour names. A window of a higher
// level stays in front of every window of a lower one.
inline constexpr int kNormalWindowLevel = 0;
inline constexpr int kFloatingWindowLevel = 3;
inline constexpr int kModalPanelWindowLevel = 8;
inline constexpr int kStatusWindowLevel = 25;
inline constexpr int kPopUpMenuWindowLevel = 101;
inline constexpr int kScreenSaverWindowLevel = 1000;

struct OwnWindowTraits {
  int level = kNormalWindowLevel;
  bool onAllDesktops = true;         // shown on every virtual desktop (sticky)
  bool skipsTaskbarAndPager = true;  // never listed by task bars and pagers
  bool neverFocused = true;          // never takes the keyboard focus
  bool clickThrough = false;         // clicks and hovering reach what lies below
  bool operator==(const OwnWindowTraits&) const = default;
  // "level 25 allDesktops skipTaskbar neverFocused clickThrough", for logs and records.
  std::string text() const;
};

enum class OrderPlace { above, below };

// A rectangle of a window's own pixels, origin at its top-left corner.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

class OwnWindows {
 public:
  virtual ~OwnWindows() = default;

  // Gives one of our windows its traits. Call it once, after the native window
  // exists and before it is first shown. False when the window is unknown.
  virtual bool setTraits(NativeWindowId window, const OwnWindowTraits& traits) = 0;
  // Orders one of our shown windows directly above or below another
  // application's window (its window-server number, as the window list gives
  // it). False when either window is unknown.
  virtual bool orderRelativeTo(NativeWindowId window, OrderPlace place, uint32_t otherWindow) = 0;
  // Orders one of our shown windows in front of every window of its level and below.
  virtual bool orderFront(NativeWindowId window) = 0;
  // The window-server number of one of our windows given traits: what its
  // input events carry (`InputEvent::windowNumber`), what the window list
  // shows for one the window manager handles (a window that may take the
  // focus) and what `orderRelativeTo` takes as the other window. None when
  // the window is unknown.
  virtual std::optional<uint32_t> windowNumber(NativeWindowId window) const = 0;

  // Whether a compositing manager runs, so that our windows can be drawn
  // translucent; without one, what is not drawn shows black.
  virtual bool isCompositing() const = 0;
  // Called on the main queue with the new answer whenever a compositing
  // manager starts or stops.
  virtual int addCompositingObserver(std::function<void(bool)> observer) = 0;
  virtual void removeCompositingObserver(int token) = 0;
  // Cuts one of our windows to the union of `rectangles` (what lies outside
  // neither shows nor takes input); none gives it back its whole rectangle.
  // False when the window is unknown.
  virtual bool setShape(NativeWindowId window,
                        const std::optional<std::vector<PixelRect>>& rectangles) = 0;
};

// The process-wide implementation (installed with the platform, see platform.h).
OwnWindows& ownWindows();

}  // namespace tessellon
