// The simulated desktop's virtual desktops and window types (what an
// application's window list holds) and its focus writes, which behave as the
// X11 backend's do.
#include <set>

#include "sim_fixture.h"

namespace tessellon {
namespace {

using testing::SimDesktopTest;

class SimDesktopsTest : public SimDesktopTest {
 protected:
  uint32_t openTyped(int32_t pid, SimWindowType type, uint32_t onDesktop = 0) {
    SimWindowSpec spec;
    spec.type = type;
    spec.desktop = onDesktop;
    return desktop->openWindow(pid, spec);
  }
  // Viewer's "picture" behind Editor's "page" (frontmost) on the desktop
  // shown, and Viewer's "there" on desktop 1.
  struct TwoDesktops {
    int32_t editor, viewer;
    uint32_t picture, page, there;
  };
  TwoDesktops twoApplicationsOnTwoDesktops() {
    TwoDesktops scene{};
    scene.editor = launch("Editor");
    scene.viewer = launch("Viewer");
    scene.picture = openTyped(scene.viewer, SimWindowType::normal);
    scene.page = openTyped(scene.editor, SimWindowType::normal);
    scene.there = openTyped(scene.viewer, SimWindowType::normal, 1);
    return scene;
  }
  std::set<uint32_t> listed(int32_t pid) {
    std::set<uint32_t> out;
    auto windows = ax->applicationElement(pid)->readElements(ax::kWindows);
    EXPECT_TRUE(windows.ok());
    if (windows.ok())
      for (const auto& w : *windows.value) out.insert(w->windowNumber().value_or(0));
    return out;
  }
  std::set<uint32_t> windowList(uint32_t options) {
    std::set<uint32_t> out;
    auto list = platform.windowServer->windowList(options);
    EXPECT_TRUE(list.has_value());
    if (list)
      for (const auto& info : *list) out.insert(info.windowNumber);
    return out;
  }
};

TEST_F(SimDesktopsTest, AnApplicationListsItsOrdinaryWindowsOnTheDesktopShown) {
  int32_t pid = launch("Editor");
  uint32_t here = openTyped(pid, SimWindowType::normal);
  uint32_t there = openTyped(pid, SimWindowType::normal, 1);
  uint32_t sticky = openTyped(pid, SimWindowType::normal, kSimAllDesktops);
  std::set<uint32_t> unlisted;
  for (auto type : {SimWindowType::dock, SimWindowType::desktop, SimWindowType::splash,
                    SimWindowType::notification})
    unlisted.insert(openTyped(pid, type));
  uint32_t sheet = desktop->openSheet(there, SimWindowSpec{});

  EXPECT_EQ(listed(pid), (std::set<uint32_t>{here, sticky}));
  auto children = ax->applicationElement(pid)->readElements(ax::kChildren);
  ASSERT_TRUE(children.ok());
  EXPECT_EQ(children.value->size(), 2u);
  // The other windows are still the application's, and in the full window list.
  for (uint32_t w : unlisted) EXPECT_TRUE(windowList(kWindowListAll).count(w));
  EXPECT_TRUE(windowList(kWindowListAll).count(there));
  EXPECT_FALSE(windowList(kWindowListOnScreenOnly).count(there));
  EXPECT_FALSE(windowList(kWindowListOnScreenOnly).count(sheet));  // on its window's desktop
  // Docks and the like opened last did not become the main or focused window.
  EXPECT_EQ(desktop->mainWindow(pid), sticky);
  EXPECT_EQ(desktop->focusedWindow(pid), sticky);

  std::vector<std::string> spaces;
  platform.workspace->addObserver(
      WorkspaceEvent::activeSpaceDidChange,
      [&](const WorkspaceNotification& n) { spaces.push_back(workspaceEventName(n.event)); });
  desktop->switchDesktop(1);
  EXPECT_EQ(desktop->currentDesktop(), 1u);
  EXPECT_EQ(listed(pid), (std::set<uint32_t>{there, sticky}));
  EXPECT_TRUE(windowList(kWindowListOnScreenOnly).count(sheet));
  EXPECT_FALSE(windowList(kWindowListOnScreenOnly).count(here));
  auto shown = desktop->stackingOrder();
  EXPECT_EQ(std::set<uint32_t>(shown.begin(), shown.end()),
            (std::set<uint32_t>{there, sheet, sticky}));
  desktop->switchDesktop(1);  // already shown: no Space change
  queue->runPending();
  EXPECT_EQ(spaces.size(), 1u);

  desktop->moveWindowToDesktop(there, 2);
  desktop->moveWindowToDesktop(here, kSimAllDesktops);
  EXPECT_EQ(listed(pid), (std::set<uint32_t>{here, sticky}));
}

// A new window on a desktop not shown takes no focus; a splash screen or a
// notification of an application in the background comes in front of every
// window, still without the focus, as window managers open them.
TEST_F(SimDesktopsTest, ANewWindowElsewhereOrAnotherApplicationsNoticeTakesNoFocus) {
  int32_t editor = launch("Editor");
  int32_t viewer = launch("Viewer");
  uint32_t picture = openTyped(viewer, SimWindowType::normal);
  uint32_t page = openTyped(editor, SimWindowType::normal);
  ASSERT_EQ(desktop->frontmostPid(), editor);

  openTyped(viewer, SimWindowType::normal, 1);
  EXPECT_EQ(desktop->frontmostPid(), editor);
  EXPECT_EQ(desktop->focusedWindow(editor), page);
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{page, picture}));

