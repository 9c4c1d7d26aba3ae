// Deferred work and time. Every delay, debounce, timer and timestamp in the
// program goes through these interfaces so that tests can drive time by hand
// and the self-test can hold scheduled work without running it.
//
//   MainQueue        work on the main thread: now, after a delay (cancellable), repeating
//   BackgroundQueue  utility work off the main thread; results go back through a MainQueue
//
// Implementations: the Qt event loop (the program), a manual clock (unit tests)
// and a holding queue that never runs anything (the self-test).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace tessellon {

// A cancellable unit of deferred work. Cancelling before it runs means it never runs.
class WorkItem {
 public:
  void cancel() { cancelled_.store(true); }
  bool isCancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};
using WorkItemPtr = std::shared_ptr<WorkItem>;

// A copy of `work` for more than one path to call: the first call runs it,
// later ones do nothing.
inline std::function<void()> onlyOnce(std::function<void()> work) {
  auto pending = std::make_shared<std::function<void()>>(std::move(work));
  return [pending] {
    if (auto run = std::exchange(*pending, nullptr)) run();
  };
}

// A timer firing every `interval` seconds until invalidated. `tolerance` is the
// slack the system may add to save wake-ups.
class RepeatingTimer {
 public:
  RepeatingTimer(double interval, double tolerance) : interval_(interval), tolerance_(tolerance) {}
  virtual ~RepeatingTimer() = default;
  virtual void invalidate() = 0;
  virtual bool isValid() const = 0;
  double interval() const { return interval_; }
  double tolerance() const { return tolerance_; }

 private:
  double interval_;
  double tolerance_;
};
using RepeatingTimerPtr = std::shared_ptr<RepeatingTimer>;

class MainQueue {
 public:
  virtual ~MainQueue() = default;

  // Runs `work` on the main thread soon, after work already queued. Safe from any thread.
  virtual void async(std::function<void()> work) = 0;

  // Runs `work` on the main thread after `seconds`; the returned item cancels it.
  virtual WorkItemPtr asyncAfter(double seconds, std::function<void()> work) = 0;

  // Runs `work` on the main thread every `interval` seconds until the timer is invalidated.
  virtual RepeatingTimerPtr scheduleRepeating(double interval, double tolerance,
                                              std::function<void()> work) = 0;

  // Monotonic seconds, for intervals and debounces.
  virtual double now() const = 0;

  // Wall-clock seconds since 1970, for dates shown or stored.
  virtual double wallTime() const = 0;
};

class BackgroundQueue {
 public:
  virtual ~BackgroundQueue() = default;
  // Runs `work` on a utility thread. `work` receives copies only; it hands
  // results back through MainQueue::async.
  virtual void run(std::function<void()> work) = 0;
};

// Runs `compute` in the background and `deliver` with its result on the main queue.
template <typename Compute, typename Deliver>
void computeThenDeliver(BackgroundQueue& background, MainQueue& main, Compute compute,
                        Deliver deliver) {
  background.run([&main, compute = std::move(compute), deliver = std::move(deliver)]() mutable {
    auto result = compute();
    main.async([deliver = std::move(deliver), result = std::move(result)]() mutable {
      deliver(std::move(result));
    });
  });
}

// The process-wide queues. The program installs the Qt ones at start; tests
// and the self-test install theirs. Both default to holding queues.
MainQueue& mainQueue();
BackgroundQueue& backgroundQueue();
std::shared_ptr<MainQueue> sharedMainQueue();
void installQueues(std::shared_ptr<MainQueue> main, std::shared_ptr<BackgroundQueue> background);

}  // namespace tessellon
