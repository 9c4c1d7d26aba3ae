// Window observers on the simulated desktop: registration per window and per
// process, clearing on suspension, the throttled sticky-resize sync, the
// echo filters for the program's own frame changes, a new window of a slot
// application joining the slot and placed there, focus following in a stacked
// group, and the final snap pass.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/json.h"
#include "core/layout_store.h"
#include "model/named_layout.h"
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
    suite->set("savedLayouts", DefaultsValue::data(json::dumpStrict(json::encode(
                                   std::vector<NamedLayout>{NamedLayout("pair", "Pair", grid)}))));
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
  size_t callsOf(const std::string& prefix) const {
    const auto& calls = manager->windows().stubCalls();
    return std::count_if(calls.begin(), calls.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }
  std::vector<std::string> syncs() const {
    std::vector<std::string> out;
    for (const auto& c : manager->windows().stubCalls())
      if (c.rfind("syncResponsiveGrid", 0) == 0) out.push_back(c);
    return out;
  }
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

  // Nothing reaches the layout any more: a moved window syncs nothing.
  sim->activateAsUser(editor);
  queue->runPending();
  sim->moveWindowAsUser(first, Point{20, 20});
  queue->advance(1.0);
  EXPECT_EQ(callsOf("syncResponsiveGrid"), 0u);
}

TEST_F(WindowObserversTest, ABurstOfMovesSyncsOncePerPeriodWithTheNewestWindow) {
  sim->activateAsUser(editor);
  queue->advance(1.0);  // past the echo window of the placement
  const std::string a = std::to_string(slotWindows(0)[0]);
  const std::string b = std::to_string(slotWindows(0)[1]);

  notify(slotWindows(0)[0], ax::kWindowMoved);
  EXPECT_EQ(syncs(), (std::vector<std::string>{"syncResponsiveGrid 0 " + a}));

  queue->advance(0.003);
  notify(slotWindows(0)[0], ax::kWindowMoved);
  queue->advance(0.001);
  notify(slotWindows(0)[1], ax::kWindowResized);  // replaces the pending window
  EXPECT_EQ(syncs().size(), 1u);
  EXPECT_TRUE(windows().motion().syncPending);

  queue->advance(0.004);  // 8 ms after the first sync: still waiting
  EXPECT_EQ(syncs().size(), 1u);
  queue->advance(0.0005);  // 8.5 ms: the deferred sync has run
  EXPECT_EQ(syncs(),
            (std::vector<std::string>{"syncResponsiveGrid 0 " + a, "syncResponsiveGrid 0 " + b}));
  EXPECT_FALSE(windows().motion().syncPending);

  // Well after the period a move syncs at once again.
  queue->advance(0.1);
  notify(slotWindows(0)[1], ax::kWindowMoved);
  EXPECT_EQ(syncs().size(), 3u);
}

TEST_F(WindowObserversTest, OwnFrameChangesComingBackAreIgnored) {
  sim->activateAsUser(editor);
  queue->advance(1.0);
  const uint32_t id = slotWindows(0)[0];

  // The program moves the window: the notifications that come back are its echo.
  windows().setWindowFrame(window(id), 0, 0, 500, 400);
  queue->runPending();
  EXPECT_EQ(callsOf("syncResponsiveGrid"), 0u);
  queue->advance(0.3);
  notify(id, ax::kWindowMoved);
  EXPECT_EQ(callsOf("syncResponsiveGrid"), 0u);

  // With a mouse button down it is the user's, even right after our write.
  windows().setWindowFrame(window(id), 0, 0, 520, 400);
  queue->runPending();
  sim->mouseDown(Point{1400, 10});  // on the desktop, no window
  notify(id, ax::kWindowMoved);
  EXPECT_EQ(callsOf("syncResponsiveGrid"), 1u);
  sim->mouseUp(Point{1400, 10});

  // After the echo window a move without a button is the user's.
  queue->advance(0.5);
  notify(id, ax::kWindowMoved);
  EXPECT_EQ(callsOf("syncResponsiveGrid"), 2u);
}

