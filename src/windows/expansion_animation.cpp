// The expansion transition: one window (and its bar) moved from one rectangle
// to another in five steps. The first step runs inside the call; each later
// one is its own main-queue work item, so the main thread is free between
// steps and a stopped transition is simply a cancelled item. A step writes
// only the attributes that changed, in the order the travel needs; the last
// one is checked and, when the window refused it, set with the full setter.
#include "windows/expansion_animation.h"

#include <algorithm>
#include <cmath>

#include "core/tessellon_manager.h"
#include "model/settings_domain.h"
#include "overlay/overlay_bars.h"
#include "platform/ax.h"
#include "platform/dispatch.h"
#include "platform/screens.h"
#include "platform/window_server.h"
#include "windows/window_layout.h"

namespace tessellon {

// What one running transition keeps between its steps.
struct ExpansionTransition {
  AXElementRef window;
  std::optional<OverlayTargetKey> bar;
  Rect from;
  Rect to;
  std::optional<Rect> barFrom;
  std::optional<Rect> barTo;
  // What the window was last given, in accessibility coordinates.
  std::optional<Point> previousOrigin;
  std::optional<Size> previousSize;
  double desktopTop = 0;
  double interval = 0;
  size_t index = 0;  // the next step
  std::function<void()> completion;
};

namespace {

constexpr double kMinimumDuration = 0.01;
constexpr double kMinimumTravel = 2;
constexpr double kMinimumInterval = 0.018;
constexpr double kMinimumDelay = 0.004;
constexpr double kEndTolerance = 1;
constexpr double kBarFollowTolerance = 4;
constexpr double kStillEdge = 1.5;
constexpr double kAttributeThreshold = 1;
constexpr double kLeftOrUpThreshold = 0.5;

// Keeps one interval [v, v + len] inside [lo, hi], as the horizontal and
// vertical clamps of a transition frame do.
void keepInside(double& v, double& len, double lo, double hi) {
  if (v + len > hi) {
    const double moved = std::max(lo, hi - len);
    if (moved + len > hi) len = std::max(1.0, hi - moved);
    v = moved;
  }
  if (v < lo) v = lo;
}

// Pauses screen updates for one step's synchronous work.
class StepUpdatePause {
 public:
  StepUpdatePause() : paused_(windowServer().mainConnectionID() != 0) {
    if (paused_) windowServer().disableUpdate();
  }
  ~StepUpdatePause() {
    if (paused_) windowServer().reenableUpdate();
  }
  StepUpdatePause(const StepUpdatePause&) = delete;
  StepUpdatePause& operator=(const StepUpdatePause&) = delete;

