// The frame setter: ordered writes, the skip threshold, the deferred check
// with its one second pass, and the frame reads.
#include "windows/frame_setter.h"

#include <cmath>

#include "model/settings_domain.h"
#include "platform/events.h"
#include "platform/window_server.h"

namespace tessellon {
namespace {

// Frames stay in bottom-left coordinates here and are flipped only where accessibility or window
// server values are read or written, around the top of the first screen. A call to setWindowFrame
// drops the window's older check, compares the current frame with the target, and either returns
// or writes and queues checkAndCorrect, which reads the frame again and may repeat the write. Both
// writers raise the shared motion flag and stamp the time before they touch the window. Queued
// checks hold a plain pointer to the setter, so they must be cancelled before it is destroyed.
constexpr double kSkipThreshold = 0.75;  // below this in every component nothing is written
// Wider than the skip threshold, so a frame close enough to be left unwritten would pass the check
// as well.
constexpr double kCheckTolerance = 1.0;  // beyond this in any component the second pass runs
constexpr double kOutwardThreshold = 0.5;

double primaryTopNow() { return primaryScreenTop(screens().screens()); }

// Ends a screen-update pause on every way out of the setter.
class UpdatePause {
 public:
  // With no connection to the window server nothing is paused, and paused_ stays false so that the
  // destructor does not re-enable updates this object never disabled.
  explicit UpdatePause(bool allowed) {
    if (!allowed) return;
    paused_ = windowServer().mainConnectionID() != 0;
    if (paused_) windowServer().disableUpdate();
  }
  ~UpdatePause() {
    if (paused_) windowServer().reenableUpdate();
  }
  // A copy would carry paused_ along and re-enable updates a second time.
  UpdatePause(const UpdatePause&) = delete;
  UpdatePause& operator=(const UpdatePause&) = delete;

