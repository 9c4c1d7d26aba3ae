// The switch row: a click animates the knob for 0.18 s, then flips the row,
// sends its item's action once and closes the menu; what it draws at rest
// and along the way.
#include "app/feature_toggle_row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/status_menu.h"
#include "platform/dispatch_manual.h"
#include "platform/qt/ui_animations.h"

namespace tessellon::testing {
namespace {

// A menu with one switch row whose delegate records what reaches it.
class FeatureToggleRowTest : public ::testing::Test, public StatusMenuDelegate {
 protected:
  void SetUp() override {
    // The queues are shared by the whole process, so the earlier main queue is kept for TearDown.
    // The manual one goes in before the row is made, and from then on time moves only when a test
    // advances it.
    savedQueue_ = sharedMainQueue();
    queue = std::make_shared<ManualMainQueue>();
    installQueues(queue, std::make_shared<ManualBackgroundQueue>());
    menu = std::make_shared<StatusMenu>("Tessellon");
    menu->setDelegate(this);
    menu->setCancelTrackingHandler([this] { events.push_back("close"); });
    item = std::make_shared<StatusMenuItem>();
    item->title = "Anchor Apps";
    item->action = "toggleAnchorApps:";
    menu->addItem(item);
    view = std::make_shared<FeatureToggleMenuItemView>("Anchor Apps", "anchor", false, item);
    // The item and the fixture now both own the row; a test that wants it destroyed has to reset
    // both pointers.
    item->view = view;
  }
  void TearDown() override {
    installQueues(savedQueue_, std::make_shared<ManualBackgroundQueue>());
  }

  void menuWillOpen(StatusMenu&) override {}
  void menuWillHighlight(StatusMenu&, const std::shared_ptr<StatusMenuItem>& i) override {
    events.push_back(i ? "highlight " + i->title : "highlight none");
  }
  void menuDidClose(StatusMenu&) override {}
  void sendAction(const std::shared_ptr<StatusMenuItem>& sender) override {
    // The suffix shows that the sender is the row's own item and not another object with the same
    // action.
    events.push_back("action " + sender->action + (sender == item ? " from its item" : ""));
    // The action runs with the row already flipped.
    if (view) onAtAction = view->isOn();
  }

  // The row's animations as the registry sees them.
  std::vector<std::string> runningKeys() const {
    // The registry is asked by the row's address, which serves purely as a key.
    return ui::AnimationRegistry::shared().animationKeys(view.get());
  }
  static std::vector<std::string> knobOnly() { return {FeatureToggleMenuItemView::kAnimationKey}; }

  // The default release point is the middle of the 260 x 26 row. Entering adds a highlight event
  // per click, which tests that compare the whole event list must expect.
  void click(Point release = {130, 13}) {
    view->mouseEntered();
    view->mouseDown();
    view->mouseUp(release);
  }

  std::shared_ptr<ManualMainQueue> queue;
  std::shared_ptr<StatusMenu> menu;
  std::shared_ptr<StatusMenuItem> item;
  std::shared_ptr<FeatureToggleMenuItemView> view;
  std::vector<std::string> events;
  // Stays empty until an action arrives, so a missing action can't be mistaken for one sent while
  // the row was off.
  std::optional<bool> onAtAction;

