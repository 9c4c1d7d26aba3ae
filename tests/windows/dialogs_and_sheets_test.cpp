// Dialogs and sheets on the simulated desktop with the manual clock: a sheet
// on a managed window is kept on screen by moving the window and the slot is
// put back when it closes; oversized, tiny and nearly-placed sheets; dialogs
// centred once and then only kept inside their screen; the windows the pass
// must leave alone; and the guards.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "core/layout_store.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "windows/window_layout.h"
#include "windows/window_layout_fixture.h"

namespace tessellon {
namespace {

using testing::WindowLayoutTest;

// The visible frame of the fixture's display, below its menu bar.
const Rect kVisible{0, 0, 1440, 876};

class DialogsAndSheetsTest : public WindowLayoutTest {
 protected:
  void SetUp() override {
    WindowLayoutTest::SetUp();
    suite->set("enableOverlays", false);
    GridConfig grid = testing::gridNaming({"Editor", "Mail"});
    storeSavedLayouts(std::vector<NamedLayout>{NamedLayout("pair", "Pair", grid)});
    manager->layouts().setActiveLayoutId("pair");
    manager->layouts().activateLayout("pair", "UUID-MAIN");
    editor = launch("Editor");
    mail = launch("Mail");
    notes = launch("Notes");  // outside the layout
    document = open(editor, Rect{100, 100, 400, 300});
    inbox = open(mail, Rect{200, 200, 400, 300});
    queue->runPending();
    quiet([&] {
      windows().prepareRuntimeDisplayContexts();
      windows().resolveManagedWindows();
    });
    // The pass works only for the user's own settings domain.
    standard.emplace(UserDefaults::standard());
    quiet([&] {
      windows().snapLayoutToScreen();
      queue->advance(0.5);
    });
    slotFrame = *sim->windowFrame(document);
    EXPECT_EQ(windows().runtimeSlots().at(0).visibleFrame, kVisible);
    sim->activateAsUser(editor);
    queue->runPending();
    sim->clearCalls();
  }
  void TearDown() override {
    standard.reset();
    WindowLayoutTest::TearDown();
  }

  WindowLayout& windows() { return manager->windows(); }
  template <typename F>
  void quiet(F f) {
    ::testing::internal::CaptureStdout();
    f();
    ::testing::internal::GetCapturedStdout();
  }
  // What one pass (or any step) prints.
  template <typename F>
  std::string printed(F f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
  }
  std::string pass() {
    return printed([&] { windows().reconcileDialogsAndSheetsForActiveLayout(nullptr); });
  }
  uint32_t sheetOn(uint32_t parent, Size size) {
    SimWindowSpec spec;
    spec.frame = Rect{0, 0, size.width, size.height};
    return sim->openSheet(parent, spec);
  }
  uint32_t dialog(int32_t pid, Rect frame) {
    SimWindowSpec spec;
    spec.subrole = std::string(ax::kSubroleDialog);
    spec.frame = frame;
    return sim->openWindow(pid, spec);
  }
  static bool inside(const Rect& r, const Rect& bounds, double margin) {
    return r.minX() >= bounds.minX() + margin - 0.01 && r.maxX() <= bounds.maxX() - margin + 0.01 &&
           r.minY() >= bounds.minY() + margin - 0.01 && r.maxY() <= bounds.maxY() - margin + 0.01;
  }
  const WindowEventsState& events() { return windows().windowEvents(); }
  // Whether an accessibility call of this name and detail was made.
  bool made(const std::string& name, const std::string& detail) const {
    const auto calls = sim->callsNamed("ax", name);
    return std::any_of(calls.begin(), calls.end(),
                       [&](const SimCall& call) { return call.detail == detail; });
  }

  std::optional<ScopedSettingsDomain> standard;
  // The user works in Notes, outside the layout: its window (opened the first
  // time) comes in front.
  void workOutsideTheLayout() {
    if (!notesWindow) notesWindow = open(notes, Rect{900, 500, 300, 200});
    sim->activateAsUser(notes);
  }