  for (auto type : {SimWindowType::splash, SimWindowType::notification}) {
    SCOPED_TRACE(static_cast<int>(type));
    uint32_t notice = openTyped(viewer, type);
    EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{notice, page, picture}));
    EXPECT_EQ(desktop->frontmostPid(), editor);
    desktop->closeWindow(notice);
  }
}

// Another application's dialog opens directly behind the focused window and
// without the focus, unless it is a dialog of the focused window itself.
TEST_F(SimDesktopsTest, AnotherApplicationsDialogOpensBehindTheFocusedWindowUnlessItIsItsOwn) {
  int32_t editor = launch("Editor");
  int32_t viewer = launch("Viewer");
  uint32_t picture = openTyped(viewer, SimWindowType::normal);
  uint32_t page = openTyped(editor, SimWindowType::normal);
  SimWindowSpec spec;
  spec.transientFor = picture;
  uint32_t prompt = desktop->openWindow(viewer, spec);
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{page, prompt, picture}));
  EXPECT_EQ(desktop->frontmostPid(), editor);

  spec.transientFor = page;
  uint32_t picker = desktop->openWindow(viewer, spec);
  EXPECT_EQ(desktop->frontmostPid(), viewer);
  EXPECT_EQ(desktop->focusedWindow(viewer), picker);
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{picker, page, prompt, picture}));
}

// The active full-screen window and its dialog stand in front of the docks;
// once another window takes the focus they go back among the ordinary
// windows, directly behind that one, the dialog still in front of its window.
TEST_F(SimDesktopsTest, AFullScreenWindowGoesBackDirectlyBehindTheWindowTakingTheFocus) {
  int32_t panel = launch("Panel");
  int32_t editor = launch("Editor");
  int32_t viewer = launch("Viewer");
  uint32_t dock = openTyped(panel, SimWindowType::dock);
  uint32_t picture = openTyped(viewer, SimWindowType::normal);
  uint32_t page = openTyped(editor, SimWindowType::normal);
  desktop->setFullScreen(page, true);
  SimWindowSpec spec;
  spec.transientFor = page;
  uint32_t prompt = desktop->openWindow(editor, spec);
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{prompt, page, dock, picture}));

  desktop->focusWindow(picture);
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{dock, picture, prompt, page}));
}

// Showing another desktop, or sending the focused window to one, passes the
// focus to the window focused last on the desktop shown.
TEST_F(SimDesktopsTest, TheFocusPassesToTheWindowFocusedLastOnTheDesktopShown) {
  const auto [editor, viewer, picture, page, there] = twoApplicationsOnTwoDesktops();
  ASSERT_EQ(desktop->frontmostPid(), editor);

  desktop->switchDesktop(1);
  EXPECT_EQ(desktop->frontmostPid(), viewer);
  EXPECT_EQ(desktop->focusedWindow(viewer), there);
  desktop->switchDesktop(0);
  EXPECT_EQ(desktop->frontmostPid(), editor);
  EXPECT_EQ(desktop->focusedWindow(editor), page);

  desktop->moveWindowToDesktop(page, 1);
  EXPECT_EQ(desktop->frontmostPid(), viewer);
  EXPECT_EQ(desktop->focusedWindow(viewer), picture);
}