 private:
  std::shared_ptr<MainQueue> savedQueue_;
};

TEST_F(FeatureToggleRowTest, AClickFlipsOnlyAtTheEndThenSendsTheActionOnceAndCloses) {
  click();
  EXPECT_TRUE(view->isAnimating());
  EXPECT_EQ(runningKeys(), knobOnly());
  // Just short of the 0.18 s: the row must still be off, and no action or close may have been
  // sent.
  queue->advance(0.17);
  EXPECT_FALSE(view->isOn());
  EXPECT_EQ(runningKeys(), knobOnly());
  EXPECT_EQ(events, std::vector<std::string>{"highlight Anchor Apps"});
  // The total is now 0.19 s, past the tick at 11/60 = 0.183 s that ends the animation.
  queue->advance(0.02);
  EXPECT_TRUE(view->isOn());
  EXPECT_FALSE(view->isAnimating());
  EXPECT_FALSE(ui::AnimationRegistry::shared().hasPendingAnimations(view.get()));
  EXPECT_EQ(events, (std::vector<std::string>{"highlight Anchor Apps",
                                              "action toggleAnchorApps: from its item", "close"}));
  EXPECT_EQ(onAtAction, std::optional<bool>(true));
  // A further second would reveal an action or close sent twice.
  queue->advance(1.0);
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(FeatureToggleRowTest, EnteringHighlightsTheRowAndLeavingHighlightsNothing) {
  view->mouseEntered();
  view->mouseExited();
  EXPECT_EQ(events, (std::vector<std::string>{"highlight Anchor Apps", "highlight none"}));
}

TEST_F(FeatureToggleRowTest, ClicksThatDoNotCountDoNothing) {
  // The cases share one row, so each has to leave it off and at rest for the next.
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Case> cases{
      {"released outside",
       [&] {
         // The row is 260 wide, so x 300 lies beyond its right edge.
         click({300, 13});
       }},
      {"released below",
       [&] {
         click({130, -2});
       }},
      {"left and came back",
       [&] {
         view->mouseDown();
         // Leaving drops the press, and coming back doesn't restore it, although the release is
         // inside.
         view->mouseExited();
         view->mouseEntered();
         view->mouseUp({130, 13});
       }},
      {"released without a press",
       [&] {
         view->mouseUp({130, 13});
       }},
  };
  for (const Case& c : cases) {
    events.clear();
    c.act();
    // Long enough for an animation started by mistake to finish and flip the row.
    queue->advance(1.0);
    EXPECT_FALSE(view->isOn()) << c.name;
    EXPECT_FALSE(view->isAnimating()) << c.name;
    EXPECT_EQ(runningKeys(), std::vector<std::string>{}) << c.name;
    // Highlight events are expected from the pointer's moves; anything else would be an action or
    // a close.
    for (const auto& e : events) EXPECT_EQ(e.rfind("highlight", 0), 0u) << c.name << ": " << e;
  }
}

TEST_F(FeatureToggleRowTest, ASecondClickDuringTheAnimationIsIgnored) {
  click();
  // The second click falls at 0.05 s. An animation restarted there would end near 0.233 s, so
  // being on at 0.19 s shows that the first one ran on.
  queue->advance(0.05);
  click();
  EXPECT_EQ(runningKeys(), knobOnly());
  // The first click's animation runs on: the row flips 0.18 s after it, not after the second.
  queue->advance(0.14);
  EXPECT_TRUE(view->isOn());
  EXPECT_FALSE(view->isAnimating());
  // If the second click had been kept for later, the row would have flipped back to off by now.
  queue->advance(1.0);
  EXPECT_TRUE(view->isOn());
  EXPECT_EQ(std::count(events.begin(), events.end(), "action toggleAnchorApps: from its item"), 1);
}

TEST_F(FeatureToggleRowTest, LeavingTheWindowAbandonsTheAnimation) {
  click();
  queue->advance(0.1);
  // False means that the row is leaving its window. The abandoned click must neither flip the row
  // nor close the menu.
  view->viewWillMove(false);
  EXPECT_EQ(runningKeys(), std::vector<std::string>{});
  EXPECT_FALSE(view->isAnimating());
  queue->advance(1.0);
  EXPECT_FALSE(view->isOn());
  EXPECT_FALSE(view->isAnimating());
  EXPECT_EQ(std::count(events.begin(), events.end(), "close"), 0);
}

TEST_F(FeatureToggleRowTest, FramesFollowTheClockLinearlyForAbout11Frames) {
  // Each redraw while animating records how far along the clock is and the progress drawn.
  std::vector<std::pair<double, double>> frames;
  double start = 0;
  // The handler has to be in place before the click so that no frame is missed; redraws caused by
  // entering and pressing are skipped because there is no progress yet.
  view->setNeedsDisplayHandler([&] {
    if (view->animProgress()) frames.emplace_back(queue->now() - start, *view->animProgress());
  });
  view->mouseEntered();
  view->mouseDown();
  // The animation starts with the release, so the clock is read just before it and not at the
  // press.
  start = queue->now();
  view->mouseUp({130, 13});
  queue->advance(1.0);
  // At 60 ticks a second 0.18 s is 10.8 ticks, hence 11 to finish. The upper limit leaves room for
  // redraws besides the ticks, such as one at the start.
  ASSERT_GE(frames.size(), 11u);
  EXPECT_LE(frames.size(), 13u);
  // Progress is compared with the raw clock, so easing must not be applied to animProgress itself.
  // The last tick comes at 0.183 s, where the ratio exceeds 1 and is capped.
  for (const auto& [elapsed, progress] : frames)
    EXPECT_NEAR(progress, std::min(1.0, elapsed / 0.18), 1e-6) << "at " << elapsed;
  EXPECT_DOUBLE_EQ(frames.back().second, 1.0);
  // The last frame comes with the first tick at or past 0.18 s.
  EXPECT_NEAR(frames.back().first, 11.0 / 60.0, 1e-9);
  EXPECT_TRUE(view->isOn());
}

TEST_F(FeatureToggleRowTest, ARowDroppedMidAnimationLeavesNothingRunning) {
  click();
  queue->advance(0.05);
  // The address is kept only as a lookup key and must not be dereferenced once the row is gone.
  const void* owner = view.get();
  item->view.reset();
  view.reset();
  EXPECT_FALSE(ui::AnimationRegistry::shared().hasPendingAnimations(owner));
  queue->advance(1.0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "action toggleAnchorApps: from its item"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "close"), 0);
}

TEST_F(FeatureToggleRowTest, WidthFollowsTheMenuButNeverBelow260) {
  struct Case {
    double start, menuWidth, expected;
  };
  // The row takes the menu's width, or 260 if that is more, but just when its own differs by more
  // than one point: 261 stays in a 260 menu, while 262 shrinks to 260.
  for (const Case c : {Case{260, 300, 300}, Case{300, 200, 260}, Case{260, 260.8, 260},
                       Case{261, 260, 261}, Case{262, 260, 260}}) {
    view->setFrameWidth(c.start);
    menu->setWidth(c.menuWidth);
    view->viewWillDraw();
    EXPECT_EQ(view->frame().size.width, c.expected) << c.start << " in " << c.menuWidth;
  }
}

TEST_F(FeatureToggleRowTest, AtRestTheTrackAndKnobFollowStateAndAppearance) {
  struct Case {
    bool on, dark;
    double track, knobGrey, knobCentre;
    bool shadow;
  };
  // Row 260 wide: track from 218 to 246, knob centres 226 and 238.
  for (const Case c :
       {Case{true, false, 0.74, 1.0, 238, true}, Case{false, false, 0.82, 0.58, 226, false},
        Case{false, true, 0.28, 0.52, 226, false}, Case{true, true, 0.34, 1.0, 238, true}}) {
    view->setOn(c.on);
    const FeatureToggleAppearance a = view->appearance(c.dark);
    // The track ends 14 points before the right edge: 260 - 14 - 28 = 218. The knob's centres lie
    // 8 points inside either end.
    EXPECT_EQ(a.trackRect, Rect(218, 5, 28, 16));
    EXPECT_DOUBLE_EQ(a.trackColor.red, c.track);
    EXPECT_DOUBLE_EQ(a.trackColor.alpha, 1.0);
    EXPECT_DOUBLE_EQ(a.knobGrey, c.knobGrey);
    EXPECT_EQ(a.knobRect, Rect(c.knobCentre - 6, 7, 12, 12));
    // A shadow goes with the white knob of the on state; the off greys, 0.58 in light and 0.52 in
    // dark, are too dark for one.
    EXPECT_EQ(a.knobShadowAlpha > 0, c.shadow);
    if (c.shadow) {
      EXPECT_DOUBLE_EQ(a.knobShadowAlpha, 0.35);
    }
    EXPECT_EQ(a.iconLit, c.on);
    EXPECT_EQ(a.iconRect, Rect(14, 5, 16, 16));
  }
}

TEST_F(FeatureToggleRowTest, HighlightedByTheMenuLooksLikeHovered) {
  // The row is off and no pointer has entered it, so the menu's flag alone has to produce the
  // highlighted colours.
  view->setHighlightedByMenu(true);
  for (bool dark : {false, true}) {
    const FeatureToggleAppearance a = view->appearance(dark);
    EXPECT_TRUE(a.highlighted);
    EXPECT_EQ(a.titleColor, RGBAColor::white(1));
    EXPECT_EQ(a.trackColor, dark ? RGBAColor::white(0.18, 0.55) : RGBAColor::white(0.55, 0.5));
    EXPECT_EQ(a.iconColor, RGBAColor::white(1, 0.85));
  }
}

TEST_F(FeatureToggleRowTest, TheAnimationDrawsFromTheRowsProgress) {
  click();
  queue->advance(0.1);
  ASSERT_TRUE(view->animProgress());
  const double t = *view->animProgress();
  // At 0.1 s the latest tick is number 5 or 6, giving 0.463 or 0.556; the limits accept both.
  EXPECT_GT(t, 0.4);
  EXPECT_LT(t, 0.6);
  // The row must pass on its own state: still off, highlighted since the pointer is inside, at
  // progress t and moving right.
  EXPECT_EQ(view->appearance(false),
            featureToggleAppearance({260, 26, false, true, t, true}, false));
}

TEST(FeatureToggleAppearance, HalfwayTheKnobIsSquashedAndCentred) {
  const FeatureToggleAppearance a =
      featureToggleAppearance({260, 26, false, false, 0.5, true}, false);
  // The 12-point knob is 1.3 times as wide and 0.925 times as high here. Its centre is halfway
  // between 226 and 238, and its grey is 0.52 + 0.48 * 0.5 = 0.76.
  EXPECT_NEAR(a.knobRect.size.width, 15.6, 1e-9);
  EXPECT_NEAR(a.knobRect.size.height, 11.1, 1e-9);
  EXPECT_NEAR(a.knobRect.midX(), 232, 1e-9);
  EXPECT_NEAR(a.knobRect.midY(), 13, 1e-9);
  EXPECT_NEAR(a.knobGrey, 0.76, 1e-9);
  // Light track while moving right: g = 0.31.
  EXPECT_NEAR(a.trackColor.red, 0.82 - 0.03 * 1.33, 1e-9);
  const FeatureToggleAppearance dark =
      featureToggleAppearance({260, 26, true, false, 0.5, false}, true);
  // In dark the value is halfway between the resting 0.28 and 0.34. Moving left from on passes the
  // same middle, so the knob's grey equals that of the light case.
  EXPECT_NEAR(dark.trackColor.red, 0.31, 1e-9);
  EXPECT_NEAR(dark.knobGrey, 0.76, 1e-9);
}

TEST(FeatureToggleAppearance, TheIconLightsPast045MovingRightAndStaysLitUntil055MovingLeft) {
  struct Case {
    bool movingRight;
    double t;
    bool lit;
  };
  // Both limits are the same place on the track: moving left, 0.55 done leaves 0.45 of the way
  // from the off end. The icon is unlit exactly at the limit in either direction.
  for (const Case c : {Case{true, 0.45, false}, Case{true, 0.46, true}, Case{false, 0.54, true},
                       Case{false, 0.55, false}}) {
    const auto a =
        featureToggleAppearance({260, 26, !c.movingRight, false, c.t, c.movingRight}, false);
    EXPECT_EQ(a.iconLit, c.lit) << (c.movingRight ? "right at " : "left at ") << c.t;
    EXPECT_EQ(a.iconColor == tessellonBrandYellow, c.lit);
  }
}

TEST(FeatureToggleAppearance, KnobShadowGrowsWithItsGrey) {
  // Moving right at t: grey 0.52 + 0.48 t; a shadow only above 0.7.
  EXPECT_EQ(featureToggleAppearance({260, 26, false, false, 0.3, true}, false).knobShadowAlpha, 0);
  EXPECT_NEAR(featureToggleAppearance({260, 26, false, false, 0.75, true}, false).knobShadowAlpha,
              0.35 * (0.88 - 0.5) / 0.5, 1e-9);
}

TEST(EaseInOutCubic, MeetsItsEnds) {
  EXPECT_DOUBLE_EQ(easeInOutCubic(0), 0);
  // Below the middle the curve is 4t³, so 0.25 gives 4 * 0.015625 = 0.0625. Above it the curve is
  // mirrored: 0.75 gives 1 - 0.0625.
  EXPECT_DOUBLE_EQ(easeInOutCubic(0.25), 0.0625);
  EXPECT_DOUBLE_EQ(easeInOutCubic(0.5), 0.5);
  EXPECT_DOUBLE_EQ(easeInOutCubic(0.75), 0.9375);
  EXPECT_DOUBLE_EQ(easeInOutCubic(1), 1);
}

}  // namespace
}  // namespace tessellon::testing
