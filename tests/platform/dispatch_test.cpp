// The manual clock: due work in time order, same-time work in scheduling
// order, cancelled work never runs, repeating timers, background hand-back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch_manual.h"

namespace tessellon {
namespace {

// Checks queues that a test drives by hand: scheduling only records work, which runs when the test
// calls advance or runPending on the main queue or runAll on the background one. The main queue
// keeps its own clock, and advance steps it through the due times in order and returns how many
// items ran. Handles from scheduling calls cancel an item or stop a timer. The holding variants at
// the end accept work and count it without running it.
TEST(ManualMainQueue, RunsDueWorkInTimeOrderThenSchedulingOrder) {
  ManualMainQueue q;
  std::vector<std::string> ran;
  q.asyncAfter(0.30, [&] { ran.push_back("c@0.30"); });
  q.asyncAfter(0.10, [&] { ran.push_back("a@0.10"); });
  q.asyncAfter(0.10, [&] { ran.push_back("b@0.10"); });
  q.async([&] { ran.push_back("now"); });
  q.asyncAfter(-1.0, [&] { ran.push_back("past"); });  // due now, after what came first
  q.asyncAfter(2.0, [&] { ran.push_back("late"); });

  EXPECT_EQ(q.advance(0.5), 5);
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "past", "a@0.10", "b@0.10", "c@0.30"}));
  EXPECT_DOUBLE_EQ(q.now(), 0.5);
  EXPECT_EQ(q.pendingCount(), 1u);
}

TEST(ManualMainQueue, CancelledItemNeverRuns) {
  ManualMainQueue q;
  int runs = 0;
  auto item = q.asyncAfter(0.08, [&] { ++runs; });
  item->cancel();
  // Even a delay of 0 leaves time to cancel through the returned handle, because nothing runs
  // inside the scheduling call.
  q.asyncAfter(0, [&] { ++runs; })->cancel();
  EXPECT_EQ(q.pendingCount(), 0u) << "a cancelled item is not pending";
  EXPECT_EQ(q.runPending(), 0) << "a cancelled item is not counted as run";
  EXPECT_EQ(q.advance(1.0), 0);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(q.pendingCount(), 0u);
}

TEST(ManualMainQueue, NextDueIsTheEarliestItemNotCancelled) {
  ManualMainQueue q;
  EXPECT_EQ(q.nextDue(), std::nullopt) << "nothing waits";
  q.asyncAfter(0.5, [] {});
  q.asyncAfter(0.2, [] {})->cancel();
  auto soonest = q.asyncAfter(0.1, [] {});
  // The clock starts at 0, so the due time is exactly 0.1 and needs no tolerance.
  EXPECT_EQ(q.nextDue(), 0.1);
  soonest->cancel();
  EXPECT_EQ(q.nextDue(), 0.5) << "cancelled items are passed over";
  EXPECT_EQ(q.pendingCount(), 1u);
  q.advance(0.3);
  EXPECT_EQ(q.nextDue(), 0.5) << "the due time stays on the queue's clock";
  // The clock is now at about 0.6, past the item due at 0.5.
  q.advance(0.3);
  EXPECT_EQ(q.nextDue(), std::nullopt);
}

