// The Navigator's modifier chord: hold to open, release to commit, a quick
// chord key keeps it closed.
#include <gtest/gtest.h>

#include "app/shell_fixture.h"
#include "core/layout_store.h"
#include "overlay/overlay_bars.h"

namespace tessellon::testing {
namespace {

using namespace keys;

class ModifierChordTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    shell().installModifierHUDMonitor();
    focusAnotherApplication();
  }
  // Sets the complete modifier state, so hold(0) is a full release and a smaller set releases the
  // missing keys.
  void hold(uint64_t flags) {
    sim->setModifierFlags(flags);
    queue->runPending();
  }
  int opens() { return navigatorCallCount("present(pinned: false)"); }
};

TEST_F(ModifierChordTest, HoldingTheChordAQuarterSecondOpensAndReleasingCommits) {
  hold(kOption | kShift);
  // 0.24 s is still short of the 0.25 s delay; the next 0.01 s reaches it exactly.
  queue->advance(0.24);
  EXPECT_EQ(opens(), 0);
  queue->advance(0.01);
  EXPECT_EQ(opens(), 1);
  EXPECT_TRUE(navigator().isPresented());
  EXPECT_FALSE(navigator().isPinned());
  hold(kOption);  // either key released
  EXPECT_EQ(navigatorCallCount("commitAndHide"), 1);
  EXPECT_FALSE(shell().chord().isNavigationChordHeld);
}

TEST_F(ModifierChordTest, ReleasingEarlyOpensAndCommitsNothing) {
  hold(kOption | kShift);
  queue->advance(0.2);
  hold(0);
  // Runs well past the delay, so an opening still scheduled after the release would show up here.
  queue->advance(1);
  EXPECT_TRUE(navigator().calls().empty());
}

TEST_F(ModifierChordTest, AChordKeyWithinTheDelayKeepsTheNavigatorClosedForThatHold) {
  manager->layouts().storeSavedLayouts(
      {{"a", "Alpha", gridNaming({"A"})}, {"b", "Beta", gridNaming({"B"})}});
  manager->layouts().setActiveLayoutId("a");
  shell().setupGlobalHotkeys();
  hold(kOption | kShift);
  queue->advance(0.1);
  // The press at 0.1 s moves from a to b and uses up this hold: two more seconds with the chord
  // down open nothing, and the release has nothing to commit. Only a fresh hold starts the delay
  // again.
  const Applied a = applied([&] {
    sim->pressKey(kVK_DownArrow, kOption | kShift);
    queue->advance(2);
  });
  EXPECT_EQ(a.layouts, std::vector<std::string>{"b"});
  EXPECT_EQ(opens(), 0);
  hold(0);
  EXPECT_EQ(navigatorCallCount("commitAndHide"), 0);
  hold(kOption | kShift);
  queue->advance(0.25);
  EXPECT_EQ(opens(), 1);
}

TEST_F(ModifierChordTest, AnExtraModifierCountsAsRelease) {
  hold(kOption | kShift);
  // Command on top of the chord ends the hold although both chord keys stay down. Before the delay
  // is over that cancels the opening; once the Navigator is open it commits.
  hold(kOption | kShift | kCommand);
  queue->advance(1);
  EXPECT_EQ(opens(), 0);
  hold(kOption | kShift);
  queue->advance(0.25);
  ASSERT_EQ(opens(), 1);
  hold(kOption | kShift | kCommand);
  EXPECT_EQ(navigatorCallCount("commitAndHide"), 1);
}

TEST_F(ModifierChordTest, CapsLockDoesNotHideTheChord) {
  hold(kOption | kShift | kModifierCapsLock);
  queue->advance(0.25);
  EXPECT_EQ(opens(), 1);
}

TEST_F(ModifierChordTest, ARepeatedReportDoesNotRestartTheDelay) {
  hold(kOption | kShift);
  queue->advance(0.1);
  shell().handleNavigationModifierFlags(kOption | kShift);  // the tap's report of the same hold
  // 0.1 + 0.15 = 0.25 s from the first report. Had the second one restarted the delay, the
  // Navigator would open only at 0.35 s.
  queue->advance(0.15);
  EXPECT_EQ(opens(), 1);
  queue->advance(1);
  EXPECT_EQ(opens(), 1);
}

TEST_F(ModifierChordTest, APinnedNavigatorIsNotCommittedByTheRelease) {
  hold(kOption | kShift);
  // Pinned during the hold, before the delay has passed; the release then leaves it alone.
  navigator().present(true);
  hold(0);
  EXPECT_EQ(navigatorCallCount("commitAndHide"), 0);
  EXPECT_TRUE(navigator().isPresented());
}

TEST_F(ModifierChordTest, WithTheNavigatorOffTheChordDoesNothing) {
  // Written straight to the defaults, with no call to setLayoutNavigatorEnabled, after the monitor
  // was installed.
  suite->set("enableLayoutNavigator", false);
  hold(kOption | kShift);
  queue->advance(1);
  EXPECT_FALSE(shell().chord().isNavigationChordHeld);
  EXPECT_TRUE(navigator().calls().empty());
}

TEST_F(ModifierChordTest, SwitchingTheNavigatorOffMidHoldEndsTheHold) {
  hold(kOption | kShift);
  queue->advance(0.1);
  shell().setLayoutNavigatorEnabled(false);
  queue->advance(1);
  EXPECT_EQ(opens(), 0);  // no Navigator while it is switched off
  hold(0);                // the release is not heard while it is off
  shell().setLayoutNavigatorEnabled(true);
  // Had the old hold survived the switch, this would look like a repeated report and start no
  // delay.
  hold(kOption | kShift);
  queue->advance(0.25);
  EXPECT_EQ(opens(), 1);  // the first hold after switching back opens it
}

TEST_F(ModifierChordTest, TheTapCarriesOnlyTheFourChordModifiers) {
  auto tapFlags = [this](uint64_t flags) {
    InputEvent event;
    event.type = EventType::flagsChanged;
    event.modifierFlags = flags;
    EXPECT_TRUE(manager->bars().nativeDragEventTapCallback(event));  // never removed
  };
  tapFlags(kOption | kShift | kModifierCapsLock);
  EXPECT_TRUE(shell().chord().isNavigationChordHeld);
  tapFlags(0);
  // A chord with the function key is never seen held through the tap.
  suite->set("navigatorShortcutPreset", std::string("functionOption"));
  // The tap drops the function flag, leaving Option alone, which is not the functionOption chord.
  // The same flags given straight to the handler do count as held.
  tapFlags(kOption | kModifierFunction);
  EXPECT_FALSE(shell().chord().isNavigationChordHeld);
  shell().handleNavigationModifierFlags(kOption | kModifierFunction);
  EXPECT_TRUE(shell().chord().isNavigationChordHeld);
}

}  // namespace
}  // namespace tessellon::testing