// As on X11, a window on a desktop not shown is neither focused, made main
// nor raised, and raising a background application's minimized window leaves
// it minimized: nothing comes forward.
TEST_F(SimDesktopsTest, NoWriteOrRaiseBringsForwardAWindowOnADesktopNotShown) {
  const auto [editor, viewer, picture, page, there] = twoApplicationsOnTwoDesktops();
  auto app = ax->applicationElement(viewer);
  EXPECT_EQ(window(there)->setBool(ax::kFocused, true), AXError::cannotComplete);
  EXPECT_EQ(window(there)->setBool(ax::kMain, true), AXError::cannotComplete);
  EXPECT_EQ(app->setElement(ax::kFocusedWindow, window(there)), AXError::cannotComplete);
  EXPECT_EQ(app->setElement(ax::kMainWindow, window(there)), AXError::cannotComplete);
  EXPECT_EQ(window(there)->performAction(ax::kRaise), AXError::cannotComplete);
  EXPECT_EQ(desktop->frontmostPid(), editor);
  EXPECT_EQ(desktop->focusedWindow(editor), page);

  desktop->setMinimized(picture, true);
  EXPECT_EQ(window(picture)->performAction(ax::kRaise), AXError::success);
  EXPECT_TRUE(desktop->isMinimized(picture));
  EXPECT_EQ(desktop->frontmostPid(), editor);
}

class SimFocusWritesTest : public SimDesktopTest {
 protected:
  void SetUp() override {
    editor = launch("Editor");
    viewer = launch("Viewer");
    first = open(editor, Rect{0, 0, 400, 300}, "First");
    second = open(editor, Rect{0, 0, 400, 300}, "Second");
    picture = open(viewer, Rect{0, 0, 400, 300}, "Picture");
    desktop->focusWindow(picture);
    queue->runPending();
    platform.workspace->addObserver(WorkspaceEvent::didActivateApplication,
                                    [this](const WorkspaceNotification& n) {
                                      activations.push_back(n.application->processIdentifier);
                                    });
  }
  // Writes the focused (or main) window through the application or the window itself.
  AXError write(bool onApplication, bool focus, uint32_t target) {
    if (onApplication)
      return ax->applicationElement(editor)->setElement(
          focus ? ax::kFocusedWindow : ax::kMainWindow, window(target));
    return window(target)->setBool(focus ? ax::kFocused : ax::kMain, true);
  }

  int32_t editor = 0, viewer = 0;
  uint32_t first = 0, second = 0, picture = 0;
  std::vector<int32_t> activations;
};

TEST_F(SimFocusWritesTest, AFocusedWindowWriteActivatesItsApplication) {
  for (bool onApplication : {true, false}) {
    SCOPED_TRACE(onApplication ? "AXFocusedWindow" : "AXFocused");
    desktop->focusWindow(picture);
    desktop->setMinimized(first, true);
    queue->runPending();
    activations.clear();

    ASSERT_EQ(write(onApplication, true, first), AXError::success);
    EXPECT_EQ(desktop->frontmostPid(), editor);
    EXPECT_FALSE(desktop->isMinimized(first));  // the window manager restores what it activates
    EXPECT_EQ(desktop->stackingOrder().front(), first);
    EXPECT_EQ(desktop->focusedWindow(editor), first);
    EXPECT_EQ(desktop->mainWindow(editor), first);
    EXPECT_EQ(window(first)->readBool(ax::kFocused).value, true);
    EXPECT_TRUE(activations.empty());  // announced later, on the main queue
    queue->runPending();
    EXPECT_EQ(activations, std::vector<int32_t>{editor});

    // Within the frontmost application no second activation is announced.
    ASSERT_EQ(write(onApplication, true, second), AXError::success);
    queue->runPending();
    EXPECT_EQ(desktop->focusedWindow(editor), second);
    EXPECT_EQ(activations, std::vector<int32_t>{editor});
  }
}

TEST_F(SimFocusWritesTest, AMainWindowWriteRaisesAndFocusesOnlyInTheFrontmostApplication) {
  for (bool onApplication : {true, false}) {
    SCOPED_TRACE(onApplication ? "AXMainWindow" : "AXMain");
    desktop->focusWindow(picture);
    queue->runPending();
    activations.clear();
    uint32_t focusedBefore = desktop->focusedWindow(editor).value();
    uint32_t target = focusedBefore == first ? second : first;

    ASSERT_EQ(write(onApplication, false, target), AXError::success);
    queue->runPending();
    EXPECT_EQ(desktop->frontmostPid(), viewer);
    EXPECT_EQ(desktop->stackingOrder().front(), target);
    EXPECT_EQ(desktop->mainWindow(editor), target);
    // Its focused window reads as its front one, as on X11.
    EXPECT_EQ(desktop->focusedWindow(editor), target);
    EXPECT_EQ(window(target)->readBool(ax::kFocused).value, false);
    EXPECT_TRUE(activations.empty());

    desktop->focusWindow(focusedBefore);
    queue->runPending();
    activations.clear();
    ASSERT_EQ(write(onApplication, false, target), AXError::success);
    queue->runPending();
    EXPECT_EQ(desktop->focusedWindow(editor), target);
    EXPECT_EQ(window(target)->readBool(ax::kFocused).value, true);
    EXPECT_TRUE(activations.empty());
  }
}

