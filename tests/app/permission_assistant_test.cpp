// The permission assistant: its panel's frame over the settings window, and
// its flow on the simulated desktop with the manual clock: presented while
// access is missing, following the settings window, hiding while the settings
// are not in front, closing and running its completion once access is there.
#include "app/permission_assistant.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QRegion>
#include <string>
#include <vector>

#include "app/permission_assistant_panel.h"
#include "app/permission_card.h"
#include "app/qt_application.h"
#include "app/settings_window_locator.h"
#include "app/shell_fixture.h"
#include "platform/qt/qt_own_window.h"
#include "platform/qt/ui_animations.h"

namespace tessellon::testing {
namespace {

using Assistant = TessellonAccessibilityAssistant;

TEST(PermissionAssistantPanelFrame, SitsInTheUpperBandOfTheWindowInsideTheScreen) {
  struct Case {
    const char* what;
    Rect settings;
    Rect visible;
    Rect expected;
  };
  // Near the right edge the plain x of 1215 is pulled back to 1200 - 10 - 560 = 630. Where the
  // panel does not fit at all, the left and bottom limits win: on the screen 500 wide the right
  // limit would be -70, yet x is 10.
  const std::vector<Case> cases{
      {"centred right of the sidebar, 72 below the top",
       {100, 80, 1000, 700},
       {0, 0, 1200, 800},
       {415, 590, 560, 118}},
      {"a window narrower than 190: centred on its right edge",
       {600, 200, 150, 500},
       {0, 0, 1600, 1000},
       {470, 510, 560, 118}},
      {"near the right edge", {900, 80, 1000, 700}, {0, 0, 1200, 800}, {630, 590, 560, 118}},
      {"above the top edge", {100, 300, 1000, 700}, {0, 0, 1200, 800}, {415, 672, 560, 118}},
      {"beyond the left and bottom edges",
       {-800, -600, 1000, 700},
       {0, 0, 1200, 800},
       {10, 10, 560, 118}},
      {"a screen narrower and lower than the panel",
       {100, 80, 1000, 700},
       {0, 0, 500, 100},
       {10, 10, 560, 118}},
      {"a second screen's own edges",
       {1300, 100, 300, 700},
       {1440, 0, 1920, 1080},
       {1450, 610, 560, 118}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Assistant::panelFrame(c.settings, c.visible), c.expected);
  }
  // The size is an argument and the centre does not depend on it: 695 - 100 = 595 across, and 780
  // - 72 - 50 = 658 up.
  EXPECT_EQ(Assistant::panelFrame({100, 80, 1000, 700}, {0, 0, 1200, 800}, {200, 50}),
            (Rect{595, 658, 200, 50}));
  // Two pixels a point: the distances are twice as many pixels, as the size is.
  EXPECT_EQ(Assistant::panelFrame({100, 80, 1600, 900}, {0, 0, 1920, 1080}, {1120, 236}, 2),
            (Rect{530, 600, 1120, 236}));
  // Without the limits x would be -670 and y would be 100 - 144 - 236 = -280, so both are raised
  // to the doubled margin.
  EXPECT_EQ(Assistant::panelFrame({-800, -600, 1000, 700}, {0, 0, 1920, 1080}, {1120, 236}, 2),
            (Rect{20, 20, 1120, 236}))
      << "kept 20 inside";
}

// Puts one assistant on the simulated desktop with access missing, so a test starts in the state
// that makes the assistant appear. Time moves only when a test advances the queue, which is why
// the tests can check the state between two tracking steps. The call log of the simulation grows
// through a whole test, so counts taken from it are totals since the start.
class PermissionAssistantTest : public ShellTest {
 protected:
  // The base set-up comes first because the simulated desktop it provides is used two lines below.
  // Trust is withdrawn before the assistant exists, so it never sees a trusted desktop unless a
  // test grants access.
  void SetUp() override {
    ShellTest::SetUp();
    qt = std::make_unique<ScopedQtApplication>();
    sim->setAccessibilityTrusted(false);
    assistant = std::make_unique<Assistant>();
  }
  // Takes things down in the order of their dependence: the assistant may own a Qt window, so it
  // goes while both the desktop and the application object are still there, and the application
  // object goes last.
  void TearDown() override {
    assistant.reset();
    ShellTest::TearDown();
    qt.reset();
  }

