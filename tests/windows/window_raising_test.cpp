// Raising windows (restore, main and focus writes, the dialog pass, the
// write-only form) and choosing a stacked group's active window after an
// activation, on the simulated desktop and as a table over the pure choice.
#include "windows/window_raising.h"

#include <gtest/gtest.h>

#include "windows/activation_fixture.h"

namespace tessellon {
namespace {

using testing::ActivationTest;

// Each test starts with one running application, Editor, whose pid is in `editor`. A test opens
// its windows, runs the queue, clears the recorded calls, then compares what a single raise wrote.
class WindowRaisingTest : public ActivationTest {
 protected:
  void SetUp() override {
    ActivationTest::SetUp();
    editor = launch("Editor");
  }
  uint32_t openDialog(const std::string& title) {
    SimWindowSpec spec;
    // The dialog subrole is what sets this window apart from the plain ones: a raise of another
    // window of the application brings it along.
    spec.subrole = std::string(ax::kSubroleDialog);
    spec.title = title;
    spec.frame = Rect{300, 300, 300, 200};
    return sim->openWindow(editor, spec);
  }
  // The writes and actions made, as "<attribute> <element> = <value>" and
  // "AXRaise window <n>", in order.
  std::vector<std::string> effects() const {
    std::vector<std::string> out;
    for (const auto& call : sim->calls()) {
      if (call.api != "ax") continue;
      // Reads are left out, so the lists compared below hold the side effects alone, in the order
      // they were made.
      if (call.name == "set" || call.name == "action") out.push_back(call.detail);
    }
    return out;
  }
  int32_t editor = 0;
};

TEST_F(WindowRaisingTest, RaisingRestoresSetsMainAndKeepsDialogsAbove) {
  const uint32_t doc = openTitled(editor, "doc");
  const uint32_t dialog = openDialog("Find");
  const uint32_t hiddenDialog = openDialog("Replace");
  // A minimized dialog must stay where it is: the expected list below has no raise for it.
  sim->setMinimized(hiddenDialog, true);
  openTitled(editor, "other");
  sim->setMinimized(doc, true);
  queue->runPending();
  // Drops the calls recorded during the setup, so that the list holds only those of the raise.
  sim->clearCalls();

  windows().raiseWindow(window(doc), false);
  const std::string d = "window " + std::to_string(doc);
  // The whole list is compared, so an extra write fails too. Restoring comes first, and the dialog
  // is raised after its document, or the document would cover it. With false as the second
  // argument there is no focus write.
  EXPECT_EQ(effects(), (std::vector<std::string>{
                           "AXMinimized " + d + " = false",
                           "AXMainWindow application " + std::to_string(editor) + " = " + d,
                           "AXMain " + d + " = true",
                           "AXRaise " + d,
                           "AXRaise window " + std::to_string(dialog),
                       }));
  queue->runPending();
  EXPECT_FALSE(sim->isMinimized(doc));
  const auto stack = sim->stackingOrder();
  // Stops the test here if the stack is too short, since the next lines index into it.
  ASSERT_GE(stack.size(), 3u);
  EXPECT_EQ(stack[0], dialog);
  EXPECT_EQ(stack[1], doc);
}

// The document is not minimized here, so no AXMinimized write is expected. The document gets main
// and focus first; the dialog is then raised and takes the focus over, so the last focus write
// decides where typing goes.
TEST_F(WindowRaisingTest, WithFocusTheWindowThenItsLastDialogTakeTheFocus) {
  const uint32_t doc = openTitled(editor, "doc");
  const uint32_t dialog = openDialog("Find");
  openTitled(editor, "other");
  queue->runPending();
  sim->clearCalls();

  windows().raiseWindow(window(doc), true);
  const std::string app = "application " + std::to_string(editor);
  const std::string d = "window " + std::to_string(doc);
  const std::string g = "window " + std::to_string(dialog);
  EXPECT_EQ(effects(), (std::vector<std::string>{
                           "AXMainWindow " + app + " = " + d,
                           "AXFocusedWindow " + app + " = " + d,
                           "AXMain " + d + " = true",
                           "AXFocused " + d + " = true",
                           "AXRaise " + d,
                           "AXRaise " + g,
                           "AXFocusedWindow " + app + " = " + g,
                           "AXFocused " + g + " = true",
                       }));
}

TEST_F(WindowRaisingTest, RaisingADialogRaisesNoOtherDialog) {
  openTitled(editor, "doc");
  const uint32_t find = openDialog("Find");
  openDialog("Replace");
  queue->runPending();
  sim->clearCalls();
  windows().raiseWindow(window(find), false);
  // The single action is the raise of "Find" itself; "Replace" would have made it two.
  EXPECT_EQ(sim->callsNamed("ax", "action").size(), 1u);
}

// The document is minimized and a dialog is open, yet neither a restore nor a dialog raise is
// expected: the fast form does not look at either state.
TEST_F(WindowRaisingTest, TheFastFormOnlyWritesAndAlwaysFocuses) {
  const uint32_t doc = openTitled(editor, "doc");
  openDialog("Find");
  sim->setMinimized(doc, true);
  queue->runPending();
  sim->clearCalls();

  const std::string app = "application " + std::to_string(editor);
  const std::string d = "window " + std::to_string(doc);
  windows().raiseWindowFast(window(doc), editor);
  EXPECT_EQ(effects(), (std::vector<std::string>{
                           "AXMainWindow " + app + " = " + d,
                           "AXFocusedWindow " + app + " = " + d,
                           "AXMain " + d + " = true",
                           "AXFocused " + d + " = true",
                           "AXRaise " + d,
                       }));
  // No attribute may be read, which is why the caller has to hand over the pid.
  EXPECT_TRUE(sim->callsNamed("ax", "read").empty());

  sim->clearCalls();
  // With pid 0 the two writes on the application element drop out, while the window's own writes
  // and its raise stay.
  windows().raiseWindowFast(window(doc), 0);
  EXPECT_EQ(effects(), (std::vector<std::string>{"AXMain " + d + " = true",
                                                 "AXFocused " + d + " = true", "AXRaise " + d}));
}

// ---- Choosing the active stack window --------------------------------------------

TEST_F(WindowRaisingTest, ActiveStackWindowSourcesInOrder) {
  const uint32_t a = openTitled(editor, "a");
  const uint32_t b = openTitled(editor, "b");
  const uint32_t c = openTitled(editor, "c");
  const int32_t mail = launch("Mail");
  const uint32_t m = openTitled(mail, "m");
  queue->runPending();

  // Pid and layer are optional so that a row can stand for a window list entry that lacks one of
  // them.
  auto entry = [](uint32_t number, std::optional<int32_t> pid, std::optional<int> layer) {
    WindowInfo info;
    info.windowNumber = number;
    info.ownerPid = pid;
    info.layer = layer;
    return info;
  };
  // Window b is in both slots, to show that the earlier slot wins. Window m shares slot 6 but
  // belongs to Mail, to show that the process must match as well.
  const std::vector<StackedSlotWindows> stacked = {
      {4, {target(4, editor, a), target(4, editor, b)}},
      {6, {target(6, editor, b), target(6, editor, c), target(6, mail, m)}},
  };
  struct Case {
    const char* name;
    // Holds, in order, the pid, the focused window, the main window and the window list, where
    // nullopt means the list could not be read.
    ActivatedAppWindows app;
    std::optional<std::pair<SlotID, WindowID>> chosen;
  };
  // In the long window list, m has another pid, c is on layer 3, 999 is in no slot and the first a
  // has no pid. So b is the first entry to pass, found in slot 4, and the last a is not reached.
  const std::vector<Case> cases = {
      {"focused window", {editor, window(c), window(a), std::nullopt}, std::make_pair(6, c)},
      {"the first slot holding it",
       {editor, window(b), nullptr, std::nullopt},
       std::make_pair(4, b)},
      {"main when focused is unmanaged",
       {editor, window(m), window(a), std::nullopt},
       std::make_pair(4, a)},
      {"focused of another process does not match",
       {mail, window(a), nullptr, std::nullopt},
       std::nullopt},
      {"window list: front normal-layer window of the process",
       {editor, nullptr, nullptr,
        std::vector<WindowInfo>{entry(m, mail, 0), entry(c, editor, 3), entry(999, editor, 0),
                                entry(a, std::nullopt, 0), entry(b, editor, 0),
                                entry(a, editor, 0)}},
       std::make_pair(4, b)},
      {"window list without layer",
       {editor, nullptr, nullptr, std::vector<WindowInfo>{entry(a, editor, std::nullopt)}},
       std::nullopt},
      {"window list unreadable", {editor, nullptr, nullptr, std::nullopt}, std::nullopt},
  };
  // Inside this loop `c` is the table row and hides the window id of the same name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooseActiveStackWindow(stacked, c.app), c.chosen);
  }
}

TEST_F(WindowRaisingTest, UpdateRecordsTheFrontmostManagedWindowOfAStackedSlot) {
  GridConfig grid = testing::gridNaming({"Editor", "Mail", "Terminal"});
  // Only slot 1 is set to tile; slot 0 keeps its mode from the grid and counts as stacked below.
  grid.slots[1].windowGroup = WindowGroupConfiguration(AppWindowMode::tile);
  useLayout(grid);
  const uint32_t w1 = openTitled(editor, "one");
  const uint32_t w2 = openTitled(editor, "two");
  const uint32_t tiled = openTitled(editor, "tiled");
  openTitled(editor, "loose");  // focused and main, managed nowhere
  queue->runPending();
  windows().setManagedWindows(0, {target(0, editor, w1), target(0, editor, w2)});
  windows().setManagedWindows(1, {target(1, editor, tiled)});

  // Front to back: loose, tiled, two, one. The tiled slot never counts.
  auto chosen = windows().updateActiveStackWindow(editor);
  // The focused window is in no slot, so the choice falls to the stacking order: loose is
  // unmanaged and tiled sits in a tile slot, which leaves w2 ahead of w1.
  EXPECT_EQ(chosen, w2);
  // Comparing the whole map also shows that the tiled slot got no entry.
  EXPECT_EQ(windows().managed().activeWindowIDBySlot, (std::map<SlotID, WindowID>{{0, w2}}));

  // Now the focused window is managed: it wins over the stacking.
  sim->focusWindow(w1);
  queue->runPending();
  EXPECT_EQ(windows().updateActiveStackWindow(editor), w1);
  EXPECT_EQ(windows().managed().activeWindowIDBySlot.at(0), w1);

  // An application none of whose windows is stacked records nothing.
  const int32_t terminal = launch("Terminal");
  openTitled(terminal, "zsh");
  queue->runPending();
  EXPECT_EQ(windows().updateActiveStackWindow(terminal), std::nullopt);
  // The entry for slot 0 outlives the update that found nothing: no result does not clear earlier
  // choices.
  EXPECT_EQ(windows().managed().activeWindowIDBySlot.size(), 1u);
}

}  // namespace
}  // namespace tessellon
