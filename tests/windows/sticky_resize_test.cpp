// Sticky resize on the simulated desktop with the manual clock: a drag of a
// stacked window's edge moves the grid line under it and the neighbours
// follow, with one final snap 0.12 s after the last sync; the lines' bounds
// and margins, the cases that move nothing, lists rebuilt from the windows'
// frames, and the lines saved into the layout with Layout Memory on.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/layout_store.h"
#include "core/overlay_settings.h"
#include "core/settings.h"
#include "model/named_layout.h"
#include "windows/slot_geometry.h"
#include "windows/window_layout.h"
#include "windows/window_layout_fixture.h"

namespace tessellon {
namespace {

using testing::WindowLayoutTest;

constexpr char kFinalSnapLine[] =
    "[Tessellon] Performing final snapping pass for all windows including slot 1\n";

// The main display's visible frame in the fixture.
const Rect kVisible{0, 0, 1440, 876};

class StickyResizeTest : public WindowLayoutTest {
 protected:
  void SetUp() override {
    WindowLayoutTest::SetUp();
    suite->set("enableOverlays", false);
  }
  WindowLayout& windows() { return manager->windows(); }

  // Stores `grid` as the active layout, opens one window per named slot
  // (an application per name) and places them, without observers, so that
  // a test calls the sync itself.
  std::vector<uint32_t> place(const GridConfig& grid) {
    storeSavedLayouts(std::vector<NamedLayout>{NamedLayout("grid", "Grid", grid)});
    manager->layouts().setActiveLayoutId("grid");
    manager->layouts().activateLayout("grid", "UUID-MAIN");
    std::vector<uint32_t> ids;
    pids.clear();
    for (const WindowSlot& slot : grid.slots) {
      pids.push_back(launch(slot.appName));
      ids.push_back(open(pids.back(), Rect{100, 100, 300, 200}));
    }
    queue->runPending();
    windows().prepareRuntimeDisplayContexts();
    ::testing::internal::CaptureStdout();
    windows().resolveManagedWindows();
    windows().snapLayoutToScreen();
    queue->advance(1.0);
    ::testing::internal::GetCapturedStdout();
    return ids;
  }
  // One column of rows, an application per name from the top.
  static GridConfig rowsNaming(const std::vector<std::string>& apps) {
    GridConfig grid = makeEmptyGridConfig(1, static_cast<int64_t>(apps.size()));
    for (size_t i = 0; i < apps.size(); ++i) grid.slots[i].appName = apps[i];
    return grid;
  }
  // Turns the bars on and answers the height of the strip kept above each window.
  double barsOn() {
    suite->set("enableOverlays", true);
    return getOverlayReservedHeight(OverlaySettings::current());
  }
  std::vector<double> columnLines() const { return lines(true); }
  std::vector<double> rowLines() const { return lines(false); }
  std::vector<double> lines(bool columns) const {
    const auto& runtime = manager->windows().runtimeContexts();
    const auto& map = columns ? runtime.dividerXByDisplayID : runtime.dividerYByDisplayID;
    auto it = map.find("UUID-MAIN");
    return it == map.end() ? std::vector<double>{} : it->second;
  }
  // Editor left and Mail right, applied as the program does it (placed,
  // raised, observed), with the editor frontmost.
  struct Pair {
    int32_t editor = 0, mail = 0;
    uint32_t editorWindow = 0, mailWindow = 0;
  };
  Pair applyPair() {
    const GridConfig grid = testing::gridNaming({"Editor", "Mail"});
    storeSavedLayouts(std::vector<NamedLayout>{NamedLayout("pair", "Pair", grid)});
    manager->layouts().setActiveLayoutId("pair");
    manager->layouts().activateLayout("pair", "UUID-MAIN");
    Pair pair;
    pair.editor = launch("Editor");
    pair.mail = launch("Mail");
    pair.editorWindow = open(pair.editor, Rect{100, 100, 500, 400});
    pair.mailWindow = open(pair.mail, Rect{200, 150, 500, 400});
    queue->runPending();
    ::testing::internal::CaptureStdout();
    windows().triggerSnapGrid();
    queue->advance(1.0);
    sim->activateAsUser(pair.editor);
    queue->advance(1.0);
    ::testing::internal::GetCapturedStdout();
    return pair;
  }
  // The user drags the left window's right edge from 720 to 900 and lets
  // go: the line follows, the window keeps its new width and its neighbour
  // gives it up.
  void expectDragOfTheRightEdgeMovesTheLine(uint32_t window, uint32_t neighbour) {
    sim->mouseDown(Point{700, 400});
    sim->resizeWindowAsUser(window, Rect{0, 0, 900, 876});
    advance(0.02);
    sim->mouseUp(Point{900, 400});
    advance(1.0);
    EXPECT_EQ(columnLines(), (std::vector<double>{900}));
    EXPECT_EQ(sim->windowFrame(window), (Rect{0, 0, 900, 876}));
    EXPECT_EQ(sim->windowFrame(neighbour), (Rect{900, 0, 540, 876}));
  }
  const WorkItemPtr& finalSnap() const { return manager->windows().motion().finalSnapWorkItem; }
  // Lets pending work run and quits the scene's applications.
  void endScene() {
    advance(1.0);
    for (int32_t pid : pids) sim->quitApplication(pid);
    queue->runPending();
  }
  std::vector<int32_t> pids;  // of the last placed scene, slot by slot