  // The completion: counts its runs and records whether the panel was gone then.
  std::function<void()> completion(int& runs, bool* panelGone = nullptr) {
    // The counter is held by reference and the flag by pointer, so both locals must outlive any
    // call of the completion. The flag reads the fixture's own assistant, so it means nothing for
    // a completion handed to another one.
    return [this, &runs, panelGone] {
      ++runs;
      // True only if the assistant has let go of both its window and its stored completion before
      // calling, which lets a completion present the assistant again without being overwritten
      // afterwards.
      if (panelGone) *panelGone = assistant->window() == nullptr && !assistant->hasCompletion();
    };
  }
  int paneOpenings() {
    int n = 0;
    // Compares the address too, so opening some other URL would not count as opening the pane.
    for (const auto& call : sim->callsNamed("workspace", "openURL"))
      if (call.detail == tessellonAccessibilitySettingsURL) ++n;
    return n;
  }
  // System Settings running with its main window at `frame`, in front.
  uint32_t settingsInFront(Rect frame) {
    SimAppSpec spec;
    spec.name = "System Settings";
    spec.bundleIdentifier = TessellonSettingsWindowLocator::bundleIdentifier;
    // The process id is kept for tests that later bring the settings back to the front by
    // application rather than by window.
    settingsPid = sim->launchApplication(spec);
    uint32_t window = open(settingsPid, frame);
    sim->focusWindow(window);
    // Delivers what the launch and the focus change have queued, so the desktop state is settled
    // before a test presents the assistant.
    queue->runPending();
    return window;
  }
  // Advances by exactly one interval, so a single running timer fires once for each call.
  void tick() { queue->advance(Assistant::trackingInterval); }
  // Every tracking step asks for the trust state first.
  size_t refreshes() { return sim->callsNamed("ax", "isProcessTrusted").size(); }
  // Builds the expectation from the two functions that have tests of their own; the forced test
  // also pins the resulting numbers, so a mistake shared by both sides would still show.
  Rect fallbackPanelFrame() {
    auto fallback = TessellonSettingsWindowLocator::fallbackWindow();
    return Assistant::panelFrame(fallback.frame, fallback.visibleFrame);
  }

