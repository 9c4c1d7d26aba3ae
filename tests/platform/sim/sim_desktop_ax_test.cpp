// The simulated desktop through the accessibility interface: frames in
// top-left coordinates, size clamping, ignored and late writes, error results,
// the element tree, element equality, and observers that hear of changes only
// through the main queue, in order.
#include "sim_fixture.h"

namespace tessellon {
namespace {

using testing::SimDesktopTest;

// Drives the simulated desktop from both sides: accessibility elements write and read as a client
// would, while direct calls on the desktop cause changes or confirm them. Desktop frames count y
// up from the bottom of a screen 900 high and accessibility positions count down from its top, so
// one window has two y values. Writes take effect within the call unless a test delays or ignores
// them, but notifications wait in the queue until it is run. Tests that log notifications
// therefore drain the queue, where needed, before they register, so that the log starts empty.
TEST_F(SimDesktopTest, PositionAndSizeAreTopLeftAccessibilityValues) {
  int32_t pid = launch("Notes");
  uint32_t id = open(pid, Rect{100, 100, 800, 600});
  auto w = window(id);
  // Primary top 900: the top edge at y 700 is 200 points below the screen's top.
  EXPECT_EQ(w->readPoint(ax::kPosition).value, (Point{100, 200}));
  EXPECT_EQ(w->readSize(ax::kSize).value, (Size{800, 600}));

  EXPECT_EQ(w->setPoint(ax::kPosition, Point{0, 25}), AXError::success);
  // 900 - 25 - 600 puts the bottom edge at 275.
  EXPECT_EQ(desktop->windowFrame(id), (Rect{0, 275, 800, 600}));
  EXPECT_EQ(desktop->windowAXFrame(id), (Rect{0, 25, 800, 600}));
  // Whole points, as the X11 backend writes them.
  EXPECT_EQ(w->setPoint(ax::kPosition, Point{10.4, 25.6}), AXError::success);
  // Each coordinate goes to the nearest whole point, 10.4 down to 10 and 25.6 up to 26.
  EXPECT_EQ(desktop->windowAXFrame(id), (Rect{10, 26, 800, 600}));
}

TEST_F(SimDesktopTest, SizeWritesAreClampedLikeARealApplication) {
  struct Case {
    const char* what;
    Size minimum;
    // No value means no upper limit, whereas a zero minimum or a zero step switches that rule off.
    std::optional<Size> maximum;
    Size step;
    Size requested;
    Size expected;
    // Last and with a default, so that rows without fixed proportions can leave it out.
    std::optional<Size> aspect = std::nullopt;
  };
  // Worked through: with steps of 7 and 15, 500.5 by 401 becomes 71 * 7 = 497 by 26 * 15 = 390. At
  // 4:3, 960 by 540 is too wide and 540 * 4 / 3 gives 720, while 400 by 500 is too tall and 400 *
  // 3 / 4 gives 300. At 16:9, 1000 * 9 / 16 is 562.5 and goes down to 562. With a maximum of 800
  // by 800, the limit applies first and then 800 * 3 / 4 gives 600.
  const Case cases[] = {
      {"within limits", {300, 200}, std::nullopt, {0, 0}, {500, 400}, {500, 400}},
      {"below minimum width", {300, 200}, std::nullopt, {0, 0}, {120, 400}, {300, 400}},
      {"below both minimums", {300, 200}, std::nullopt, {0, 0}, {10, 10}, {300, 200}},
      {"above maximum", {0, 0}, Size{640, 480}, {0, 0}, {900, 700}, {640, 480}},
      {"snapped to the size step", {0, 0}, std::nullopt, {7, 15}, {500.5, 401}, {497, 390}},
      // As X11 window managers do: the maximum first, then whole steps below it.
      {"a maximum that is no whole step",
       {0, 0},
       Size{640, 480},
       {100, 100},
       {900, 700},
       {600, 400}},
      // Proportions kept: the side that is too long gives way.
      {"too wide for its proportions",
       {0, 0},
       std::nullopt,
       {0, 0},
       {960, 540},
       {720, 540},
       Size{4, 3}},
      {"too tall for its proportions",
       {0, 0},
       std::nullopt,
       {0, 0},
       {400, 500},
       {400, 300},
       Size{4, 3}},
      {"proportions met in whole points only downwards",
       {0, 0},
       std::nullopt,
       {0, 0},
       {1000, 1000},
       {1000, 562},
       Size{16, 9}},
      // As the X11 backend's whole-number sums: 100 * 16 / 9 down to 177, then 177 * 9 / 16 to 99.
      {"too wide, in whole points downwards",
       {0, 0},
       std::nullopt,
       {0, 0},
       {1000, 100},
       {177, 99},
       Size{16, 9}},
      {"proportions inside the maximum",
       {0, 0},
       Size{800, 800},
       {0, 0},
       {960, 960},
       {800, 600},
       Size{4, 3}},
  };
  int32_t pid = launch("Terminal");
  for (const auto& c : cases) {
    SimWindowSpec spec;
    // No row expects 600 by 450, so a write that did nothing could not pass.
    spec.frame = Rect{0, 0, 600, 450};
    spec.minimumSize = c.minimum;
    spec.maximumSize = c.maximum;
    spec.sizeStep = c.step;
    spec.aspectRatio = c.aspect;
    uint32_t id = desktop->openWindow(pid, spec);
    // A clamped write still reports success, so a client learns the real size only by reading it
    // back.
    EXPECT_EQ(window(id)->setSize(ax::kSize, c.requested), AXError::success) << c.what;
    EXPECT_EQ(window(id)->readSize(ax::kSize).value, c.expected) << c.what;
  }
}

TEST_F(SimDesktopTest, IgnoredWritesReportSuccessAndChangeNothing) {
  int32_t pid = launch("Stubborn");
  uint32_t id = open(pid, Rect{100, 100, 800, 600});
  // The count covers one write: the first setSize is swallowed and the same request made again
  // lands.
  desktop->ignoreNextFrameWrites(id, 1);
  EXPECT_EQ(window(id)->setSize(ax::kSize, Size{400, 300}), AXError::success);
  EXPECT_EQ(desktop->windowFrame(id)->size, (Size{800, 600}));
  EXPECT_EQ(window(id)->setSize(ax::kSize, Size{400, 300}), AXError::success);
  EXPECT_EQ(desktop->windowFrame(id)->size, (Size{400, 300}));
  // The swallowed write leaves its own record, so a test can tell it from one that was never made.
  EXPECT_EQ(desktop->callsNamed("ax", "ignored").size(), 1u);
}

TEST_F(SimDesktopTest, DelayedWritesLandLater) {
  int32_t pid = launch("Slow");
  uint32_t id = open(pid, Rect{100, 100, 800, 600});
  // The delay is in the queue's simulated time, which moves only when the test advances it.
  desktop->setFrameWriteDelay(id, 0.05);
  window(id)->setPoint(ax::kPosition, Point{10, 30});
  EXPECT_EQ(desktop->windowAXFrame(id)->origin, (Point{100, 200}));
  // 0.049 stops just short of the 0.05 delay, and the 0.002 that follows takes the clock to 0.051,
  // just past it.
  queue->advance(0.049);
  EXPECT_EQ(desktop->windowAXFrame(id)->origin, (Point{100, 200}));
  queue->advance(0.002);
  EXPECT_EQ(desktop->windowAXFrame(id)->origin, (Point{10, 30}));
}

// The process quits before its write lands, and the next process's first
// window takes the number (as X11 hands a new client the gone one's ids).
TEST_F(SimDesktopTest, ALateWriteToAGoneWindowMissesTheWindowThatTakesItsNumber) {
  int32_t slow = launch("Slow");
  uint32_t id = open(slow, Rect{100, 100, 800, 600});
  desktop->setFrameWriteDelay(id, 0.05);
  // Success means that the write was taken on, not that the window has moved yet.
  EXPECT_EQ(window(id)->setPoint(ax::kPosition, Point{10, 30}), AXError::success);
  desktop->quitApplication(slow);
  // The test proves something only if the number really is used again, hence the assertion. The
  // new window starts at (100, 200) in accessibility coordinates, so a stray write to (10, 30)
  // would show.
  ASSERT_EQ(open(launch("Next"), Rect{100, 100, 800, 600}), id);
  // Goes well past the 0.05 at which the write was due.
  queue->advance(0.1);
  EXPECT_EQ(desktop->windowAXFrame(id)->origin, (Point{100, 200}));
}

TEST_F(SimDesktopTest, NotificationsArriveThroughTheQueueInOrder) {
  int32_t pid = launch("Notes");
  uint32_t id = open(pid, Rect{100, 100, 800, 600});
  // Clears what launching and opening have queued, so that the log holds just the changes made
  // below.
  queue->runPending();
  std::vector<std::string> log;
  auto observer = observe(pid, log);
  auto w = window(id);
  for (const char* n : {ax::kWindowMoved, ax::kWindowResized, ax::kWindowMiniaturized,
                        ax::kWindowDeminiaturized, ax::kUIElementDestroyed})
    ASSERT_EQ(observer->addNotification(w, n), AXError::success);

  w->setSize(ax::kSize, Size{500, 400});
  w->setPoint(ax::kPosition, Point{20, 40});
  w->setBool(ax::kMinimized, true);
  w->setBool(ax::kMinimized, false);
  // Closing comes last: the destroyed notice has to arrive after the four others even though the
  // window is already gone when the queue runs.
  desktop->closeWindow(id);
  EXPECT_TRUE(log.empty()) << "nothing is delivered inside the call that caused it";

  queue->runPending();
  const std::string n = std::to_string(id);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "AXWindowResized " + n, "AXWindowMoved " + n, "AXWindowMiniaturized " + n,
                     "AXWindowDeminiaturized " + n, "AXUIElementDestroyed " + n}));
}

