// Window observers on the simulated desktop: registration per window and per
// process, clearing on suspension, the throttled sticky-resize sync, the
// echo filters for the program's own frame changes, a new window of a slot
// application joining the slot and placed there, focus following in a stacked
// group, and the final snap pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "base/json.h"
#include "core/layout_store.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "platform/defaults/user_defaults.h"
#include "windows/window_layout.h"
#include "windows/window_layout_fixture.h"

namespace tessellon {
namespace {

using testing::WindowLayoutTest;

class WindowObserversTest : public WindowLayoutTest {
 protected:
  void SetUp() override {
    WindowLayoutTest::SetUp();
    suite->set("enableOverlays", false);
    GridConfig grid = testing::gridNaming({"Editor", "Mail"});
    grid.slots[1].windowGroup = WindowGroupConfiguration(AppWindowMode::tile);
    storeSavedLayouts(std::vector<NamedLayout>{NamedLayout("pair", "Pair", grid)});
    manager->layouts().setActiveLayoutId("pair");
    manager->layouts().activateLayout("pair", "UUID-MAIN");
    editor = launch("Editor");
    mail = launch("Mail");
    first = open(editor, Rect{100, 100, 400, 300});
    second = open(editor, Rect{150, 150, 400, 300});
    inbox = open(mail, Rect{200, 200, 400, 300});
    queue->runPending();
    windows().prepareRuntimeDisplayContexts();
    ::testing::internal::CaptureStdout();
    windows().resolveManagedWindows();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    windows().setupAXObservers();
    registration = ::testing::internal::GetCapturedStdout();
  }
  WindowLayout& windows() { return manager->windows(); }
  // Dialog and sheet passes so far; a scheduling runs one at once.
  size_t passes() { return windows().windowEvents().dialogAndSheetPasses; }
  // The display's one column line, which a sync moves to the right edge of
  // the Editor window it is given (the windows are not placed yet, so every
  // Editor window is narrower than its slot).
  double columnLine() const {
    const auto& lines = manager->windows().runtimeContexts().dividerXByDisplayID;
    auto it = lines.find(*manager->windows().runtimeDisplayID(0));
    return it == lines.end() || it->second.size() != 1 ? -1 : it->second.front();
  }
  double rightEdge(uint32_t id) const { return sim->windowFrame(id)->maxX(); }
  std::vector<WindowID> slotWindows(SlotID slot) {
    std::vector<WindowID> out;
    auto it = windows().managed().managedWindowsBySlot.find(slot);
    if (it != windows().managed().managedWindowsBySlot.end())
      for (const auto& t : it->second) out.push_back(t.windowID);
    return out;
  }
  // A notification as the observers deliver it.
  void notify(uint32_t id, const char* notification) {
    windows().handleWindowNotification(window(id), notification);
  }