  std::unique_ptr<ScopedQtApplication> qt;
  std::unique_ptr<Assistant> assistant;
  int32_t settingsPid = 0;
};

TEST_F(PermissionAssistantTest, TrustedRunsTheCompletionAtOnceAndShowsNothing) {
  sim->setAccessibilityTrusted(true);
  // Counted before presenting, so the last check proves that no timer or other work was left in
  // the queue on this path.
  const size_t before = queue->pendingCount();
  int runs = 0;
  assistant->present(false, completion(runs));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(assistant->window(), nullptr);
  EXPECT_FALSE(assistant->isTracking());
  EXPECT_EQ(paneOpenings(), 0);
  EXPECT_EQ(queue->pendingCount(), before);
}

TEST_F(PermissionAssistantTest, FloatsOverTheSettingsWindowAndFollowsIt) {
  uint32_t window = settingsInFront({100, 80, 1000, 700});
  int runs = 0;
  assistant->present(false, completion(runs));
  EXPECT_EQ(paneOpenings(), 1);
  ASSERT_NE(assistant->window(), nullptr);
  auto* panel = assistant->window();
  EXPECT_TRUE(panel->isShown());
  EXPECT_EQ(panel->frame(), (Rect{415, 590, 560, 118}));
  EXPECT_FALSE(panel->lastFrameChangeAnimated()) << "a panel that was not shown does not slide";
  // Qt's geometry is the same frame from the primary screen's top (900).
  EXPECT_EQ(panel->geometry(), QRect(415, 900 - 708, 560, 118));

  // The move shifts the window by 100 across and 20 up, and the panel's target shifts by the same:
  // 415 to 515 and 590 to 610.
  sim->moveWindowAsUser(window, {200, 100});
  tick();
  // The frame is already the target after one step, while the geometry checked below is still on
  // its way; code that needs the destination must read the frame.
  EXPECT_EQ(panel->frame(), (Rect{515, 610, 560, 118}));
  EXPECT_TRUE(panel->lastFrameChangeAnimated());
  // It slides there on the main queue's clock.
  queue->advance(0.08);
  // Only a range is checked here, because the last animation step taken by the queue need not fall
  // on the exact half.
  EXPECT_GT(panel->geometry().x(), 415);
  EXPECT_LT(panel->geometry().x(), 515);
  // Half the 0.16 s gone, the eased curve is half way: so is every edge.
  ui::AnimationRegistry::shared().tick();
  EXPECT_EQ(panel->geometry(), QRect(465, 900 - 718, 560, 118));
  // More than the 0.08 s still to go, so the slide has certainly ended; the tracking steps that
  // fall within this time must leave the panel at the same target.
  queue->advance(0.2);
  EXPECT_EQ(panel->geometry(), QRect(515, 900 - 728, 560, 118));
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(assistant->isTracking());
}

// Checks the same properties twice: first as the panel reports them, then as they reached the
// simulated window system. A property that is set on the panel but not passed on would pass the
// first half and fail the second.
TEST_F(PermissionAssistantTest, PanelIsAFloatingWindowThatNeverTakesTheKeyboard) {
  settingsInFront({100, 80, 1000, 700});
  assistant->present();
  auto* panel = assistant->window();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->canBecomeKey());
  EXPECT_FALSE(panel->canBecomeMain());
  EXPECT_EQ(panel->level(), 3);
  // canJoinAllSpaces 1, stationary 16, ignoresCycle 64, fullScreenAuxiliary 256.
  EXPECT_EQ(panel->collectionBehavior().rawValue(), 337u) << panel->collectionBehavior().text();
  EXPECT_TRUE(panel->style().borderless);
  EXPECT_TRUE(panel->style().nonactivating);
  EXPECT_FALSE(panel->isOpaque());
  EXPECT_EQ(panel->backgroundColor().alpha(), 0);
  EXPECT_TRUE(panel->hasShadow());
  EXPECT_FALSE(panel->hidesOnDeactivate());
  EXPECT_EQ(panel->contentView(), panel->content());
  EXPECT_EQ(panel->content()->layer().cornerRadius, 17);
  EXPECT_TRUE(panel->content()->layer().masksToBounds);

  // What the window system was given for them.
  auto traits = sim->ownWindowTraits(nativeWindowId(*panel));
  ASSERT_TRUE(traits.has_value());
  EXPECT_EQ(traits->level, kFloatingWindowLevel);
  EXPECT_TRUE(traits->onAllDesktops);
  EXPECT_TRUE(traits->skipsTaskbarAndPager);
  EXPECT_TRUE(traits->neverFocused);
  EXPECT_FALSE(traits->clickThrough);