TEST_F(SimDesktopTest, UnscheduledOrUnregisteredObserversHearNothing) {
  int32_t pid = launch("Notes");
  uint32_t id = open(pid, Rect{100, 100, 800, 600});
  std::vector<std::string> log;
  auto observer = observe(pid, log);
  // Registered on the window's own element, so removal further down has to name an equal element
  // and the same notification.
  observer->addNotification(window(id), ax::kWindowMoved);

  window(id)->setPoint(ax::kPosition, Point{1, 30});
  observer->unscheduleFromMainLoop();  // before delivery: the pending one is dropped
  queue->runPending();
  EXPECT_TRUE(log.empty());

  // Scheduling again does not bring back the dropped notice. The registration itself outlived the
  // pause, which is why removing it next succeeds.
  observer->scheduleOnMainLoop();
  EXPECT_EQ(observer->removeNotification(window(id), ax::kWindowMoved), AXError::success);
  window(id)->setPoint(ax::kPosition, Point{2, 30});
  queue->runPending();
  EXPECT_TRUE(log.empty());
  // A second removal finds nothing and says so with its own error instead of passing as success.
  EXPECT_EQ(observer->removeNotification(window(id), ax::kWindowMoved),
            AXError::notificationNotRegistered);
}

TEST_F(SimDesktopTest, ApplicationObserverHearsCreationFocusAndSheets) {
  int32_t pid = launch("Mail");
  // The application is made active first so that a window it opens takes the focus and becomes
  // main, which the expected log relies on.
  desktop->activateAsUser(pid);
  // Opened before the observer exists, so nothing about this window may appear in the log.
  uint32_t first = open(pid, Rect{0, 0, 600, 400});
  queue->runPending();
  std::vector<std::string> log;
  auto observer = observe(pid, log);
  auto app = ax->applicationElement(pid);
  for (const char* n :
       {ax::kSheetCreated, ax::kWindowCreated, ax::kFocusedWindowChanged, ax::kMainWindowChanged})
    ASSERT_EQ(observer->addNotification(app, n), AXError::success);
  // The repeated registration is refused and leaves the first one in force: the creation is logged
  // once, not twice.
  EXPECT_EQ(observer->addNotification(app, ax::kWindowCreated),
            AXError::notificationAlreadyRegistered);

  uint32_t second = open(pid, Rect{50, 50, 600, 400});
  uint32_t sheet = desktop->openSheet(second, SimWindowSpec{});
  queue->runPending();
  const std::string s = std::to_string(second);
  // Opening one window gives three notices in a fixed order: created, focused, main. Though
  // registered on the application, they carry the number of the window or sheet concerned.
  EXPECT_EQ(log, (std::vector<std::string>{"AXWindowCreated " + s, "AXFocusedWindowChanged " + s,
                                           "AXMainWindowChanged " + s,
                                           "AXSheetCreated " + std::to_string(sheet)}));
  EXPECT_NE(first, second);
}

