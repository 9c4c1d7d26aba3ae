// Dialogs on a real X server: a transient dialog that a layout application
// opens over its managed window, hanging past the bottom of the screen, is
// centred on the visible frame of its screen when it is first seen, and the
// managed window stays in its slot; one the user moved stays where it was put
// when it shows again after being minimized with its window, or after the user
// was on another desktop.
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/layout_store.h"
#include "core/overlay_settings.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/slot_geometry.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class DialogsAndSheetsE2E : public WindowLayoutE2ETest {};

TEST_F(DialogsAndSheetsE2E, ATransientDialogNearTheBottomEdgeIsCentredOnItsScreen) {
  // The dialog stays unmapped until the layout is in force; asked for 100 px
  // above LEFT's bottom edge (1080), it hangs 100 px below it.
  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,Mail",       "--title",  "Inbox",      "--size",
                 "500x400",  "--pos",   "100,100",         "--window", "--class",    "mail,Mail",
                 "--title",  "Confirm", "--size",          "400x200",  "--pos",      "700,980",
                 "--type",   "dialog",  "--transient-for", "0",        "--unmapped", "1"});
  ASSERT_TRUE(mail);

  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  GridConfig grid{1, 1, {}};
  grid.slots = {WindowSlot(0, "Mail", 0, 1, 0, 1)};
  activateLayoutOn(list[0], "Mail", grid);

  WindowLayout& windows = manager->windows();
  windows.prepareRuntimeDisplayContexts();
  windows.resolveManagedWindows();
  ASSERT_EQ(windows.managed().managedWindowsBySlot.count(0), 1u);
  ASSERT_EQ(windows.managed().managedWindowsBySlot.at(0).size(), 1u);
  // Dialogs are reconciled only for the user's own settings.
  ScopedSettingsDomain standard(UserDefaults::standard());
  windows.snapLayoutToScreen();
  windows.setupAXObservers();

  const double primaryTop = list[0].frame.maxY();
  const Rect visible = list[0].visibleFrame;
  const double reserved = getOverlayReservedHeight(OverlaySettings::current());
  const Rect slot = windowFrame(
      subslotFrames(windows.runtimeSlots().at(0).slot, 1, visible, windows.runtimeContexts()).at(0),
      reserved);
  const XRect slotRoot{static_cast<int>(slot.minX()), static_cast<int>(primaryTop - slot.maxY()),
                       static_cast<int>(slot.width()), static_cast<int>(slot.height())};
  ASSERT_TRUE(waitFor([&] { return session->outerFrame(mail->window(0)) == slotRoot; }));

  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(mail->command("map 1"));
  // The visible frame's centre in root coordinates.
  const double centreX = visible.midX();
  const double centreY = primaryTop - visible.midY();
  auto centred = [&] {
    auto f = session->outerFrame(mail->window(1));
    return f && std::abs(f->x + f->width / 2.0 - centreX) <= 1.5 &&
           std::abs(f->y + f->height / 2.0 - centreY) <= 1.5;
  };
  const bool wasCentred = waitFor(centred);
  // Let the delayed passes run: a centred dialog is not moved again.
  pumpFor(0.6);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const XRect at = session->outerFrame(mail->window(1)).value_or(XRect{});
  EXPECT_TRUE(wasCentred) << at.x << "," << at.y << " " << at.width << "x" << at.height
                          << " centre wanted " << centreX << "," << centreY;
  EXPECT_TRUE(centred());
  EXPECT_NE(
      out.find("[Tessellon] Centered/clamped dialog window " + std::to_string(mail->window(1)) +
               " (PID: " + std::to_string(mail->pid()) + ") into viewport: "),
      std::string::npos)
      << out;
  EXPECT_EQ(windows.windowEvents().centeredDialogWindows.count(mail->window(1)), 1u);
  // The managed window is left in its slot, and no sheet bookkeeping starts.
  EXPECT_EQ(session->outerFrame(mail->window(0)), slotRoot);
  EXPECT_TRUE(windows.windowEvents().windowsWithActiveSheetByID.empty());
  EXPECT_FALSE(windows.windowEvents().sheetReconcileTimer);
}

