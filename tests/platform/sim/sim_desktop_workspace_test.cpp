// The simulated desktop through the workspace and window-server interfaces:
// focus and stacking, activation, hiding, termination removing windows, the
// window list, captures, update pauses and the system notifications.
#include <algorithm>

#include "sim_fixture.h"

namespace tessellon {
namespace {

using testing::SimDesktopTest;

// Reduces a window list to its window numbers in the same order, so a whole front-to-back order,
// and the absence of extra windows, can be checked with one comparison.
std::vector<uint32_t> numbers(const std::vector<WindowInfo>& list) {
  std::vector<uint32_t> out;
  for (const auto& info : list) out.push_back(info.windowNumber);
  return out;
}

// Collects the chosen workspace events as text in the order they are delivered. The observers hold
// `this` and are not removed when the log goes away, so a log must stay where it was made and
// outlive every later run of the queue that could deliver one of its events.
class WorkspaceLog {
 public:
  WorkspaceLog(Workspace& workspace, std::initializer_list<WorkspaceEvent> events) {
    for (auto event : events)
      workspace.addObserver(event, [this](const WorkspaceNotification& n) {
        // A line is the event's name, followed by a space and the process id only when the
        // notification carries an application. A wake therefore reads
        // "NSWorkspaceDidWakeNotification" alone, while a hide ends with the hidden application's
        // id.
        std::string line = workspaceEventName(n.event);
        if (n.application) line += " " + std::to_string(n.application->processIdentifier);
        lines.push_back(line);
      });
  }
  std::vector<std::string> lines;
};

TEST_F(SimDesktopTest, FocusingAWindowActivatesItsApplicationAndRaisesIt) {
  int32_t safari = launch("Safari", "com.apple.Safari");
  int32_t notes = launch("Notes", "com.apple.Notes");
  uint32_t s1 = open(safari, Rect{0, 0, 700, 500});
  uint32_t n1 = open(notes, Rect{100, 100, 700, 500});
  uint32_t n2 = open(notes, Rect{200, 200, 700, 500});
  queue->runPending();
  // Each new window opens in front of the earlier ones: s1, n1, n2 in order of opening gives n2,
  // n1, s1 from the front.
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{n2, n1, s1}));

  // Made after the queue has been run, so notices from launching and opening are already gone and
  // the log holds only what the focus change causes.
  WorkspaceLog log(*platform.workspace, {WorkspaceEvent::didActivateApplication});
  desktop->focusWindow(s1);
  // Only the focused window moves: s1 goes from the back to the front, and n2 and n1 keep their
  // order behind it.
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{s1, n2, n1}));
  EXPECT_EQ(platform.workspace->frontmostApplication()->processIdentifier, safari);
  // Focus and stacking change at once, but the notification waits in the manual queue until
  // runPending().
  EXPECT_TRUE(log.lines.empty());
  queue->runPending();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"NSWorkspaceDidActivateApplicationNotification " +
                                                 std::to_string(safari)}));
  auto apps = platform.workspace->runningApplications();
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_TRUE(apps[0].isActive);
  EXPECT_FALSE(apps[1].isActive);
  EXPECT_EQ(apps[1].bundleIdentifier, "com.apple.Notes");

  // Raising a background application's window brings it forward and makes it
  // the main window without taking focus from the frontmost application.
  EXPECT_EQ(window(n1)->performAction(ax::kRaise), AXError::success);
  // Main window, stacking and focus are separate states here: n1 becomes frontmost and main for
  // Notes, yet reads as unfocused because Safari is still the frontmost application.
  EXPECT_EQ(desktop->stackingOrder().front(), n1);
  EXPECT_EQ(desktop->mainWindow(notes), n1);
  EXPECT_EQ(window(n1)->readBool(ax::kFocused).value, false);
  EXPECT_EQ(desktop->frontmostPid(), safari);
  // As on X11, a background application's focused window reads as its front one.
  auto focused = ax->applicationElement(notes)->readElement(ax::kFocusedWindow);
  ASSERT_TRUE(focused.ok());
  EXPECT_TRUE(axEqual(*focused.value, window(n1)));
}

