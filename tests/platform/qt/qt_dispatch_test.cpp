// The program's main queue on Qt's event loop: work runs in order, delayed
// work waits its delay and never runs once cancelled, and an invalidated
// repeating timer stops for good.
#include "platform/qt/qt_dispatch.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <functional>
#include <vector>

#include "support/ui_test_support.h"

namespace tessellon {
namespace {

// Runs Qt's event loop for `seconds`, or until `done` holds.
void spin(
    double seconds, const std::function<bool()>& done = [] { return false; }) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < seconds * 1000 && !done())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class QtMainQueueTest : public ::testing::Test {
 protected:
  QtMainQueue queue{&testing::qtApplication()};
};

TEST_F(QtMainQueueTest, WorkRunsInTheOrderItWasQueued) {
  std::vector<int> order;
  for (int i = 1; i <= 3; ++i) queue.async([&order, i] { order.push_back(i); });
  EXPECT_TRUE(order.empty()) << "nothing runs inside the call";
  spin(2, [&] { return order.size() == 3; });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(QtMainQueueTest, DelayedWorkWaitsItsDelayAndNeverRunsOnceCancelled) {
  bool late = false, cancelled = false;
  queue.asyncAfter(0.3, [&] { late = true; });
  WorkItemPtr item = queue.asyncAfter(0.05, [&] { cancelled = true; });
  item->cancel();
  spin(0.1);
  EXPECT_FALSE(late) << "a timer never fires early";
  spin(3, [&] { return late; });
  EXPECT_TRUE(late);
  spin(0.1);
  EXPECT_FALSE(cancelled);
}

TEST_F(QtMainQueueTest, AnInvalidatedRepeatingTimerStopsFiring) {
  int fired = 0;
  RepeatingTimerPtr timer = queue.scheduleRepeating(0.02, 0, [&] { ++fired; });
  EXPECT_TRUE(timer->isValid());
  spin(3, [&] { return fired >= 2; });
  ASSERT_GE(fired, 2) << "it repeats";
  timer->invalidate();
  EXPECT_FALSE(timer->isValid());
  const int firedBefore = fired;
  spin(0.2);
  EXPECT_EQ(fired, firedBefore);
}

}  // namespace
}  // namespace tessellon
