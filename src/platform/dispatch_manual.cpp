// Manual and holding queues.
#include "platform/dispatch_manual.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "base/log.h"

namespace tessellon {
namespace {

// Stores scheduled work until a caller asks for it to run, or drops it unrun, and keeps the
// process-wide pair of queues. The manual main queue sorts entries by due time, and both
// runPending and advance take them one by one through runNextDueBy, which moves the clock to each
// due time. A repeating timer is a chain of single entries, each firing queuing the next. The
// holding queues stay in place until installQueues replaces them.
class SimpleTimer : public RepeatingTimer {
 public:
  using RepeatingTimer::RepeatingTimer;
  void invalidate() override { valid_ = false; }
  bool isValid() const override { return valid_; }

 private:
  std::atomic<bool> valid_{true};
};

}  // namespace

void ManualMainQueue::async(std::function<void()> work) { asyncAfter(0, std::move(work)); }

WorkItemPtr ManualMainQueue::asyncAfter(double seconds, std::function<void()> work) {
  std::lock_guard lock(mutex_);
  auto item = std::make_shared<WorkItem>();
  // Clamping a negative delay to zero keeps the due time from falling before now. The sequence
  // number makes each key unique, so items due at the same moment all stay in the map.
  entries_.emplace(std::pair{now_ + std::max(0.0, seconds), nextSequence_++},
                   Entry{item, std::move(work)});
  return item;
}

RepeatingTimerPtr ManualMainQueue::scheduleRepeating(double interval, double tolerance,
                                                     std::function<void()> work) {
  auto timer = std::make_shared<SimpleTimer>(interval, tolerance);
  std::weak_ptr<SimpleTimer> weak = timer;
  // Only the queued entry owns the firing function; it holding itself would
  // never be freed.
  auto fire = std::make_shared<std::function<void()>>();
  std::weak_ptr<std::function<void()>> weakFire = fire;
  *fire = [this, weak, interval, work = std::move(work), weakFire]() {
    auto t = weak.lock();
    // The timer is held weakly, so dropping the last pointer to it ends the firing just as
    // invalidate does. The entry already queued still runs, as a no-op, and is counted as run.
    if (!t || !t->isValid()) return;
    work();
    auto self = weakFire.lock();  // held by the entry that is running
    // Checked again because the work may have invalidated its own timer. The next due time counts
    // from the clock at this firing: with an interval of 2 from time 0, advance(5) fires at 2 and
    // 4 and leaves an entry at 6.
    if (self && t->isValid()) asyncAfter(interval, [self] { (*self)(); });
  };
  asyncAfter(interval, [fire] { (*fire)(); });
  return timer;
}

ManualMainQueue::Taken ManualMainQueue::runNextDueBy(double limit) {
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    auto first = entries_.begin();
    if (first == entries_.end()) return Taken::none;
    const double due = first->first.first;  // the key: due time, then scheduling order
    Entry& entry = first->second;
    if (due > limit) return Taken::none;
    // The work sees now() at its own due time; max keeps an overdue item from turning the clock
    // back.
    now_ = std::max(now_, due);
    bool cancelled = entry.item->isCancelled();
    if (!cancelled) work = std::move(entry.work);
    entries_.erase(first);
    if (cancelled) return Taken::cancelled;
  }
  work();
  return Taken::ran;
}

int ManualMainQueue::runPending() {
  int ran = 0;
  for (Taken taken; (taken = runNextDueBy(now_)) != Taken::none;) ran += taken == Taken::ran;
  return ran;
}

int ManualMainQueue::advance(double seconds) {
  double target = now_ + std::max(0.0, seconds);
  int ran = 0;
  for (Taken taken; (taken = runNextDueBy(target)) != Taken::none;) ran += taken == Taken::ran;
  // The last item may fall short of the target: with one item due at 1, advance(3) runs it at 1
  // and ends at 3.
  now_ = target;
  return ran;
}

size_t ManualMainQueue::pendingCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) {
    return !e.second.item->isCancelled();
  }));
}

std::optional<double> ManualMainQueue::nextDue() {
  std::lock_guard lock(mutex_);
  // Cancelled items would wake the loop for nothing: dropped as they come first.
  while (!entries_.empty() && entries_.begin()->second.item->isCancelled())
    entries_.erase(entries_.begin());
  if (entries_.empty()) return std::nullopt;
  return entries_.begin()->first.first;
}

void ManualBackgroundQueue::run(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
}

int ManualBackgroundQueue::runAll() {
  int ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the lock, because this mutex is not recursive and the work may call run on the
    // same queue.
    work();
    ++ran;
  }
}

size_t ManualBackgroundQueue::pendingCount() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

WorkItemPtr HoldingMainQueue::asyncAfter(double, std::function<void()>) {
  ++held_;
  return std::make_shared<WorkItem>();
}

RepeatingTimerPtr HoldingMainQueue::scheduleRepeating(double interval, double tolerance,
                                                      std::function<void()>) {
  ++held_;
  return std::make_shared<SimpleTimer>(interval, tolerance);
}

double HoldingMainQueue::now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double HoldingMainQueue::wallTime() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Process-wide queues.
namespace {
// Function-local statics are built on first use, so the mutex and the slots are ready even for
// calls made while globals are being initialised.
std::mutex& installMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<MainQueue>& mainSlot() {
  static std::shared_ptr<MainQueue> q = std::make_shared<HoldingMainQueue>();
  return q;
}
std::shared_ptr<BackgroundQueue>& backgroundSlot() {
  static std::shared_ptr<BackgroundQueue> q = std::make_shared<HoldingBackgroundQueue>();
  return q;
}
}  // namespace

MainQueue& mainQueue() { return *sharedMainQueue(); }

namespace {
// Log stamps read the main queue's clock, so tests that drive time see it.
const bool kLogClockInstalled = (setLogClock([] { return mainQueue().wallTime(); }), true);
}  // namespace

std::shared_ptr<MainQueue> sharedMainQueue() {
  std::lock_guard lock(installMutex());
  return mainSlot();
}

BackgroundQueue& backgroundQueue() {
  std::lock_guard lock(installMutex());
  return *backgroundSlot();
}

void installQueues(std::shared_ptr<MainQueue> main, std::shared_ptr<BackgroundQueue> background) {
  std::lock_guard lock(installMutex());
  // A null argument leaves its slot unchanged, so one queue can be replaced alone.
  if (main) mainSlot() = std::move(main);
  if (background) backgroundSlot() = std::move(background);
}

}  // namespace tessellon