TEST_F(SimDesktopTest, ActivationBringsTheFocusedWindowOrEveryWindowForward) {
  int32_t notes = launch("Notes");
  int32_t safari = launch("Safari");
  uint32_t n1 = open(notes, Rect{0, 0, 400, 300});
  uint32_t n2 = open(notes, Rect{0, 0, 400, 300});
  uint32_t s1 = open(safari, Rect{0, 0, 400, 300});
  desktop->activateAsUser(safari);
  // Focusing n1 and then s1 leaves n1 as the Notes window focused last and gives the order s1, n1,
  // n2. That makes the two kinds of activation below tell apart: one moves n1 alone, the other n1
  // and n2.
  desktop->focusWindow(n1);
  desktop->focusWindow(s1);
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{s1, n1, n2}));

  // Without kActivateAllWindows only the focused window comes forward, so n2 stays behind Safari's
  // s1.
  EXPECT_TRUE(platform.workspace->activate(notes, kActivateIgnoringOtherApps));
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{n1, s1, n2}));
  // Puts s1 in front again, so the order is s1, n1, n2 before the second activation. Both Notes
  // windows then pass s1 and keep their order between themselves.
  desktop->focusWindow(s1);
  EXPECT_TRUE(
      platform.workspace->activate(notes, kActivateAllWindows | kActivateIgnoringOtherApps));
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{n1, n2, s1}));
  // An unknown process id makes the call return false, but the call is still recorded with its
  // argument.
  EXPECT_FALSE(platform.workspace->activate(4242, 0));
  EXPECT_EQ(desktop->callsNamed("workspace", "activate").back().detail, "4242");
  // The application-level write of "AXFrontmost" activates too.
  ax->applicationElement(safari)->setBool(ax::kFrontmost, true);
  EXPECT_EQ(desktop->frontmostPid(), safari);
  // An application with no window listed is activated neither way, as on X11.
  const int32_t windowless = launch("Mail");
  desktop->activateAsUser(windowless);
  EXPECT_FALSE(platform.workspace->activate(windowless, 0));
  EXPECT_EQ(desktop->frontmostPid(), safari);
}

TEST_F(SimDesktopTest, HidingTakesWindowsOffScreenAndPassesFrontmost) {
  int32_t notes = launch("Notes");
  int32_t safari = launch("Safari");
  uint32_t n1 = open(notes, Rect{0, 0, 400, 300});
  uint32_t s1 = open(safari, Rect{0, 0, 400, 300});
  desktop->focusWindow(n1);
  queue->runPending();
  // Made once the queue is empty, so the activation caused by focusing n1 does not appear among
  // the expected lines.
  WorkspaceLog log(*platform.workspace,
                   {WorkspaceEvent::didHideApplication, WorkspaceEvent::didUnhideApplication,
                    WorkspaceEvent::didActivateApplication});
  EXPECT_TRUE(platform.workspace->hide(notes));
  // A hidden application's windows leave the stacking order altogether; they are not just moved to
  // the back.
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{s1}));
  EXPECT_TRUE(platform.workspace->runningApplication(notes)->isHidden);
  EXPECT_EQ(desktop->frontmostPid(), safari);
  EXPECT_TRUE(platform.workspace->unhide(notes));
  queue->runPending();
  const auto n = std::to_string(notes), s = std::to_string(safari);
  // One run of the queue delivers all three in the order they arose. There is no activation line
  // for Notes after its unhiding, so showing its windows again does not give it the front back
  // from Safari.
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"NSWorkspaceDidHideApplicationNotification " + n,
                                      "NSWorkspaceDidActivateApplicationNotification " + s,
                                      "NSWorkspaceDidUnhideApplicationNotification " + n}));
}

// As the X11 backend hides, a window minimized before the hiding is left
// alone: no second notice, and unhiding leaves it minimized.
TEST_F(SimDesktopTest, UnhidingLeavesAWindowMinimizedBeforeTheHidingMinimized) {
  int32_t notes = launch("Notes");
  uint32_t before = open(notes, Rect{0, 0, 400, 300});
  uint32_t shown = open(notes, Rect{50, 50, 400, 300});
  desktop->setMinimized(before, true);
  // Delivers the notice of the first minimizing before anyone observes, so the log can only
  // receive what hiding causes.
  queue->runPending();
  std::vector<std::string> log;
  auto observer = observe(notes, log);
  ASSERT_EQ(observer->addNotification(ax->applicationElement(notes), ax::kWindowMiniaturized),
            AXError::success);
  EXPECT_TRUE(platform.workspace->hide(notes));
  queue->runPending();
  // Hiding is reported as minimizing each window that was still shown. One line, for `shown`,
  // proves that `before` was not minimized a second time.
  EXPECT_EQ(log, std::vector<std::string>{"AXWindowMiniaturized " + std::to_string(shown)});
  EXPECT_TRUE(platform.workspace->unhide(notes));
  queue->runPending();
  EXPECT_TRUE(desktop->isMinimized(before));
  EXPECT_FALSE(desktop->isMinimized(shown));
}

