// Animations by key, in one registry for the whole process: each animation
// belongs to an owner (a view, a panel) under the key the behaviour gives it,
// runs on the main queue's clock (so tests step it by hand and the self-test
// holds it), and can be asked about: which keys an owner runs, and whether
// any animation is pending at all. Adding an animation under a key that
// already runs replaces it, the way a layer replaces an animation by key.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch.h"

namespace tessellon::ui {

// Timing curves as cubic Béziers through (0,0) and (1,1).
struct TimingFunction {
  double c1x = 0, c1y = 0, c2x = 1, c2y = 1;
  static TimingFunction linear() { return {0, 0, 1, 1}; }
  static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
  static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
  static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
  // The curve's progress at time fraction `t` (0 to 1).
  double progress(double t) const;
  bool operator==(const TimingFunction&) const = default;
};

struct Animation {
  double duration = 0.25;  // seconds
  double fromValue = 0;
  double toValue = 1;
  TimingFunction timing = TimingFunction::easeInEaseOut();
  // Called with each value, the first at once, the last with `toValue`.
  std::function<void(double)> apply;
  // Called once when the animation ends: true when it ran to the end, false
  // when it was removed or replaced first.
  std::function<void(bool finished)> completion;
};

class AnimationRegistry {
 public:
  // Frames per second of the shared tick.
  static constexpr double kFrameInterval = 1.0 / 60.0;

  static AnimationRegistry& shared();

  // Starts `animation` for `owner` under `key`, replacing (and completing
  // with false) one that runs under the same key. A duration of 0 or less
  // applies the end value and completes at once.
  void add(const void* owner, const std::string& key, Animation animation);
  // Ends the animation without applying its end value; completion gets false.
  void remove(const void* owner, const std::string& key);
  void removeAll(const void* owner);

  bool hasAnimation(const void* owner, const std::string& key) const;
  // The owner's running keys, in key order.
  std::vector<std::string> animationKeys(const void* owner) const;
  // Whether the owner, or anything at all, still animates.
  bool hasPendingAnimations(const void* owner) const;
  bool hasPendingAnimations() const { return !running_.empty(); }

  // Runs one frame now: every animation gets its value for the current time
  // and those past their end finish. The shared timer calls it.
  void tick();

 private:
  struct Running {
    Animation animation;
    double beginTime = 0;
    uint64_t serial = 0;
  };
  using Key = std::pair<const void*, std::string>;
  void finish(const Key& key, uint64_t serial, bool finished);
  void ensureTimer();

  std::map<Key, Running> running_;
  uint64_t nextSerial_ = 1;
  RepeatingTimerPtr timer_;
  std::weak_ptr<MainQueue> timerQueue_;
};

}  // namespace tessellon::ui