TEST_F(SimDesktopTest, ErrorResultsFollowTheSystemsRules) {
  int32_t pid = launch("Notes");
  SimWindowSpec spec;
  // Takes the subrole away so that a known attribute without a value can be told apart from an
  // attribute that is not known at all.
  spec.subrole.reset();
  uint32_t id = desktop->openWindow(pid, spec);
  auto w = window(id);

  EXPECT_EQ(w->readString(ax::kSubrole).error, AXError::noValue);
  EXPECT_EQ(w->readString("AXNoSuchAttribute").error, AXError::attributeUnsupported);
  EXPECT_EQ(w->performAction("AXNoSuchAction"), AXError::actionUnsupported);
  // The size attribute takes a Size, so a Point is refused although both hold two numbers.
  EXPECT_EQ(w->setPoint(ax::kSize, Point{1, 2}), AXError::illegalArgument);
  // A window without a title reads "", as X11 reads one without a name.
  EXPECT_EQ(w->readString(ax::kTitle).value, "");
  // A successful read of another type gives no value.
  auto roleAsBool = w->readBool(ax::kRole);
  EXPECT_EQ(roleAsBool.error, AXError::success);
  EXPECT_FALSE(roleAsBool.value.has_value());

  // An override can be an error or a value, and it stays until nullopt lifts it and the real role
  // is read again.
  desktop->overrideAttribute(pid, id, ax::kRole, AXError::cannotComplete);
  EXPECT_EQ(w->readString(ax::kRole).error, AXError::cannotComplete);
  desktop->overrideAttribute(pid, id, ax::kRole, AXValue("AXUnknown"));
  EXPECT_EQ(w->readString(ax::kRole).value, "AXUnknown");
  desktop->overrideAttribute(pid, id, ax::kRole, std::nullopt);
  EXPECT_EQ(w->readString(ax::kRole).value, "AXWindow");

  // An application that does not respond gives the same error as the override above, but for the
  // whole process, so it is switched back before the next check.
  desktop->setApplicationResponsive(pid, false);
  EXPECT_EQ(w->readString(ax::kRole).error, AXError::cannotComplete);
  desktop->setApplicationResponsive(pid, true);

  // Trust covers the whole desktop: existing elements stop answering and no new observer can be
  // made. It has to be restored, or the checks after this would all read apiDisabled.
  desktop->setAccessibilityTrusted(false);
  EXPECT_FALSE(platform.accessibility->isProcessTrusted());
  EXPECT_EQ(w->readString(ax::kRole).error, AXError::apiDisabled);
  EXPECT_EQ(ax->createObserver(pid, nullptr).error, AXError::apiDisabled);
  desktop->setAccessibilityTrusted(true);

  desktop->closeWindow(id);
  // The handle taken before the window closed remains usable and answers with an error.
  EXPECT_EQ(w->readString(ax::kRole).error, AXError::invalidElement);
  EXPECT_EQ(w->windowNumber(), id) << "a closed window's element keeps its number";
  // A process that does not run answers nothing, as on X11; a number that
  // names no window is an element that reads as gone.
  EXPECT_EQ(ax->applicationElement(99999)->readElements(ax::kWindows).error,
            AXError::cannotComplete);
  EXPECT_EQ(ax->applicationElement(99999)->setBool(ax::kFrontmost, true), AXError::cannotComplete);
  // Getting an element for an unknown number succeeds, so callers have to look at the error of a
  // read and not for null.
  ASSERT_NE(ax->windowElement(99999), nullptr);
  EXPECT_EQ(ax->windowElement(99999)->readString(ax::kRole).error, AXError::invalidElement);
}

