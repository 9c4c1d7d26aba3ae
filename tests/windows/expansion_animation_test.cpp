// The expansion transition on the simulated desktop with the manual clock:
// the interpolated frames, the five steps one scheduled work item apart (the
// main queue runs other work between them), the cases applied at once,
// stopping and replacing a running transition, the order and skipping of a
// step's writes, and the final check of the last step.
#include "windows/expansion_animation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/defaults/user_defaults.h"
#include "platform/dispatch.h"
#include "windows/window_layout.h"
#include "windows/window_layout_fixture.h"

namespace tessellon {
namespace {

using testing::WindowLayoutTest;

struct TransitionCase {
  Rect from;
  Rect to;
  std::vector<Rect> steps;  // at 0.28, 0.56, 0.78, 0.92 and 1.0
  Rect atFifteenPercent;
};

// Origin and size are rounded separately, halves upward. In the last case at 0.78, y is 100 - 75 ×
// 0.78 = 41.5 and the height 600 + 275 × 0.78 = 814.5, giving 42 and 815, so the top edge lands on
// 857 and not on the exact 856.
TEST(InterpolatedTransitionFrameTest, WorkedTransitionsKeepStillEdgesAndStayInsideTheUnion) {
  const std::vector<TransitionCase> cases{
      // Expanding leftwards: the right edge stays at 1728, x never drops below 0.
      {{605, 0, 1123, 1060},
       {0, 0, 1728, 1060},
       {{436, 0, 1292, 1060},
        {266, 0, 1462, 1060},
        {133, 0, 1595, 1060},
        {48, 0, 1680, 1060},
        {0, 0, 1728, 1060}},
       {514, 0, 1214, 1060}},
      // And back.
      {{0, 0, 1728, 1060},
       {605, 0, 1123, 1060},
       {{169, 0, 1559, 1060},
        {339, 0, 1389, 1060},
        {472, 0, 1256, 1060},
        {557, 0, 1171, 1060},
        {605, 0, 1123, 1060}},
       {91, 0, 1637, 1060}},
      // Every edge moves.
      {{100, 100, 800, 600},
       {0, 25, 1440, 875},
       {{72, 79, 979, 677},
        {44, 58, 1158, 754},
        {22, 42, 1299, 815},
        {8, 31, 1389, 853},
        {0, 25, 1440, 875}},
       // 100 - 100 × 0.15, 100 - 75 × 0.15 = 88.75, 800 + 640 × 0.15, 600 + 275 × 0.15 = 641.25.
       {85, 89, 896, 641}},
  };
  for (const auto& c : cases) {
    // A case must list one rectangle for each fraction, since the index into steps is not
    // bounds-checked.
    for (size_t i = 0; i < kExpansionStepFractions.size(); ++i) {
      EXPECT_EQ(interpolatedTransitionFrame(c.from, c.to, kExpansionStepFractions[i]), c.steps[i])
          << i;
    }
    EXPECT_EQ(interpolatedTransitionFrame(c.from, c.to, 0.15), c.atFifteenPercent);
    // Progress outside 0...1 counts as its nearer end.
    EXPECT_EQ(interpolatedTransitionFrame(c.from, c.to, -0.5), c.from);
    EXPECT_EQ(interpolatedTransitionFrame(c.from, c.to, 1.7), c.to);
  }
}

TEST(InterpolatedTransitionFrameTest, SizesNeverDropBelowOnePoint) {
  // Halfway from 0 to 0.2 is 0.1, which would round to 0; the result is held at 1 point instead.
  const Rect frame = interpolatedTransitionFrame({10, 10, 0, 0}, {10, 10, 0.2, 0.2}, 0.5);
  EXPECT_EQ(frame.size.width, 1);
  EXPECT_EQ(frame.size.height, 1);
}

// The window stands at kFrom and the call log is empty when a test begins. Transitions animate
// under the standard settings domain, so tests that want steps open a ScopedSettingsDomain first;
// without it start() applies the target at once.
class ExpansionAnimationTest : public WindowLayoutTest {
 protected:
  void SetUp() override {
    WindowLayoutTest::SetUp();
    app = launch("Editor");
    win = open(app, kFrom);
    sim->setWindowServerConnection(7);
    // Work queued by launching and opening runs now, before the log is cleared, so that the calls
    // counted later come from the test itself.
    queue->runPending();
    sim->clearCalls();
  }
  WindowLayout& windows() { return manager->windows(); }
  std::optional<Rect> frame() const { return sim->windowFrame(win); }
  // Starts the transition from kFrom to kTo, counting its completions.
  void start(bool animated = true, double duration = kExpansionTransitionDuration, Rect to = kTo) {
    windows().animateWindowExpansionTransition(window(win), std::nullopt, kFrom, to, animated,
                                               duration, [this] { ++completions; });
  }