// An application whose dialog was centred quits while the user works in
// another one, outside the layout, and starts again at once, showing its
// dialog as it starts: the X server hands the new client the gone one's ids,
// so the dialog has the id of the one centred before. It is a new dialog all
// the same, centred in its turn.
TEST_F(DialogsAndSheetsE2E, ADialogUnderTheIdOfOneCentredBeforeIsCentredToo) {
  // The dialog asked for 100 px above LEFT's bottom edge (1080) hangs 100 px below it.
  const std::vector<std::string> argv = {
      "--window", "--class", "mail,Mail",       "--title",  "Inbox",   "--size",
      "500x400",  "--pos",   "100,100",         "--window", "--class", "mail,Mail",
      "--title",  "Confirm", "--size",          "400x200",  "--pos",   "700,980",
      "--type",   "dialog",  "--transient-for", "0"};
  // The first time it shows once the layout is in force.
  std::vector<std::string> first = argv;
  first.insert(first.end(), {"--unmapped", "1"});
  auto mail = launchTracked(*desktop, first);
  auto notes = launchTracked(
      *desktop, {"--window", "--class", "notes,Notes", "--size", "500x400", "--pos", "700,100"});
  ASSERT_TRUE(mail && notes);
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  // Dialogs are reconciled only for the user's own settings, which hold the
  // layout too: Mail started again is found in it.
  ScopedSettingsDomain standard(UserDefaults::standard());
  GridConfig grid{1, 1, {}};
  grid.slots = {WindowSlot(0, "Mail", 0, 1, 0, 1)};
  activateLayoutOn(list[0], "Mail", grid);
  WindowLayout& windows = manager->windows();
  const auto take = [&] {
    windows.prepareRuntimeDisplayContexts();
    windows.resolveManagedWindows();
    windows.snapLayoutToScreen();
    windows.setupAXObservers();
  };
  take();
  ASSERT_TRUE(waitForQuiet(0.5));

  const double primaryTop = list[0].frame.maxY();
  const Rect visible = list[0].visibleFrame;
  const double centreX = visible.midX(), centreY = primaryTop - visible.midY();
  auto centred = [&](uint32_t window) {
    auto f = session->outerFrame(window);
    return f && std::abs(f->x + f->width / 2.0 - centreX) <= 1.5 &&
           std::abs(f->y + f->height / 2.0 - centreY) <= 1.5;
  };
  const uint32_t dialog = mail->window(1);
  desktop->activate(mail->window(0));
  ASSERT_TRUE(waitFor([&] { return isFrontmost(*mail); }));
  ASSERT_TRUE(mail->command("map 1"));
  ASSERT_TRUE(waitFor([&] { return centred(dialog); }));
  ASSERT_TRUE(waitForQuiet(0.6));
  ASSERT_EQ(windows.windowEvents().centeredDialogWindows.count(dialog), 1u);

  desktop->activate(notes->window(0));
  ASSERT_TRUE(waitFor([&] { return isFrontmost(*notes); }));
  ASSERT_TRUE(waitForQuiet(0.6));
  mail->quit();
  auto again = launchTracked(*desktop, argv);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->window(1), dialog) << "the server gave the new client other ids";
  ASSERT_TRUE(waitFor([&] {
    return desktop->pidOf(again->window(0)) == again->pid() &&
           desktop->pidOf(dialog) == again->pid();
  }));
  ASSERT_TRUE(waitForQuiet(0.6));
  desktop->activate(again->window(0));
  ASSERT_TRUE(waitFor([&] { return isFrontmost(*again); }));
  ::testing::internal::CaptureStdout();
  take();
  windows.reconcileDialogsAndSheetsForActiveLayout(nullptr);
  const bool wasCentred = waitFor([&] { return centred(dialog); });
  pumpFor(0.6);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const XRect at = session->outerFrame(dialog).value_or(XRect{});
  EXPECT_TRUE(wasCentred) << at.x << "," << at.y << " " << at.width << "x" << at.height
                          << " centre wanted " << centreX << "," << centreY << "\n"
                          << out;
  EXPECT_TRUE(centred(dialog));
}