  int32_t editor = 0, mail = 0;
  uint32_t first = 0, second = 0, inbox = 0;
  std::string registration;
};

TEST_F(WindowObserversTest, OneObserverPerWindowAndOnePerProcess) {
  EXPECT_EQ(windows().managed().observers.size(), 3u);
  EXPECT_EQ(windows().windowEvents().appObservers.size(), 2u);
  const std::string e = std::to_string(editor), m = std::to_string(mail);
  EXPECT_EQ(registration, "[Tessellon] AXObserver registered for slot 1, window " +
                              std::to_string(slotWindows(0)[0]) + " (PID: " + e +
                              ")\n"
                              "[Tessellon] AXObserver registered for slot 1, window " +
                              std::to_string(slotWindows(0)[1]) + " (PID: " + e +
                              ")\n"
                              "[Tessellon] AXObserver registered for slot 2, window " +
                              std::to_string(inbox) + " (PID: " + m + ")\n");
  for (const auto& [observer, element] : windows().managed().observers)
    EXPECT_TRUE(observer->isScheduled());

  // Setting up again replaces rather than adds.
  ::testing::internal::CaptureStdout();
  windows().setupAXObservers();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(windows().managed().observers.size(), 3u);
  EXPECT_EQ(windows().windowEvents().appObservers.size(), 2u);
}

TEST_F(WindowObserversTest, AFailedObserverLeavesThatProcessUnobserved) {
  sim->failObserverCreation(mail, true);
  ::testing::internal::CaptureStdout();
  windows().setupAXObservers();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(windows().managed().observers.size(), 2u);
  EXPECT_EQ(windows().windowEvents().appObservers.size(), 1u);
  EXPECT_EQ(out.find("PID: " + std::to_string(mail)), std::string::npos);
}

TEST_F(WindowObserversTest, SuspensionClearsTheObservers) {
  std::vector<AXObserverRef> held;
  for (const auto& [observer, element] : windows().managed().observers) held.push_back(observer);
  for (const auto& [observer, element] : windows().windowEvents().appObservers)
    held.push_back(observer);
  ::testing::internal::CaptureStdout();
  windows().suspendLayoutManagement();
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(windows().managed().observers.empty());
  EXPECT_TRUE(windows().windowEvents().appObservers.empty());
  for (const auto& observer : held) EXPECT_FALSE(observer->isScheduled());

  // Nothing reaches the layout any more: a resized window moves nothing.
  sim->activateAsUser(editor);
  queue->runPending();
  sim->clearCalls();
  sim->resizeWindowAsUser(first, Rect{0, 0, 900, 876});
  queue->advance(1.0);
  EXPECT_TRUE(frameWrites(inbox).empty());
  EXPECT_FALSE(windows().motion().finalSnapWorkItem);
}

TEST_F(WindowObserversTest, ABurstOfNoticesSyncsOncePerPeriodWithTheNewestWindow) {
  sim->activateAsUser(editor);
  queue->advance(1.0);  // past the echo window of the placement
  const uint32_t a = slotWindows(0)[0];
  const uint32_t b = slotWindows(0)[1];
  ASSERT_NE(rightEdge(a), rightEdge(b));
  sim->mouseDown(Point{1400, 10});  // a drag: the neighbours' placement is no echo

  notify(a, ax::kWindowResized);
  EXPECT_EQ(columnLine(), rightEdge(a));

  queue->advance(0.003);
  notify(a, ax::kWindowMoved);
  queue->advance(0.001);
  notify(b, ax::kWindowResized);  // replaces the pending window
  EXPECT_EQ(columnLine(), rightEdge(a));
  EXPECT_TRUE(windows().motion().syncPending);

  queue->advance(0.004);  // 8 ms after the first sync: still waiting
  EXPECT_EQ(columnLine(), rightEdge(a));
  queue->advance(0.0005);  // 8.5 ms: the deferred sync has run, with the newest window
  EXPECT_EQ(columnLine(), rightEdge(b));
  EXPECT_FALSE(windows().motion().syncPending);

  // Well after the period a notification syncs at once again.
  queue->advance(0.1);
  sim->resizeWindowAsUser(b, Rect{150, 150, 500, 300});
  notify(b, ax::kWindowResized);
  EXPECT_EQ(columnLine(), 650);
  sim->mouseUp(Point{1400, 10});
}

TEST_F(WindowObserversTest, OwnFrameChangesComingBackAreIgnored) {
  sim->activateAsUser(editor);
  queue->advance(1.0);
  const uint32_t id = slotWindows(0)[0];

  // The program moves the window: the notifications that come back are its echo.
  windows().setWindowFrame(window(id), 0, 0, 500, 400);
  queue->runPending();
  EXPECT_EQ(columnLine(), 720);
  queue->advance(0.3);
  notify(id, ax::kWindowResized);
  EXPECT_EQ(columnLine(), 720);

  // With a mouse button down it is the user's, even right after our write.
  windows().setWindowFrame(window(id), 0, 0, 520, 400);
  queue->runPending();
  sim->mouseDown(Point{1400, 10});  // on the desktop, no window
  notify(id, ax::kWindowResized);
  EXPECT_EQ(columnLine(), 520);
  sim->mouseUp(Point{1400, 10});

  // After the echo window a move without a button is the user's.
  queue->advance(1.0);  // the final snap and its corrections are done
  windows().setWindowFrame(window(id), 0, 0, 600, 400);
  queue->advance(0.5);
  notify(id, ax::kWindowResized);
  EXPECT_EQ(columnLine(), 600);
}

TEST_F(WindowObserversTest, MovesThatDriveNoSync) {
  sim->activateAsUser(editor);
  queue->advance(1.0);
  struct Case {
    const char* name;
    std::function<void()> scene;
    uint32_t window;
    size_t reconciliations;  // scheduled for the notice
  };
  const Case cases[] = {
      {"a window of a tiled slot", [] {}, inbox, 1},
      {"a window of an application outside the layout", [] {}, 0, 1},
      {"a background application", [&] { sim->activateAsUser(mail); }, slotWindows(0)[0], 0},
      {"an expansion just ended", [&] { queue->advance(0.0); }, slotWindows(0)[0], 0},
      {"a layout being applied", [&] { windows().setApplyingLayout(true); }, slotWindows(0)[0], 0},
  };
  for (const auto& c : cases) {
    c.scene();
    queue->runPending();
    uint32_t id = c.window;
    if (!id) id = open(launch("Notes"), Rect{600, 100, 200, 200});
    queue->advance(1.0);
    if (std::string(c.name) == "an expansion just ended") {
      const_cast<WindowMotionState&>(windows().motion()).lastWindowExpansionEndTime =
          queue->now() - 0.1;
    }
    const size_t before = passes();
    notify(id, ax::kWindowResized);
    EXPECT_EQ(columnLine(), 720) << c.name;
    EXPECT_FALSE(windows().motion().finalSnapWorkItem) << c.name;
    EXPECT_EQ(passes() - before, c.reconciliations) << c.name;
    windows().setApplyingLayout(false);
    sim->activateAsUser(editor);
  }
}

TEST_F(WindowObserversTest, AMoveOfAWindowWithASheetCancelsThePendingSyncAndFinalSnap) {
  sim->activateAsUser(editor);
  queue->advance(1.0);
  const uint32_t id = slotWindows(0)[0];
  const uint32_t other = slotWindows(0)[1];
  ASSERT_NE(rightEdge(id), rightEdge(other));
  sim->mouseDown(Point{1400, 10});
  notify(id, ax::kWindowResized);
  ASSERT_EQ(columnLine(), rightEdge(id));
  const WorkItemPtr snap = windows().motion().finalSnapWorkItem;
  ASSERT_TRUE(snap);
  queue->advance(0.002);
  notify(other, ax::kWindowResized);
  ASSERT_TRUE(windows().motion().syncPending);

  SimWindowSpec spec;
  spec.frame = Rect{0, 0, 200, 100};
  const uint32_t sheet = sim->openSheet(id, spec);
  queue->runPending();
  notify(sheet, ax::kWindowMoved);
  EXPECT_FALSE(windows().motion().syncPending);
  EXPECT_TRUE(snap->isCancelled());
  EXPECT_FALSE(windows().motion().finalSnapWorkItem);
  queue->advance(0.1);
  EXPECT_EQ(columnLine(), rightEdge(id));  // the deferred sync with the other window never ran
  sim->mouseUp(Point{1400, 10});
}

TEST_F(WindowObserversTest, ANewWindowOfASlotApplicationJoinsItsSlot) {
  const size_t before = passes();
  const uint32_t draft = open(mail, Rect{300, 300, 300, 200});
  queue->runPending();
  // Announced at once; assigned 0.15 s later.
  EXPECT_GT(passes(), before);
  EXPECT_EQ(slotWindows(1), (std::vector<WindowID>{inbox}));
  ::testing::internal::CaptureStdout();
  queue->advance(0.149);
  EXPECT_EQ(slotWindows(1).size(), 1u);
  queue->advance(0.002);
  ::testing::internal::GetCapturedStdout();
  auto joined = slotWindows(1);
  std::sort(joined.begin(), joined.end());
  EXPECT_EQ(joined, (std::vector<WindowID>{inbox, draft}));
}

// The user turns to an application outside the layout before the new window
// is taken in: it is left where it opened, outside its slot.
TEST_F(WindowObserversTest, ANewWindowIsNotJoinedOnceTheUserWorksOutsideTheLayout) {
  // The user's own settings domain: only there does an outside application count.
  ScopedSettingsDomain standard(UserDefaults::standard());
  UserDefaults::standard()->set("enableOverlays", false);
  sim->activateAsUser(mail);
  queue->runPending();
  const uint32_t draft = open(mail, Rect{300, 300, 300, 200});
  queue->runPending();
  const int32_t notes = launch("Notes");
  open(notes, Rect{900, 500, 300, 200});
  sim->activateAsUser(notes);
  ::testing::internal::CaptureStdout();
  queue->advance(0.2);
  queue->runPending();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(slotWindows(1), (std::vector<WindowID>{inbox}));
  EXPECT_TRUE(frameWrites(draft).empty());
}

TEST_F(WindowObserversTest, ANewWindowIsPlacedInItsSlotAndOtherSlotsStayPut) {
  const size_t editorWrites = frameWrites(first).size() + frameWrites(second).size();
  const uint32_t draft = open(mail, Rect{300, 300, 300, 200});
  ::testing::internal::CaptureStdout();
  queue->advance(0.2);
  queue->runPending();
  ::testing::internal::GetCapturedStdout();
  // The Mail slot is the right half of the visible frame (1440x875); its tile
  // now holds both windows (a half point of rounding allowed).
  const Rect slot{719, -1, 722, 877};
  for (uint32_t id : {inbox, draft}) {
    SCOPED_TRACE(id);
    ASSERT_FALSE(frameWrites(id).empty());
    const std::optional<Rect> frame = sim->windowFrame(id);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->minX() >= slot.minX() && frame->maxX() <= slot.maxX() &&
                frame->minY() >= slot.minY() && frame->maxY() <= slot.maxY())
        << frame->minX() << "," << frame->minY() << " " << frame->width() << "x" << frame->height();
  }
  EXPECT_EQ(frameWrites(first).size() + frameWrites(second).size(), editorWrites);
}

TEST_F(WindowObserversTest, AClosedWindowLeavesItsSlotAtOnce) {
  const uint32_t kept = slotWindows(0)[0];
  const uint32_t id = slotWindows(0)[1];
  const size_t before = passes();
  ::testing::internal::CaptureStdout();
  sim->closeWindow(id);
  queue->runPending();
  const size_t atOnce = passes() - before;
  const size_t slotSize = slotWindows(0).size();
  // The window-destroyed step's own pass at 0.35 s (the scheduled ones are at
  // 0.06, 0.18 and 0.38 s).
  queue->advance(0.34);
  const size_t early = passes();
  queue->advance(0.02);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(slotSize, 1u);
  EXPECT_GE(atOnce, 1u);  // each notification of the closing runs a pass at once
  EXPECT_EQ(passes() - early, 1u);
  // A slot that only lost a window, and a slot that kept its own, stay as they are.
  EXPECT_TRUE(frameWrites(kept).empty());
  EXPECT_TRUE(frameWrites(inbox).empty());
}

// An application that replaces its window (a sign-in window closing as the
// main window opens): the closed window's last slot window took its
// application's observer with it, so the new window is found by the
// re-resolution the closing runs, and placed in the slot it joins there.
TEST_F(WindowObserversTest, AWindowOpenedAsTheSlotsLastWindowClosesIsPlacedWhereItJoins) {
  ::testing::internal::CaptureStdout();
  sim->closeWindow(inbox);
  queue->runPending();
  EXPECT_TRUE(slotWindows(1).empty());
  const uint32_t main = open(mail, Rect{300, 300, 300, 200});
  queue->advance(0.4);
  queue->runPending();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(slotWindows(1), (std::vector<WindowID>{main}));
  EXPECT_FALSE(frameWrites(main).empty());
  // The Mail slot: the right half of the visible frame (1440x875).
  const std::optional<Rect> frame = sim->windowFrame(main);
  ASSERT_TRUE(frame);
  EXPECT_NEAR(frame->minX(), 720, 1);
  EXPECT_NEAR(frame->width(), 720, 1);
}

// A window opened or closed just before "No Layout": the re-resolution its
// notice scheduled finds the layout suspended and neither takes the windows
// back into the slots nor observes them again.
class NoticeBeforeNoLayoutTest : public WindowObserversTest,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(NoticeBeforeNoLayoutTest, TheScheduledReResolutionRevivesNothing) {
  ::testing::internal::CaptureStdout();
  if (GetParam())
    open(mail, Rect{300, 300, 300, 200});
  else
    sim->closeWindow(second);
  queue->runPending();
  windows().selectAndScheduleLayout(tessellonNoLayoutID);
  sim->clearCalls();
  queue->advance(1.0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(windows().managed().managedWindowsBySlot.empty());
  EXPECT_TRUE(windows().managed().observers.empty());
  EXPECT_TRUE(windows().windowEvents().appObservers.empty());
  EXPECT_TRUE(frameWrites(first).empty());
  EXPECT_TRUE(frameWrites(inbox).empty());
}

INSTANTIATE_TEST_SUITE_P(OpenedOrClosed, NoticeBeforeNoLayoutTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Opened" : "Closed"; });

TEST_F(WindowObserversTest, FocusingAStackedWindowMakesItTheActiveOne) {
  const auto ids = slotWindows(0);
  ASSERT_EQ(ids.size(), 2u);
  // The last opened window has the focus; the user clicks the other one.
  windows().setActiveWindowID(0, ids[1]);
  sim->focusWindow(ids[0]);
  queue->runPending();
  EXPECT_EQ(windows().managed().activeWindowIDBySlot.at(0), ids[0]);
  EXPECT_TRUE(axEqual(windows().managed().targetWindows.at(0), window(ids[0])));

  // An application element leads to its focused window.
  windows().setActiveWindowID(0, ids[1]);
  windows().syncActiveWindowInSlotIfNeeded(ax->applicationElement(editor));
  EXPECT_EQ(windows().managed().activeWindowIDBySlot.at(0), ids[0]);

  // Back to the other one: the slot's target window follows as well.
  sim->focusWindow(ids[1]);
  queue->runPending();
  EXPECT_EQ(windows().managed().activeWindowIDBySlot.at(0), ids[1]);
  EXPECT_TRUE(axEqual(windows().managed().targetWindows.at(0), window(ids[1])));

  // Not while a group is being activated.
  windows().setActiveWindowID(0, ids[0]);
  windows().setActivatingGroup(true);
  windows().syncActiveWindowInSlotIfNeeded(window(ids[1]));
  EXPECT_EQ(windows().managed().activeWindowIDBySlot.at(0), ids[0]);
  windows().setActivatingGroup(false);

  // Mail's slot tiles its windows: a focus change there is nothing to follow.
  open(mail, Rect{250, 250, 400, 300});
  queue->runPending();
  ::testing::internal::CaptureStdout();
  windows().resolveManagedWindows();
  ::testing::internal::GetCapturedStdout();
  const auto tiled = slotWindows(1);
  ASSERT_EQ(tiled.size(), 2u);
  auto activeInTiles = [&]() -> std::optional<WindowID> {
    const auto& active = windows().managed().activeWindowIDBySlot;
    auto it = active.find(1);
    return it == active.end() ? std::nullopt : std::optional<WindowID>(it->second);
  };
  const std::optional<WindowID> before = activeInTiles();
  const AXElementRef target = windows().managed().targetWindows.at(1);
  for (const WindowID id : tiled) {
    sim->focusWindow(id);
    queue->runPending();
    EXPECT_EQ(activeInTiles(), before);
    EXPECT_TRUE(axEqual(windows().managed().targetWindows.at(1), target));
  }
}

TEST_F(WindowObserversTest, FinalSnapPlacesTheDisplaysSlotsUnlessSyncing) {
  sim->clearCalls();
  const size_t before = passes();
  ::testing::internal::CaptureStdout();
  windows().performFinalSnap(0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[Tessellon] Performing final snapping pass for all windows including slot 1\n");
  EXPECT_FALSE(frameWrites(inbox).empty());
  EXPECT_FALSE(frameWrites(slotWindows(0)[0]).empty());
  EXPECT_FALSE(windows().activation().isSyncing);
  EXPECT_EQ(passes() - before, 1u);

  sim->clearCalls();
  windows().setSyncingForTesting(true);
  windows().performFinalSnap(0);
  EXPECT_TRUE(frameWrites(inbox).empty());
  windows().setSyncingForTesting(false);
  windows().performFinalSnap(7);  // no such slot
  EXPECT_TRUE(frameWrites(inbox).empty());
}

TEST_F(WindowObserversTest, FinalSnapLeavesTheSlotsOfAnotherDisplay) {
  // A second display whose layout holds a Notes window in its left half.
  sim->addScreen(testing::simDisplay(2, "UUID-B", "Display B", 1440, 1920, 1080));
  queue->runPending();
  GridConfig pair = testing::gridNaming({"Editor", "Mail"});
  pair.slots[1].windowGroup = WindowGroupConfiguration(AppWindowMode::tile);
  storeSavedLayouts(std::vector<NamedLayout>{
      NamedLayout("pair", "Pair", pair),
      NamedLayout("solo", "Solo", testing::gridNaming({"Notes", "None"}))});
  manager->layouts().activateLayout("solo", "UUID-B");
  windows().prepareRuntimeDisplayContexts();
  const uint32_t todo = open(launch("Notes"), Rect{1500, 100, 600, 400});
  queue->runPending();
  ::testing::internal::CaptureStdout();
  windows().resolveManagedWindows();
  ::testing::internal::GetCapturedStdout();
  SlotID notesSlot = -1;
  for (const RuntimeSlot& runtime : windows().runtimeSlots())
    if (runtime.slot.appName == "Notes") notesSlot = runtime.slot.id;
  ASSERT_EQ(slotWindows(notesSlot), std::vector<WindowID>{todo});

  auto finalSnap = [&](SlotID slot) {
    sim->clearCalls();
    ::testing::internal::CaptureStdout();
    windows().performFinalSnap(slot);
    ::testing::internal::GetCapturedStdout();
  };
  finalSnap(0);
  EXPECT_FALSE(frameWrites(inbox).empty());
  EXPECT_TRUE(frameWrites(todo).empty());
  finalSnap(notesSlot);
  EXPECT_FALSE(frameWrites(todo).empty());
  EXPECT_TRUE(frameWrites(inbox).empty());
}

}  // namespace
}  // namespace tessellon