  // Clicking the shown panel leaves the keyboard where it was.
  panel->makeKeyAndOrderFront();
  EXPECT_FALSE(panel->isKeyWindow());
}

TEST_F(PermissionAssistantTest, WithoutACompositorThePanelIsCutToTheCardsRoundedCorners) {
  // Set before presenting, so the panel is created on a desktop that cannot blend transparent
  // corners and has to be given a shape.
  sim->setCompositing(false);
  settingsInFront({100, 80, 1000, 700});
  assistant->present();
  auto* panel = assistant->window();
  ASSERT_NE(panel, nullptr);
  const auto shape = sim->ownWindowShape(nativeWindowId(*panel));
  ASSERT_TRUE(shape.has_value());
  QRegion region;
  // The shape arrives as separate rectangles; joined into one region, it can be tested point by
  // point however it was split.
  for (const PixelRect& r : *shape) region += QRect(r.x, r.y, r.width, r.height);
  EXPECT_EQ(region.boundingRect(), QRect(0, 0, 560, 118));
  // Each point is one pixel in from two edges. With a radius of 17 the arc's centre is at (17,
  // 17), and the pixel centre (1.5, 1.5) is about 21.9 away, so it must be cut off. The point (17,
  // 1) below lies where the arc has ended, so it must stay.
  for (QPoint corner : {QPoint(1, 1), QPoint(558, 1), QPoint(1, 116), QPoint(558, 116)})
    EXPECT_FALSE(region.contains(corner)) << corner.x() << "," << corner.y();
  EXPECT_TRUE(region.contains(QPoint(17, 1)));
  EXPECT_TRUE(region.contains(QPoint(280, 59)));
}

TEST_F(PermissionAssistantTest, HidesWhileTheSettingsAreNotInFrontAndComesBackInPlace) {
  settingsInFront({100, 80, 1000, 700});
  assistant->present();
  auto* panel = assistant->window();
  ASSERT_TRUE(panel && panel->isShown());
  int32_t other = launch("Terminal");
  // The other application's window takes the front, but the panel reacts only at the next tracking
  // step, hence the tick that follows.
  sim->focusWindow(open(other, {0, 0, 600, 400}));
  tick();
  EXPECT_EQ(assistant->window(), panel) << "kept, not rebuilt";
  EXPECT_FALSE(panel->isShown());
  // Tracking must go on while the panel is hidden, since it is the tracking step that shows the
  // panel again.
  EXPECT_TRUE(assistant->isTracking());

  sim->activateAsUser(settingsPid);
  tick();
  EXPECT_TRUE(panel->isShown());
  EXPECT_EQ(panel->frame(), (Rect{415, 590, 560, 118}));
}

TEST_F(PermissionAssistantTest, GrantedAccessClosesThePanelThenRunsTheCompletionOnce) {
  settingsInFront({100, 80, 1000, 700});
  // Taken before presenting and compared at the end, this shows that the tracking timer has left
  // the queue and not merely stopped doing anything.
  const size_t before = queue->pendingCount();
  int runs = 0;
  bool panelGone = false;
  assistant->present(false, completion(runs, &panelGone));
  tick();
  EXPECT_EQ(runs, 0);
  sim->setAccessibilityTrusted(true);
  tick();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(panelGone);
  EXPECT_FALSE(assistant->isTracking());
  // Two more steps would reveal a timer still running or a completion that was kept after its
  // first run.
  tick();
  tick();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(queue->pendingCount(), before);
}

TEST_F(PermissionAssistantTest, ALaterCompletionReplacesTheEarlierOneAndNoneKeepsIt) {
  int first = 0, second = 0;
  assistant->present(false, completion(first));
  assistant->present(false, completion(second));
  // A null completion leaves the stored one alone, so the second one is still there to run when
  // access is granted.
  assistant->present(false, nullptr);
  EXPECT_EQ(paneOpenings(), 3) << "every presentation opens the pane";
  sim->setAccessibilityTrusted(true);
  tick();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(PermissionAssistantTest, ARepeatedPresentationReusesThePanel) {
  settingsInFront({100, 80, 1000, 700});
  assistant->present();
  auto* panel = assistant->window();
  assistant->present();
  EXPECT_EQ(assistant->window(), panel);
  // The difference over one step is what counts. If the second presentation had added a timer
  // instead of restarting the first, one step would ask for the trust state twice.
  const size_t before = refreshes();
  tick();
  EXPECT_EQ(refreshes(), before + 1) << "one tracking timer, restarted";
}

TEST_F(PermissionAssistantTest, ClosingByTheCardDropsTheCompletion) {
  settingsInFront({100, 80, 1000, 700});
  int runs = 0;
  assistant->present(false, completion(runs));
  ASSERT_NE(assistant->window(), nullptr);
  // The click destroys the panel that holds the button, so the test asks the assistant for its
  // window again afterwards and keeps no pointer across the click.
  assistant->window()->content()->closeButton()->click();
  EXPECT_EQ(assistant->window(), nullptr);
  EXPECT_FALSE(assistant->isTracking());
  EXPECT_FALSE(assistant->hasCompletion());
  // Access is granted after the closing, so a leftover timer or completion would show up as a run.
  sim->setAccessibilityTrusted(true);
  tick();
  tick();
  EXPECT_EQ(runs, 0);
}

TEST_F(PermissionAssistantTest, TheCardsButtonOpensThePaneAgain) {
  assistant->present();
  ASSERT_NE(assistant->window(), nullptr);
  // One opening comes from the presentation and the second from the click, hence two.
  assistant->window()->content()->openSettingsButton()->click();
  EXPECT_EQ(paneOpenings(), 2);
}

TEST_F(PermissionAssistantTest, ForcedStaysWhileTrustedAtTheFallbackPlaceUntilDismissed) {
  sim->setAccessibilityTrusted(true);
  int runs = 0;
  // Forcing skips the early exit for a trusted desktop: the completion does not run, and the panel
  // appears although no settings window is in front.
  assistant->present(true, completion(runs));
  EXPECT_EQ(paneOpenings(), 1);
  ASSERT_NE(assistant->window(), nullptr);
  EXPECT_TRUE(assistant->window()->isShown());
  // The main screen's visible frame (0, 0, 1440, 875) inset by 72 x 58.
  EXPECT_EQ(assistant->window()->frame(), fallbackPanelFrame());
  EXPECT_EQ(fallbackPanelFrame(), (Rect{535, 627, 560, 118}));
  // Each of these steps finds access granted, which would close a panel that is not forced.
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_NE(assistant->window(), nullptr);
  EXPECT_EQ(runs, 0);
  assistant->dismiss();
  EXPECT_EQ(assistant->window(), nullptr);
  EXPECT_FALSE(assistant->forceVisible());
  // Counted after the dismissal, so one more step must add nothing.
  const size_t before = refreshes();
  tick();
  EXPECT_EQ(refreshes(), before) << "no tracking after dismissal";
  EXPECT_EQ(runs, 0);
}

TEST_F(PermissionAssistantTest, TheDragCardShowsTheProgramsIcon) {
  assistant->present(true, nullptr);
  ASSERT_NE(assistant->window(), nullptr);
  QLabel* icon = assistant->window()->content()->dragView()->iconView();
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->pixmap().isNull()) << "the icon well is empty";
  assistant->dismiss();
}

TEST_F(PermissionAssistantTest, WhereTheDesktopNamesWhatIsMissingThePanelSaysIt) {
  const std::string reason = "No window manager that follows the EWMH standard is running.";
  sim->setMissingTrustReason(reason);
  // The desktop refuses to open URLs here, so the panel cannot depend on the settings pane
  // appearing.
  sim->setOpensURLs(false);
  int runs = 0;
  ::testing::internal::CaptureStdout();
  // Runs between the start and the end of the capture, so the text found on the next line can only
  // come from this presentation.
  assistant->present(false, completion(runs));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find(reason), std::string::npos);
  auto* panel = assistant->window();
  ASSERT_NE(panel, nullptr);
  // No settings window to wait for: shown at the fallback place.
  EXPECT_TRUE(panel->isShown());
  EXPECT_EQ(panel->frame(), fallbackPanelFrame());
  auto* card = panel->content();
  EXPECT_EQ(card->missingRequirement(), reason);
  EXPECT_EQ(card->hintText().toStdString(), reason);
  EXPECT_FALSE(card->openSettingsButton()->isVisibleTo(card));
  EXPECT_FALSE(card->dragView()->isVisibleTo(card));

