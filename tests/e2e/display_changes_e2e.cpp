// Display changes on a real X server: moving a RandR monitor or a dock's
// strut (changes of geometry only) re-places the windows of the layout in the
// new frames; a monitor that goes takes its slots with it, and one that comes
// back, or changes its size, has the layout applied again, through the
// display passes.
#include <algorithm>
#include <memory>
#include <optional>

#include "base/json.h"
#include "base/log.h"
#include "core/layout_store.h"
#include "core/overlay_settings.h"
#include "core/tessellon_manager.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "platform/platform.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"
#include "support/temporary_home.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/slot_geometry.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class DisplayChangesE2E : public WindowLayoutE2ETest {
 protected:
  void TearDown() override {
    if (work && token) work->removeObserver(token);
    WindowLayoutE2ETest::TearDown();
  }

  // Where the slot's one window belongs, in root coordinates (top-left origin;
  // the primary monitor's top-left corner need not be the root's).
  std::optional<XRect> expectedFrame(SlotID slotId) {
    WindowLayout& windows = manager->windows();
    windows.prepareRuntimeDisplayContexts();
    const double primaryTop = screens->screens().at(0).frame.maxY();
    const Point origin = screens->windowSystemOrigin();
    const double reserved = getOverlayReservedHeight(OverlaySettings::current());
    for (const RuntimeSlot& runtime : windows.runtimeSlots()) {
      if (runtime.slot.id != slotId) continue;
      const Rect r = windowFrame(
          subslotFrames(runtime.slot, 1, runtime.visibleFrame, windows.runtimeContexts()).at(0),
          reserved);
      return XRect{static_cast<int>(origin.x + r.minX()),
                   static_cast<int>(origin.y + primaryTop - r.maxY()), static_cast<int>(r.width()),
                   static_cast<int>(r.height())};
    }
    return std::nullopt;
  }
  std::string describe(uint32_t window, const std::optional<XRect>& wanted) {
    auto at = session->outerFrame(window).value_or(XRect{});
    auto w = wanted.value_or(XRect{});
    return "at " + std::to_string(at.x) + "," + std::to_string(at.y) + " " +
           std::to_string(at.width) + "x" + std::to_string(at.height) + " wanted " +
           std::to_string(w.x) + "," + std::to_string(w.y) + " " + std::to_string(w.width) + "x" +
           std::to_string(w.height);
  }

  // Editor in LEFT's one slot (0), Mail in RIGHT's (1), placed, with the
  // display passes following the screen-parameter notices; waits until Mail's
  // window is in its slot (`mailPlaced`).
  void placeEditorAndMailOnBoth() {
    editor = launchEditor();
    ASSERT_TRUE(editor);
    mail = launchTracked(*desktop, {"--window", "--class", "mail,Mail", "--title", "Inbox",
                                    "--size", "350x250", "--pos", "2000,120"});
    ASSERT_TRUE(mail);
    const std::vector<ScreenInfo> list = screens->screens();
    ASSERT_EQ(list.size(), 2u);
    GridConfig left{1, 1, {}};
    left.slots = {WindowSlot(0, "Editor", 0, 1, 0, 1)};
    GridConfig right{1, 1, {}};
    right.slots = {WindowSlot(1, "Mail", 0, 1, 0, 1)};
    activateLayoutOnBoth(list[0], left, list[1], right);

    WindowLayout& windows = manager->windows();
    token = work->addObserver(WorkspaceEvent::screenParametersDidChange,
                              [&windows](const WorkspaceNotification& note) {
                                windows.handleScreenConfigurationChange(note);
                              });
    windows.storeScreenConfigurationBaseline();
    windows.prepareRuntimeDisplayContexts();
    windows.resolveManagedWindows();
    windows.snapLayoutToScreen();
    mailPlaced = expectedFrame(1);
    ASSERT_TRUE(mailPlaced);
    ASSERT_TRUE(waitFor([&] { return session->outerFrame(mail->window(0)) == mailPlaced; }))
        << describe(mail->window(0), mailPlaced);
  }
  // RIGHT defined anew (the server refuses to redefine a monitor in place, so
  // it goes and comes back at once; the passes see only the end result).
  // ("*RIGHT" makes it the primary monitor.)
  void redefineRight(int width, int height, int x, int y, const std::string& name = "RIGHT") {
    ASSERT_EQ(session->run({"xrandr", "--delmonitor", "RIGHT"}), 0);
    ASSERT_EQ(session->run({"xrandr", "--setmonitor", name,
                            std::to_string(width) + "/" + std::to_string(width * 254 / 960) + "x" +
                                std::to_string(height) + "/" + std::to_string(height * 254 / 960) +
                                "+" + std::to_string(x) + "+" + std::to_string(y),
                            "none"}),
              0);
    // The window manager keeps windows on the monitors there are: while RIGHT
    // is gone it may move Mail onto LEFT. It does so at once; only a starved
    // one does it after the program's pass has placed Mail, which nothing
    // then tells the program. So it is let catch up before the program's
    // passes run.
    ASSERT_TRUE(session->waitForWindowManager());
    // And so is the program's reading of those moves (its connection alone,
    // the passes wait): a starved program's read could come back after its
    // first pass, which would then take Mail for placed already.
    ASSERT_TRUE(session->waitUntil([&] { return framesKnown(); }, 15,
                                   [this] { this->x->dispatchPending(); }))
        << (mail ? describe(mail->window(0), desktop->outerFrame(mail->window(0))) : "");
  }
  // Whether the program knows the frames the server has for Editor and Mail
  // (true before they are launched).
  bool framesKnown() {
    for (const TestClient* client : {editor.get(), mail.get()})
      if (client &&
          desktop->outerFrame(client->window(0)) != session->outerFrame(client->window(0)))
        return false;
    return true;
  }
  // Waits until the passes of a notice newer than the last one seen have
  // applied the layout again (a change of topology) or re-placed the windows
  // (of geometry only), and Mail's window is where its slot now says; that
  // frame, if Mail has a slot.
  std::optional<XRect> waitForMailInItsSlot(bool topology) {
    const WindowEventsState& events = manager->windows().windowEvents();
    std::optional<XRect> wanted;
    const bool placed = waitFor([&] {
      const int64_t generation = events.screenConfigurationGeneration;
      const auto handled = topology ? events.screenTopologyTriggeredGeneration
                                    : events.screenGeometryRefreshedGeneration;
      wanted = expectedFrame(1);
      return generation > passesSeen && handled == generation && wanted &&
             session->outerFrame(mail->window(0)) == wanted;
    });
    EXPECT_TRUE(placed) << describe(mail->window(0), wanted);
    passesSeen = events.screenConfigurationGeneration;
    return wanted;
  }

  int token = 0;
  int64_t passesSeen = 0;
  std::unique_ptr<TestClient> editor;
  std::unique_ptr<TestClient> mail;
  std::optional<XRect> mailPlaced;
};