TEST_F(SimFocusWritesTest, RefusesWhatIsNoWindowOfTheApplication) {
  auto app = ax->applicationElement(editor);
  EXPECT_EQ(app->setElement(ax::kFocusedWindow, window(picture)), AXError::illegalArgument);
  EXPECT_EQ(app->setBool(ax::kMainWindow, true), AXError::illegalArgument);
  EXPECT_EQ(window(first)->setBool(ax::kFocused, false), AXError::success);  // nothing to do
  queue->runPending();
  EXPECT_EQ(desktop->frontmostPid(), viewer);
  EXPECT_TRUE(activations.empty());
}

// The hand-over a window manager makes when the focused window goes takes
// only an ordinary window shown of a regular application, or none.
TEST_F(SimFocusWritesTest,
       TheFocusPassesOverWindowsNoWindowManagerFocusesWhenTheFocusedWindowGoes) {
  // In front of Picture: another application's dock and notification and a
  // window of this program (an accessory).
  int32_t other = launch("Other");
  int32_t own = desktop->launchOwnProcess();
  std::vector<uint32_t> passedOver;
  for (auto type : {SimWindowType::dock, SimWindowType::notification}) {
    SimWindowSpec spec;
    spec.type = type;
    passedOver.push_back(desktop->openWindow(other, spec));
  }
  passedOver.push_back(open(own, Rect{0, 0, 300, 200}));
  for (uint32_t w : passedOver) ASSERT_EQ(window(w)->performAction(ax::kRaise), AXError::success);
  desktop->focusWindow(second);
  queue->runPending();
  activations.clear();

  desktop->closeWindow(second);
  queue->runPending();
  EXPECT_EQ(desktop->frontmostPid(), viewer);
  EXPECT_EQ(activations, std::vector<int32_t>{viewer});
  EXPECT_EQ(desktop->focusedWindow(viewer), picture);
  EXPECT_EQ(desktop->focusedWindow(editor), first);  // its front window shown, as on X11
  EXPECT_EQ(window(first)->readBool(ax::kFocused).value, false);

  // With no such window left, no application is frontmost and keys reach none.
  desktop->setMinimized(picture, true);
  queue->runPending();
  EXPECT_EQ(desktop->frontmostPid(), editor);  // its window focused before
  desktop->setMinimized(first, true);
  queue->runPending();
  EXPECT_EQ(desktop->frontmostPid(), std::nullopt);
  EXPECT_EQ(activations, (std::vector<int32_t>{viewer, editor}));
  EXPECT_EQ(desktop->focusedWindow(editor), std::nullopt);
  EXPECT_EQ(window(first)->readBool(ax::kFocused).value, false);
  desktop->pressKey(0, 0, "a");
  queue->runPending();
  EXPECT_TRUE(desktop->keysReceivedByApplications().empty());
}