TEST_F(SimDesktopTest, QuittingRemovesTheApplicationAndItsWindows) {
  int32_t notes = launch("Notes");
  int32_t safari = launch("Safari");
  uint32_t s1 = open(safari, Rect{0, 0, 400, 300});
  uint32_t n1 = open(notes, Rect{0, 0, 400, 300});
  uint32_t n2 = open(notes, Rect{0, 0, 400, 300});
  // The sheet hangs on n2 and is not observed itself. It is here to check that it goes away with
  // its application.
  uint32_t sheet = desktop->openSheet(n2, SimWindowSpec{});
  uint32_t tray = open(notes, Rect{0, 0, 400, 300});
  desktop->withdrawWindow(tray);  // off the screen, not closed
  desktop->focusWindow(n1);
  queue->runPending();
  std::vector<std::string> axLog;
  auto observer = observe(notes, axLog);
  for (uint32_t id : {n1, n2}) observer->addNotification(window(id), ax::kUIElementDestroyed);
  // The element is taken while the application runs, so that reading through it after the quit
  // shows the error a client holding an old element gets.
  auto appElement = ax->applicationElement(notes);
  // Focus does not wander through a quitting application's windows.
  observer->addNotification(appElement, ax::kFocusedWindowChanged);
  observer->addNotification(appElement, ax::kMainWindowChanged);
  WorkspaceLog log(*platform.workspace, {WorkspaceEvent::didTerminateApplication,
                                         WorkspaceEvent::didActivateApplication});

  desktop->quitApplication(notes);
  EXPECT_FALSE(desktop->windowExists(n1));
  EXPECT_FALSE(desktop->windowExists(sheet));
  EXPECT_EQ(numbers(*platform.windowServer->windowList(kWindowListAll)),
            (std::vector<uint32_t>{s1}));
  EXPECT_FALSE(platform.workspace->runningApplication(notes).has_value());
  EXPECT_EQ(platform.workspace->runningApplications().size(), 1u);
  EXPECT_EQ(appElement->readElements(ax::kWindows).error, AXError::cannotComplete);
  EXPECT_EQ(desktop->frontmostPid(), safari);
  // A window it had taken off the screen went with it, even from a process
  // given its id again.
  SimAppSpec again;
  again.name = "Notes";
  again.pid = notes;
  // The process id must really be the same one, or the check that the withdrawn window does not
  // come back would prove nothing.
  ASSERT_EQ(desktop->launchApplication(again), notes);
  desktop->showWithdrawnWindow(tray);
  EXPECT_FALSE(desktop->windowExists(tray));
  // This second process never opened a window, and its quitting adds no line: the log below holds
  // a single termination.
  desktop->quitApplication(notes);

  queue->runPending();
  // Exactly two entries rule out any focus or main window change, although both were observed. The
  // lines are then looked up one by one, so the order in which the windows are destroyed is left
  // open.
  EXPECT_EQ(axLog.size(), 2u);
  EXPECT_TRUE(std::count(axLog.begin(), axLog.end(), "AXUIElementDestroyed " + std::to_string(n1)));
  EXPECT_TRUE(std::count(axLog.begin(), axLog.end(), "AXUIElementDestroyed " + std::to_string(n2)));
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{
                "NSWorkspaceDidTerminateApplicationNotification " + std::to_string(notes),
                "NSWorkspaceDidActivateApplicationNotification " + std::to_string(safari)}));
}