TEST_F(DisplayChangesE2E, MovingAMonitorRePlacesItsWindowsInTheNewFrame) {
  TESSELLON_E2E_SKIP_WHERE_RIGHT_IS_UNSEEN();
  placeEditorAndMailOnBoth();
  if (HasFatalFailure()) return;
  WindowLayout& windows = manager->windows();
  const std::optional<XRect> before = mailPlaced;

  // RIGHT moves down by 56 pixels, ending flush with LEFT's bottom: same
  // monitors, same sizes, only the frames change.
  redefineRight(1280, 1024, 1920, 56);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor(
      [&] { return screens->screens().size() == 2 && screens->screens()[1].frame.minY() == 0; }));
  // A window manager may republish its work area once the monitor has moved
  // (icewm does, a moment later, and its new one reserves nothing): the
  // window belongs where the screens say after the last display pass.
  std::optional<XRect> after;
  EXPECT_TRUE(waitFor([&] {
    const auto& events = windows.windowEvents();
    after = expectedFrame(1);
    return after && session->outerFrame(mail->window(0)) == after &&
           events.screenGeometryRefreshedGeneration == events.screenConfigurationGeneration;
  })) << describe(mail->window(0), after);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->y, before->y + 56);
  EXPECT_EQ(windows.windowEvents().screenGeometryRefreshedGeneration,
            windows.windowEvents().screenConfigurationGeneration);
}

TEST_F(DisplayChangesE2E, AMonitorThatGoesTakesItsSlotsAndOneThatComesBackGetsThemAgain) {
  TESSELLON_E2E_SKIP_WHERE_RIGHT_IS_UNSEEN();
  placeEditorAndMailOnBoth();
  if (HasFatalFailure()) return;
  WindowLayout& windows = manager->windows();
  const std::optional<XRect> before = mailPlaced;

  // RIGHT goes: the layout is applied again on LEFT alone. Mail's slot goes
  // with its display and nothing holds Mail's window any more (where the
  // window manager leaves it is its own affair); Editor keeps its slot.
  ASSERT_EQ(session->run({"xrandr", "--delmonitor", "RIGHT"}), 0);
  const WindowEventsState& events = windows.windowEvents();
  ASSERT_TRUE(waitFor([&] {
    return screens->screens().size() == 1 &&
           events.screenTopologyTriggeredGeneration == events.screenConfigurationGeneration &&
           events.screenConfigurationGeneration > 0;
  }));
  passesSeen = events.screenConfigurationGeneration;
  const std::vector<RuntimeSlot> alone = windows.runtimeSlots();
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].slot.appName, "Editor");
  EXPECT_EQ(windows.managed().managedWindowsBySlot.count(1), 0u);
  EXPECT_EQ(windows.managed().managedWindowsBySlot.count(0), 1u);
  const std::optional<XRect> editorWanted = expectedFrame(0);
  ASSERT_TRUE(editorWanted);
  EXPECT_TRUE(waitFor([&] { return session->outerFrame(editor->window(0)) == editorWanted; }))
      << describe(editor->window(0), editorWanted);

  // RIGHT comes back where it was: Mail's window is placed in its slot again.
  redefineRight(1280, 1024, 1920, 0);
  if (HasFatalFailure()) return;
  const std::optional<XRect> again = waitForMailInItsSlot(true);
  EXPECT_EQ(again, before);
  EXPECT_EQ(windows.runtimeSlots().size(), 2u);
}

