// Placing a slot's managed windows on the simulated desktop: the slot
// rectangles less the bar strip on two displays, the window that refuses to
// shrink (second pass, learned and stored minimum, kept inside its slot), the
// window keeping its proportions, the
// 0.08 s correction with its worked cases, its generation guard, and windows
// showing a sheet.
#include <gtest/gtest.h>

#include "base/json.h"
#include "core/layout_store.h"
#include "model/named_layout.h"
#include "windows/minimum_window_sizes.h"
#include "windows/window_layout.h"
#include "windows/window_layout_fixture.h"

namespace tessellon {
namespace {

using testing::WindowLayoutTest;

// A main queue whose cancellations do not stop the work, so that a stale
// correction really runs and only its generation can stop it.
class UncancellableQueue : public ManualMainQueue {
 public:
  WorkItemPtr asyncAfter(double seconds, std::function<void()> work) override {
    ManualMainQueue::asyncAfter(seconds, std::move(work));
    return std::make_shared<WorkItem>();
  }
};

class WindowPlacementTest : public WindowLayoutTest {
 protected:
  void SetUp() override {
    WindowLayoutTest::SetUp();
    suite->set("enableOverlays", false);
    NamedLayout pair("pair", "Pair", testing::gridNaming({"Editor", "Mail"}));
    storeSavedLayouts(std::vector<NamedLayout>{pair});
    manager->layouts().activateLayout("pair", "UUID-MAIN");
    editor = launch("Editor");
  }
  WindowLayout& windows() { return manager->windows(); }

  ManagedWindowTarget target(SlotID slot, uint32_t id, const std::string& app = "Editor") {
    ManagedWindowTarget t;
    t.key = OverlayTargetKey{slot, id};
    t.slotId = slot;
    t.pid = editor;
    t.appName = app;
    t.window = window(id);
    t.windowID = id;
    return t;
  }
  // Places every runtime slot as the layout snap does.
  void placeAll() {
    for (const auto& runtime : windows().runtimeSlots()) {
      windows().positionManagedWindows(runtime.slot, runtime.visibleFrame);
    }
  }

