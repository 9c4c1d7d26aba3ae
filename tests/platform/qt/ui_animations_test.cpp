// Animations by key on the manual clock: values per frame, replacement by
// key, removal, completion, and "no pending animation".
#include "platform/qt/ui_animations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch_manual.h"

namespace tessellon::ui {
namespace {

// Drives the shared animation registry by a hand-advanced clock: a test adds animations under an
// owner's address and a key, moves the queue's time forward, then reads the values and completion
// flags that the callbacks recorded. The registry outlives each test, so the fixture installs
// fresh manual queues first, and afterwards clears both owners before it puts the earlier main
// queue back. The last test needs no registry and samples the timing curves directly.
class UIAnimations : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = sharedMainQueue();
    queue = std::make_shared<ManualMainQueue>();
    installQueues(queue, std::make_shared<ManualBackgroundQueue>());
  }
  void TearDown() override {
    registry().removeAll(&ownerA);
    registry().removeAll(&ownerB);
    installQueues(saved, std::make_shared<ManualBackgroundQueue>());
  }
  static AnimationRegistry& registry() { return AnimationRegistry::shared(); }

  // Builds a run from 0 to 10 that logs every applied value and every completion flag. The
  // callbacks hold references, so both vectors must outlive the animation, and that includes its
  // removal, which also calls the completion.
  Animation linear(double duration, std::vector<double>& values, std::vector<bool>& ends) {
    Animation a;
    a.duration = duration;
    a.fromValue = 0;
    a.toValue = 10;
    a.timing = TimingFunction::linear();
    a.apply = [&values](double v) { values.push_back(v); };
    a.completion = [&ends](bool finished) { ends.push_back(finished); };
    return a;
  }

  std::shared_ptr<MainQueue> saved;
  std::shared_ptr<ManualMainQueue> queue;
  // Only the addresses of these two matter to the tests: they stand for two distinct owners.
  int ownerA = 0;
  int ownerB = 0;
};

TEST_F(UIAnimations, RunsFromStartToEndOnTheMainQueueClockAndThenIsGone) {
  std::vector<double> values;
  std::vector<bool> ends;
  registry().add(&ownerA, "position", linear(0.2, values, ends));
  ASSERT_EQ(values, std::vector<double>{0}) << "the start value applies at once";
  EXPECT_TRUE(registry().hasAnimation(&ownerA, "position"));
  EXPECT_TRUE(registry().hasPendingAnimations(&ownerA));
  EXPECT_TRUE(registry().hasPendingAnimations());
  EXPECT_FALSE(registry().hasPendingAnimations(&ownerB));

  queue->advance(0.1);
  ASSERT_GE(values.size(), 2u);
  // Half of 0.2 s on a linear curve gives 10 * 0.5 = 5. Values arrive on frame ticks, so the
  // tolerance of 0.9 admits a last frame up to 0.018 s away from the half-way time.
  EXPECT_NEAR(values.back(), 5, 0.9) << "half way after half the time";
  EXPECT_TRUE(ends.empty());

  // The clock now stands at 0.25 s, past the end at 0.2 s. The last value must be exactly 10, not
  // merely what the last frame before the end came to.
  queue->advance(0.15);
  EXPECT_EQ(values.back(), 10);
  EXPECT_EQ(ends, std::vector<bool>{true});
  EXPECT_FALSE(registry().hasAnimation(&ownerA, "position"));
  EXPECT_FALSE(registry().hasPendingAnimations());

  const size_t applied = values.size();
  queue->advance(1);
  EXPECT_EQ(values.size(), applied) << "nothing runs once it ended";
  EXPECT_EQ(queue->pendingCount(), 0u) << "no frame ticks while idle";
}

TEST_F(UIAnimations, SameKeyReplacesAndOtherKeysRunSideBySide) {
  std::vector<double> first, second, other;
  std::vector<bool> firstEnds, secondEnds, otherEnds;
  registry().add(&ownerA, "knob", linear(0.3, first, firstEnds));
  registry().add(&ownerA, "track", linear(0.3, other, otherEnds));
  // The same key under another owner is a separate animation. It shares its vectors with "track",
  // so otherEnds has to collect two entries.
  registry().add(&ownerB, "knob", linear(0.3, other, otherEnds));
  queue->advance(0.1);
  // The replacement starts its own 0.3 s at 0.1 s and so ends at 0.4 s. The advance to 0.6 s below
  // passes that as well as the end of the other two at 0.3 s.
  registry().add(&ownerA, "knob", linear(0.3, second, secondEnds));

  EXPECT_EQ(firstEnds, std::vector<bool>{false}) << "the replaced one ends unfinished";
  // The order counts in this comparison: "knob" comes first although it was added again after
  // "track".
  EXPECT_EQ(registry().animationKeys(&ownerA), (std::vector<std::string>{"knob", "track"}));
  EXPECT_EQ(registry().animationKeys(&ownerB), std::vector<std::string>{"knob"});

  const size_t firstCount = first.size();
  queue->advance(0.5);
  EXPECT_EQ(first.size(), firstCount) << "a replaced animation is never stepped again";
  EXPECT_EQ(secondEnds, std::vector<bool>{true});
  EXPECT_EQ(otherEnds, (std::vector<bool>{true, true}));
  EXPECT_FALSE(registry().hasPendingAnimations());

  registry().add(&ownerB, "knob", linear(0.3, other, otherEnds));
  EXPECT_TRUE(registry().hasPendingAnimations(&ownerB));
  EXPECT_FALSE(registry().hasPendingAnimations(&ownerA)) << "another owner's do not count";
  registry().remove(&ownerB, "knob");
}