TEST_F(SimDesktopTest, TheSystemWideElementBelongsToNoProcess) {
  int32_t pid = launch("Notes");
  uint32_t id = open(pid, Rect{0, 0, 400, 300});
  // The result is an empty optional, not a pid of 0.
  EXPECT_EQ(ax->systemWideElement()->pid(), std::nullopt);
  EXPECT_EQ(ax->applicationElement(pid)->pid(), pid);
  EXPECT_EQ(window(id)->pid(), pid);
}

TEST_F(SimDesktopTest, ElementsAreComparedByWhatTheyName) {
  int32_t pid = launch("Notes");
  uint32_t a = open(pid, Rect{0, 0, 400, 300});
  uint32_t b = open(pid, Rect{0, 0, 400, 300});
  auto windows = ax->applicationElement(pid)->readElements(ax::kWindows);
  ASSERT_TRUE(windows.ok());
  ASSERT_EQ(windows.value->size(), 2u);
  // New handles on every read; equality and hashes follow the element.
  auto fromList = (*windows.value)[1];
  // The pointers differ although both handles name the same window, so comparing pointers would be
  // wrong here.
  EXPECT_NE(fromList.get(), window(a).get());
  EXPECT_TRUE(axEqual(fromList, window(a)));
  // Equal elements need equal hashes, or a hashed container would hold one window twice.
  EXPECT_EQ(fromList->hashValue(), window(a)->hashValue());
  EXPECT_FALSE(axEqual(window(a), window(b)));
  // Null equals only null, so callers may compare handles without checking them first.
  EXPECT_FALSE(axEqual(window(a), nullptr));
  EXPECT_TRUE(axEqual(nullptr, nullptr));
  // Another desktop's window with the same number is another element.
  auto other = SimDesktop::create(queue);
  SimAccessibility otherAx(other);
  // The first desktop's pid is passed in, so that the two windows agree in process and number and
  // differ in nothing but their desktop.
  int32_t otherPid = other->launchApplication(
      SimAppSpec{"Notes", {}, {}, ActivationPolicy::regular, {}, pid, false});
  SimWindowSpec spec;
  uint32_t same = other->openWindow(otherPid, spec);
  // Without the same number the comparison below would pass for the wrong reason.
  ASSERT_EQ(same, a);
  EXPECT_FALSE(axEqual(otherAx.windowElement(same), window(a)));
}