 private:
  bool paused_ = false;
};

// Puts `isSettingWindowFrame` back to what it was, so a nested call leaves it
// set for the outer one.
class SettingFrameFlag {
 public:
  // The old value is saved before the flag is raised. An inner call that finds it true puts back
  // true, and only the outermost call returns it to false.
  explicit SettingFrameFlag(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~SettingFrameFlag() { flag_ = previous_; }
  SettingFrameFlag(const SettingFrameFlag&) = delete;
  SettingFrameFlag& operator=(const SettingFrameFlag&) = delete;

 private:
  bool& flag_;
  bool previous_;
};

}  // namespace

bool allWithin(const Rect& a, const Rect& b, double limit, bool inclusive) {
  const double d[] = {std::abs(a.origin.x - b.origin.x), std::abs(a.origin.y - b.origin.y),
                      std::abs(a.size.width - b.size.width),
                      std::abs(a.size.height - b.size.height)};
  for (double v : d) {
    // One component out of range decides. A difference of exactly 1.0 against a limit of 1.0
    // passes when inclusive and fails otherwise.
    if (inclusive ? v > limit : v >= limit) return false;
  }
  return true;
}

double primaryScreenTop(const std::vector<ScreenInfo>& list) {
  return list.empty() ? 0 : list.front().frame.maxY();
}

std::optional<size_t> screenIndex(const Rect& rect, const std::vector<Rect>& screenFrames) {
  if (screenFrames.empty()) return std::nullopt;
  const Point centre{rect.midX(), rect.midY()};
  for (size_t i = 0; i < screenFrames.size(); ++i) {
    if (screenFrames[i].contains(centre)) return i;
  }
  size_t best = 0;
  // Starting below zero lets an overlap area of 0 win once, so index 0 is the answer when no
  // screen overlaps the rectangle.
  double bestArea = -1;
  for (size_t i = 0; i < screenFrames.size(); ++i) {
    Rect overlap = screenFrames[i].intersection(rect);
    double area = overlap.width() * overlap.height();
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  return best;
}

std::optional<size_t> screenIndex(const Rect& rect) {
  std::vector<Rect> frames;
  for (const auto& s : screens().screens()) frames.push_back(s.frame);
  return screenIndex(rect, frames);
}

std::optional<Rect> liveWindowFrame(Pid pid, const std::optional<Rect>& near) {
  auto list =
      windowServer().windowList(kWindowListOnScreenOnly | kWindowListExcludeDesktopElements);
  if (!list) return std::nullopt;
  const double top = primaryTopNow();
  std::optional<Rect> best;
  double bestScore = 0;
  for (const auto& info : *list) {
    if (!info.ownerPid || *info.ownerPid != pid) continue;
    if (!info.layer || *info.layer != kNormalWindowLayer) continue;
    if (!info.bounds) continue;
    const Rect& b = *info.bounds;
    if (b.size.width <= 40 || b.size.height <= 40) continue;
    // The window server measures y downwards from the top. With top 1080, a window at y 100 and
    // 300 high gets a bottom-left y of 1080 - 100 - 300 = 680.
    Rect candidate{b.origin.x, top - b.origin.y - b.size.height, b.size.width, b.size.height};
    if (!near) return candidate;
    // Distance between centres counts fully and size differences by half. A candidate centred 10
    // points to the side and 20 points wider scores 10 + 0.5 * 20 = 20; the lowest score wins, and
    // a tie keeps the window found earlier.
    double score = std::abs(candidate.midX() - near->midX()) +
                   std::abs(candidate.midY() - near->midY()) +
                   0.5 * std::abs(candidate.size.width - near->size.width) +
                   0.5 * std::abs(candidate.size.height - near->size.height);
    if (!best || score < bestScore) {
      best = candidate;
      bestScore = score;
    }
  }
  return best;
}

// Without this a queued check could run on a destroyed setter.
FrameSetter::~FrameSetter() { cancelPendingChecks(); }

// Screen updates are paused only for the user's own session, never during the
// expansion animation or while a mouse button is held.
bool FrameSetter::freezeAllowed() const {
  return usesStandardSettingsDomain() && !motion_.isAnimatingWindowExpansion &&
         events().pressedMouseButtons() == 0;
}

void FrameSetter::cancelPendingChecks() {
  for (auto& [window, item] : pendingChecks_) {
    if (item) item->cancel();
  }
  pendingChecks_.clear();
}

void FrameSetter::cancelPendingCheck(const AXElementRef& window) {
  auto it = pendingChecks_.find(window);
  if (it == pendingChecks_.end()) return;
  if (it->second) it->second->cancel();
  pendingChecks_.erase(it);
}

bool FrameSetter::hasPendingCheck(const AXElementRef& window) const {
  return pendingChecks_.count(window) != 0;
}

std::optional<Rect> FrameSetter::getWindowFrame(const AXElementRef& window) const {
  if (!window) return std::nullopt;
  auto position = window->readPoint(ax::kPosition);
  auto size = window->readSize(ax::kSize);
  if (!position.ok() || !size.ok()) return std::nullopt;
  const Point& p = *position.value;
  const Size& s = *size.value;
  return Rect{p.x, primaryTopNow() - p.y - s.height, s.width, s.height};
}

void FrameSetter::disableEnhancedUserInterface(const AXElementRef& window, std::optional<Pid> pid) {
  Pid resolved = pid.value_or(0);
  // A missing or non-positive pid falls back to the window's own; when that is unknown too,
  // nothing is sent.
  if (resolved < 1 && window) resolved = window->pid().value_or(0);
  if (resolved < 1) return;
  auto app = accessibility().applicationElement(resolved);
  if (app) (void)app->setBool(ax::kEnhancedUserInterface, false);  // the result does not matter
}

void FrameSetter::write(const AXElementRef& window, const Rect& target, bool positionFirst) const {
  // The inverse of the flip in getWindowFrame: the accessibility position is the top-left corner,
  // so the height is part of it. With top 1080, a target at y 680 and 300 high is written at 1080
  // - 980 = 100.
  const Point position{target.origin.x, primaryTopNow() - (target.origin.y + target.size.height)};
  const Size size{target.size.width, target.size.height};
  if (positionFirst) {
    window->setPoint(ax::kPosition, position);
    window->setSize(ax::kSize, size);
  } else {
    window->setSize(ax::kSize, size);
    window->setPoint(ax::kPosition, position);
  }
}

void FrameSetter::setWindowFrame(const AXElementRef& window, double x, double y, double w,
                                 double h) {
  if (!window) return;
  SettingFrameFlag setting(motion_.isSettingWindowFrame);
  // A newer frame makes a pending check of an older one pointless.
  if (auto it = pendingChecks_.find(window); it != pendingChecks_.end()) {
    if (it->second) it->second->cancel();
    pendingChecks_.erase(it);
  }
  const Rect target{x, y, w, h};
  const std::optional<Rect> current = getWindowFrame(window);
  // An unreadable current frame never counts as close, so the write goes ahead. The older check is
  // already gone by now, so this return leaves none pending.
  if (current && allWithin(*current, target, kSkipThreshold, false)) return;

  disableEnhancedUserInterface(window, std::nullopt);
  // Stamped before the first write, so a notification that arrives during the writes already finds
  // the new time.
  motion_.lastProgrammaticFrameSetTime = mainQueue().now();

  UpdatePause pause(freezeAllowed());

  // When the current frame cannot be read both stay false, and the size is written before the
  // position.
  bool crossesScreens = false;
  bool growsLeftOrUp = false;
  if (current) {
    crossesScreens = screenIndex(*current) != screenIndex(target);
    // In bottom-left coordinates a larger maxY means further up. Going from x 400, width 600 to x
    // 0, width 1000 gives 0 < 399.5, so the position goes first; resizing first would stretch the
    // window to x 1400 before it moved.
    growsLeftOrUp = target.minX() < current->minX() - kOutwardThreshold ||
                    target.maxY() > current->maxY() + kOutwardThreshold;
  }
  if (crossesScreens) {
    // Position, size, then position again: the window is on its new screen before it is resized,
    // and the last write undoes a shift the resize may have caused.
    write(window, target, true);
    window->setPoint(ax::kPosition, Point{target.origin.x, primaryTopNow() - (target.origin.y +
                                                                              target.size.height)});
  } else {
    write(window, target, growsLeftOrUp);
  }

  // The check runs later instead of waiting here for the window to land.
  auto item = mainQueue().asyncAfter(kCheckDelay, [this, window, target, growsLeftOrUp] {
    // Removed first, so hasPendingCheck no longer reports a check that is already running.
    pendingChecks_.erase(window);
    checkAndCorrect(window, target, growsLeftOrUp);
  });
  pendingChecks_[window] = item;
}

// A frame that cannot be read counts as off and is written again. The writing order is the one
// chosen for the first pass, not worked out anew from where the window landed.
void FrameSetter::checkAndCorrect(const AXElementRef& window, Rect target, bool growsLeftOrUp) {
  const std::optional<Rect> actual = getWindowFrame(window);
  if (actual && allWithin(*actual, target, kCheckTolerance, true)) return;
  // The one second pass; there is no third.
  SettingFrameFlag setting(motion_.isSettingWindowFrame);
  motion_.lastProgrammaticFrameSetTime = mainQueue().now();
  UpdatePause pause(freezeAllowed());
  write(window, target, growsLeftOrUp);
}

}  // namespace tessellon
