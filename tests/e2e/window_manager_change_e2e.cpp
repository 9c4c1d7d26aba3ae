// The window manager changing under the running program, as users change it:
// killed and started again (a crash), quitting and started again, restarting
// in place (openbox and icewm --restart), replaced by a new instance of
// itself or by another window manager. The real program keeps applying its
// layouts, stays quiet and stops cleanly; a window manager that crashed
// counts as gone until the next one runs, so a layout asked for meanwhile (or
// at a start meanwhile) is applied once it does; and our own panels find the
// clients' new frames, staying directly above their client with their traits.
#include <xcb/xcb.h>

#include <QWidget>
#include <algorithm>
#include <chrono>

#include "frames.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "own_windows_e2e_fixture.h"
#include "platform/qt/qt_own_window.h"
#include "platform/x11/x11_properties.h"
#include "program_fixture.h"

namespace tessellon::testing::e2e {
namespace {

// How the window manager changes.
enum class Change { crash, quit, restart, replace, other };

std::string nameOf(Change change) {
  switch (change) {
    case Change::crash:
      return "Crash";
    case Change::quit:
      return "Quit";
    case Change::restart:
      return "Restart";
    case Change::replace:
      return "Replace";
    case Change::other:
      return "Other";
  }
  return "";
}

const auto kChanges =
    ::testing::Values(Change::crash, Change::quit, Change::restart, Change::replace, Change::other);

// The window manager to switch to: openbox, or metacity from openbox.
std::string otherWindowManager() {
  return windowManagerName() == "openbox" ? "metacity" : "openbox";
}

// Changes the session's window manager as `change` says and waits until the
// new one manages windows; `clients` are the windows a restart in place puts
// into new frames. fluxbox has no --replace (nor a restart without its remote
// control): it quits first.
bool changeWindowManager(XSession& session, Change change, const std::vector<uint32_t>& clients) {
  const std::string wm = windowManagerName();
  switch (change) {
    case Change::crash:
      session.stopWindowManager(true);
      return session.startWindowManager(wm);
    case Change::quit:
      session.stopWindowManager(false);
      return session.startWindowManager(wm);
    case Change::restart:
      if (wm == "openbox" || wm == "icewm") return session.restartWindowManager(clients);
      if (wm == "fluxbox") session.stopWindowManager(false);
      return session.startWindowManager(wm);  // metacity restarts by --replace
    case Change::replace:
      if (wm == "fluxbox") session.stopWindowManager(false);
      return session.startWindowManager(wm);
    case Change::other:
      if (wm == "fluxbox") session.stopWindowManager(false);
      return session.startWindowManager(otherWindowManager());
  }
  return false;
}

// ---- The real program ----------------------------------------------------------

class WindowManagerChangeProgramE2E : public ProgramE2E {
 protected:
  // Editor and Mail, away from their slots, and two layouts stored (bars
  // off, so a frame is its slot): "Halves" on Option+1, Editor in LEFT's left
  // half and Mail in its right half, and "Swapped" on Option+2, the other way
  // round. `active`: "Halves" is the layout the start applies.
  void launchClientsAndStoreTheLayouts(bool active) {
    editor = session->launch({"--window", "--class", "editor,Editor", "--title", "Notes", "--size",
                              "300x200", "--pos", "40,40"});
    mail = session->launch({"--window", "--class", "mail,Mail", "--title", "Inbox", "--size",
                            "350x250", "--pos", "500,300"});
    ASSERT_TRUE(editor && mail);
    const std::vector<ScreenInfo> list = X11Screens(x).screens();
    ASSERT_EQ(list.size(), 2u);
    GridConfig halves{
        2, 1, {WindowSlot(0, "Editor", 0, 1, 0, 1), WindowSlot(1, "Mail", 1, 1, 0, 1)}};
    GridConfig swapped{
        2, 1, {WindowSlot(0, "Mail", 0, 1, 0, 1), WindowSlot(1, "Editor", 1, 1, 0, 1)}};
    GridConfig none{1, 1, {WindowSlot(2, "None", 0, 1, 0, 1)}};
    auto layout = [&](const char* id, const char* name, const GridConfig& grid) {
      return NamedLayout(
          id, name, grid, std::nullopt, std::nullopt,
          std::vector<DisplayLayout>{DisplayLayout(screenDisplayDescriptor(list[0]), grid),
                                     DisplayLayout(screenDisplayDescriptor(list[1]), none)});
    };
    const std::vector<NamedLayout> layouts{layout("halves", "Halves", halves),
                                           layout("swapped", "Swapped", swapped)};
    writeLayoutsWithOptionKeys(layouts, {"halves", "swapped"},
                               active ? R"("activeLayoutId": "halves", )" : "");
  }
  // The two windows' slots of "Halves" (or "Swapped") as the screens are now
  // (a window manager's panel changes them).
  ExpectedFrames slots(bool swapped = false) {
    const std::vector<ScreenInfo> now = X11Screens(x).screens();
    if (now.empty()) return {};
    const double primaryTop = now[0].frame.maxY();
    const XRect left = rootRect(column(now[0].visibleFrame, 0, 2), primaryTop);
    const XRect right = rootRect(column(now[0].visibleFrame, 1, 2), primaryTop);
    return {{editor->window(0), swapped ? right : left}, {mail->window(0), swapped ? left : right}};
  }
  // Waits until both windows fill their slots.
  bool inTheirSlots(bool swapped = false) {
    ExpectedFrames expected;
    const bool there = waitFor([&] {
      expected = slots(swapped);
      return framesAre(*session, expected);
    });
    EXPECT_TRUE(there) << describeFrames(*session, expected) << program->drainOutput();
    return there;
  }
  bool pressLayoutKey(const char* key = "alt+1") {
    return session->run({"xdotool", "key", key}) == 0;
  }
  bool bothManaged() {
    const auto list = session->managedWindows();
    return std::count(list.begin(), list.end(), editor->window(0)) == 1 &&
           std::count(list.begin(), list.end(), mail->window(0)) == 1;
  }
  // Reads the program's output until a line contains `text` (kept in `output`).
  bool printedSoon(const std::string& text) {
    for (const auto& line : output)
      if (line.find(text) != std::string::npos) return true;
    while (auto line = program->readLine(15)) {
      output.push_back(*line);
      if (line->find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::unique_ptr<TestClient> editor, mail;
};

class LayoutAcrossWindowManagerChangesE2E : public WindowManagerChangeProgramE2E,
                                            public ::testing::WithParamInterface<Change> {};

// Whatever happened to the window manager, the layout keys apply their layouts
// under the new one, the program spends no time meanwhile, and a signal
// stops it at once.
TEST_P(LayoutAcrossWindowManagerChangesE2E, TheLayoutKeysStillApplyTheirLayouts) {
  launchClientsAndStoreTheLayouts(false);
  if (HasFatalFailure()) return;
  start();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(pressLayoutKey());
  ASSERT_TRUE(inTheirSlots());

  ASSERT_TRUE(changeWindowManager(*session, GetParam(), {editor->window(0), mail->window(0)}));
  ASSERT_TRUE(waitFor([&] { return bothManaged(); }));
  ASSERT_TRUE(pressLayoutKey("alt+2"));
  EXPECT_TRUE(inTheirSlots(true));
  ASSERT_TRUE(pressLayoutKey("alt+1"));
  EXPECT_TRUE(inTheirSlots());

  // Then two quiet seconds: well under one of them spent (a spinning loop spends both).
  const long settled = cpuTicks(program->pid());
  const auto since = std::chrono::steady_clock::now();
  waitFor([&] { return std::chrono::steady_clock::now() - since > std::chrono::seconds(2); }, 5);
  const long idle = cpuTicks(program->pid()) - settled;
  EXPECT_LT(idle, sysconf(_SC_CLK_TCK) / 2) << idle << " ticks";
  EXPECT_TRUE(program->running());
  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_TRUE(stopsCleanly());
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3));
}

INSTANTIATE_TEST_SUITE_P(WindowManager, LayoutAcrossWindowManagerChangesE2E, kChanges,
                         [](const auto& info) { return nameOf(info.param); });

constexpr const char* kNoWindowManager =
    "No window manager that follows the EWMH standard is running";

// A window manager that crashed leaves its _NET_SUPPORTED and check window
// id on the root. The layout key pressed before the next one runs says what
// is missing and applies the layout once it runs; before, the program took
// the crashed one for running and its requests went nowhere.
TEST_F(WindowManagerChangeProgramE2E, ALayoutAskedForAfterACrashIsAppliedByTheNextWindowManager) {
  TESSELLON_E2E_SKIP_UNDER("xfwm4",
                           "killed inside its D-Bus session, a client's own move on the root "
                           "still does not take");
  launchClientsAndStoreTheLayouts(false);
  if (HasFatalFailure()) return;
  start();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(pressLayoutKey());
  ASSERT_TRUE(inTheirSlots());

  session->stopWindowManager(true);
  ASSERT_TRUE(session->supportingWindowManagerCheck());  // left behind
  // Moved by the client itself, which no window manager stops now.
  const uint32_t place[] = {600, 420};
  xcb_configure_window(session->connection(), editor->window(0),
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
  xcb_flush(session->connection());
  ASSERT_TRUE(waitFor([&] { return session->rootRect(editor->window(0))->x == 600; }));
  ASSERT_TRUE(pressLayoutKey());
  EXPECT_TRUE(printedSoon(kNoWindowManager)) << program->drainOutput();

  ASSERT_TRUE(session->startWindowManager(windowManagerName()));
  EXPECT_TRUE(inTheirSlots());
  EXPECT_TRUE(stopsCleanly());
}

// Started while a crashed window manager's properties are still on the root,
// the program says no window manager runs and applies its layout once one does.
TEST_F(WindowManagerChangeProgramE2E, StartedAfterACrashItAppliesTheLayoutOnceAWindowManagerRuns) {
  launchClientsAndStoreTheLayouts(true);
  if (HasFatalFailure()) return;
  session->stopWindowManager(true);
  ASSERT_TRUE(session->supportingWindowManagerCheck());  // left behind
  start();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(printedSoon(kNoWindowManager)) << program->drainOutput();
  EXPECT_FALSE(framesAre(*session, slots()));

  ASSERT_TRUE(session->startWindowManager(windowManagerName()));
  EXPECT_TRUE(inTheirSlots());
  EXPECT_TRUE(stopsCleanly());
}

// ---- Our own panels ------------------------------------------------------------

class OwnWindowsAcrossWindowManagerChangesE2E : public OwnWindowsE2ETest,
                                                public ::testing::WithParamInterface<Change> {
 protected:
  void TearDown() override {
    a.reset(), b.reset();
    OwnWindowsE2ETest::TearDown();
  }

  // The window's top-level ancestor as the server has it: its frame.
  uint32_t frameOf(uint32_t window) { return session->topLevelOf(window); }
  bool directlyAbove(uint32_t panel, uint32_t client) {
    const int frame = indexOf(frameOf(client));
    return frame >= 0 && indexOf(panel) == frame + 1;
  }
  std::unique_ptr<TestClient> a, b;
};

// A bar kept directly above client A, a status-level panel and a managed
// panel on all desktops: after the change the bar is directly above A's new
// frame and stays there while B comes forward, the status panel stays over
// every frame, and every panel keeps its traits.
TEST_P(OwnWindowsAcrossWindowManagerChangesE2E, PanelsFindTheNewFramesAndKeepTheirTraits) {
  TESSELLON_E2E_SKIP_WHERE_OVERRIDE_REDIRECT_IS_LIFTED();
  a = launchTracked(*desktop,
                    {"--window", "--class", "editor,Editor", "--title", "A", "--pos", "100,100"});
  b = launchTracked(*desktop,
                    {"--window", "--class", "viewer,Viewer", "--title", "B", "--pos", "200,150"});
  ASSERT_TRUE(a && b);
  const uint32_t clientA = a->window(0), clientB = b->window(0);
  startQt();
  const auto bar = static_cast<uint32_t>(nativeWindowId(showPanel({}, 100, 100)));
  OwnWindowTraits status;
  status.level = kStatusWindowLevel;
  const auto hud = static_cast<uint32_t>(nativeWindowId(showPanel(status, 50, 50)));
  const auto managed = static_cast<uint32_t>(
      nativeWindowId(showPanel({kNormalWindowLevel, true, true, false, false}, 300, 300)));
  ASSERT_TRUE(waitAll([&] { return desktop->isClient(managed); }));
  desktop->activate(clientA);
  ASSERT_TRUE(waitAll([&] { return desktop->activeWindow() == clientA; }));
  ASSERT_TRUE(own->orderFront(hud));
  ASSERT_TRUE(own->orderRelativeTo(bar, OrderPlace::above, clientA));
  ASSERT_TRUE(waitAll([&] { return directlyAbove(bar, clientA); }));
  const uint32_t oldFrame = frameOf(clientA);

  ASSERT_TRUE(changeWindowManager(*session, GetParam(), {clientA, clientB}));
  // The new frames, as the window cache has them.
  ASSERT_TRUE(waitAll([&] {
    return desktop->isClient(clientA) && desktop->isClient(clientB) && desktop->isClient(managed) &&
           frameOf(clientA) != clientA && desktop->frameOf(clientA) == frameOf(clientA) &&
           desktop->frameOf(clientB) == frameOf(clientB);
  })) << "A's frame was "
      << oldFrame << ", is " << frameOf(clientA) << ", cached " << desktop->frameOf(clientA);
  // metacity, switched to, lifts the bar back over its frames (see above)
  // each time it restacks them while it takes the windows on, and the
  // backend stops putting it back after three such lifts: the bar stays over
  // A's frame, directly or not, as the last lift left it.
  const bool liftsBars = GetParam() == Change::other && otherWindowManager() == "metacity";
  EXPECT_TRUE(waitAll([&] {
    return liftsBars ? indexOf(bar) > indexOf(frameOf(clientA)) : directlyAbove(bar, clientA);
  })) << "bar "
      << indexOf(bar) << ", A's frame " << indexOf(frameOf(clientA));

  desktop->activate(clientB);
  EXPECT_TRUE(waitAll([&] {
    return desktop->activeWindow() == clientB &&
           (liftsBars || (directlyAbove(bar, clientA) && indexOf(frameOf(clientB)) > indexOf(bar)));
  })) << "bar "
      << indexOf(bar) << ", A's frame " << indexOf(frameOf(clientA)) << ", B's frame "
      << indexOf(frameOf(clientB));
  for (uint32_t client : {clientA, clientB, managed})
    EXPECT_GT(indexOf(hud), indexOf(frameOf(client))) << client;

  for (uint32_t panel : {bar, hud}) {
    for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR"})
      EXPECT_TRUE(session->hasState(panel, state)) << panel << " " << state;
    EXPECT_EQ(session->hasState(panel, "_NET_WM_STATE_ABOVE"), panel == hud);
  }
  // The managed one: taken on by the new window manager with its desktop.
  EXPECT_EQ(session->cardinals(managed, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFFu});
  EXPECT_TRUE(session->hasState(managed, "_NET_WM_STATE_SKIP_TASKBAR"));
}

INSTANTIATE_TEST_SUITE_P(WindowManager, OwnWindowsAcrossWindowManagerChangesE2E, kChanges,
                         [](const auto& info) { return nameOf(info.param); });

}  // namespace
}  // namespace tessellon::testing::e2e