// Hiding minimizes the windows, as on X11; activating the application then
// restores the one it activates, its front window, and leaves the other.
TEST_F(SimFocusWritesTest, ActivatingAHiddenApplicationLeavesItsOtherWindowsMinimized) {
  std::vector<std::string> log;
  auto observer = observe(editor, log);
  for (uint32_t w : {first, second})
    for (const char* name : {ax::kWindowMiniaturized, ax::kWindowDeminiaturized})
      ASSERT_EQ(observer->addNotification(window(w), name), AXError::success);
  for (const char* name : {ax::kApplicationHidden, ax::kApplicationShown, ax::kApplicationActivated,
                           ax::kApplicationDeactivated})
    ASSERT_EQ(observer->addNotification(ax->applicationElement(editor), name), AXError::success);
  const std::string app = " application " + std::to_string(editor);
  const uint32_t activated = desktop->windowsOf(editor).front();
  const uint32_t other = activated == first ? second : first;
  desktop->hideApplication(editor);
  queue->runPending();
  EXPECT_TRUE(desktop->isHidden(editor));
  EXPECT_TRUE(desktop->isMinimized(first));
  EXPECT_TRUE(desktop->isMinimized(second));
  EXPECT_EQ(desktop->focusedWindow(editor), std::nullopt);
  EXPECT_EQ(window(first)->readBool(ax::kMinimized).value, true);
  EXPECT_EQ(log, (std::vector<std::string>{"AXWindowMiniaturized " + std::to_string(activated),
                                           "AXWindowMiniaturized " + std::to_string(other),
                                           "AXApplicationHidden" + app}));
  log.clear();

  ASSERT_TRUE(platform.workspace->activate(editor, kActivateAllWindows));
  queue->runPending();
  EXPECT_FALSE(desktop->isHidden(editor));
  EXPECT_FALSE(desktop->isMinimized(activated));
  EXPECT_TRUE(desktop->isMinimized(other));
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{activated, picture}));
  EXPECT_EQ(log, (std::vector<std::string>{"AXApplicationShown" + app,
                                           "AXWindowDeminiaturized " + std::to_string(activated),
                                           "AXApplicationActivated" + app}));
  log.clear();

  // Restored like any minimized window: in place, without the focus.
  desktop->setMinimized(other, false);
  queue->runPending();
  EXPECT_EQ(desktop->focusedWindow(editor), activated);
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{activated, picture, other}));
  EXPECT_EQ(log, std::vector<std::string>{"AXWindowDeminiaturized " + std::to_string(other)});
  log.clear();
  // Another application activated: this one hears it is no longer.
  desktop->focusWindow(picture);
  queue->runPending();
  EXPECT_EQ(log, std::vector<std::string>{"AXApplicationDeactivated" + app});
}

// As on X11, an application with no window has nothing to hide or show.
TEST_F(SimFocusWritesTest, AnApplicationWithNoWindowIsNeitherHiddenNorShown) {
  const int32_t idle = launch("Idle");
  EXPECT_FALSE(platform.workspace->hide(idle));
  EXPECT_FALSE(desktop->isHidden(idle));
  EXPECT_FALSE(platform.workspace->unhide(idle));
  EXPECT_TRUE(platform.workspace->hide(editor));
  EXPECT_TRUE(platform.workspace->hide(editor));  // hidden already
  EXPECT_TRUE(desktop->isHidden(editor));
}

// Restoring one of a hidden application's windows, or its opening a new one,
// shows that window alone and ends the hiding, as on X11, where hiding
// minimized the others; restoring the one minimized before the hide does too.
TEST_F(SimFocusWritesTest, AWindowOfAHiddenApplicationShownEndsTheHiding) {
  enum class How { restored, restoredMinimizedBefore, opened };
  for (How how : {How::restored, How::restoredMinimizedBefore, How::opened}) {
    SCOPED_TRACE(static_cast<int>(how));
    const uint32_t third = open(editor, Rect{0, 0, 400, 300}, "Third");
    desktop->setMinimized(third, true);
    desktop->hideApplication(editor);
    queue->runPending();
    std::vector<std::string> unhidden;
    int token = platform.workspace->addObserver(
        WorkspaceEvent::didUnhideApplication, [&](const WorkspaceNotification& n) {
          unhidden.push_back(std::to_string(n.application->processIdentifier));
        });

    uint32_t shown = 0;
    switch (how) {
      case How::restored:
        shown = second;
        desktop->setMinimized(second, false);
        break;
      case How::restoredMinimizedBefore:
        shown = third;
        desktop->setMinimized(third, false);
        break;
      case How::opened:
        shown = open(editor, Rect{0, 0, 400, 300}, "New");
        break;
    }
    queue->runPending();
    EXPECT_FALSE(desktop->isHidden(editor));
    EXPECT_EQ(unhidden, std::vector<std::string>{std::to_string(editor)});
    EXPECT_FALSE(desktop->isMinimized(shown));
    for (uint32_t w : {first, second, third}) {
      if (w != shown) {
        EXPECT_TRUE(desktop->isMinimized(w)) << w;
      }
    }
    // Restored, it is shown, not activated; a new window the window manager
    // activates, as any new window.
    EXPECT_EQ(desktop->frontmostPid(), how == How::opened ? editor : viewer);

    platform.workspace->removeObserver(token);
    for (uint32_t w : {first, second}) desktop->setMinimized(w, false);
    desktop->closeWindow(third);
    if (how == How::opened) desktop->closeWindow(shown);
    desktop->focusWindow(picture);
    queue->runPending();
  }
}

}  // namespace
}  // namespace tessellon