TEST_F(SimDesktopTest, ElementTreeOfWindowsSheetsAndParts) {
  int32_t pid = launch("Safari");
  SimWindowSpec spec;
  spec.frame = Rect{100, 100, 800, 600};
  SimUIElementSpec title;
  title.role = ax::kRoleStaticText;
  title.value = "Inbox";
  title.isTitleElement = true;
  // Measured from the window's top-left corner. The window's top is at 900 - 100 - 600 = 200, so
  // the part is at (100 + 300, 200 + 4) = (400, 204) on the screen.
  title.frameInWindow = Rect{300, 4, 200, 20};
  spec.parts.push_back(title);
  uint32_t id = desktop->openWindow(pid, spec);
  SimWindowSpec sheetSpec;
  // The size is what counts here: the place comes from the parent, 100 + (800 - 400) / 2 = 300
  // across and 28 below the window's top, not from this origin.
  sheetSpec.frame = Rect{0, 0, 400, 200};
  sheetSpec.hasMinimizeButton = false;
  uint32_t sheet = desktop->openSheet(id, sheetSpec);
  auto w = window(id);
  auto s = window(sheet);

  auto titleElement = w->readElement(ax::kTitleUIElement);
  ASSERT_TRUE(titleElement.ok());
  EXPECT_EQ((*titleElement.value)->readString(ax::kValue).value, "Inbox");
  EXPECT_EQ((*titleElement.value)->readPoint(ax::kPosition).value, (Point{400, 204}));
  EXPECT_TRUE(axEqual((*titleElement.value)->readElement(ax::kParent).value.value(), w));
  EXPECT_TRUE(w->readElement(ax::kCloseButton).ok());
  // A button the window lacks reads as noValue, not as an unsupported attribute.
  EXPECT_EQ(w->readElement(ax::kDefaultButton).error, AXError::noValue);

  EXPECT_EQ(s->readString(ax::kRole).value, "AXSheet");
  // For a sheet both the window and the top-level element are the window it hangs on. An ordinary
  // window names itself as its window.
  EXPECT_TRUE(axEqual(s->readElement(ax::kWindow).value.value(), w));
  EXPECT_TRUE(axEqual(s->readElement(ax::kTopLevelUIElement).value.value(), w));
  EXPECT_TRUE(axEqual(w->readElement(ax::kWindow).value.value(), w));
  auto sheets = w->readElements(ax::kSheets);
  ASSERT_TRUE(sheets.ok());
  ASSERT_EQ(sheets.value->size(), 1u);
  EXPECT_TRUE(axEqual(sheets.value->front(), s));
  // The sheet hangs centred under the title bar and travels with its window.
  EXPECT_EQ(s->readPoint(ax::kPosition).value, (Point{300, 228}));
  w->setPoint(ax::kPosition, Point{150, 250});
  // The window moved by (50, 50), and the sheet follows from (300, 228) without a write of its
  // own.
  EXPECT_EQ(s->readPoint(ax::kPosition).value, (Point{350, 278}));
  // Sheets are not in the application's window list.
  EXPECT_EQ(ax->applicationElement(pid)->readElements(ax::kWindows).value->size(), 1u);
  EXPECT_TRUE(axEqual(w->readElement(ax::kParent).value.value(), ax->applicationElement(pid)));

  // Pressing the sheet's close button closes it.
  auto close = s->readElement(ax::kCloseButton);
  ASSERT_TRUE(close.ok());
  EXPECT_EQ((*close.value)->performAction(ax::kPress), AXError::success);
  // The press takes effect inside the call, so the sheet is gone before any queue runs.
  EXPECT_FALSE(desktop->windowExists(sheet));
  EXPECT_TRUE(w->readElements(ax::kSheets).value->empty());
}