// A dialog the user moved is out of sight while passes run: shown again, it
// is where the user put it, and not centred again.
class ADialogOutOfSightE2E : public WindowLayoutE2ETest {
 protected:
  // What is printed while it lives; a failed assertion does not leave the
  // capture open.
  struct Printed {
    Printed() { ::testing::internal::CaptureStdout(); }
    ~Printed() {
      if (!taken) ::testing::internal::GetCapturedStdout();
    }
    std::string take() {
      taken = true;
      return ::testing::internal::GetCapturedStdout();
    }
    bool taken = false;
  };
  uint32_t currentDesktop() {
    auto value = session->cardinals(session->root(), "_NET_CURRENT_DESKTOP");
    return value && !value->empty() ? value->front() : ~0u;
  }
  void run(const std::vector<std::string>& argv) { EXPECT_EQ(session->run(argv), 0); }

  // Mail (a window and its transient dialog) and Notes in a two-slot layout,
  // the dialog centred once and then moved by the user; Notes in front.
  void prepare() {
    mail = launchTracked(
        *desktop, {"--window", "--class", "mail,Mail",       "--title",  "Inbox",      "--size",
                   "500x400",  "--pos",   "100,100",         "--window", "--class",    "mail,Mail",
                   "--title",  "Confirm", "--size",          "400x200",  "--pos",      "700,500",
                   "--type",   "dialog",  "--transient-for", "0",        "--unmapped", "1"});
    notes = launchTracked(
        *desktop, {"--window", "--class", "notes,Notes", "--size", "500x400", "--pos", "700,100"});
    ASSERT_TRUE(mail && notes);
    dialog = mail->window(1);
    const std::vector<ScreenInfo> list = screens->screens();
    ASSERT_FALSE(list.empty());
    // Dialogs are reconciled only for the user's own settings, which hold the
    // layout too: the activations read it again.
    standard.emplace(UserDefaults::standard());
    GridConfig grid{2, 1, {}};
    grid.slots = {WindowSlot(0, "Mail", 0, 1, 0, 1), WindowSlot(1, "Notes", 1, 1, 0, 1)};
    activateLayoutOn(list[0], "Pair", grid);
    WindowLayout& windows = manager->windows();
    windows.prepareRuntimeDisplayContexts();
    windows.resolveManagedWindows();
    ASSERT_EQ(windows.managed().managedWindowsBySlot.count(1), 1u);
    windows.snapLayoutToScreen();
    windows.setupAXObservers();
    ASSERT_TRUE(waitForQuiet(0.5));

    Printed printed;
    ASSERT_TRUE(mail->command("map 1"));
    ASSERT_TRUE(
        waitFor([&] { return windows.windowEvents().centeredDialogWindows.count(dialog) != 0; }));
    ASSERT_TRUE(waitForQuiet(0.6));
    const std::string centring = printed.take();
    ASSERT_NE(centring.find(centredLine()), std::string::npos) << centring;
    centred = session->outerFrame(dialog).value_or(XRect{});

    // The user moves it aside, well inside the screen.
    run({"xdotool", "windowmove", std::to_string(dialog), "150", "600"});
    ASSERT_TRUE(waitFor([&] {
      auto f = session->outerFrame(dialog);
      return f && std::abs(f->x - centred.x) > 100;
    }));
    desktop->activate(notes->window(0));
    ASSERT_TRUE(waitFor([&] { return isFrontmost(*notes); }));
    ASSERT_TRUE(waitForQuiet(1.0));
    moved = session->outerFrame(dialog).value_or(XRect{});
    ASSERT_TRUE(std::abs(moved.x - centred.x) > 100) << moved.x << " " << centred.x;
    deliverWorkspaceNotices();
  }