  // Runs the clock and returns what was printed meanwhile.
  std::string advance(double seconds) {
    ::testing::internal::CaptureStdout();
    queue->advance(seconds);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(StickyResizeTest, DraggingAnEdgeMovesTheSharedLineAndTheNeighbourFollows) {
  const auto [editor, mail, editorWindow, mailWindow] = applyPair();
  ASSERT_EQ(sim->windowFrame(editorWindow), (Rect{0, 0, 720, 876}));
  ASSERT_EQ(sim->windowFrame(mailWindow), (Rect{720, 0, 720, 876}));
  ASSERT_FALSE(windows().managed().observers.empty());

  // The user drags the editor's lower-right corner, button down: 150 points to
  // the right and 10 up. A single row has no line to move, so only the final
  // snap brings the bottom edge back.
  sim->clearCalls();
  sim->mouseDown(Point{700, 400});
  std::string printed;
  for (double width : {770.0, 820.0, 870.0}) {
    if (width != 770.0) printed += advance(0.02);
    sim->resizeWindowAsUser(editorWindow, Rect{0, 10, width, 866});
    printed += advance(0.0);  // delivers the notification; the sync runs at once
  }

  EXPECT_EQ(columnLines(), (std::vector<double>{870}));
  EXPECT_EQ(windows().runtimeContexts().dividerX, (std::vector<double>{870}))
      << "the designer's display follows too";
  EXPECT_EQ(sim->windowFrame(mailWindow), (Rect{870, 0, 570, 876}));
  EXPECT_TRUE(frameWrites(editorWindow).empty()) << "the dragged window is the user's";
  EXPECT_EQ(printed, "");

  // One final snap, 0.12 s after the last sync.
  printed = advance(0.1199);
  sim->mouseUp(Point{870, 400});
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(frameWrites(editorWindow).empty());
  printed = advance(0.0002);
  EXPECT_EQ(printed, kFinalSnapLine);
  EXPECT_FALSE(frameWrites(editorWindow).empty());
  EXPECT_EQ(sim->windowFrame(editorWindow), (Rect{0, 0, 870, 876}));
  EXPECT_EQ(sim->windowFrame(mailWindow), (Rect{870, 0, 570, 876}));
  EXPECT_EQ(advance(1.0), "") << "the snap's own frame changes are not a new drag";
  EXPECT_EQ(columnLines(), (std::vector<double>{870}));
}

TEST_F(StickyResizeTest, TheFinalSnapWaitsWhileTheButtonIsHeld) {
  const auto [editor, mail, editorWindow, mailWindow] = applyPair();
  // The user drags the editor's corner and stops, the button still down.
  sim->clearCalls();
  sim->mouseDown(Point{700, 400});
  sim->resizeWindowAsUser(editorWindow, Rect{0, 10, 870, 866});
  EXPECT_EQ(advance(0.5), "");
  EXPECT_TRUE(frameWrites(editorWindow).empty()) << "the window is the user's while held";
  EXPECT_EQ(columnLines(), (std::vector<double>{870}));
  // Within the snap's delay of letting go, the window is put in its slot.
  sim->mouseUp(Point{870, 410});
  EXPECT_EQ(advance(0.1201), kFinalSnapLine);
  EXPECT_EQ(sim->windowFrame(editorWindow), (Rect{0, 0, 870, 876}));
  EXPECT_EQ(sim->windowFrame(mailWindow), (Rect{870, 0, 570, 876}));
}

// A window manager behind on its input applies the drag's last step after
// the button has come up: the final snap waits until it has caught up, and
// that step, the user's, moves the line. One that does not catch up holds
// the snap back for a second at most.
TEST_F(StickyResizeTest, TheFinalSnapWaitsForTheWindowManagerToCatchUp) {
  const auto [editor, mail, editorWindow, mailWindow] = applyPair();
  sim->mouseDown(Point{700, 400});
  sim->resizeWindowAsUser(editorWindow, Rect{0, 10, 850, 866});
  EXPECT_EQ(advance(0.0), "");
  sim->holdWindowManager(true);
  sim->mouseUp(Point{870, 410});
  EXPECT_EQ(advance(0.5), "") << "the snap waits for the window manager";
  sim->resizeWindowAsUser(editorWindow, Rect{0, 10, 870, 866});  // its last step, late
  EXPECT_EQ(advance(0.0), "");
  EXPECT_EQ(columnLines(), (std::vector<double>{870}));
  EXPECT_EQ(sim->windowFrame(mailWindow), (Rect{870, 0, 570, 876}));
  sim->holdWindowManager(false);
  EXPECT_EQ(advance(0.2), kFinalSnapLine);
  EXPECT_EQ(sim->windowFrame(editorWindow), (Rect{0, 0, 870, 876}));
  EXPECT_EQ(sim->windowFrame(mailWindow), (Rect{870, 0, 570, 876}));

  sim->holdWindowManager(true);
  sim->mouseDown(Point{860, 400});
  sim->resizeWindowAsUser(editorWindow, Rect{0, 0, 900, 876});
  EXPECT_EQ(advance(0.0), "");
  sim->mouseUp(Point{900, 400});
  EXPECT_EQ(advance(1.1), "");  // the drag's 0.12 s, then the wait
  EXPECT_EQ(advance(0.03), kFinalSnapLine);
  EXPECT_EQ(sim->windowFrame(mailWindow), (Rect{900, 0, 540, 876}));
  sim->holdWindowManager(false);
}

TEST_F(StickyResizeTest, MovingAWindowThatCannotFillItsSlotMovesNoLine) {
  const GridConfig grid = testing::gridNaming({"Terminal", "Mail"});
  storeSavedLayouts(std::vector<NamedLayout>{NamedLayout("pair", "Pair", grid)});
  manager->layouts().setActiveLayoutId("pair");
  manager->layouts().activateLayout("pair", "UUID-MAIN");
  const int32_t terminal = launch("Terminal");
  const int32_t mail = launch("Mail");
  // A terminal sizes by whole cells, so it stays short of its 720-point slot.
  SimWindowSpec spec;
  spec.frame = Rect{100, 100, 500, 400};
  spec.sizeStep = Size{100, 1};
  const uint32_t terminalWindow = sim->openWindow(terminal, spec);
  const uint32_t mailWindow = open(mail, Rect{200, 150, 500, 400});
  queue->runPending();
  ::testing::internal::CaptureStdout();
  windows().triggerSnapGrid();
  queue->advance(1.0);
  sim->activateAsUser(terminal);
  queue->advance(1.0);
  ::testing::internal::GetCapturedStdout();
  const Rect placed = sim->windowFrame(terminalWindow).value_or(Rect{});
  ASSERT_EQ(placed.width(), 700);
  ASSERT_EQ(sim->windowFrame(mailWindow), (Rect{720, 0, 720, 876}));
  ASSERT_FALSE(windows().managed().observers.empty());

  // The user drags it by its title bar, 150 points to the right: its size
  // stays what it was, so the layout's lines stay where they are.
  sim->mouseDown(Point{300, 860});
  for (double x : {50.0, 100.0, 150.0}) {
    sim->moveWindowAsUser(terminalWindow, Point{placed.minX() + x, placed.minY()});
    advance(0.02);
  }
  sim->mouseUp(Point{450, 860});
  advance(1.0);
  EXPECT_EQ(columnLines(), (std::vector<double>{720}));
  EXPECT_EQ(sim->windowFrame(mailWindow), (Rect{720, 0, 720, 876}));

  // A real resize of the same window still moves the line.
  sim->mouseDown(Point{800, 400});
  sim->resizeWindowAsUser(terminalWindow, Rect{0, 0, 900, 876});
  advance(0.02);
  sim->mouseUp(Point{900, 400});
  EXPECT_EQ(columnLines(), (std::vector<double>{900}));
}

TEST_F(StickyResizeTest, AWindowGoingFullScreenAndBackMovesNoLine) {
  const auto [editor, mail, editorWindow, mailWindow] = applyPair();
  ASSERT_EQ(sim->windowFrame(editorWindow), (Rect{0, 0, 720, 876}));
  ASSERT_FALSE(windows().managed().observers.empty());
  const std::vector<double> before = columnLines();

  // The editor's window fills the screen (a video, a presentation) and
  // leaves it again: the layout's lines and the neighbour stay put. Some
  // window managers restore the frame a few pixels off: the window goes
  // back into its slot. Some take off the window's decorations first, in
  // one step or more, smaller frames before the state shows (fluxbox): the
  // lines those frames moved go back to where they were before the first.
  struct Case {
    const char* name;
    std::vector<Rect> stepsFirst;  // frames shown before the state
    bool restoredOff;
  };
  for (const Case& c :
       {Case{"restored exactly", {}, false}, Case{"restored 5 points narrower", {}, true},
        Case{"decorations off first", {Rect{0, 0, 718, 858}}, false},
        Case{
            "decorations off in two steps", {Rect{0, 0, 718, 858}, Rect{0, 0, 716, 852}}, false}}) {
    SCOPED_TRACE(c.name);
    for (const Rect& step : c.stepsFirst) {
      sim->resizeWindowAsUser(editorWindow, step);
      advance(0.05);
      ASSERT_EQ(columnLines(), (std::vector<double>{step.maxX()})) << "taken for a resize at first";
    }
    sim->setFullScreen(editorWindow, true);
    advance(1.0);
    ASSERT_NE(sim->windowFrame(editorWindow), (Rect{0, 0, 720, 876}));
    EXPECT_EQ(columnLines(), before);
    EXPECT_EQ(sim->windowFrame(mailWindow), (Rect{720, 0, 720, 876}));
    sim->setFullScreen(editorWindow, false);
    if (c.restoredOff) sim->resizeWindowAsUser(editorWindow, Rect{0, 0, 715, 876});
    advance(1.0);
    EXPECT_EQ(columnLines(), before);
    EXPECT_EQ(sim->windowFrame(editorWindow), (Rect{0, 0, 720, 876}));
    EXPECT_EQ(sim->windowFrame(mailWindow), (Rect{720, 0, 720, 876}));
  }
  // A resize of the user's afterwards moves the line again, and stays when
  // the window goes full screen later.
  sim->resizeWindowAsUser(editorWindow, Rect{0, 0, 900, 876});
  advance(1.0);
  EXPECT_EQ(columnLines(), (std::vector<double>{900}));
  sim->setFullScreen(editorWindow, true);
  advance(1.0);
  EXPECT_EQ(columnLines(), (std::vector<double>{900}));
}

// Back in full screen (or maximized) before the snap that its leaving set
// off has run: the snap leaves it as the window manager has it, and it keeps
// its mark, so the frame it comes back with next time moves no line either.
TEST_F(StickyResizeTest, AWindowBackInFullScreenBeforeItsSnapStaysMarked) {
  const auto [editor, mail, editorWindow, mailWindow] = applyPair();
  const std::vector<double> before = columnLines();
  sim->setFullScreen(editorWindow, true);
  advance(1.0);
  sim->setFullScreen(editorWindow, false);
  advance(0.05);
  ASSERT_TRUE(finalSnap() && !finalSnap()->isCancelled()) << "the snap back into the slot waits";
  sim->setFullScreen(editorWindow, true);
  advance(1.0);
  EXPECT_TRUE(sim->isFullScreen(editorWindow));
  EXPECT_EQ(columnLines(), before);
  // Restored a few pixels off: the window goes back into its slot.
  sim->setFullScreen(editorWindow, false);
  sim->resizeWindowAsUser(editorWindow, Rect{0, 0, 700, 876});
  advance(1.0);
  EXPECT_EQ(columnLines(), before);
  EXPECT_EQ(sim->windowFrame(editorWindow), (Rect{0, 0, 720, 876}));
  EXPECT_EQ(sim->windowFrame(mailWindow), (Rect{720, 0, 720, 876}));
}

TEST_F(StickyResizeTest, AWindowClosedWhileFullScreenLeavesNothingForItsNumbersNextOwner) {
  const auto [editor, mail, editorWindow, mailWindow] = applyPair();
  sim->setFullScreen(editorWindow, true);
  advance(1.0);
  ASSERT_EQ(columnLines(), (std::vector<double>{720}));

  // The editor quits while full screen; started again, the X server hands its
  // new window the number the old one had.
  sim->quitApplication(editor);
  advance(1.0);
  const int32_t again = launch("Editor");
  const uint32_t reopened = open(again, Rect{100, 100, 500, 400});
  ASSERT_EQ(reopened, editorWindow);
  advance(1.0);
  windows().refreshManagedWindowsIfNeeded();
  advance(1.0);
  sim->activateAsUser(again);
  advance(1.0);
  ASSERT_EQ(sim->windowFrame(reopened), (Rect{0, 0, 720, 876}));
  ASSERT_FALSE(windows().managed().observers.empty());

  // The new window's first resize is the user's like any other.
  expectDragOfTheRightEdgeMovesTheLine(reopened, mailWindow);
}

TEST_F(StickyResizeTest, AWindowLeavingFullScreenBehindAnotherStillDrivesItsLines) {
  const auto [editor, mail, editorWindow, mailWindow] = applyPair();
  sim->setFullScreen(editorWindow, true);
  advance(1.0);
  // The user turns to the mail; the editor leaves full screen behind it (a
  // player that ends full screen when it loses the focus).
  sim->activateAsUser(mail);
  advance(1.0);
  sim->setFullScreen(editorWindow, false);
  advance(1.0);
  sim->activateAsUser(editor);
  advance(1.0);
  ASSERT_EQ(sim->windowFrame(editorWindow), (Rect{0, 0, 720, 876}));

  expectDragOfTheRightEdgeMovesTheLine(editorWindow, mailWindow);
}

TEST_F(StickyResizeTest, LinesFollowTheResizedEdgeWithinTheirMargins) {
  GridConfig twoColumns = testing::gridNaming({"A", "B"});
  GridConfig threeColumns = testing::gridNaming({"A", "B"});
  threeColumns.columns = 3;
  threeColumns.slots[1].colStart = 1;
  threeColumns.slots[1].colSpan = 2;
  GridConfig threeSingles = testing::gridNaming({"A", "B", "C"});
  GridConfig twoRows = rowsNaming({"A", "B"});
  GridConfig tiled = twoColumns;
  tiled.slots[0].windowGroup = WindowGroupConfiguration(AppWindowMode::tile);
  // Three columns over two rows; the top row's first slot spans two columns,
  // the bottom row has a slot per column: every line bounds some slot. And
  // the same turned: a slot two rows high beside three rows.
  GridConfig wideTop = makeEmptyGridConfig(3, 2);
  wideTop.slots.erase(wideTop.slots.begin() + 1);
  wideTop.slots[0].colSpan = 2;
  const char* names[] = {"Wide", "TopRight", "Left", "Middle", "Right"};
  for (size_t i = 0; i < wideTop.slots.size(); ++i) wideTop.slots[i].appName = names[i];
  // Three columns with the middle one empty: the line at 960 is only the
  // right slot's left edge.
  GridConfig gapInTheMiddle = makeEmptyGridConfig(3, 1);
  gapInTheMiddle.slots.erase(gapInTheMiddle.slots.begin() + 1);
  gapInTheMiddle.slots[0].appName = "A";
  gapInTheMiddle.slots[1].appName = "C";
  GridConfig tallLeft = makeEmptyGridConfig(2, 3);
  tallLeft.slots.erase(tallLeft.slots.begin() + 2);
  tallLeft.slots[0].rowSpan = 2;
  for (size_t i = 0; i < tallLeft.slots.size(); ++i) tallLeft.slots[i].appName = names[i];

  struct Case {
    const char* name;
    GridConfig grid;
    size_t slot;  // whose window is resized
    Rect frame;   // the window's frame after the user's drag
    std::vector<double> xs, ys;
    bool snap;
  };
  const Case cases[] = {
      {"right edge +150", twoColumns, 0, {0, 0, 870, 876}, {870}, {}, true},
      {"right edge near the display's edge stops 100 short",
       twoColumns,
       0,
       {0, 0, 1400, 876},
       {1340},
       {},
       true},
      {"left edge of the right slot", twoColumns, 1, {500, 0, 940, 876}, {500}, {}, true},
      {"left edge past the margin stops 100 from the display's edge",
       twoColumns,
       1,
       {30, 0, 1410, 876},
       {100},
       {},
       true},
      {"moved without resizing", twoColumns, 0, {30, 0, 720, 876}, {720}, {}, false},
      {"size within 4 points", twoColumns, 0, {0, 0, 724, 876}, {720}, {}, false},
      {"spanning slot's left edge leaves the line inside it",
       threeColumns,
       1,
       {50, 0, 1390, 876},
       {100, 960},
       {},
       true},
      {"spanning slot's left edge passes a line inside it that bounds no slot",
       threeColumns,
       1,
       {1100, 0, 340, 876},
       {1100, 960},
       {},
       true},
      {"right edge only: the left line stays",
       threeSingles,
       1,
       {480, 0, 620, 876},
       {480, 1100},
       {},
       true},
      {"middle slot's right edge stops 100 from its own left line",
       threeSingles,
       1,
       {480, 0, 40, 876},
       {480, 580},
       {},
       true},
      {"right edge stops 100 short of a line only a slot's left edge lies on",
       gapInTheMiddle,
       0,
       {0, 0, 1300, 876},
       {860, 960},
       {},
       true},
      {"top of the bottom row", twoRows, 1, {0, 0, 1440, 600}, {}, {600}, true},
      {"top of the bottom row stops 80 below the display's top",
       twoRows,
       1,
       {0, 0, 1440, 870},
       {},
       {796},
       true},
      {"bottom of the top row stops 80 above the display's bottom",
       twoRows,
       0,
       {0, 40, 1440, 836},
       {},
       {80},
       true},
      {"a tiled slot moves nothing", tiled, 0, {0, 0, 870, 876}, {720}, {}, false},
      // The wide slot's right edge dragged to 300, across the line at 480.
      {"right edge of a slot two columns wide stops 100 from the line inside it",
       wideTop,
       0,
       {0, 438, 300, 438},
       {480, 580},
       {438},
       true},
      // The tall slot's bottom edge dragged up to 700, across the line at 584.
      {"bottom edge of a slot two rows high stops 80 from the line inside it",
       tallLeft,
       0,
       {0, 700, 720, 176},
       {720},
       {584, 504},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> ids = place(c.grid);
    sim->resizeWindowAsUser(ids[c.slot], c.frame);
    const WorkItemPtr before = finalSnap();
    windows().syncResponsiveGrid(c.grid.slots[c.slot].id, window(ids[c.slot]));
    EXPECT_EQ(columnLines(), c.xs);
    EXPECT_EQ(rowLines(), c.ys);
    EXPECT_EQ(finalSnap() && finalSnap() != before, c.snap);
    EXPECT_FALSE(windows().activation().isSyncing);
    // No slot's rectangle is turned inside out, so no two windows overlap.
    for (const WindowSlot& slot : c.grid.slots) {
      const Rect f = getFrameForSlot(slot, kVisible, std::nullopt, windows().runtimeContexts());
      EXPECT_GT(f.size.width, 0) << slot.appName;
      EXPECT_GT(f.size.height, 0) << slot.appName;
    }
    endScene();
  }
}

TEST_F(StickyResizeTest, TheBarStripCountsAboveAWindowsTop) {
  const double bar = barsOn();
  ASSERT_GT(bar, 0);
  GridConfig twoRows = rowsNaming({"A", "B"});
  const std::vector<uint32_t> ids = place(twoRows);
  // The bottom row's window sits the bar's height below the line.
  ASSERT_EQ(sim->windowFrame(ids[1]), (Rect{0, 0, 1440, 438 - bar}));
  sim->resizeWindowAsUser(ids[1], Rect{0, 0, 1440, 500});
  windows().syncResponsiveGrid(1, window(ids[1]));
  EXPECT_EQ(rowLines(), (std::vector<double>{500 + bar}));
}

TEST_F(StickyResizeTest, ListsRebuiltFromTheWindowsCountTheBarStripAboveEachTop) {
  const double bar = barsOn();
  ASSERT_GT(bar, 0);
  GridConfig threeRows = rowsNaming({"A", "B", "C"});
  const std::vector<uint32_t> ids = place(threeRows);
  ASSERT_EQ(sim->windowFrame(ids[2]), (Rect{0, 0, 1440, 292 - bar}));
  auto& runtime = const_cast<RuntimeDisplayContexts&>(windows().runtimeContexts());
  runtime.dividerYByDisplayID.erase("UUID-MAIN");
  // The top window's bottom edge moves its line; the lower line is read
  // back from the windows of the middle and bottom rows.
  sim->resizeWindowAsUser(ids[0], Rect{0, 500, 1440, 376});
  windows().syncResponsiveGrid(0, window(ids[0]));
  EXPECT_EQ(rowLines(), (std::vector<double>{500, 292}));
}

TEST_F(StickyResizeTest, NothingMovesWhenTheSyncCannotOrMustNotAct) {
  const GridConfig grid = testing::gridNaming({"A", "B"});
  struct Case {
    const char* name;
    std::function<void(const std::vector<uint32_t>&)> scene;
    SlotID slot;
  };
  const Case cases[] = {
      {"a sync already runs", [&](auto&) { windows().setSyncingForTesting(true); }, 0},
      {"an expansion animates",
       [&](auto&) { windows().setAnimatingWindowExpansionForTesting(true); }, 0},
      {"a slot of the display is expanded",
       [&](auto&) {
         const_cast<WindowMotionState&>(windows().motion()).expandedSlotIDByDisplayID["UUID-MAIN"] =
             1;
       },
       0},
      {"no such runtime slot", [](auto&) {}, 7},
      {"the window's frame cannot be read",
       [&](const std::vector<uint32_t>& ids) {
         sim->overrideAttribute(pids[0], ids[0], ax::kSize,
                                SimAttributeOverride(AXError::cannotComplete));
       },
       0},
      {"the window shows a sheet",
       [&](const std::vector<uint32_t>& ids) {
         SimWindowSpec spec;
         spec.frame = Rect{100, 300, 300, 200};
         sim->openSheet(ids[0], spec);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> ids = place(grid);
    sim->resizeWindowAsUser(ids[0], Rect{0, 0, 870, 876});
    c.scene(ids);
    queue->runPending();
    sim->clearCalls();
    const WorkItemPtr before = finalSnap();
    windows().syncResponsiveGrid(c.slot, window(ids[0]));
    EXPECT_EQ(columnLines(), (std::vector<double>{720}));
    EXPECT_EQ(finalSnap(), before);
    EXPECT_TRUE(frameWrites(ids[1]).empty()) << "the neighbour stays";

    windows().setSyncingForTesting(false);
    windows().setAnimatingWindowExpansionForTesting(false);
    const_cast<WindowMotionState&>(windows().motion()).expandedSlotIDByDisplayID.clear();
    endScene();
  }
}

TEST_F(StickyResizeTest, ListsThatDoNotFitTheGridAreRebuiltFromTheWindowsFirst) {
  const std::vector<uint32_t> ids = place(testing::gridNaming({"A", "B", "C"}));
  // The right window starts at 1000, not on the equal line at 960.
  sim->resizeWindowAsUser(ids[2], Rect{1000, 0, 440, 876});
  auto& runtime = const_cast<RuntimeDisplayContexts&>(windows().runtimeContexts());
  runtime.dividerXByDisplayID["UUID-MAIN"] = {5};  // from a grid of another size
  runtime.dividerYByDisplayID.erase("UUID-MAIN");

  sim->resizeWindowAsUser(ids[0], Rect{0, 0, 300, 876});
  windows().syncResponsiveGrid(0, window(ids[0]));
  EXPECT_EQ(columnLines(), (std::vector<double>{300, 1000}));
  EXPECT_EQ(rowLines(), (std::vector<double>{}));
}

TEST_F(StickyResizeTest, AStoredStartOrSpanAtTheIntegersEndMovesNoLineOfItsOwn) {
  constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* name;
    std::function<void(WindowSlot&)> edit;
    double line;  // between the two columns afterwards
  };
  // A bad column leaves the line to the neighbour's left edge; a bad row
  // leaves the columns to follow the drag as ever.
  const Case cases[] = {
      {"column start", [](WindowSlot& s) { s.colStart = kLowest; }, 720},
      {"row start", [](WindowSlot& s) { s.rowStart = kLowest; }, 300},
      {"column span", [](WindowSlot& s) { s.colSpan = kLowest; }, 720},
      {"row span", [](WindowSlot& s) { s.rowSpan = kLowest; }, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridConfig grid = testing::gridNaming({"A", "B"});
    c.edit(grid.slots[0]);
    const std::vector<uint32_t> ids = place(grid);
    // Both ways a line is set from a window: the lists rebuilt first, then the drag.
    auto& runtime = const_cast<RuntimeDisplayContexts&>(windows().runtimeContexts());
    runtime.dividerXByDisplayID["UUID-MAIN"] = {5, 6};
    sim->resizeWindowAsUser(ids[0], Rect{0, 0, 300, 876});
    windows().syncResponsiveGrid(0, window(ids[0]));
    EXPECT_EQ(columnLines(), (std::vector<double>{c.line}));
    EXPECT_EQ(rowLines(), (std::vector<double>{}));
    endScene();
  }
}

TEST_F(StickyResizeTest, WithLayoutMemoryTheMovedLinesOutliveTheNextApplication) {
  for (bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "memory on" : "memory off");
    suite->set("isLayoutMemoryEnabled", memory);
    manager->settings().loadSavedConfig();
    const std::vector<uint32_t> ids = place(testing::gridNaming({"A", "B"}));
    sim->resizeWindowAsUser(ids[0], Rect{0, 0, 870, 876});
    windows().syncResponsiveGrid(0, window(ids[0]));
    ASSERT_EQ(columnLines(), (std::vector<double>{870}));
    // The next application rebuilds the lines from the stored layout.
    windows().prepareRuntimeDisplayContexts();
    EXPECT_EQ(columnLines(), (std::vector<double>{memory ? 870.0 : 720.0}));
    endScene();
  }
}

// A line no slot has an edge on (inside a slot that spans it in every row)
// is no limit for a line beside it: the border the user drags stops only at
// lines some window meets, and the same border goes as far whichever of its
// two windows is dragged.
TEST_F(StickyResizeTest, ALineNoSlotMeetsDoesNotStopTheBorderBesideIt) {
  auto spanning = [](int64_t columns, int64_t rows, size_t spanningSlot) {
    GridConfig grid = makeEmptyGridConfig(columns, rows);
    grid.slots.erase(grid.slots.begin() + static_cast<std::ptrdiff_t>(spanningSlot) + 1);
    if (columns > 1)
      grid.slots[spanningSlot].colSpan = 2;
    else
      grid.slots[spanningSlot].rowSpan = 2;
    grid.slots[0].appName = "A";
    grid.slots[1].appName = "B";
    return grid;
  };
  // Lines at 480 and 960 (columns), 584 and 292 (rows); the first slot is
  // two cells wide or high in the first two grids, the second in the others.
  const GridConfig wideLeft = spanning(3, 1, 0), wideRight = spanning(3, 1, 1);
  const GridConfig tallTop = spanning(1, 3, 0), tallBottom = spanning(1, 3, 1);
  struct Case {
    const char* name;
    GridConfig grid;
    size_t slot;
    Rect frame;
    std::vector<double> xs, ys;
  };
  const Case cases[] = {
      {"left edge of the right slot, past the line inside its neighbour",
       wideLeft,
       1,
       {400, 0, 1040, 876},
       {480, 400},
       {}},
      {"right edge of the left slot, past the line inside its neighbour",
       wideRight,
       0,
       {0, 0, 1100, 876},
       {1100, 960},
       {}},
      {"top edge of the bottom slot, past the line inside its neighbour",
       tallTop,
       1,
       {0, 0, 1440, 700},
       {},
       {584, 700}},
      {"bottom edge of the top slot, past the line inside its neighbour",
       tallBottom,
       0,
       {0, 150, 1440, 726},
       {},
       {150, 292}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> ids = place(c.grid);
    sim->resizeWindowAsUser(ids[c.slot], c.frame);
    windows().syncResponsiveGrid(c.grid.slots[c.slot].id, window(ids[c.slot]));
    EXPECT_EQ(columnLines(), c.xs);
    EXPECT_EQ(rowLines(), c.ys);
    endScene();
  }

  // The border dragged from the left window past the unused line, then
  // widened by 20 points from the right window: it moves by those 20 points,
  // it does not jump back to 100 points right of the unused line.
  const std::vector<uint32_t> ids = place(wideLeft);
  sim->resizeWindowAsUser(ids[0], Rect{0, 0, 300, 876});
  windows().syncResponsiveGrid(wideLeft.slots[0].id, window(ids[0]));
  ASSERT_EQ(columnLines(), (std::vector<double>{480, 300}));
  advance(1.0);
  ASSERT_EQ(sim->windowFrame(ids[1]), (Rect{300, 0, 1140, 876}));
  sim->resizeWindowAsUser(ids[1], Rect{320, 0, 1120, 876});
  windows().syncResponsiveGrid(wideLeft.slots[1].id, window(ids[1]));
  EXPECT_EQ(columnLines(), (std::vector<double>{480, 320}));
  advance(1.0);
  EXPECT_EQ(sim->windowFrame(ids[0]), (Rect{0, 0, 320, 876}));
  EXPECT_EQ(sim->windowFrame(ids[1]), (Rect{320, 0, 1120, 876}));
}

}  // namespace
}  // namespace tessellon