TEST_F(SimDesktopTest, WindowListFrontToBackWithOptions) {
  int32_t notes = launch("Notes");
  int32_t safari = launch("Safari");
  uint32_t n1 = open(notes, Rect{100, 100, 400, 300}, "Shopping");
  uint32_t s1 = open(safari, Rect{0, 0, 400, 300}, "Start Page");
  // The desktop picture is opened after n1 and s1 but on the desktop layer, so it stays at the
  // back of the list instead of going in front as a normal window would.
  SimWindowSpec desktopSpec;
  desktopSpec.layer = kDesktopWindowLayer;
  desktopSpec.frame = Rect{0, 0, 1440, 900};
  uint32_t wallpaper = desktop->openWindow(safari, desktopSpec);
  uint32_t n2 = open(notes, Rect{0, 0, 400, 300});
  desktop->focusWindow(n1);
  desktop->setMinimized(n2, true);
  desktop->focusWindow(s1);
  // Stacking now: s1, n1, n2 (minimized), the desktop picture.
  auto all = platform.windowServer->windowList(kWindowListAll);
  ASSERT_TRUE(all);
  EXPECT_EQ(numbers(*all), (std::vector<uint32_t>{s1, n1, n2, wallpaper}));
  // The on-screen option drops the minimized n2, and excluding desktop elements drops the
  // wallpaper, which leaves s1 and n1.
  auto visible = platform.windowServer->windowList(kWindowListOnScreenOnly |
                                                   kWindowListExcludeDesktopElements);
  EXPECT_EQ(numbers(*visible), (std::vector<uint32_t>{s1, n1}));
  const WindowInfo& info = (*visible)[1];
  EXPECT_EQ(info.ownerPid, notes);
  EXPECT_EQ(info.ownerName, "Notes");
  EXPECT_EQ(info.layer, 0);
  EXPECT_EQ(info.name, "Shopping");
  // The window was opened at y 100 measured from the bottom of the 900 high screen. Its top edge
  // is at 100 + 300 = 400, so from the top it lies at 900 - 400 = 500.
  EXPECT_EQ(info.bounds, (Rect{100, 500, 400, 300}));  // top-left coordinates

  auto one = platform.windowServer->windowList(kWindowListIncludingWindow, n1);
  EXPECT_EQ(numbers(*one), (std::vector<uint32_t>{n1}));
  // Taken relative to s1, which is itself left out. The wallpaper remains because desktop elements
  // are not excluded in this call.
  auto below = platform.windowServer->windowList(kWindowListBelowWindow, s1);
  EXPECT_EQ(numbers(*below), (std::vector<uint32_t>{n1, wallpaper}))
      << "off-screen windows are left out";
  // An unknown window gives a list that is present but empty, unlike the unavailable list at the
  // end of this test, which gives no value at all.
  EXPECT_TRUE(platform.windowServer->windowList(kWindowListIncludingWindow, 9999)->empty());
  EXPECT_EQ(platform.windowServer->windowBounds(n1), (Rect{100, 500, 400, 300}));
  EXPECT_FALSE(platform.windowServer->windowBounds(9999));

  desktop->setWindowListAvailable(false);
  EXPECT_FALSE(platform.windowServer->windowList(kWindowListAll).has_value());
}

TEST_F(SimDesktopTest, CapturesFollowAccessAndTheAvailablePaths) {
  int32_t pid = launch("Notes");
  uint32_t id = open(pid, Rect{0, 0, 320, 200});
  auto& server = *platform.windowServer;
  auto images = server.captureWindowList({id});
  ASSERT_EQ(images.size(), 1u);
  // The image has the size of the window's frame, one pixel for each unit.
  EXPECT_EQ(images[0].width, 320);
  EXPECT_EQ(images[0].height, 200);
  EXPECT_TRUE(images[0].isValid());
  EXPECT_FALSE(server.createWindowImage(id)) << "the fallback path is off by default";

  // The first flag switches captureWindowList, the second createWindowImage. With the first off
  // and the second on, the results are the reverse of the default.
  desktop->setCapturePaths(false, true);
  EXPECT_TRUE(server.captureWindowList({id}).empty());
  EXPECT_TRUE(server.createWindowImage(id));

  // The path for single images stays on, so the refusal that follows comes from the missing access
  // alone.
  desktop->setScreenCaptureAccess(false);
  EXPECT_FALSE(server.preflightScreenCaptureAccess());
  EXPECT_FALSE(server.createWindowImage(id));
  EXPECT_TRUE(server.captureWindowList({9999}).empty());
}

TEST_F(SimDesktopTest, UpdatePausesAreCountedAndRecorded) {
  auto& server = *platform.windowServer;
  EXPECT_EQ(server.mainConnectionID(), 1u);
  server.disableUpdate();
  // The depth goes from 0 to 1 with the pause, back to 0 with the first resume, and stays at 0
  // with the second.
  EXPECT_EQ(desktop->updatePauseDepth(), 1);
  server.reenableUpdate();
  server.reenableUpdate();  // an extra resume does not go below zero
  EXPECT_EQ(desktop->updatePauseDepth(), 0);
  EXPECT_EQ(desktop->callsNamed("windowServer", "disableUpdate").size(), 1u);
  desktop->setWindowServerConnection(0);
  EXPECT_EQ(server.mainConnectionID(), 0u);
}