  // Hides the dialog, lets passes run (and runs one), shows it again; then
  // checks that it was left where the user put it. `inTransit`: the window
  // manager shows it through an animation that puts its frame off screen for
  // a while, and a pass meanwhile keeps it inside its screen: it is then only
  // not centred again.
  void outOfSightAndBack(const std::function<void()>& hide, const std::function<void()>& show,
                         bool inTransit = false) {
    WindowLayout& windows = manager->windows();
    Printed printed;
    hide();
    ASSERT_TRUE(waitForQuiet(1.0));
    windows.reconcileDialogsAndSheetsForActiveLayout(nullptr);
    EXPECT_EQ(windows.windowEvents().centeredDialogWindows.count(dialog), 1u);
    show();
    ASSERT_TRUE(waitForQuiet(1.0));
    windows.reconcileDialogsAndSheetsForActiveLayout(nullptr);
    ASSERT_TRUE(waitForQuiet(0.6));
    const std::string out = printed.take();
    const XRect at = session->outerFrame(dialog).value_or(XRect{});
    if (inTransit) {
      EXPECT_NE(at, centred) << out;
    } else {
      EXPECT_EQ(at, moved) << at.x << "," << at.y << " wanted " << moved.x << "," << moved.y;
      EXPECT_EQ(out.find(centredLine()), std::string::npos) << out;
    }
    EXPECT_EQ(windows.windowEvents().centeredDialogWindows.count(dialog), 1u);
  }

  std::string centredLine() const {
    return "Centered/clamped dialog window " + std::to_string(dialog);
  }

  std::unique_ptr<TestClient> mail, notes;
  uint32_t dialog = 0;
  XRect centred, moved;
  std::optional<ScopedSettingsDomain> standard;
};

TEST_F(ADialogOutOfSightE2E, MinimizedWithItsWindowAndRestored) {
  prepare();
  if (HasFatalFailure()) return;
  const uint32_t inbox = mail->window(0);
  outOfSightAndBack(
      [&] {
        run({"xdotool", "windowminimize", std::to_string(inbox)});
        ASSERT_TRUE(waitFor([&] { return desktop->isMinimized(inbox); }));
        // Window managers that leave the dialog up when its window goes: the
        // user minimizes it too.
        if (!waitFor([&] { return desktop->isMinimized(dialog); }, 1.0))
          run({"xdotool", "windowminimize", std::to_string(dialog)});
        ASSERT_TRUE(waitFor([&] { return desktop->isMinimized(dialog); }));
        desktop->activate(notes->window(0));
        ASSERT_TRUE(waitFor([&] { return isFrontmost(*notes); }));
      },
      [&] {
        // The task bar restores Mail's window, and the dialog with it, or the
        // user's next click on the dialog's entry.
        run({"xdotool", "windowactivate", std::to_string(inbox)});
        ASSERT_TRUE(waitFor([&] { return !desktop->isMinimized(inbox) && isFrontmost(*mail); }));
        if (!waitFor([&] { return !desktop->isMinimized(dialog); }, 1.0))
          run({"xdotool", "windowactivate", std::to_string(dialog)});
        ASSERT_TRUE(waitFor([&] { return !desktop->isMinimized(dialog); }));
      },
      // openbox animates the restore from below the screen.
      windowManagerName() == "openbox");
}

TEST_F(ADialogOutOfSightE2E, OnADesktopNotShownWhileTheUserIsAway) {
  prepare();
  if (HasFatalFailure()) return;
  outOfSightAndBack(
      [&] {
        run({"xdotool", "set_desktop", "1"});
        ASSERT_TRUE(waitFor([&] { return currentDesktop() == 1; }));
      },
      [&] {
        run({"xdotool", "set_desktop", "0"});
        ASSERT_TRUE(waitFor([&] { return currentDesktop() == 0; }));
        desktop->activate(mail->window(0));
        ASSERT_TRUE(waitFor([&] { return isFrontmost(*mail); }));
      });
}

}  // namespace
}  // namespace tessellon::testing::e2e