TEST(ManualMainQueue, WorkSeesTheClockAtItsDueTime) {
  ManualMainQueue q;
  std::vector<double> seen;
  q.asyncAfter(0.25, [&] {
    seen.push_back(q.now());
    // Scheduled while the clock reads 0.25, so it falls due at 0.5 and the same advance still
    // reaches it. If the clock jumped to 1.0 first, both readings would be wrong.
    q.asyncAfter(0.25, [&] { seen.push_back(q.now()); });
  });
  q.advance(1.0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_DOUBLE_EQ(seen[0], 0.25);
  EXPECT_DOUBLE_EQ(seen[1], 0.5);
}

TEST(ManualMainQueue, WorkQueuedForNowByDueWorkRunsInTheSamePass) {
  ManualMainQueue q;
  std::vector<int> order;
  q.async([&] {
    order.push_back(1);
    // Joins the queue behind the item that appends 2, which was already waiting, so the order is
    // 1, 2, 3 and the pass counts three runs.
    q.async([&] { order.push_back(3); });
  });
  q.async([&] { order.push_back(2); });
  EXPECT_EQ(q.runPending(), 3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualMainQueue, RepeatingTimerFiresEachIntervalUntilInvalidated) {
  ManualMainQueue q;
  int fires = 0;
  auto timer = q.scheduleRepeating(1.0, 0.1, [&] { ++fires; });
  EXPECT_DOUBLE_EQ(timer->interval(), 1.0);
  EXPECT_DOUBLE_EQ(timer->tolerance(), 0.1);
  // Fires at 1, 2 and 3; the next is due at 4, beyond 3.5. The tolerance does not shift these
  // times.
  q.advance(3.5);
  EXPECT_EQ(fires, 3);
  timer->invalidate();
  q.advance(5.0);
  EXPECT_EQ(fires, 3);
  EXPECT_FALSE(timer->isValid());
}

TEST(ManualMainQueue, AStoppedTimerReleasesItsWork) {
  struct Case {
    const char* what;
    bool invalidate;
  } cases[] = {{"invalidated", true}, {"dropped", false}};
  for (const auto& c : cases) {
    ManualMainQueue q;
    // The timer's work holds a copy of this pointer, so a use count back at 1 proves that the work
    // was destroyed and not merely silenced.
    auto captured = std::make_shared<int>(0);
    auto timer = q.scheduleRepeating(1.0, 0, [captured] { ++*captured; });
    q.advance(2.5);
    EXPECT_EQ(*captured, 2) << c.what;
    // A timer stops either by invalidate() or when its last handle goes, so a caller has to keep
    // the handle for as long as it wants the timer to fire.
    if (c.invalidate)
      timer->invalidate();
    else
      timer.reset();
    // Moves the clock from 2.5 to 3.5, across the firing that would have come at 3.
    q.advance(1.0);
    EXPECT_EQ(*captured, 2) << c.what;
    EXPECT_EQ(captured.use_count(), 1) << c.what << ": the work is still held";
  }
}

TEST(ManualMainQueue, WallTimeMovesWithTheClock) {
  ManualMainQueue q(1000.0);
  q.advance(2.5);
  EXPECT_DOUBLE_EQ(q.wallTime(), 1002.5);
}

TEST(ManualBackgroundQueue, ResultsComeBackThroughTheMainQueue) {
  auto main = std::make_shared<ManualMainQueue>();
  ManualBackgroundQueue background;
  int delivered = 0;
  computeThenDeliver(
      background, *main, [] { return 41 + 1; }, [&](int v) { delivered = v; });
  EXPECT_EQ(delivered, 0);
  // Runs the computation and only queues its result on the main queue, hence the second step
  // below.
  background.runAll();
  EXPECT_EQ(delivered, 0) << "delivery waits for the main queue";
  main->runPending();
  EXPECT_EQ(delivered, 42);
}

TEST(HoldingQueues, NeverRunAnything) {
  HoldingMainQueue main;
  HoldingBackgroundQueue background;
  bool ran = false;
  main.async([&] { ran = true; });
  auto item = main.asyncAfter(0, [&] { ran = true; });
  auto timer = main.scheduleRepeating(0.01, 0, [&] { ran = true; });
  background.run([&] { ran = true; });
  EXPECT_FALSE(ran);
  // Immediate work, delayed work and the timer each count as one held item.
  EXPECT_EQ(main.heldCount(), 3);
  EXPECT_EQ(background.heldCount(), 1);
  EXPECT_FALSE(item->isCancelled());
}

}  // namespace
}  // namespace tessellon