 private:
  bool paused_;
};

bool farOff(const Rect& a, const Rect& b, double limit) {
  return std::abs(a.minX() - b.minX()) > limit || std::abs(a.minY() - b.minY()) > limit ||
         std::abs(a.width() - b.width()) > limit || std::abs(a.height() - b.height()) > limit;
}

}  // namespace

Rect interpolatedTransitionFrame(const Rect& a, const Rect& b, double progress) {
  const double t = std::clamp(progress, 0.0, 1.0);
  const double minX = std::min(a.minX(), b.minX());
  const double maxX = std::max(a.maxX(), b.maxX());
  const double minY = std::min(a.minY(), b.minY());
  const double maxY = std::max(a.maxY(), b.maxY());

  double x = std::round(a.minX() + (b.minX() - a.minX()) * t);
  double y = std::round(a.minY() + (b.minY() - a.minY()) * t);
  double w = std::abs(a.maxX() - b.maxX()) <= kStillEdge
                 ? std::max(1.0, std::round(b.maxX()) - x)
                 : std::max(1.0, std::round(a.width() + (b.width() - a.width()) * t));
  if (std::abs(a.minY() - b.minY()) <= kStillEdge) y = std::round(b.minY());
  double h = std::abs(a.maxY() - b.maxY()) <= kStillEdge
                 ? std::max(1.0, std::round(b.maxY()) - y)
                 : std::max(1.0, std::round(a.height() + (b.height() - a.height()) * t));
  keepInside(x, w, minX, maxX);
  keepInside(y, h, minY, maxY);
  return Rect{x, y, w, h};
}

void WindowLayout::animateWindowExpansionTransition(const AXElementRef& window,
                                                    const std::optional<OverlayTargetKey>& bar,
                                                    const Rect& from, const Rect& to, bool animated,
                                                    double duration,
                                                    std::function<void()> completion) {
  stopWindowExpansionAnimation();
  disableEnhancedUserInterface(window, std::nullopt);
  // A check of an earlier placement would pull the window back mid-way.
  frameSetter_.cancelPendingCheck(window);
  OverlayBars& bars = manager_.bars();
  const std::optional<OverlayTargetKey> liveBar =
      bar && bars.state().overlayPanels.count(*bar) != 0 ? bar : std::nullopt;

  const double travel = std::abs(from.minX() - to.minX()) + std::abs(from.minY() - to.minY()) +
                        std::abs(from.width() - to.width()) + std::abs(from.height() - to.height());
  // Under the self-test's own settings nothing animates.
  if (!animated || !usesStandardSettingsDomain() || duration <= kMinimumDuration ||
      travel <= kMinimumTravel) {
    setWindowFrame(window, to.minX(), to.minY(), to.width(), to.height());
    if (liveBar) bars.setOverlayFrame(*liveBar, to, true);
    if (completion) completion();
    return;
  }

  motion_.isAnimatingWindowExpansion = true;
  auto transition = std::make_shared<ExpansionTransition>();
  transition->window = window;
  transition->bar = liveBar;
  transition->from = from;
  transition->to = to;
  transition->desktopTop = primaryScreenTop(screens().screens());
  if (liveBar) {
    transition->barFrom = bars.resolvedOverlayFrame(*liveBar, from);
    transition->barTo = bars.resolvedOverlayFrame(*liveBar, to);
  }
  transition->previousOrigin = Point{from.minX(), transition->desktopTop - from.maxY()};
  transition->previousSize = Size{from.width(), from.height()};
  transition->interval =
      std::max(kMinimumInterval, duration / static_cast<double>(kExpansionStepFractions.size()));
  transition->completion = std::move(completion);
  expansionTransition_ = transition;
  runExpansionStep(transition);
}

void WindowLayout::runExpansionStep(const std::shared_ptr<ExpansionTransition>& t) {
  if (!motion_.isAnimatingWindowExpansion || t != expansionTransition_) return;
  const double stepStart = mainQueue().now();
  const bool last = t->index + 1 >= kExpansionStepFractions.size();
  const double p = kExpansionStepFractions[std::min(t->index, kExpansionStepFractions.size() - 1)];
  const Rect frame = last ? t->to : interpolatedTransitionFrame(t->from, t->to, p);
  OverlayBars& bars = manager_.bars();

  // Resumed when this step ends, after the completion of the last one.
  StepUpdatePause pause;
  if (t->bar && t->barFrom && t->barTo) {
    const Rect barFrame = last ? *t->barTo : interpolatedTransitionFrame(*t->barFrom, *t->barTo, p);
    bars.setAnimatedOverlayFrame(*t->bar, barFrame, frame);
  }
  setWindowFrameSinglePass(t->window, frame, t->previousOrigin, t->previousSize, t->desktopTop);

  if (!last) {
    t->index += 1;
    const double delay = std::max(kMinimumDelay, t->interval - (mainQueue().now() - stepStart));
    std::weak_ptr<bool> alive = alive_;
    // The next step is a work item of its own: the main queue runs whatever
    // else is due in between.
    motion_.windowExpansionAnimationTimer = mainQueue().asyncAfter(delay, [this, alive, t] {
      if (alive.expired() || !*alive.lock()) return;
      runExpansionStep(t);
    });
    return;
  }

  if (motion_.windowExpansionAnimationTimer) motion_.windowExpansionAnimationTimer->cancel();
  motion_.windowExpansionAnimationTimer.reset();
  const Rect& end = t->to;
  const std::optional<Rect> landed = getWindowFrame(t->window);
  if (!landed || farOff(*landed, end, kEndTolerance)) {
    setWindowFrame(t->window, end.minX(), end.minY(), end.width(), end.height());
  }
  const std::optional<Rect> settled = getWindowFrame(t->window);
  const bool barFollowsWindow = settled &&
                                std::abs(settled->width() - end.width()) <= kBarFollowTolerance &&
                                std::abs(settled->minX() - end.minX()) <= kBarFollowTolerance;
  if (t->bar) bars.setOverlayFrame(*t->bar, barFollowsWindow ? *settled : end, true);

  const TimePoint now = mainQueue().now();
  motion_.lastProgrammaticFrameSetTime = now;
  motion_.lastWindowExpansionEndTime = now;
  motion_.isAnimatingWindowExpansion = false;
  expansionTransition_.reset();
  std::function<void()> completion = std::move(t->completion);
  if (completion) completion();
}

AXElementRef WindowLayout::windowInExpansionTransition() const {
  if (!motion_.isAnimatingWindowExpansion || !expansionTransition_) return {};
  return expansionTransition_->window;
}

void WindowLayout::stopWindowExpansionAnimation() {
  if (motion_.windowExpansionAnimationTimer) motion_.windowExpansionAnimationTimer->cancel();
  motion_.windowExpansionAnimationTimer.reset();
  motion_.isAnimatingWindowExpansion = false;
  expansionTransition_.reset();
}

WindowLayout::SinglePassResult WindowLayout::setWindowFrameSinglePass(
    const AXElementRef& window, const Rect& frame, std::optional<Point>& previousOrigin,
    std::optional<Size>& previousSize, std::optional<double> desktopTop) {
  // Puts the flag back as it was, so a nested write leaves an outer one's mark.
  struct FlagRestore {
    bool& flag;
    bool previous;
    ~FlagRestore() { flag = previous; }
  } restore{motion_.isSettingWindowFrame, motion_.isSettingWindowFrame};
  motion_.isSettingWindowFrame = true;
  motion_.lastProgrammaticFrameSetTime = mainQueue().now();

  const double top = desktopTop.value_or(primaryScreenTop(screens().screens()));
  const Point position{frame.minX(), top - frame.maxY()};
  const Size size{frame.width(), frame.height()};
  const bool positionChanged = !previousOrigin ||
                               std::abs(previousOrigin->x - position.x) >= kAttributeThreshold ||
                               std::abs(previousOrigin->y - position.y) >= kAttributeThreshold;
  const bool sizeChanged = !previousSize ||
                           std::abs(previousSize->width - size.width) >= kAttributeThreshold ||
                           std::abs(previousSize->height - size.height) >= kAttributeThreshold;
  const bool leftOrUp = previousOrigin && (position.x < previousOrigin->x - kLeftOrUpThreshold ||
                                           position.y < previousOrigin->y - kLeftOrUpThreshold);
  SinglePassResult result{!positionChanged, !sizeChanged};
  if (!window) return result;

  auto writePosition = [&] {
    if (!positionChanged) return;
    if (window->setPoint(ax::kPosition, position) != AXError::success) return;
    previousOrigin = position;
    result.positionApplied = true;
  };
  auto writeSize = [&] {
    if (!sizeChanged) return;
    if (window->setSize(ax::kSize, size) != AXError::success) return;
    previousSize = size;
    result.sizeApplied = true;
  };
  if (leftOrUp) {
    writePosition();
    writeSize();
  } else {
    writeSize();
    writePosition();
  }
  return result;
}

}  // namespace tessellon