  // The same pair as the last interpolation case, so the frames expected below can be read off its
  // five steps.
  static inline const Rect kFrom{100, 100, 800, 600};
  static inline const Rect kTo{0, 25, 1440, 875};
  int32_t app = 0;
  uint32_t win = 0;
  int completions = 0;
};

// Steps fall at 0, 0.028, 0.056, 0.084 and 0.112 s: five steps have four gaps between them, so the
// end stamp is begin + 0.112.
TEST_F(ExpansionAnimationTest, FiveStepsOneIntervalApartEndOnTheTargetAndStampTheEnd) {
  ScopedSettingsDomain standard(UserDefaults::standard());
  const double begin = queue->now();
  start();
  // The first step runs within the call, the rest are waiting.
  EXPECT_EQ(frame(), (Rect{72, 79, 979, 677}));
  EXPECT_TRUE(windows().motion().isAnimatingWindowExpansion);
  EXPECT_EQ(sim->updatePauseDepth(), 0);  // resumed at the end of the step
  EXPECT_EQ(completions, 0);
  const std::vector<Rect> later{
      {44, 58, 1158, 754}, {22, 42, 1299, 815}, {8, 31, 1389, 853}, {0, 25, 1440, 875}};
  double due = begin;
  for (const Rect& expected : later) {
    due += 0.028;
    // Each advance is worked out from the absolute due time, so the margins of 1 ms before and 0.5
    // ms after do not add up over the loop.
    queue->advance(due - 0.001 - queue->now());
    EXPECT_NE(frame(), expected);  // not before its interval
    queue->advance(due + 0.0005 - queue->now());
    EXPECT_EQ(frame(), expected);
    EXPECT_EQ(sim->updatePauseDepth(), 0);
  }
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(windows().motion().isAnimatingWindowExpansion);
  EXPECT_FALSE(windows().motion().windowExpansionAnimationTimer);
  EXPECT_NEAR(windows().motion().lastWindowExpansionEndTime, begin + 4 * 0.028, 1e-9);
  EXPECT_EQ(windows().motion().lastProgrammaticFrameSetTime,
            windows().motion().lastWindowExpansionEndTime);
  // Each of the five steps paused screen updates once.
  EXPECT_EQ(sim->callsNamed("windowServer", "disableUpdate").size(), 5u);
  queue->advance(1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(frame(), kTo);
}

TEST_F(ExpansionAnimationTest, TheMainQueueRunsOtherWorkBetweenTwoSteps) {
  ScopedSettingsDomain standard(UserDefaults::standard());
  std::vector<std::string> order;
  // Work that falls due in the middle of the transition, before its second step.
  mainQueue().asyncAfter(
      0.01, [&] { order.push_back("other work sees " + std::to_string(frame()->size.width)); });
  start();
  // The first step is done when start() returns, at width 979. The work due at 0.01 s still sees
  // that width because the second step waits until 0.028 s; a transition that blocked the queue
  // would let it see 1440.
  order.push_back("call returned at " + std::to_string(frame()->size.width));
  EXPECT_EQ(completions, 0);
  queue->advance(0.2);
  order.push_back("done at " + std::to_string(frame()->size.width));
  const std::vector<std::string> expected{"call returned at 979.000000",
                                          "other work sees 979.000000", "done at 1440.000000"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(completions, 1);
}

TEST_F(ExpansionAnimationTest, TransitionsThatCannotAnimateAreAppliedAtOnce) {
  struct Case {
    const char* name;
    bool standardDomain;
    bool animated;
    double duration;
    Rect to;
  };
  const std::vector<Case> cases{
      {"not animated", true, false, 0.14, kTo},
      {"the self-test's own settings", false, true, 0.14, kTo},
      {"a duration of 0.01 s", true, true, 0.01, kTo},
      {"a travel of 2 points", true, true, 0.14, {101, 101, 800, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim->resizeWindowAsUser(win, kFrom);
    queue->advance(1);
    completions = 0;
    // The optional holds the domain for one iteration: it is destroyed at the end of the body, so
    // the next case starts in the test's own settings again.
    std::optional<ScopedSettingsDomain> standard;
    if (c.standardDomain) standard.emplace(UserDefaults::standard());
    start(c.animated, c.duration, c.to);
    EXPECT_EQ(completions, 1);  // before the call returned
    EXPECT_EQ(frame(), c.to);
    EXPECT_FALSE(windows().motion().isAnimatingWindowExpansion);
    EXPECT_EQ(windows().motion().lastWindowExpansionEndTime, kDistantPast);
    queue->advance(1);
    EXPECT_EQ(completions, 1);
  }
}

TEST_F(ExpansionAnimationTest, StoppingOrStartingAnotherLeavesTheWindowWhereTheLastStepPutIt) {
  ScopedSettingsDomain standard(UserDefaults::standard());
  start();
  // 0.0285 s lies just past the second step at 0.028 s and well before the third at 0.056 s, so
  // the window shows two of the five steps.
  queue->advance(0.0285);
  EXPECT_EQ(frame(), (Rect{44, 58, 1158, 754}));
  windows().stopWindowExpansionAnimation();
  EXPECT_FALSE(windows().motion().isAnimatingWindowExpansion);
  queue->advance(1);
  EXPECT_EQ(frame(), (Rect{44, 58, 1158, 754}));
  EXPECT_EQ(completions, 0);
  // A stop is not an end: it runs no completion and stamps no end time.
  EXPECT_EQ(windows().motion().lastWindowExpansionEndTime, kDistantPast);

  // A second transition replaces a running one, whose completion never runs.
  int second = 0;
  start();
  queue->advance(0.0285);
  windows().animateWindowExpansionTransition(window(win), std::nullopt, Rect{44, 58, 1158, 754},
                                             kFrom, true, kExpansionTransitionDuration,
                                             [&] { ++second; });
  queue->advance(1);
  EXPECT_EQ(frame(), kFrom);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(second, 1);
}

// The accessibility y is top - y - height, so the upward case gives 900 - 150 - 620 = 130. A drop
// in x or in that y puts the position first; otherwise the size goes first. An attribute that
// differs by less than a point is not written: 0.5 in width is skipped while a move of 50 in x is
// not.
TEST_F(ExpansionAnimationTest, AStepWritesOnlyWhatChangedInTheOrderItsTravelNeeds) {
  struct Case {
    const char* name;
    Rect frame;
    std::vector<std::string> writes;
  };
  // From (100, 100, 800, 600) under a top of 900: accessibility origin (100, 200).
  const std::vector<Case> cases{
      {"right and down: size first",
       {150, 50, 820, 600},
       {"AXSize (820 x 600)", "AXPosition (150, 250)"}},
      {"left: position first", {50, 100, 820, 600}, {"AXPosition (50, 200)", "AXSize (820 x 600)"}},
      {"up: position first", {100, 150, 800, 620}, {"AXPosition (100, 130)", "AXSize (800 x 620)"}},
      {"a size within a point: no size", {150, 100, 800.5, 600.5}, {"AXPosition (150, 199.5)"}},
      {"nothing moved a point: no write", {100.5, 100, 800, 600}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim->resizeWindowAsUser(win, kFrom);
    sim->clearCalls();
    // The setter compares with origin and size and updates them on success, so each case needs
    // fresh copies; reused ones would hold the previous case's target.
    std::optional<Point> origin = Point{100, 200};
    std::optional<Size> size = Size{800, 600};
    windows().setWindowFrameSinglePass(window(win), c.frame, origin, size, 900.0);
    EXPECT_EQ(frameWrites(win), c.writes);
  }
}

TEST_F(ExpansionAnimationTest, AFailedWriteKeepsThePreviousValuesForTheNextStep) {
  std::optional<Point> origin = Point{100, 200};
  std::optional<Size> size = Size{800, 600};
  sim->setApplicationResponsive(app, false);
  auto refused =
      windows().setWindowFrameSinglePass(window(win), {50, 100, 820, 600}, origin, size, 900.0);
  EXPECT_FALSE(refused.positionApplied);
  EXPECT_FALSE(refused.sizeApplied);
  EXPECT_EQ(origin, (Point{100, 200}));
  EXPECT_EQ(size, (Size{800, 600}));
  sim->setApplicationResponsive(app, true);
  // The stored values still describe the old frame, so this call finds 50 against 100 and 820
  // against 800 and writes both. Had the refused call stored its target, the retry would count as
  // unchanged and the window would stay behind.
  auto applied =
      windows().setWindowFrameSinglePass(window(win), {50, 100, 820, 600}, origin, size, 900.0);
  EXPECT_TRUE(applied.positionApplied);
  EXPECT_TRUE(applied.sizeApplied);
  EXPECT_EQ(origin, (Point{50, 200}));
  EXPECT_EQ(size, (Size{820, 600}));
  // Unchanged attributes count as applied without a write.
  sim->clearCalls();
  auto same =
      windows().setWindowFrameSinglePass(window(win), {50, 100, 820, 600}, origin, size, 900.0);
  EXPECT_TRUE(same.positionApplied);
  EXPECT_TRUE(same.sizeApplied);
  EXPECT_TRUE(frameWrites(win).empty());
  EXPECT_FALSE(windows().motion().isSettingWindowFrame);
}

TEST_F(ExpansionAnimationTest, AWindowThatRefusesTheEndGetsOneFullSetterPass) {
  ScopedSettingsDomain standard(UserDefaults::standard());
  // The widths on the way from 1440 to 500 are 1177, 914, 707 and 575, so a size of 500 x 875
  // comes from the last step or from the full setter, not from an earlier step.
  auto endWrites = [this](uint32_t id) {
    int count = 0;
    for (const auto& w : frameWrites(id)) count += w == "AXSize (500 x 875)" ? 1 : 0;
    return count;
  };
  struct Case {
    const char* name;
    Size minimumSize;
    int endWritesAtCompletion;  // the last single pass, and the full setter when refused
  };
  // With a minimum of 900 the window is still 900 wide after the last step, so the final check
  // finds a mismatch with 500 and the full setter writes the size once more, before the completion
  // runs.
  const std::vector<Case> cases{{"takes the end rectangle", {0, 0}, 1},
                                {"cannot shrink below 900 points wide", {900, 100}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t id = open(app, kTo, c.minimumSize);
    queue->runPending();
    sim->clearCalls();
    // The value -1 tells a completion that never ran from one that found no writes.
    int atCompletion = -1;
    windows().animateWindowExpansionTransition(window(id), std::nullopt, kTo, {600, 25, 500, 875},
                                               true, kExpansionTransitionDuration,
                                               [&] { atCompletion = endWrites(id); });
    queue->advance(0.2);
    EXPECT_EQ(atCompletion, c.endWritesAtCompletion);
    sim->closeWindow(id);
  }
}

}  // namespace
}  // namespace tessellon
