#include "platform/qt/ui_animations.h"

#include <algorithm>
#include <cmath>

namespace tessellon::ui {

namespace {

double bezier(double a, double b, double t) {
  // One coordinate of the curve with end points 0 and 1.
  const double u = 1 - t;
  return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

}  // namespace

double TimingFunction::progress(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  if (t == 0 || t == 1) return t;
  // Find the curve parameter whose x is t by bisection (x grows with the
  // parameter for control points inside 0..1), then read its y.
  double lo = 0, hi = 1, s = t;
  for (int i = 0; i < 50; ++i) {
    s = (lo + hi) / 2;
    const double x = bezier(c1x, c2x, s);
    if (std::abs(x - t) < 1e-7) break;
    (x < t ? lo : hi) = s;
  }
  return bezier(c1y, c2y, s);
}

AnimationRegistry& AnimationRegistry::shared() {
  static AnimationRegistry registry;
  return registry;
}

void AnimationRegistry::add(const void* owner, const std::string& key, Animation animation) {
  const Key k{owner, key};
  if (auto old = running_.find(k); old != running_.end()) finish(k, old->second.serial, false);
  if (animation.duration <= 0) {
    if (animation.apply) animation.apply(animation.toValue);
    if (animation.completion) animation.completion(true);
    return;
  }
  Running run{std::move(animation), mainQueue().now(), nextSerial_++};
  const double from = run.animation.fromValue;
  auto apply = run.animation.apply;
  running_[k] = std::move(run);
  if (apply) apply(from);
  ensureTimer();
}

void AnimationRegistry::remove(const void* owner, const std::string& key) {
  const Key k{owner, key};
  if (auto it = running_.find(k); it != running_.end()) finish(k, it->second.serial, false);
}

void AnimationRegistry::removeAll(const void* owner) {
  for (const auto& key : animationKeys(owner)) remove(owner, key);
}

bool AnimationRegistry::hasAnimation(const void* owner, const std::string& key) const {
  return running_.count(Key{owner, key}) != 0;
}

std::vector<std::string> AnimationRegistry::animationKeys(const void* owner) const {
  std::vector<std::string> keys;
  for (auto it = running_.lower_bound(Key{owner, std::string()});
       it != running_.end() && it->first.first == owner; ++it)
    keys.push_back(it->first.second);
  return keys;
}

bool AnimationRegistry::hasPendingAnimations(const void* owner) const {
  auto it = running_.lower_bound(Key{owner, std::string()});
  return it != running_.end() && it->first.first == owner;
}

void AnimationRegistry::tick() {
  const double now = mainQueue().now();
  // Callbacks may add or remove animations: walk a copy of the keys and
  // skip any that changed meanwhile.
  std::vector<std::pair<Key, uint64_t>> current;
  for (const auto& [key, run] : running_) current.emplace_back(key, run.serial);
  for (const auto& [key, serial] : current) {
    auto it = running_.find(key);
    if (it == running_.end() || it->second.serial != serial) continue;
    const Animation& a = it->second.animation;
    const double t = std::clamp((now - it->second.beginTime) / a.duration, 0.0, 1.0);
    const double value = a.fromValue + (a.toValue - a.fromValue) * a.timing.progress(t);
    auto apply = a.apply;
    if (apply) apply(t >= 1 ? a.toValue : value);
    if (t >= 1) finish(key, serial, true);
  }
}

void AnimationRegistry::finish(const Key& key, uint64_t serial, bool finished) {
  auto it = running_.find(key);
  if (it == running_.end() || it->second.serial != serial) return;
  auto completion = std::move(it->second.animation.completion);
  running_.erase(it);
  if (running_.empty() && timer_) {
    // Nothing left to step: no frame ticks while idle.
    timer_->invalidate();
    timer_.reset();
  }
  if (completion) completion(finished);
}

void AnimationRegistry::ensureTimer() {
  // A timer of a queue that was since replaced (tests install one each) never fires.
  if (timer_ && timer_->isValid() && timerQueue_.lock() == sharedMainQueue()) return;
  if (timer_) timer_->invalidate();
  timerQueue_ = sharedMainQueue();
  timer_ = mainQueue().scheduleRepeating(kFrameInterval, 0, [this] { tick(); });
}

}  // namespace tessellon::ui