TEST_F(SimDesktopTest, PressingAButtonActsOnItsWindowOrSheet) {
  struct Case {
    const char* what;
    bool onSheet;
    const char* button;
    const char* action;
    AXError result;
    // What has to be true after the action: whether the sheet and the window still exist, and
    // whether the window is minimized.
    bool sheetLeft, windowLeft, windowMinimized;
  } cases[] = {
      {"the sheet's close button", true, ax::kCloseButton, ax::kPress, AXError::success, false,
       true, false},
      {"the window's close button, sheet open", false, ax::kCloseButton, ax::kPress,
       AXError::success, false, false, false},
      {"the window's minimize button", false, ax::kMinimizeButton, ax::kPress, AXError::success,
       true, true, true},
      {"the sheet's default button", true, ax::kDefaultButton, ax::kPress, AXError::success, true,
       true, false},
      {"raising a button", true, ax::kCloseButton, ax::kRaise, AXError::actionUnsupported, true,
       true, false},
  };
  int32_t pid = launch("Pages");
  for (const auto& c : cases) {
    // Some rows close the window, so each one opens its own pair.
    uint32_t id = open(pid, Rect{100, 100, 800, 600});
    SimWindowSpec sheetSpec;
    sheetSpec.frame = Rect{0, 0, 400, 200};
    sheetSpec.hasDefaultButton = true;
    uint32_t sheet = desktop->openSheet(id, sheetSpec);
    // Read while both are open, so the same handle can be tried again after its window has closed.
    auto button = window(c.onSheet ? sheet : id)->readElement(c.button);
    ASSERT_TRUE(button.ok()) << c.what;
    EXPECT_EQ((*button.value)->performAction(c.action), c.result) << c.what;
    // Closing the window takes its sheet with it, whereas minimizing leaves the sheet in
    // existence. Pressing the default button succeeds and closes neither.
    EXPECT_EQ(desktop->windowExists(sheet), c.sheetLeft) << c.what;
    EXPECT_EQ(desktop->windowExists(id), c.windowLeft) << c.what;
    EXPECT_EQ(desktop->isMinimized(id), c.windowMinimized) << c.what;
    // The number of sheets is asked for only while the window still exists.
    if (c.windowLeft) {
      EXPECT_EQ(desktop->sheetsOf(id).size(), c.sheetLeft ? 1u : 0u) << c.what;
    }
    // A button of a closed window is gone with it.
    if (!desktop->windowExists(c.onSheet ? sheet : id)) {
      EXPECT_EQ((*button.value)->performAction(ax::kPress), AXError::invalidElement) << c.what;
    }
  }
}