  int32_t editor = 0, mail = 0, notes = 0;
  uint32_t notesWindow = 0;
  uint32_t document = 0, inbox = 0;
  Rect slotFrame;
};

TEST_F(DialogsAndSheetsTest, ASheetStaysOnScreenAndTheSlotIsRestoredWhenItCloses) {
  ASSERT_EQ(slotFrame.minX(), 0);
  quiet([&] { windows().setupAXObservers(); });
  // A pending final snap and sticky-resize sync must not move the window meanwhile.
  auto snap = std::make_shared<WorkItem>();
  auto& motion = const_cast<WindowMotionState&>(windows().motion());
  motion.finalSnapWorkItem = snap;
  motion.syncPending = true;

  // Hung centred below the title bar, the 900 pt wide sheet starts 90 pt left of the screen.
  const uint32_t sheet = sheetOn(document, Size{900, 700});
  ASSERT_LT(sim->windowFrame(sheet)->minX(), 0);
  const std::string out = printed([&] { queue->runPending(); });

  const Rect shifted = *sim->windowFrame(document);
  EXPECT_EQ(shifted, (Rect{118, slotFrame.minY(), slotFrame.width(), slotFrame.height()}));
  {
    const Rect r = *sim->windowFrame(sheet);
    EXPECT_TRUE(inside(r, kVisible, 28))
        << out << r.minX() << "," << r.minY() << " " << r.width() << "x" << r.height();
  }
  EXPECT_EQ(sim->windowFrame(sheet)->size, (Size{900, 700}));
  EXPECT_NE(out.find("[Tessellon] Shifted parent window into viewport for active sheet (slot: 1): "
                     "(0.0, "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" -> (118.0, "), std::string::npos) << out;
  EXPECT_TRUE(snap->isCancelled());
  EXPECT_FALSE(windows().motion().finalSnapWorkItem);
  EXPECT_FALSE(windows().motion().syncPending);
  ASSERT_EQ(events().windowsWithActiveSheetByID.count(document), 1u);
  EXPECT_EQ(events().windowsWithActiveSheetByID.at(document).slotId, 0);
  ASSERT_TRUE(events().sheetReconcileTimer);

  // While the sheet is open the slot rectangle is not enforced.
  quiet([&] { queue->advance(2.5); });
  EXPECT_EQ(*sim->windowFrame(document), shifted);

  const std::string closing = printed([&] {
    sim->closeWindow(sheet);
    queue->advance(0.5);
  });
  EXPECT_EQ(*sim->windowFrame(document), slotFrame);
  EXPECT_NE(closing.find("[Tessellon] Sheet closed for window " + std::to_string(document) +
                         " in slot 1; restored slot frame.\n"),
            std::string::npos)
      << closing;
  EXPECT_TRUE(events().windowsWithActiveSheetByID.empty());
  EXPECT_FALSE(events().sheetReconcileTimer);
}

TEST_F(DialogsAndSheetsTest, TheSheetTimerRestoresTheSlotAndRunsWhileAnotherSheetIsOpen) {
  // No observers: only the timer notices that a sheet closed.
  const uint32_t first = sheetOn(document, Size{900, 700});
  const uint32_t second = sheetOn(inbox, Size{300, 200});
  pass();
  ASSERT_EQ(events().windowsWithActiveSheetByID.size(), 2u);
  ASSERT_TRUE(events().sheetReconcileTimer);
  const Rect shifted = *sim->windowFrame(document);
  ASSERT_NE(shifted, slotFrame);

  sim->closeWindow(first);
  quiet([&] { queue->advance(0.9); });
  EXPECT_EQ(*sim->windowFrame(document), shifted);  // no pass yet
  std::string out = printed([&] { queue->advance(0.2); });
  EXPECT_EQ(*sim->windowFrame(document), slotFrame);
  EXPECT_NE(out.find("Sheet closed for window " + std::to_string(document) + " in slot 1;"),
            std::string::npos)
      << out;
  EXPECT_EQ(events().windowsWithActiveSheetByID.count(inbox), 1u);
  EXPECT_TRUE(events().sheetReconcileTimer);  // the other sheet is still open

  sim->closeWindow(second);
  out = printed([&] { queue->advance(1.0); });
  EXPECT_NE(out.find("Sheet closed for window " + std::to_string(inbox) + " in slot 2;"),
            std::string::npos)
      << out;
  EXPECT_FALSE(events().sheetReconcileTimer);
}

TEST_F(DialogsAndSheetsTest, ASheetWhoseSlotIsGoneIsForgottenWithoutPlacing) {
  const uint32_t sheet = sheetOn(document, Size{900, 700});
  pass();
  auto& table = const_cast<WindowEventsState&>(events()).windowsWithActiveSheetByID;
  table.at(document).slotId = 9;  // the layout changed meanwhile
  const Rect shifted = *sim->windowFrame(document);
  sim->closeWindow(sheet);
  const std::string out = pass();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(*sim->windowFrame(document), shifted);
  EXPECT_EQ(out.find("Sheet closed"), std::string::npos) << out;
  EXPECT_FALSE(events().sheetReconcileTimer);
}

TEST_F(DialogsAndSheetsTest, KeepingASheetOnScreen) {
  struct Case {
    const char* name;
    Rect parent;
    Size sheet;
    Rect visible;
    std::optional<SlotID> slot;
    std::optional<Size> sheetResizedTo;  // the size written to the sheet, if any
    std::optional<Rect> parentMovedTo;   // none: the parent is not written
    const char* logged;                  // a part of the log line, "" for none
    // Another application comes in front of the parent's (new windows open in
    // front); a moved parent is raised with focus only while its own is there.
    bool parentsApplicationBehind = false;
  };
  const Case cases[] = {
      {"a sheet within the limits keeps its size; the parent moves up", Rect{270, -300, 900, 800},
       Size{900, 700}, Rect{0, 0, 1440, 900}, SlotID{2}, std::nullopt, Rect{270, -44, 900, 800},
       "(slot: 3): (270.0, -300.0, 900.0, 800.0) -> (270.0, -44.0, "},
      {"an oversized sheet is shrunk to the width limit of 240, not 202", Rect{0, 200, 250, 600},
       Size{300, 500}, Rect{0, 0, 250, 875}, SlotID{0}, Size{240, 500}, std::nullopt, ""},
      {"a 30 pt sheet is ignored", Rect{-200, 100, 400, 300}, Size{30, 30}, kVisible, SlotID{0},
       std::nullopt, std::nullopt, ""},
      {"a sheet 40 pt high is ignored", Rect{-200, 100, 400, 300}, Size{300, 40}, kVisible,
       SlotID{0}, std::nullopt, std::nullopt, ""},
      {"a sheet 40 pt wide is ignored", Rect{-200, 100, 400, 300}, Size{40, 300}, kVisible,
       SlotID{0}, std::nullopt, std::nullopt, ""},
      {"a move of 1.5 pt or less is not made", Rect{-23, 100, 400, 300}, Size{300, 200}, kVisible,
       std::nullopt, std::nullopt, std::nullopt, ""},
      {"an unmanaged parent is logged as such", Rect{1200, 100, 400, 300}, Size{300, 200}, kVisible,
       std::nullopt, std::nullopt, Rect{1062, 100, 400, 300}, "(slot: unmanaged)"},
      {"a moved parent of an application behind another is not raised", Rect{1200, 100, 400, 300},
       Size{300, 200}, kVisible, std::nullopt, std::nullopt, Rect{1062, 100, 400, 300}, "", true},
  };
  for (const auto& c : cases) {
    SimWindowSpec spec;
    spec.frame = c.parent;
    const uint32_t parent = sim->openWindow(notes, spec);
    const uint32_t sheet = sheetOn(parent, c.sheet);
    if (c.parentsApplicationBehind) sim->activateAsUser(editor);
    queue->runPending();
    sim->clearCalls();
    std::optional<OverlayTargetKey> key;
    if (c.slot) key = OverlayTargetKey{*c.slot, parent};
    const std::string out = printed([&] {
      windows().ensureSheetVisibleOnScreen(window(parent), window(sheet), c.visible, c.slot, key);
    });
    const auto sizeWrites = frameWrites(sheet);
    if (c.sheetResizedTo) {
      ASSERT_EQ(sizeWrites.size(), 1u) << c.name;
      EXPECT_EQ(sizeWrites[0], "AXSize (" + std::to_string(int(c.sheetResizedTo->width)) + " x " +
                                   std::to_string(int(c.sheetResizedTo->height)) + ")")
          << c.name;
    } else {
      EXPECT_TRUE(sizeWrites.empty()) << c.name;
    }
    if (c.parentMovedTo) {
      EXPECT_EQ(*sim->windowFrame(parent), *c.parentMovedTo) << c.name;
      EXPECT_TRUE(inside(*sim->windowFrame(sheet), c.visible, 28)) << c.name;
    } else if (!c.sheetResizedTo) {
      EXPECT_TRUE(frameWrites(parent).empty()) << c.name;
      EXPECT_EQ(out, "") << c.name;
    }
    if (*c.logged) {
      EXPECT_NE(out.find(c.logged), std::string::npos) << c.name << ": " << out;
    }
    const std::string w = "window " + std::to_string(parent);
    const bool raised = !frameWrites(parent).empty() && !c.parentsApplicationBehind;
    EXPECT_EQ(made("action", "AXRaise " + w), raised) << c.name;
    EXPECT_EQ(made("set", "AXFocused " + w + " = true"), raised) << c.name;
    sim->closeWindow(parent);
    queue->runPending();
  }
}

TEST_F(DialogsAndSheetsTest, ADialogIsCentredOnceAndThenOnlyKeptInside) {
  // A new alert hangs off the bottom of the screen; a button is held, but it is new.
  const uint32_t alert = dialog(editor, Rect{500, -150, 400, 200});
  queue->runPending();
  sim->mouseDown(Point{700, 400});
  std::string out = pass();
  const Rect centred{520, 338, 400, 200};  // on the visible frame's centre, rounded
  EXPECT_EQ(*sim->windowFrame(alert), centred);
  EXPECT_EQ(out, "[Tessellon] Centered/clamped dialog window " + std::to_string(alert) + " (PID: " +
                     std::to_string(editor) + ") into viewport: (520.0, 338.0, 400.0, 200.0)\n");
  EXPECT_EQ(sim->frontmostPid(), editor);
  EXPECT_EQ(sim->focusedWindow(editor), alert);  // raised with focus: its app is frontmost
  sim->mouseUp(Point{700, 400});

  // Dragged partly off screen: left alone while the button is down...
  sim->mouseDown(Point{1300, 500});
  sim->moveWindowAsUser(alert, Point{1300, 500});
  queue->runPending();
  out = pass();
  EXPECT_EQ(*sim->windowFrame(alert), (Rect{1300, 500, 400, 200}));
  EXPECT_EQ(out, "");
  // ...and pulled back inside (margin 24) after the release, not centred.
  sim->mouseUp(Point{1300, 500});
  out = pass();
  EXPECT_EQ(*sim->windowFrame(alert), (Rect{1016, 500, 400, 200}));
  EXPECT_NE(out.find("into viewport: (1016.0, 500.0, 400.0, 200.0)"), std::string::npos) << out;
  EXPECT_EQ(pass(), "");  // settled: nothing more

  // Closed and opened again with the same number it would count as new: closed, it is forgotten.
  EXPECT_EQ(events().centeredDialogWindows.count(alert), 1u);
  sim->closeWindow(alert);
  queue->runPending();
  pass();
  EXPECT_EQ(events().centeredDialogWindows.count(alert), 0u);
}

TEST_F(DialogsAndSheetsTest, ADialogOutOfSightIsRememberedUntilItCloses) {
  // A pass runs while the dialog is out of sight; shown again, it stays where
  // the user put it and does not take the focus.
  struct Case {
    const char* name;
    std::function<void(uint32_t)> hide, show;
  };
  const Case cases[] = {
      {"minimized and restored", [&](uint32_t id) { sim->setMinimized(id, true); },
       [&](uint32_t id) { sim->setMinimized(id, false); }},
      {"another desktop shown and back", [&](uint32_t) { sim->switchDesktop(1); },
       [&](uint32_t) { sim->switchDesktop(0); }},
      {"sent to another desktop and back", [&](uint32_t id) { sim->moveWindowToDesktop(id, 1); },
       [&](uint32_t id) { sim->moveWindowToDesktop(id, 0); }},
  };
  for (const auto& c : cases) {
    const uint32_t alert = dialog(editor, Rect{500, -150, 400, 200});
    queue->runPending();
    pass();
    ASSERT_EQ(*sim->windowFrame(alert), (Rect{520, 338, 400, 200})) << c.name;
    sim->moveWindowAsUser(alert, Point{300, 300});
    sim->focusWindow(document);
    queue->runPending();
    EXPECT_EQ(pass(), "") << c.name;

    c.hide(alert);
    queue->runPending();
    const std::string hidden = pass();
    c.show(alert);
    queue->runPending();
    sim->clearCalls();
    const std::string shown = pass();
    EXPECT_EQ(hidden + shown, "") << c.name;
    EXPECT_TRUE(frameWrites(alert).empty()) << c.name;
    EXPECT_EQ(*sim->windowFrame(alert), (Rect{300, 300, 400, 200})) << c.name;
    EXPECT_EQ(sim->frontmostPid(), editor) << c.name;
    EXPECT_EQ(sim->focusedWindow(editor), document) << c.name;
    EXPECT_EQ(events().centeredDialogWindows.count(alert), 1u) << c.name;

    sim->closeWindow(alert);
    queue->runPending();
    pass();
    EXPECT_EQ(events().centeredDialogWindows.count(alert), 0u) << c.name;
  }
}

TEST_F(DialogsAndSheetsTest, ADialogOfAnApplicationStartedAgainIsNewThoughItHasTheGoneOnesNumber) {
  // The layout in force in the user's domain too, so that Editor started
  // again belongs to it by its name.
  UserDefaults::standard()->set("savedLayouts", *suite->object("savedLayouts"));
  quiet([&] {
    manager->layouts().setActiveLayoutId("pair");
    manager->layouts().activateLayout("pair", "UUID-MAIN");
    windows().prepareRuntimeDisplayContexts();
    windows().resolveManagedWindows();
  });
  ASSERT_EQ(windows().runtimeSlots().at(0).slot.appName, "Editor");

  // Editor's dialog is centred; Editor quits while the user works in Notes
  // (no pass looks), and started again it shows its dialog under the gone
  // one's number, as the X server hands a new client the gone one's ids.
  const uint32_t alert = dialog(editor, Rect{500, -150, 400, 200});
  queue->runPending();
  pass();
  ASSERT_EQ(*sim->windowFrame(alert), (Rect{520, 338, 400, 200}));
  workOutsideTheLayout();
  queue->runPending();
  sim->quitApplication(editor);
  queue->runPending();
  pass();

  const int32_t again = launch("Editor");
  ASSERT_EQ(open(again, Rect{100, 100, 400, 300}), document) << "the process has other numbers";
  const uint32_t shown = dialog(again, Rect{500, -150, 400, 200});
  ASSERT_EQ(shown, alert) << "the process has other numbers";
  sim->activateAsUser(again);
  queue->runPending();
  const std::string out = pass();
  EXPECT_EQ(*sim->windowFrame(shown), (Rect{520, 338, 400, 200}));
  EXPECT_NE(out.find("into viewport: (520.0, 338.0, 400.0, 200.0)"), std::string::npos) << out;
}

TEST_F(DialogsAndSheetsTest, WhichDialogsAreCentredOnEveryPass) {
  struct Case {
    const char* name;
    std::optional<std::string> identifier;
    bool hasWindowNumber;
  };
  const Case cases[] = {
      {"a file panel", std::string("NSOpenPanel"), true},
      {"a dialog without a readable number", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SimWindowSpec spec;
    spec.subrole = std::string(ax::kSubroleDialog);
    spec.identifier = c.identifier;
    spec.hasWindowNumber = c.hasWindowNumber;
    spec.frame = Rect{100, 100, 400, 200};
    const uint32_t id = sim->openWindow(mail, spec);
    // The window manager activated Mail with its new dialog; the user goes
    // back to Editor.
    sim->focusWindow(document);
    queue->runPending();
    pass();
    EXPECT_EQ(*sim->windowFrame(id), (Rect{520, 338, 400, 200})) << c.name;
    sim->moveWindowAsUser(id, Point{100, 100});
    queue->runPending();
    if (!c.hasWindowNumber) sim->mouseDown(Point{5, 5});  // new on every pass, even so
    const std::string out = pass();
    EXPECT_EQ(*sim->windowFrame(id), (Rect{520, 338, 400, 200})) << c.name;
    EXPECT_NE(out.find("Centered/clamped dialog window"), std::string::npos) << c.name;
    // Mail is in the background: the dialog is not raised over the frontmost app.
    EXPECT_EQ(sim->frontmostPid(), editor) << c.name;
    if (!c.hasWindowNumber) {
      EXPECT_TRUE(events().centeredDialogWindows.empty()) << c.name;
      sim->mouseUp(Point{5, 5});
    }
    sim->closeWindow(id);
    queue->runPending();
  }
}

TEST_F(DialogsAndSheetsTest, WindowsThePassLeavesAlone) {
  struct Case {
    const char* name;
    int32_t* pid;
    Rect frame;
    bool isDialog;
    bool minimize;
  };
  const Case cases[] = {
      {"a dialog of 80 pt width", &editor, Rect{-40, 100, 80, 200}, true, false},
      {"a dialog of 60 pt height", &editor, Rect{-40, 100, 200, 60}, true, false},
      {"a dialog of an application outside the layout", &notes, Rect{-40, 100, 300, 200}, true,
       false},
      {"a minimized dialog", &editor, Rect{-40, 100, 300, 200}, true, true},
      {"an ordinary window of a background layout application", &mail, Rect{-40, 100, 300, 200},
       false, false},
  };
  for (const auto& c : cases) {
    SimWindowSpec spec;
    if (c.isDialog) spec.subrole = std::string(ax::kSubroleDialog);
    spec.frame = c.frame;
    const uint32_t id = sim->openWindow(*c.pid, spec);
    if (c.minimize) sim->setMinimized(id, true);
    sim->activateAsUser(editor);
    queue->runPending();
    sim->clearCalls();
    const std::string out = pass();
    EXPECT_TRUE(frameWrites(id).empty()) << c.name;
    EXPECT_EQ(out, "") << c.name;
    sim->closeWindow(id);
    queue->runPending();
  }
  // The frontmost application's window in its slot is the layout's to place:
  // moved half off the screen, the pass does not pull it back.
  sim->activateAsUser(editor);
  queue->runPending();
  sim->moveWindowAsUser(document, Point{1200, 100});
  sim->clearCalls();
  EXPECT_EQ(pass(), "");
  EXPECT_TRUE(frameWrites(document).empty());
}

TEST_F(DialogsAndSheetsTest, AnOrdinaryWindowOfTheFrontmostLayoutApplicationIsClampedNotCentred) {
  SimWindowSpec spec;
  spec.frame = Rect{1200, 100, 500, 300};
  const uint32_t id = sim->openWindow(editor, spec);
  sim->activateAsUser(editor);
  queue->runPending();
  const std::string out = pass();
  EXPECT_EQ(*sim->windowFrame(id), (Rect{940, 100, 500, 300}));  // no margin
  EXPECT_EQ(out, "");
  EXPECT_TRUE(events().centeredDialogWindows.empty());
}

TEST_F(DialogsAndSheetsTest, Guards) {
  struct Case {
    const char* name;
    std::function<void()> scene;
    bool timerStopped;
  };
  const Case cases[] = {
      {"the self-test's isolated settings", [&] { standard.reset(); }, false},
      {"asleep", [&] { windows().setSystemSleepingForTesting(true); }, false},
      {"an application outside the layout in front", [&] { workOutsideTheLayout(); }, true},
  };
  for (const auto& c : cases) {
    const uint32_t sheet = sheetOn(document, Size{900, 700});
    pass();
    ASSERT_TRUE(events().sheetReconcileTimer) << c.name;
    const Rect shifted = *sim->windowFrame(document);
    sim->closeWindow(sheet);
    const uint32_t alert = dialog(editor, Rect{500, -150, 400, 200});
    queue->runPending();
    c.scene();
    queue->runPending();
    sim->clearCalls();
    const std::string out = pass();
    EXPECT_EQ(out, "") << c.name;
    EXPECT_TRUE(frameWrites(alert).empty()) << c.name;
    EXPECT_TRUE(frameWrites(document).empty()) << c.name;
    EXPECT_EQ(*sim->windowFrame(document), shifted) << c.name;
    EXPECT_EQ(static_cast<bool>(events().sheetReconcileTimer), !c.timerStopped) << c.name;

    // Back to normal: the slot is restored and the dialog centred.
    if (!standard) standard.emplace(UserDefaults::standard());
    windows().setSystemSleepingForTesting(false);
    sim->activateAsUser(editor);
    queue->runPending();
    const std::string after = pass();
    EXPECT_EQ(*sim->windowFrame(document), slotFrame) << c.name;
    EXPECT_NE(after.find("Centered/clamped dialog window"), std::string::npos) << c.name;
    sim->closeWindow(alert);
    queue->runPending();
  }
}

TEST_F(DialogsAndSheetsTest, SchedulingRunsAtOnceAndAgainAfterTheDelaysOfTheLastNotification) {
  const size_t start = events().dialogAndSheetPasses;
  windows().scheduleDialogAndSheetReconciliation(nullptr);
  EXPECT_EQ(events().dialogAndSheetPasses - start, 1u);
  queue->advance(0.05);
  windows().scheduleDialogAndSheetReconciliation(nullptr);  // replaces the pending passes
  EXPECT_EQ(events().dialogAndSheetPasses - start, 2u);
  ASSERT_EQ(events().sheetReconcileWorkItems.size(), 3u);
  queue->advance(0.059);
  EXPECT_EQ(events().dialogAndSheetPasses - start, 2u);
  queue->advance(0.002);
  EXPECT_EQ(events().dialogAndSheetPasses - start, 3u);
  queue->advance(0.12);
  EXPECT_EQ(events().dialogAndSheetPasses - start, 4u);
  queue->advance(1.0);
  EXPECT_EQ(events().dialogAndSheetPasses - start, 5u);

  // None while the user works outside the layout.
  workOutsideTheLayout();
  queue->runPending();
  windows().scheduleDialogAndSheetReconciliation(nullptr);
  queue->advance(1.0);
  EXPECT_EQ(events().dialogAndSheetPasses - start, 5u);
}

}  // namespace
}  // namespace tessellon