TEST_F(SimDesktopTest, SystemNotificationsArriveInOrder) {
  WorkspaceLog log(
      *platform.workspace,
      {WorkspaceEvent::willSleep, WorkspaceEvent::didWake, WorkspaceEvent::screensDidSleep,
       WorkspaceEvent::screensDidWake, WorkspaceEvent::sessionDidResignActive,
       WorkspaceEvent::sessionDidBecomeActive, WorkspaceEvent::activeSpaceDidChange,
       WorkspaceEvent::screenParametersDidChange, WorkspaceEvent::didLaunchApplication});
  // The sleeps and wakes are interleaved on purpose: the expected list follows the order of these
  // calls, not the order in which the observers were added above.
  desktop->systemSleep();
  desktop->screensSleep();
  desktop->sessionResignActive();
  desktop->systemWake();
  desktop->screensWake();
  desktop->sessionBecomeActive();
  desktop->changeSpace();
  // Starts as a copy of the standard screen, so it needs its own id and a frame of its own. At x
  // 1440 it begins where the first, 1440 wide, ends.
  ScreenInfo second = SimScreens::standardScreen();
  second.displayId = 2;
  second.frame = Rect{1440, 0, 1920, 1080};
  desktop->addScreen(second);
  // Launched, an application is announced with its first window, as on X11.
  int32_t pid = launch("Notes");
  open(pid, Rect{0, 0, 400, 300});
  // None of the calls above delivers anything by itself; all nine notifications wait for the
  // single run of the queue.
  EXPECT_TRUE(log.lines.empty());
  queue->runPending();
  EXPECT_EQ(
      log.lines,
      (std::vector<std::string>{
          "NSWorkspaceWillSleepNotification", "NSWorkspaceScreensDidSleepNotification",
          "NSWorkspaceSessionDidResignActiveNotification", "NSWorkspaceDidWakeNotification",
          "NSWorkspaceScreensDidWakeNotification", "NSWorkspaceSessionDidBecomeActiveNotification",
          "NSWorkspaceActiveSpaceDidChangeNotification",
          "NSApplicationDidChangeScreenParametersNotification",
          "NSWorkspaceDidLaunchApplicationNotification " + std::to_string(pid)}));
  EXPECT_EQ(platform.screens->screens().size(), 2u);
}

TEST_F(SimDesktopTest, RemovedWorkspaceObserverIsNotCalled) {
  int calls = 0;
  int token = platform.workspace->addObserver(WorkspaceEvent::didWake,
                                              [&](const WorkspaceNotification&) { ++calls; });
  // The wake is already queued when the observer is removed, so removal must also hold for
  // notifications that are waiting, not only for later ones.
  desktop->systemWake();
  platform.workspace->removeObserver(token);  // before delivery
  queue->runPending();
  EXPECT_EQ(calls, 0);
}

TEST_F(SimDesktopTest, ApplicationsReportTheirNamesPoliciesAndIcons) {
  SimAppSpec spec;
  spec.name = "Helper";
  spec.activationPolicy = ActivationPolicy::prohibited;
  // The application list shows -1 for this process, so looking it up by its real id finds nothing.
  // The id returned by the launch still works for its icon.
  spec.reportsNoPid = true;
  spec.icon = PixelImage::filled(32, 32, 0xFFFF0000u);
  int32_t helper = desktop->launchApplication(spec);
  // The helper needs a window to appear among the running applications.
  open(helper, Rect{0, 0, 200, 100});
  int32_t own = desktop->launchOwnProcess();
  // This program first, as X11 lists it (it has no managed window), then
  // the applications with windows.
  auto apps = platform.workspace->runningApplications();
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[1].processIdentifier, -1);
  EXPECT_EQ(apps[1].activationPolicy, ActivationPolicy::prohibited);
  EXPECT_FALSE(platform.workspace->runningApplication(helper));
  EXPECT_EQ(platform.workspace->applicationIcon(helper)->width, 32);
  EXPECT_EQ(platform.workspace->currentProcessId(), own);
  EXPECT_EQ(apps[0].processIdentifier, own);
  EXPECT_EQ(apps[0].activationPolicy, ActivationPolicy::accessory);

  desktop->installApplicationBundle("Google Chrome",
                                    "/usr/share/applications/google-chrome.desktop",
                                    PixelImage::filled(128, 128, 0xFF00FF00u));
  auto path = platform.workspace->fullPathForApplication("Google Chrome");
  ASSERT_TRUE(path);
  EXPECT_EQ(platform.workspace->iconForFile(*path)->width, 128);
  // The name must match in full; a part of "Google Chrome" finds nothing.
  EXPECT_FALSE(platform.workspace->fullPathForApplication("Chrome"));
  // Process id 0 is refused, yet the request is recorded like any other.
  EXPECT_FALSE(platform.workspace->sendActivateRequest(0));
  EXPECT_EQ(desktop->callsNamed("workspace", "sendActivateRequest").back().detail, "0");
  // This program lists no window of its own (its panels are no application
  // windows), so, as on X11, there is nothing to activate it through.
  EXPECT_FALSE(platform.workspace->sendActivateRequest(own));
}

}  // namespace
}  // namespace tessellon