TEST_F(SimDesktopTest, FullScreenFillsTheScreenAndRestores) {
  int32_t pid = launch("Keynote");
  uint32_t id = open(pid, Rect{100, 100, 800, 600});
  auto w = window(id);
  // Drops the notices from opening, so that the two expected ones can come only from going full
  // screen.
  queue->runPending();
  std::vector<std::string> log;
  auto observer = observe(pid, log);
  for (const char* n : {ax::kWindowMoved, ax::kWindowResized})
    ASSERT_EQ(observer->addNotification(w, n), AXError::success);
  EXPECT_EQ(w->setBool(ax::kFullScreen, true), AXError::success);
  EXPECT_EQ(w->readBool(ax::kFullScreen).value, true);
  EXPECT_EQ(desktop->windowFrame(id), (Rect{0, 0, 1440, 900}));
  queue->runPending();
  const std::string n = std::to_string(id);
  // One change of state gives both notices, the move before the resize, because the origin and the
  // size both change.
  EXPECT_EQ(log, (std::vector<std::string>{"AXWindowMoved " + n, "AXWindowResized " + n}));
  // Frame writes leave it there, as window managers on X11 do.
  EXPECT_EQ(w->setPoint(ax::kPosition, Point{200, 150}), AXError::success);
  // Like an ignored write, it reports success although the frame stays as it is.
  EXPECT_EQ(w->setSize(ax::kSize, Size{500, 400}), AXError::success);
  queue->runPending();
  EXPECT_EQ(desktop->windowFrame(id), (Rect{0, 0, 1440, 900}));
  w->setBool(ax::kFullScreen, false);
  // The frame from before full screen comes back. The position and size written meanwhile were not
  // remembered for later.
  EXPECT_EQ(desktop->windowFrame(id), (Rect{100, 100, 800, 600}));
}

// Taken off the screen, a window's full screen is forgotten, as the window
// manager forgets it: shown again, it has the frame it had before.
TEST_F(SimDesktopTest, AWithdrawnFullScreenWindowShowsAgainAtItsEarlierFrame) {
  int32_t pid = launch("Keynote");
  uint32_t id = open(pid, Rect{100, 100, 800, 600});
  desktop->setFullScreen(id, true);
  ASSERT_EQ(desktop->windowFrame(id), (Rect{0, 0, 1440, 900}));
  desktop->withdrawWindow(id);
  // A withdrawn window does not count as existing, yet its number stays valid for showing it
  // again.
  EXPECT_FALSE(desktop->windowExists(id));
  desktop->showWithdrawnWindow(id);
  EXPECT_FALSE(desktop->isFullScreen(id));
  EXPECT_EQ(desktop->windowFrame(id), (Rect{100, 100, 800, 600}));
}

// A window withdrawn while minimized shows again as an ordinary window: the
// window manager forgot its state (an accessory's window, which opening does
// not activate, too).
TEST_F(SimDesktopTest, AWithdrawnMinimizedWindowShowsAgainRestored) {
  SimAppSpec app;
  app.name = "Mail";
  // As an accessory it is not activated by opening, so the restored state cannot come from
  // activation.
  app.activationPolicy = ActivationPolicy::accessory;
  int32_t pid = desktop->launchApplication(app);
  uint32_t id = open(pid, Rect{100, 100, 800, 600});
  desktop->setMinimized(id, true);
  desktop->withdrawWindow(id);
  desktop->showWithdrawnWindow(id);
  EXPECT_FALSE(desktop->isMinimized(id));
  // Minimized windows are left out of the stacking order, so being listed shows that the window is
  // back on the screen.
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{id}));
}