TEST_F(DisplayChangesE2E, AMonitorOfAnotherSizeHasItsSlotsSizedAnew) {
  TESSELLON_E2E_SKIP_WHERE_RIGHT_IS_UNSEEN();
  placeEditorAndMailOnBoth();
  if (HasFatalFailure()) return;

  // RIGHT at 1024x768 (another resolution): a change of topology.
  redefineRight(1024, 768, 1920, 0);
  if (HasFatalFailure()) return;
  const std::optional<XRect> after = waitForMailInItsSlot(true);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->x, 1920);
  EXPECT_LE(after->width, 1024);
  EXPECT_LE(after->y + after->height, 768);
}

TEST_F(DisplayChangesE2E, AnotherPrimaryMonitorKeepsTheWindowsOnTheirMonitors) {
  TESSELLON_E2E_SKIP_WHERE_RIGHT_IS_UNSEEN();
  placeEditorAndMailOnBoth();
  if (HasFatalFailure()) return;

  // RIGHT becomes the primary monitor: the program's coordinates now start
  // at its bottom-left corner and every frame in them moves, but the
  // monitors stay where they were on the root. (icewm moves its taskbar to
  // the new primary monitor; metacity may move a window for a moment.)
  redefineRight(1280, 1024, 1920, 0, "*RIGHT");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor(
      [&] { return screens->screens().size() == 2 && screens->screens()[0].name == "RIGHT"; }));
  const std::optional<XRect> mailAfter = waitForMailInItsSlot(false);
  ASSERT_TRUE(mailAfter);
  EXPECT_EQ(mailAfter->x, 1920);
  std::optional<XRect> editorAfter;
  EXPECT_TRUE(waitFor([&] {
    editorAfter = expectedFrame(0);
    return editorAfter && session->outerFrame(editor->window(0)) == editorAfter;
  })) << describe(editor->window(0), editorAfter);
  ASSERT_TRUE(editorAfter);
  EXPECT_EQ(editorAfter->x, 0);
  EXPECT_EQ(editorAfter->width, 1920);
}

// A monitor named by a client in Latin-1, as X writes atom names ("ÉCRAN"):
// its display is shown by that name in UTF-8, and a layout given a canvas on
// it is stored.
TEST_F(DisplayChangesE2E, AMonitorNamedInLatin1HasItsCanvasStored) {
  TESSELLON_E2E_SKIP_WHERE_RIGHT_IS_UNSEEN();
  redefineRight(1280, 1024, 1920, 0, "\311CRAN");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor([&] {
    const std::vector<ScreenInfo> list = screens->screens();
    return list.size() == 2 && list[1].name != "RIGHT";
  }));
  const ScreenInfo renamed = screens->screens()[1];
  EXPECT_EQ(renamed.name, "\303\211CRAN");
  const TessellonDisplayDescriptor display = screenDisplayDescriptor(renamed);

  EXPECT_TRUE(manager->layouts().addDisplayToActiveLayout(display, std::nullopt));
  auto stored = settingsDomain()->object("savedLayouts");
  ASSERT_TRUE(stored);
  auto layouts = json::decodeText<std::vector<NamedLayout>>(stored->dataText().value_or(""));
  ASSERT_TRUE(layouts);
  const NamedLayout* active = findLayout(*layouts, manager->layouts().getActiveLayoutId());
  ASSERT_TRUE(active && active->displayLayouts);
  const auto& canvases = *active->displayLayouts;
  EXPECT_TRUE(std::any_of(canvases.begin(), canvases.end(),
                          [&](const DisplayLayout& canvas) { return canvas.display == display; }));
}

TEST_F(DisplayChangesE2E, ADockStrutThatComesAndGoesRePlacesTheWindowsBelowIt) {
  TESSELLON_E2E_SKIP_WHERE_RIGHT_IS_UNSEEN();
  placeEditorAndMailOnBoth();
  if (HasFatalFailure()) return;
  const std::optional<XRect> before = mailPlaced;

  // A 40-pixel panel along the top of RIGHT: its visible frame, and Mail's
  // slot, start below it.
  auto panel =
      session->launch({"--window", "--class", "panel,Panel", "--type", "dock", "--size", "1280x40",
                       "--pos", "1920,0", "--strut", "0,0,40,0,0,0,0,0,1920,3199,0,0"});
  ASSERT_TRUE(panel);
  const std::optional<XRect> below = waitForMailInItsSlot(false);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->y, before->y + 40);

  // The panel goes: the slot has the whole monitor again.
  panel->quit();
  EXPECT_EQ(waitForMailInItsSlot(false), before);
}

}  // namespace
}  // namespace tessellon::testing::e2e
