// A main queue on a hand-driven clock, and a background queue that runs its
// work only when asked. Tests advance time explicitly; due work runs in time
// order, items due at the same time in the order they were scheduled.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "platform/dispatch.h"

namespace tessellon {

class ManualMainQueue : public MainQueue, public std::enable_shared_from_this<ManualMainQueue> {
 public:
  explicit ManualMainQueue(double startWallTime = 1'800'000'000.0) : wallBase_(startWallTime) {}

  void async(std::function<void()> work) override;
  WorkItemPtr asyncAfter(double seconds, std::function<void()> work) override;
  RepeatingTimerPtr scheduleRepeating(double interval, double tolerance,
                                      std::function<void()> work) override;
  double now() const override { return now_; }
  double wallTime() const override { return wallBase_ + now_; }

  // Runs everything due now (including work that due work schedules for now).
  // Returns how many items ran.
  int runPending();
  // Moves the clock forward by `seconds`, running due work in time order.
  int advance(double seconds);
  // Number of scheduled, uncancelled items.
  size_t pendingCount() const;
  // When the next uncancelled item is due (none when nothing waits): a loop
  // driving the queue on the real clock sleeps until then, as the program's
  // main loop sleeps until its next timer.
  std::optional<double> nextDue();

 private:
  struct Entry {
    WorkItemPtr item;
    std::function<void()> work;
  };
  // Takes the earliest item due by `limit`: none was due, it had been
  // cancelled (dropped), or it ran.
  enum class Taken { none, cancelled, ran };
  Taken runNextDueBy(double limit);

  double now_ = 0;
  double wallBase_;
  uint64_t nextSequence_ = 0;
  // Ordered by due time, then by when scheduled: the first is the next to
  // run. (A search through every entry for each item run made a pass of a
  // test or benchmark with many timers pending cost time in their number.)
  std::map<std::pair<double, uint64_t>, Entry> entries_;
  mutable std::recursive_mutex mutex_;
};

class ManualBackgroundQueue : public BackgroundQueue {
 public:
  void run(std::function<void()> work) override;
  // Runs the queued work (and work it queues) on the calling thread.
  int runAll();
  size_t pendingCount() const;

 private:
  std::deque<std::function<void()>> queue_;
  mutable std::mutex mutex_;
};

// Queues that accept work and never run it: the self-test schedules without effects.
class HoldingMainQueue : public MainQueue {
 public:
  void async(std::function<void()>) override { ++held_; }
  WorkItemPtr asyncAfter(double, std::function<void()>) override;
  RepeatingTimerPtr scheduleRepeating(double interval, double tolerance,
                                      std::function<void()>) override;
  double now() const override;
  double wallTime() const override;
  int heldCount() const { return held_; }

 private:
  std::atomic<int> held_{0};
};

class HoldingBackgroundQueue : public BackgroundQueue {
 public:
  void run(std::function<void()>) override { ++held_; }
  int heldCount() const { return held_; }

 private:
  std::atomic<int> held_{0};
};

}  // namespace tessellon