// A transient window of no other kind reads as a dialog, as X11 reads an
// untyped transient window, and it is minimized and restored with its window.
TEST_F(SimDesktopTest, ADialogReadsAsOneAndGoesAndComesBackWithItsWindow) {
  int32_t pid = launch("Notes");
  uint32_t main = open(pid, Rect{0, 0, 800, 600});
  SimWindowSpec spec;
  spec.frame = Rect{100, 100, 300, 200};
  // Naming the main window here is what makes this a dialog: the spec sets no subrole, and the
  // main window opened without it reads as a standard one.
  spec.transientFor = main;
  uint32_t dialog = desktop->openWindow(pid, spec);
  EXPECT_EQ(window(dialog)->readString(ax::kSubrole).value, ax::kSubroleDialog);
  EXPECT_EQ(window(main)->readString(ax::kSubrole).value, ax::kSubroleStandardWindow);
  desktop->setMinimized(main, true);
  // Only the main window was minimized by the call, so the dialog's state has to come from
  // following it.
  EXPECT_TRUE(desktop->isMinimized(dialog));
  desktop->setMinimized(main, false);
  EXPECT_FALSE(desktop->isMinimized(dialog));
}

// A sheet is off the screen while its window is minimized.
TEST_F(SimDesktopTest, ASheetLeavesTheScreenWithItsMinimizedWindow) {
  int32_t pid = launch("Notes");
  uint32_t main = open(pid, Rect{0, 0, 800, 600});
  uint32_t sheet = desktop->openSheet(main, SimWindowSpec{});
  // The order runs from front to back, with the sheet above the window it hangs on.
  EXPECT_EQ(desktop->stackingOrder(), (std::vector<uint32_t>{sheet, main}));
  EXPECT_EQ(desktop->openSheet(sheet, SimWindowSpec{}), 0u);  // a sheet has none of its own
  desktop->setMinimized(main, true);
  // The sheet drops out with its window although nothing was done to the sheet itself.
  EXPECT_TRUE(desktop->stackingOrder().empty());
}

// Only a change of the title is announced, as on X11.
TEST_F(SimDesktopTest, SettingTheSameTitleAnnouncesNothing) {
  int32_t pid = launch("Notes");
  uint32_t id = open(pid, Rect{0, 0, 800, 600});
  // Opening the window has queued notices of its own; they are delivered before the observer is
  // there to log them.
  queue->runPending();
  std::vector<std::string> log;
  auto observer = observe(pid, log);
  ASSERT_EQ(observer->addNotification(window(id), ax::kTitleChanged), AXError::success);
  desktop->setTitle(id, "Inbox");
  // The second call finds the title already in place, so two calls leave a single entry in the
  // log.
  desktop->setTitle(id, "Inbox");
  queue->runPending();
  EXPECT_EQ(log, std::vector<std::string>{"AXTitleChanged " + std::to_string(id)});
}

TEST_F(SimDesktopTest, EnhancedInterfaceAndCallsAreRecorded) {
  int32_t pid = launch("Chrome");
  uint32_t id = open(pid, Rect{100, 100, 800, 600});
  // Forgets the calls made while launching and opening, so that the count of two below covers just
  // the writes in this test.
  desktop->clearCalls();
  auto app = ax->applicationElement(pid);
  // Until someone writes it, the attribute has no value. After false is written it reads as false,
  // so never set and switched off stay distinct.
  EXPECT_EQ(app->readBool(ax::kEnhancedUserInterface).error, AXError::noValue);
  app->setBool(ax::kEnhancedUserInterface, false);
  window(id)->setPoint(ax::kPosition, Point{5, 30});
  EXPECT_FALSE(desktop->enhancedUserInterface(pid));
  EXPECT_EQ(app->readBool(ax::kEnhancedUserInterface).value, false);
  auto sets = desktop->callsNamed("ax", "set");
  // Asserted because the entries are read by index next.
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].text(),
            "ax.set AXEnhancedUserInterface application " + std::to_string(pid) + " = false");
  // The record holds the point as the client asked for it, counted from the top of the screen, not
  // the frame that results from it.
  EXPECT_EQ(sets[1].text(), "ax.set AXPosition window " + std::to_string(id) + " = (5, 30)");
}

}  // namespace
}  // namespace tessellon