TEST_F(WindowObserversTest, MovesThatDriveNoSync) {
  sim->activateAsUser(editor);
  queue->advance(1.0);
  struct Case {
    const char* name;
    std::function<void()> scene;
    uint32_t window;
    size_t reconciliations;  // scheduled for the move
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
    const size_t before = callsOf("scheduleDialogAndSheetReconciliation");
    notify(id, ax::kWindowMoved);
    EXPECT_EQ(callsOf("syncResponsiveGrid"), 0u) << c.name;
    EXPECT_EQ(callsOf("scheduleDialogAndSheetReconciliation") - before, c.reconciliations)
        << c.name;
    windows().setApplyingLayout(false);
    sim->activateAsUser(editor);
  }
}

TEST_F(WindowObserversTest, AMoveOfAWindowWithASheetCancelsThePendingSyncAndFinalSnap) {
  sim->activateAsUser(editor);
  queue->advance(1.0);
  const uint32_t id = slotWindows(0)[0];
  notify(id, ax::kWindowMoved);
  queue->advance(0.002);
  notify(id, ax::kWindowMoved);
  ASSERT_TRUE(windows().motion().syncPending);

  SimWindowSpec spec;
  spec.frame = Rect{0, 0, 200, 100};
  const uint32_t sheet = sim->openSheet(id, spec);
  auto snap = std::make_shared<WorkItem>();
  const_cast<WindowMotionState&>(windows().motion()).finalSnapWorkItem = snap;
  queue->runPending();
  notify(sheet, ax::kWindowMoved);
  EXPECT_FALSE(windows().motion().syncPending);
  EXPECT_TRUE(snap->isCancelled());
  EXPECT_FALSE(windows().motion().finalSnapWorkItem);
  queue->advance(0.1);
  EXPECT_EQ(callsOf("syncResponsiveGrid"), 1u);  // the deferred one never ran
}

TEST_F(WindowObserversTest, ANewWindowOfASlotApplicationJoinsItsSlot) {
  const size_t before = callsOf("scheduleDialogAndSheetReconciliation");
  const uint32_t draft = open(mail, Rect{300, 300, 300, 200});
  queue->runPending();
  // Announced at once; assigned 0.15 s later.
  EXPECT_GT(callsOf("scheduleDialogAndSheetReconciliation"), before);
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
  const uint32_t id = slotWindows(0)[1];
  ::testing::internal::CaptureStdout();
  sim->closeWindow(id);
  queue->runPending();
  EXPECT_EQ(slotWindows(0).size(), 1u);
  EXPECT_EQ(callsOf("reconcileDialogsAndSheetsForActiveLayout"), 0u);
  queue->advance(0.36);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(callsOf("reconcileDialogsAndSheetsForActiveLayout"), 1u);
}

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

  // Not while a group is being activated.
  windows().setActiveWindowID(0, ids[0]);
  windows().setActivatingGroup(true);
  windows().syncActiveWindowInSlotIfNeeded(window(ids[1]));
  EXPECT_EQ(windows().managed().activeWindowIDBySlot.at(0), ids[0]);
}

TEST_F(WindowObserversTest, FinalSnapPlacesTheDisplaysSlotsUnlessSyncing) {
  sim->clearCalls();
  ::testing::internal::CaptureStdout();
  windows().performFinalSnap(0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[Tessellon] Performing final snapping pass for all windows including slot 1\n");
  EXPECT_FALSE(frameWrites(inbox).empty());
  EXPECT_FALSE(frameWrites(slotWindows(0)[0]).empty());
  EXPECT_FALSE(windows().activation().isSyncing);
  EXPECT_EQ(callsOf("reconcileDialogsAndSheetsForActiveLayout"), 1u);

  sim->clearCalls();
  windows().setSyncingForTesting(true);
  windows().performFinalSnap(0);
  EXPECT_TRUE(frameWrites(inbox).empty());
  windows().setSyncingForTesting(false);
  windows().performFinalSnap(7);  // no such slot
  EXPECT_TRUE(frameWrites(inbox).empty());
}

}  // namespace
}  // namespace tessellon
