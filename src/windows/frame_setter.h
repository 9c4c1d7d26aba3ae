// Moves and resizes other applications' windows through their accessibility
// elements ("AXPosition"/"AXSize", top-left coordinates) and reads their
// frames back, in the program's bottom-left coordinates. Writes are ordered by
// the direction of the change and by whether the window changes screens; the
// result is checked a moment later and written once more when it is off. The
// check is a scheduled main-queue item rather than a wait, so the main thread
// never blocks on another application. Every write stamps
// `lastProgrammaticFrameSetTime` so the window notifications it causes can be
// recognised as our own.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/geometry.h"
#include "model/ids.h"
#include "platform/ax.h"
#include "platform/dispatch.h"
#include "platform/screens.h"
#include "windows/window_state.h"

namespace tessellon {

// The maximum y of the first screen's frame; 0 without screens.
double primaryScreenTop(const std::vector<ScreenInfo>& screens);

// The screen holding the rectangle's centre, else the one sharing the largest
// area with it (the first on equal areas, so 0 when it touches none); none
// only for an empty list.
std::optional<size_t> screenIndex(const Rect& rect, const std::vector<Rect>& screenFrames);
std::optional<size_t> screenIndex(const Rect& rect);  // over the connected screens

// Whether every component (x, y, width, height) of the two rectangles differs
// by less than `limit`, or by at most `limit` when `inclusive`.
bool allWithin(const Rect& a, const Rect& b, double limit, bool inclusive);

// The window server's view of an application's normal-layer window wider and
// taller than 40 points: the frontmost, or the one closest to `near`.
std::optional<Rect> liveWindowFrame(Pid pid, const std::optional<Rect>& near);

class FrameSetter {
 public:
  // How long after the first writes their result is checked: the time the
  // window server is given to commit a move.
  static constexpr double kCheckDelay = 0.035;

  explicit FrameSetter(WindowMotionState& motion) : motion_(motion) {}
  ~FrameSetter();
  FrameSetter(const FrameSetter&) = delete;
  FrameSetter& operator=(const FrameSetter&) = delete;

  // Sets the window's frame (bottom-left coordinates) unless it is already
  // within 0.75 points in every component.
  void setWindowFrame(const AXElementRef& window, double x, double y, double w, double h);
  // Position and size read back; none when either read fails.
  std::optional<Rect> getWindowFrame(const AXElementRef& window) const;
  // Turns off the application's "AXEnhancedUserInterface", which makes some
  // applications animate or refuse programmatic moves. Never set back.
  void disableEnhancedUserInterface(const AXElementRef& window, std::optional<Pid> pid);

  // Drops every pending check (nothing is written for them).
  void cancelPendingChecks();
  bool hasPendingCheck(const AXElementRef& window) const;
  // Drops the window's pending check, for a move that writes past the setter.
  void cancelPendingCheck(const AXElementRef& window);

 private:
  bool freezeAllowed() const;
  void checkAndCorrect(const AXElementRef& window, Rect target, bool growsLeftOrUp);
  void write(const AXElementRef& window, const Rect& target, bool positionFirst) const;

  WindowMotionState& motion_;
  // One pending check per window; a newer frame for the window replaces it.
  std::unordered_map<AXElementRef, WorkItemPtr, AXElementHash, AXElementEqual> pendingChecks_;
};

}  // namespace tessellon