TEST_F(UIAnimations, RemovalEndsUnfinishedWithoutTheEndValue) {
  std::vector<double> values;
  std::vector<bool> ends;
  registry().add(&ownerA, "opacity", linear(0.3, values, ends));
  registry().add(&ownerA, "frame", linear(0.3, values, ends));
  registry().remove(&ownerA, "opacity");
  EXPECT_EQ(ends, std::vector<bool>{false});
  EXPECT_TRUE(registry().hasPendingAnimations(&ownerA));
  registry().removeAll(&ownerA);
  EXPECT_EQ(ends, (std::vector<bool>{false, false}));
  EXPECT_FALSE(registry().hasPendingAnimations());
  // The clock never moves in this test, so a 10 could only come from a removal that applied the
  // end value.
  EXPECT_EQ(std::count(values.begin(), values.end(), 10.0), 0);
  registry().remove(&ownerA, "opacity");  // removing what is gone does nothing
  EXPECT_EQ(ends.size(), 2u);
}

TEST_F(UIAnimations, ZeroDurationAppliesTheEndAtOnce) {
  std::vector<double> values;
  std::vector<bool> ends;
  registry().add(&ownerA, "knob", linear(0, values, ends));
  // A single entry: the start value 0 is not applied first, and both callbacks have run by the
  // time add returns, with no advance of the clock.
  EXPECT_EQ(values, std::vector<double>{10});
  EXPECT_EQ(ends, std::vector<bool>{true});
  EXPECT_FALSE(registry().hasPendingAnimations());
}

TEST_F(UIAnimations, CompletionMayStartTheNextAnimation) {
  std::vector<double> values;
  std::vector<bool> ends;
  Animation first = linear(0.1, values, ends);
  // This takes the place of the completion set by linear(), so ends records the follow-up alone.
  // It calls add under the key that is just finishing, so the registry must have let go of the old
  // entry by then, or clearing that key afterwards would drop the new animation.
  first.completion = [&](bool) { registry().add(&ownerA, "knob", linear(0.1, values, ends)); };
  registry().add(&ownerA, "knob", std::move(first));
  // This passes the first end at 0.1 s but not the follow-up's, which cannot come before 0.2 s.
  // The next advance, to 0.35 s, passes that too.
  queue->advance(0.15);
  EXPECT_TRUE(registry().hasAnimation(&ownerA, "knob")) << "the follow-up runs";
  queue->advance(0.2);
  EXPECT_EQ(ends, std::vector<bool>{true});
  EXPECT_FALSE(registry().hasPendingAnimations());
}

TEST_F(UIAnimations, StillRunsAfterTheQueueIsReplaced) {
  std::vector<double> values;
  std::vector<bool> ends;
  registry().add(&ownerA, "knob", linear(0.1, values, ends));
  // Removed before the swap, so the registry has already worked with the old queue when the new
  // one arrives. This accounts for the false that leads ends from here on.
  registry().remove(&ownerA, "knob");
  auto next = std::make_shared<ManualMainQueue>();
  installQueues(next, std::make_shared<ManualBackgroundQueue>());
  registry().add(&ownerA, "knob", linear(0.1, values, ends));
  next->advance(0.2);
  EXPECT_EQ(ends, (std::vector<bool>{false, true}));

  // Replaced while one still runs: the frames come from the new queue.
  registry().add(&ownerA, "knob", linear(0.1, values, ends));
  auto third = std::make_shared<ManualMainQueue>();
  installQueues(third, std::make_shared<ManualBackgroundQueue>());
  // The animation of ownerA began under the previous queue, which is never advanced again. Adding
  // one for ownerB after the swap must bring both onto the third queue, whose single advance then
  // finishes them and adds the last two true entries.
  registry().add(&ownerB, "knob", linear(0.1, values, ends));
  third->advance(0.4);
  EXPECT_EQ(ends, (std::vector<bool>{false, true, true, true}));
  EXPECT_FALSE(registry().hasPendingAnimations());
}

TEST(UITimingFunction, CurvesHaveTheirShape) {
  struct Case {
    const char* name;
    TimingFunction f;
    double at, expected;
  };
  const Case cases[] = {
      {"linear", TimingFunction::linear(), 0.3, 0.3},
      {"ease in-out middle", TimingFunction::easeInEaseOut(), 0.5, 0.5},
      {"ends", TimingFunction::easeInEaseOut(), 1, 1},
      {"start", TimingFunction::easeIn(), 0, 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.f.progress(c.at), c.expected, 1e-4) << c.name;
  // Comparing with the straight line checks the shape without fixing exact values: easing in lags
  // behind it, easing out runs ahead, and the combined curve lags early and leads late.
  EXPECT_LT(TimingFunction::easeIn().progress(0.25), 0.25);
  EXPECT_GT(TimingFunction::easeOut().progress(0.25), 0.25);
  EXPECT_LT(TimingFunction::easeInEaseOut().progress(0.2), 0.2);
  EXPECT_GT(TimingFunction::easeInEaseOut().progress(0.8), 0.8);
  // A curve symmetric about its middle satisfies p(t) + p(1 - t) = 1, tried here with t = 0.25.
  EXPECT_NEAR(TimingFunction::easeInEaseOut().progress(0.25) +
                  TimingFunction::easeInEaseOut().progress(0.75),
              1, 1e-4)
      << "symmetric";
}

}  // namespace
}  // namespace tessellon::ui