  int32_t editor = 0;
};

TEST_F(WindowPlacementTest, WindowsGoToTheirSlotsLessTheBarStripOnTwoDisplays) {
  suite->set("enableOverlays", true);
  suite->set("overlaySize", "medium");  // a 20-point strip
  sim->addScreen(testing::simDisplay(2, "UUID-B", "Display B", 1440, 1920, 1080));
  queue->runPending();
  NamedLayout pair("pair", "Pair", testing::gridNaming({"Editor", "Mail"}));
  NamedLayout solo("solo", "Solo", testing::gridNaming({"Notes"}));
  storeSavedLayouts(std::vector<NamedLayout>{pair, solo});
  manager->layouts().activateLayout("solo", "UUID-B");
  windows().prepareRuntimeDisplayContexts();
  ASSERT_EQ(windows().runtimeSlots().size(), 3u);
  EXPECT_EQ(windows().runtimeDisplayID(2), "UUID-B");
  // The effective visible frame takes back the menu bar's last point.
  EXPECT_EQ(windows().runtimeVisibleFrame(2), (Rect{1440, 0, 1920, 1056}));
  ASSERT_TRUE(windows().runtimeSlot(1));
  EXPECT_EQ(windows().runtimeSlot(1)->appName, "Mail");

  const uint32_t a = open(editor, Rect{100, 100, 800, 600});
  const uint32_t b = open(launch("Mail"), Rect{200, 200, 300, 300});
  const uint32_t c = open(launch("Notes"), Rect{300, 300, 400, 400});
  windows().resolveManagedWindows();
  placeAll();
  queue->advance(1);
  EXPECT_EQ(sim->windowFrame(a), (Rect{0, 0, 720, 856}));
  EXPECT_EQ(sim->windowFrame(b), (Rect{720, 0, 720, 856}));
  EXPECT_EQ(sim->windowFrame(c), (Rect{1440, 0, 1920, 1036}));
  EXPECT_TRUE(windows().motion().frameCorrectionWorkItems.empty());
}

TEST_F(WindowPlacementTest, AStackOfThreeSharesTheSlotEachWithItsCorrection) {
  windows().prepareRuntimeDisplayContexts();
  std::vector<uint32_t> stack;
  for (double x : {100.0, 200.0, 300.0}) stack.push_back(open(editor, {x, 100, 500, 500}));
  windows().resolveManagedWindows();
  placeAll();
  EXPECT_EQ(windows().motion().frameCorrectionWorkItems.size(), 3u);
  queue->advance(1);
  for (uint32_t id : stack) EXPECT_EQ(sim->windowFrame(id), (Rect{0, 0, 720, 876}));
}

TEST_F(WindowPlacementTest, AWindowThatRefusesToShrinkIsLearnedAndKeptInItsSlot) {
  windows().prepareRuntimeDisplayContexts();
  const uint32_t id = open(editor, Rect{100, 100, 800, 600}, Size{800, 0});
  windows().resolveManagedWindows();
  sim->clearCalls();
  ::testing::internal::CaptureStdout();
  placeAll();
  queue->advance(0.05);
  // The first pass was clamped; the deferred check made the second pass.
  EXPECT_EQ(frameWrites(id).size(), 4u);
  EXPECT_EQ(windows().minimumWindowSize("Editor"), std::nullopt);
  queue->advance(1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Tessellon] Learned minimum window size for Editor: 800x150 pt\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(windows().minimumWindowSize("Editor"), (Size{800, 150}));
  auto stored = suite->object(kObservedMinimumWindowSizesKey);
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->asDictionary());
  const auto& entry = stored->asDictionary()->at("editor");
  ASSERT_TRUE(entry.asDictionary());
  EXPECT_EQ(entry.asDictionary()->at("width").numberValue(), 800);
  EXPECT_EQ(entry.asDictionary()->at("height").numberValue(), 150);
  // Its own size at the slot's left edge, the slot's frame asked again.
  EXPECT_EQ(sim->windowFrame(id), (Rect{0, 0, 800, 876}));
  EXPECT_EQ(frameWrites(id).back(), "AXPosition (0, 24)");
}

// A window that keeps its proportions (a video player's) in a slot of other
// proportions gives up some of one side: it ends inside its slot, from the
// slot's top, and teaches no minimum.
TEST_F(WindowPlacementTest, AWindowKeepingItsProportionsEndsInsideItsSlotAndTeachesNoMinimum) {
  windows().prepareRuntimeDisplayContexts();
  SimWindowSpec spec;
  spec.frame = Rect{100, 100, 400, 300};
  spec.aspectRatio = Size{4, 3};
  const uint32_t id = sim->openWindow(editor, spec);
  queue->runPending();
  windows().resolveManagedWindows();
  placeAll();
  queue->advance(1);
  EXPECT_EQ(sim->windowFrame(id), (Rect{0, 336, 720, 540}));
  EXPECT_EQ(windows().minimumWindowSize("Editor"), std::nullopt);
  EXPECT_FALSE(suite->object(kObservedMinimumWindowSizesKey));
}

// A busy window manager answers a write late: until it does, the window
// still has its old size, which tells nothing of the size the window insists
// on. Some move the frame at once and resize it only later. The correction
// waits for the answer instead of learning the old size as a minimum.
TEST_F(WindowPlacementTest, TheCorrectionWaitsForAWindowManagerThatAnswersLate) {
  const struct {
    const char* name;
    void (SimDesktop::*delay)(uint32_t, double);
  } cases[] = {{"the whole frame late", &SimDesktop::setFrameWriteDelay},
               {"moved at once, resized late", &SimDesktop::setSizeWriteDelay}};
  windows().prepareRuntimeDisplayContexts();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t id = open(editor, Rect{100, 100, 800, 500});
    windows().resolveManagedWindows();
    ((*sim).*(c.delay))(id, 0.2);
    ::testing::internal::CaptureStdout();
    placeAll();
    queue->advance(1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Learned minimum window size"), std::string::npos) << out;
    EXPECT_EQ(windows().minimumWindowSize("Editor"), std::nullopt);
    EXPECT_EQ(sim->windowFrame(id), (Rect{0, 0, 720, 876}));
    sim->closeWindow(id);
    queue->advance(1);
  }
}

// A full-screen window keeps the whole monitor until it leaves full screen:
// it is not placed, and its size, too big for any slot, teaches no minimum
// (an application of the built-in table would learn the monitor's size).
TEST_F(WindowPlacementTest, AFullScreenWindowIsNeitherPlacedNorLearnedFrom) {
  const std::string app = "Bambu Studio";
  windows().prepareRuntimeDisplayContexts();
  const uint32_t shown = open(editor, Rect{100, 100, 800, 600});
  sim->setFullScreen(shown, true);
  queue->runPending();
  sim->clearCalls();
  windows().setManagedWindows(0, {target(0, shown, app)});
  placeAll();
  queue->advance(1);
  EXPECT_TRUE(frameWrites(shown).empty());
  EXPECT_EQ(sim->windowFrame(shown), (Rect{0, 0, 1440, 900}));

  // One that goes full screen after the frame setter's own check (0.035 s),
  // before the placement's correction (0.08 s).
  const uint32_t going = open(editor, Rect{200, 200, 800, 600});
  queue->runPending();
  windows().setManagedWindows(0, {target(0, going, app)});
  placeAll();
  queue->advance(0.05);
  ASSERT_EQ(windows().motion().frameCorrectionWorkItems.size(), 1u);
  sim->setFullScreen(going, true);
  sim->clearCalls();
  queue->advance(1);
  EXPECT_TRUE(frameWrites(going).empty());
  EXPECT_EQ(sim->windowFrame(going), (Rect{0, 0, 1440, 900}));
  EXPECT_EQ(windows().minimumWindowSize(app), (Size{1000, 600}));  // the built-in one
  EXPECT_FALSE(suite->object(kObservedMinimumWindowSizesKey));
}

// A window narrower than its slot (its maximum width) is asked for the slot's
// frame again by the correction, unless a sheet has opened on it meanwhile:
// that window is the sheet's to keep on screen, not the slot's.
TEST_F(WindowPlacementTest, TheCorrectionLeavesAWindowThatOpenedASheet) {
  windows().prepareRuntimeDisplayContexts();
  for (const bool sheet : {false, true}) {
    SCOPED_TRACE(sheet ? "a sheet opened" : "no sheet");
    SimWindowSpec spec;
    spec.frame = Rect{100, 100, 400, 300};
    spec.maximumSize = Size{500, 400};
    const uint32_t id = sim->openWindow(editor, spec);
    queue->runPending();
    windows().setManagedWindows(0, {target(0, id)});
    placeAll();
    queue->advance(0.05);  // past the frame setter's check, before the correction
    ASSERT_EQ(windows().motion().frameCorrectionWorkItems.size(), 1u);
    if (sheet) sim->openSheet(id, SimWindowSpec{});
    sim->clearCalls();
    queue->advance(1);
    EXPECT_EQ(frameWrites(id).empty(), sheet);
    sim->closeWindow(id);
    queue->advance(1);
  }
}

TEST_F(WindowPlacementTest, CorrectionCases) {
  struct Case {
    const char* name;
    Rect actual;
    Rect desired;
    bool written;
    Rect final;
    std::optional<Size> learned;
    Size minimum = {};                 // the window's own minimum size
    std::optional<Size> maximum = {};  // and its maximum
    Rect in = {0, 0, 720, 875};        // the group: a full-height slot
  };
  const Case cases[] = {
      {"20 wider: learned, set again inside the slot",
       {100, 100, 620, 400},
       {100, 100, 600, 400},
       true,
       {100, 100, 600, 400},
       Size{620, 150}},
      {"10 wider, origin fits: nothing",
       {100, 100, 610, 400},
       {100, 100, 600, 400},
       false,
       {100, 100, 610, 400},
       std::nullopt},
      {"10 wider past the slot's right edge: moved in",
       {150, 100, 610, 400},
       {150, 100, 600, 400},
       true,
       {110, 100, 600, 400},
       std::nullopt},
      {"3 narrower: set at the desired frame",
       {100, 100, 597, 400},
       {100, 100, 600, 400},
       true,
       {100, 100, 600, 400},
       std::nullopt},
      {"0.5 off everywhere: nothing",
       {100.5, 100.5, 600.5, 400.5},
       {100, 100, 600, 400},
       false,
       {100.5, 100.5, 600.5, 400.5},
       std::nullopt},
      {"desired larger than the group: limited to it",
       {0, 0, 500, 500},
       {0, 0, 900, 900},
       true,
       {0, 0, 720, 875},
       std::nullopt},
      {"20 taller (its minimum): learned, kept where it was",
       {100, 100, 600, 420},
       {100, 100, 600, 400},
       true,
       {100, 100, 600, 420},
       Size{200, 420},
       Size{0, 420}},
      {"20 taller at the slot's bottom edge: its bottom stays on the edge",
       {100, 0, 600, 420},
       {100, 0, 600, 400},
       true,
       {100, 0, 600, 420},
       Size{200, 420},
       Size{0, 420}},
      {"20 taller past the slot's top edge: moved down inside",
       {100, 470, 600, 420},
       {100, 475, 600, 400},
       true,
       {100, 455, 600, 420},
       Size{200, 420},
       Size{0, 420}},
      // Kept to the slot's bottom edge it would rise above the monitor's
      // visible top, its title bar out of reach: its top stays there instead
      // and the rest hangs below.
      {"taller than the monitor: its top on the visible top, the rest below",
       {0, -25, 500, 900},
       {0, 0, 500, 875},
       true,
       {0, -24, 500, 900},
       std::nullopt,  // too tall to be a minimum worth learning
       Size{0, 900}},
      {"taller than a top-row slot: its top on the visible top, hanging into the row below",
       {0, 276, 500, 600},
       {0, 438, 500, 437},
       true,
       {0, 276, 500, 600},
       Size{200, 600},
       Size{0, 600},
       std::nullopt,
       Rect{0, 438, 720, 437}},
      // The write kept its top edge on the slot's top, and its height hangs
      // 20 below the slot's (and the monitor's) bottom.
      {"narrower (its maximum) and 20 taller (its minimum): its bottom goes up to the edge",
       {0, -20, 500, 420},
       {0, 0, 720, 400},
       true,
       {0, 0, 500, 420},
       Size{200, 420},
       Size{0, 420},
       Size{500, 1000}},
      {"lower (its maximum) and 20 wider past the slot's right edge: moved in",
       {150, 120, 620, 380},
       {150, 100, 600, 400},
       true,
       {100, 120, 620, 380},
       Size{620, 150},
       Size{620, 0},
       Size{1000, 380}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string app = "App" + std::to_string(++n);
    SimWindowSpec spec;
    spec.frame = c.actual;
    spec.minimumSize = c.minimum;
    spec.maximumSize = c.maximum;
    const uint32_t id = sim->openWindow(editor, spec);
    queue->runPending();
    sim->clearCalls();
    windows().scheduleFrameCorrection(target(0, id, app), c.desired, c.in);
    queue->advance(0.079);
    EXPECT_TRUE(frameWrites(id).empty()) << c.name;
    queue->advance(1);
    EXPECT_EQ(!frameWrites(id).empty(), c.written) << c.name;
    EXPECT_EQ(sim->windowFrame(id), c.final) << c.name;
    EXPECT_EQ(windows().minimumWindowSize(app), c.learned) << c.name;
  }
}

TEST_F(WindowPlacementTest, OnlyTheLatestPlacementIsCorrected) {
  auto uncancellable = std::make_shared<UncancellableQueue>();
  installQueues(uncancellable, std::make_shared<ManualBackgroundQueue>());
  const uint32_t id = open(editor, Rect{300, 300, 400, 400});
  queue->runPending();
  sim->clearCalls();
  const ManagedWindowTarget t = target(0, id);
  windows().scheduleFrameCorrection(t, Rect{0, 0, 500, 500}, Rect{0, 0, 720, 875});
  EXPECT_EQ(windows().motion().frameCorrectionGenerationByKey.at(t.key), 1);
  // The window has since been placed where it now is.
  windows().scheduleFrameCorrection(t, Rect{300, 300, 400, 400}, Rect{0, 0, 720, 875});
  EXPECT_EQ(windows().motion().frameCorrectionGenerationByKey.at(t.key), 2);
  uncancellable->advance(1);  // both items run; the stale one must do nothing
  EXPECT_TRUE(frameWrites(id).empty());
  EXPECT_EQ(sim->windowFrame(id), (Rect{300, 300, 400, 400}));
  EXPECT_TRUE(windows().motion().frameCorrectionGenerationByKey.empty());
  EXPECT_TRUE(windows().motion().frameCorrectionWorkItems.empty());
  // Counting starts again from 1.
  windows().scheduleFrameCorrection(t, Rect{300, 300, 400, 400}, Rect{0, 0, 720, 875});
  EXPECT_EQ(windows().motion().frameCorrectionGenerationByKey.at(t.key), 1);
}

TEST_F(WindowPlacementTest, PlacingTwiceWithinTheDelayCorrectsOnlyTheSecond) {
  windows().prepareRuntimeDisplayContexts();
  const uint32_t id = open(editor, Rect{100, 100, 800, 600});
  windows().resolveManagedWindows();
  placeAll();
  queue->advance(0.04);
  const WorkItemPtr first = windows().motion().frameCorrectionWorkItems.at(target(0, id).key);
  placeAll();
  EXPECT_TRUE(first->isCancelled());
  EXPECT_EQ(windows().motion().frameCorrectionWorkItems.size(), 1u);
  EXPECT_EQ(windows().motion().frameCorrectionGenerationByKey.at(target(0, id).key), 2);
}

TEST_F(WindowPlacementTest, AWindowShowingASheetIsLeftToTheSheetHandling) {
  windows().prepareRuntimeDisplayContexts();
  const uint32_t id = open(editor, Rect{100, 100, 800, 600});
  SimWindowSpec sheet;
  sheet.frame = Rect{0, 0, 400, 200};
  sim->openSheet(id, sheet);
  queue->runPending();
  windows().resolveManagedWindows();
  sim->clearCalls();
  placeAll();
  queue->advance(1);
  EXPECT_TRUE(frameWrites(id).empty());
  EXPECT_EQ(sim->windowFrame(id), (Rect{100, 100, 800, 600}));
  ASSERT_EQ(windows().windowEvents().windowsWithActiveSheetByID.count(id), 1u);
  EXPECT_EQ(windows().windowEvents().windowsWithActiveSheetByID.at(id).slotId, 0);
}

// Columns that do not divide the display's width evenly: the writes land on
// whole points, and neighbours must still meet edge to edge, the outer ones
// on the display's edges (no one-point gap, no overlap, nothing over the
// edge onto the next display).
TEST_F(WindowPlacementTest, NeighboursMeetEdgeToEdgeOnWholePoints) {
  sim->addScreen(testing::simDisplay(2, "UUID-LAPTOP", "Laptop", 1440, 1366, 768));
  queue->runPending();
  for (const int columns : {3, 4, 7}) {
    SCOPED_TRACE(columns);
    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c)
      names.push_back("App" + std::to_string(columns) + "-" + std::to_string(c));
    NamedLayout pair("pair", "Pair", testing::gridNaming({"Editor", "Mail"}));
    NamedLayout row("row", "Row", testing::gridNaming(names));
    storeSavedLayouts(std::vector<NamedLayout>{pair, row});
    manager->layouts().activateLayout("row", "UUID-LAPTOP");
    std::vector<uint32_t> ids;
    for (const auto& name : names) ids.push_back(open(launch(name), Rect{1500, 100, 300, 300}));
    windows().prepareRuntimeDisplayContexts();
    windows().resolveManagedWindows();
    placeAll();
    queue->advance(1);
    EXPECT_EQ(sim->windowFrame(ids.front())->minX(), 1440);
    for (size_t i = 0; i + 1 < ids.size(); ++i)
      EXPECT_EQ(sim->windowFrame(ids[i])->maxX(), sim->windowFrame(ids[i + 1])->minX()) << i;
    EXPECT_EQ(sim->windowFrame(ids.back())->maxX(), 1440 + 1366);
  }
}

TEST_F(WindowPlacementTest, ASlotWithoutWindowsPlacesNothing) {
  windows().prepareRuntimeDisplayContexts();
  const uint32_t id = open(editor, Rect{100, 100, 800, 600});
  sim->clearCalls();
  placeAll();
  EXPECT_TRUE(windows().motion().frameCorrectionWorkItems.empty());
  queue->advance(1);
  EXPECT_TRUE(frameWrites(id).empty());
}

}  // namespace
}  // namespace tessellon