  // The window manager starts: trust holds and the assistant steps aside.
  sim->setAccessibilityTrusted(true);
  tick();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(assistant->window(), nullptr);
}

TEST_F(PermissionAssistantTest, WithoutAnApplicationObjectItTracksWithoutAPanel) {
  // Removed before presenting, because a Qt widget cannot be created without an application
  // object. The tracking runs on the queue and needs none. The reset in the tear-down then finds
  // nothing left to do.
  qt.reset();
  settingsInFront({100, 80, 1000, 700});
  int runs = 0;
  assistant->present(false, completion(runs));
  EXPECT_EQ(assistant->window(), nullptr);
  EXPECT_TRUE(assistant->isTracking());
  EXPECT_EQ(paneOpenings(), 1);
  sim->setAccessibilityTrusted(true);
  tick();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(assistant->isTracking());
}

TEST_F(PermissionAssistantTest, TheShellPresentsItsOneAssistant) {
  int runs = 0;
  // This is the shell's own assistant, not the fixture's, so the completion is made without the
  // flag that would read the fixture's one.
  shell().presentAccessibilityAssistant(false, completion(runs));
  EXPECT_TRUE(shell().accessibilityAssistant().isTracking());
  EXPECT_EQ(paneOpenings(), 1);
  sim->setAccessibilityTrusted(true);
  tick();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(shell().accessibilityAssistant().isTracking());
}

}  // namespace
}  // namespace tessellon::testing
