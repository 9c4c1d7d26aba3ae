// The accessibility layer against real windows under openbox: applications,
// roles, outer-frame geometry on both monitors, minimum sizes, notifications.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_fixture.h"
#include "platform/x11/x11_ax.h"
#include "platform/x11/x11_screens.h"

namespace tessellon::testing::e2e {
namespace {

class AXE2E : public DesktopE2ETest {
 protected:
  std::unique_ptr<TestClient> launch(const std::vector<std::string>& args) {
    return launchTracked(*desktop, args);
  }
  std::string str(const AXElementRef& e, const char* attribute) {
    return e->readString(attribute).value.value_or("<none>");
  }
  // The outer frame in the program's top-left coordinates, as AXPosition/AXSize give it.
  Rect axFrame(const AXElementRef& e) {
    auto p = e->readPoint(ax::kPosition);
    auto s = e->readSize(ax::kSize);
    if (!p.ok() || !s.ok()) return Rect{-1, -1, -1, -1};
    return Rect{*p.value, *s.value};
  }
  // The window's real outer frame, as `axFrame` gives it.
  Rect serverFrame(uint32_t window) {
    auto r = session->outerFrame(window);
    return r ? programRect(*r) : Rect{-1, -1, -1, -1};
  }
  static Rect programRect(const XRect& r) {
    return Rect{double(r.x), double(r.y), double(r.width), double(r.height)};
  }
  static std::string text(const Rect& r) {
    return ::testing::PrintToString(
        std::vector<double>{r.origin.x, r.origin.y, r.size.width, r.size.height});
  }
  // Waits until the window manager has handled all the backend asked so far
  // and the backend has read what followed.
  bool waitForWindowManager() {
    x->flush();
    syncConnection(x->xcb());
    return session->waitForWindowManager([this] { pump(); }) && waitForQuiet(0.3);
  }
  // Waits until `window` is the top client; a failure tells how they stand.
  ::testing::AssertionResult comesToTop(uint32_t window) {
    if (waitFor([&] { return session->clientsBottomToTop().back() == window; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "stacked: " << ::testing::PrintToString(session->clientsBottomToTop());
  }
};

TEST_F(AXE2E, ListsWindowsUnderTheirApplicationWithRoles) {
  auto editor =
      launch({"--window",      "--class",       "editor,Editor", "--title",         "Main",
              "--role",        "main-window",   "--window",      "--class",         "editor,Editor",
              "--title",       "Find",          "--type",        "dialog",          "--window",
              "--class",       "editor,Editor", "--title",       "Tools",           "--type",
              "utility",       "--window",      "--class",       "editor,Editor",   "--title",
              "Untyped child", "--type",        "none",          "--transient-for", "0"});
  ASSERT_TRUE(editor);
  auto other = launch({"--window", "--class", "viewer,Viewer", "--title", "Picture"});
  ASSERT_TRUE(other);

  auto app = access->applicationElement(editor->pid());
  EXPECT_EQ(str(app, ax::kRole), ax::kRoleApplication);
  EXPECT_EQ(str(app, ax::kTitle), "Editor");
  auto windows = app->readElements(ax::kWindows);
  ASSERT_TRUE(windows.ok());
  ASSERT_EQ(windows.value->size(), 4u);
  std::map<std::string, std::string> subroles;
  for (const auto& w : *windows.value) {
    EXPECT_EQ(str(w, ax::kRole), ax::kRoleWindow);
    EXPECT_EQ(w->pid(), editor->pid());
    subroles[str(w, ax::kTitle)] = str(w, ax::kSubrole);
  }
  EXPECT_EQ(subroles["Main"], ax::kSubroleStandardWindow);
  EXPECT_EQ(subroles["Find"], ax::kSubroleDialog);
  EXPECT_EQ(subroles["Tools"], ax::kSubroleFloatingWindow);
  EXPECT_EQ(subroles["Untyped child"], ax::kSubroleDialog);

  auto main = access->windowElement(editor->window(0));
  EXPECT_EQ(str(main, ax::kIdentifier), "main-window");
  EXPECT_EQ(main->read(ax::kIdentifier).error, AXError::success);
  EXPECT_EQ(access->windowElement(editor->window(1))->read(ax::kIdentifier).error,
            AXError::noValue);
  EXPECT_EQ(main->windowNumber(), editor->window(0));
  EXPECT_TRUE(axEqual(main, access->windowElement(editor->window(0))));
  EXPECT_FALSE(axEqual(main, access->windowElement(editor->window(1))));
  EXPECT_EQ(main->read(ax::kDefaultButton).error, AXError::noValue);
  EXPECT_TRUE(access->isProcessTrusted());

  auto viewerWindows = access->applicationElement(other->pid())->readElements(ax::kWindows);
  ASSERT_TRUE(viewerWindows.ok());
  ASSERT_EQ(viewerWindows.value->size(), 1u);
  EXPECT_EQ(str(viewerWindows.value->front(), ax::kTitle), "Picture");

  // The system-wide element names the application of the active window.
  ASSERT_TRUE(waitFor([&] {
    auto focused = access->systemWideElement()->readElement(ax::kFocusedApplication);
    return focused.ok() && (*focused.value)->pid() == other->pid();
  }));

  // A window that is gone reads as an invalid element.
  ASSERT_TRUE(other->command("destroy 0"));
  auto gone = viewerWindows.value->front();
  ASSERT_TRUE(waitFor([&] { return gone->read(ax::kTitle).error == AXError::invalidElement; }));
  EXPECT_EQ(gone->setPoint(ax::kPosition, Point{0, 0}), AXError::invalidElement);
}

TEST_F(AXE2E, RaiseBringsAWindowForwardAndMainFollowsTheFrontWindow) {
  // The viewer's window is the oldest: one that came forward did so because it was raised.
  auto viewer = launch({"--window", "--class", "viewer,Viewer", "--title", "V"});
  auto editor = launch({"--window", "--class", "editor,Editor", "--title", "A", "--window",
                        "--class", "editor,Editor", "--title", "B"});
  ASSERT_TRUE(editor && viewer);
  auto a = access->windowElement(editor->window(0)), b = access->windowElement(editor->window(1));
  auto v = access->windowElement(viewer->window(0));
  ASSERT_EQ(a->setBool(ax::kFocused, true), AXError::success);
  ASSERT_TRUE(waitFor([&] { return a->readBool(ax::kFocused).value == true; }));

  // In the frontmost application a raised window comes forward and takes the focus.
  ASSERT_EQ(b->performAction(ax::kRaise), AXError::success);
  ASSERT_TRUE(waitFor([&] { return b->readBool(ax::kFocused).value == true; }));
  EXPECT_EQ(b->readBool(ax::kMain).value, true);
  EXPECT_EQ(a->readBool(ax::kMain).value, false);
  auto front = access->applicationElement(editor->pid())->readElement(ax::kFocusedWindow);
  ASSERT_TRUE(front.ok());
  EXPECT_TRUE(axEqual(*front.value, b));

  // A window of a background application comes forward without the focus,
  // and is still its application's main window.
  TESSELLON_E2E_SKIP_WHERE_RAISING_ACTIVATES();
  ASSERT_EQ(v->performAction(ax::kRaise), AXError::success);
  ASSERT_TRUE(waitFor([&] { return session->clientsBottomToTop().back() == viewer->window(0); }));
  ASSERT_TRUE(waitFor([&] { return desktop->stacking().back() == viewer->window(0); }));
  EXPECT_EQ(v->readBool(ax::kFocused).value, false);
  EXPECT_EQ(v->readBool(ax::kMain).value, true);
  EXPECT_EQ(access->applicationElement(viewer->pid())->readBool(ax::kFrontmost).value, false);
  EXPECT_EQ(v->performAction("AXPick"), AXError::actionUnsupported);

  // Making a window main works the same way: focus only within the frontmost application.
  ASSERT_EQ(a->setBool(ax::kMain, true), AXError::success);
  ASSERT_TRUE(waitFor([&] { return a->readBool(ax::kFocused).value == true; }));
  ASSERT_EQ(v->setBool(ax::kMain, true), AXError::success);
  ASSERT_TRUE(waitFor([&] { return session->clientsBottomToTop().back() == viewer->window(0); }));
  ASSERT_TRUE(waitFor([&] { return desktop->stacking().back() == viewer->window(0); }));
  EXPECT_EQ(v->readBool(ax::kFocused).value, false);
  EXPECT_EQ(v->readBool(ax::kMain).value, true);
  EXPECT_EQ(a->readBool(ax::kFocused).value, true);
}

TEST_F(AXE2E, RaisingWithoutFocusFindsWhatTheWindowManagerHonours) {
  TESSELLON_E2E_SKIP_WHERE_RAISING_ACTIVATES();
  // Oldest first: each raise below brings a window forward from behind the others.
  auto editor = launch({"--window", "--class", "editor,Editor", "--title", "Old", "--window",
                        "--class", "editor,Editor", "--title", "Middle"});
  auto viewer = launch({"--window", "--class", "viewer,Viewer", "--title", "New"});
  ASSERT_TRUE(editor && viewer);
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == viewer->window(0); }));
  // Twice: the first raise may learn that a method is ignored, the second must
  // go straight to one that works.
  for (uint32_t target : {editor->window(0), editor->window(1)}) {
    desktop->raise(target);
    ASSERT_TRUE(comesToTop(target));
    EXPECT_EQ(desktop->activeWindow(), viewer->window(0));
    EXPECT_FALSE(session->hasState(target, "_NET_WM_STATE_ABOVE"));
  }
}

TEST_F(AXE2E, ARaiseLeftBehindAFullScreenWindowLeavesRaisingWorking) {
  TESSELLON_E2E_SKIP_WHERE_RAISING_ACTIVATES();
  auto viewer = launch({"--window", "--class", "viewer,Viewer", "--title", "Behind"});
  auto player = launch({"--window", "--class", "player,Player", "--title", "Film"});
  ASSERT_TRUE(viewer && player);
  const uint32_t behind = viewer->window(0), film = player->window(0);
  auto f = access->windowElement(film);
  ASSERT_EQ(f->setBool(ax::kFocused, true), AXError::success);
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == film; }));
  ASSERT_EQ(f->setBool(ax::kFullScreen, true), AXError::success);
  ASSERT_TRUE(waitFor([&] { return session->hasState(film, "_NET_WM_STATE_FULLSCREEN"); }));
  ASSERT_TRUE(waitForQuiet(0.5));

  // The window manager may keep the focused full-screen window in a layer of
  // its own, above every raised window; the time each raise method takes to
  // be judged passes.
  desktop->raise(behind);
  pumpFor(2.0);

  // As an ordinary window in front again, the film is passed by the next raise.
  ASSERT_EQ(f->setBool(ax::kFullScreen, false), AXError::success);
  ASSERT_TRUE(waitFor([&] { return !session->hasState(film, "_NET_WM_STATE_FULLSCREEN"); }));
  ASSERT_EQ(f->setBool(ax::kFocused, true), AXError::success);
  ASSERT_TRUE(waitFor([&] { return session->clientsBottomToTop().back() == film; }));
  ASSERT_TRUE(waitForQuiet(0.5));
  desktop->raise(behind);
  EXPECT_TRUE(comesToTop(behind));
  EXPECT_EQ(desktop->activeWindow(), film);
}

TEST_F(AXE2E, ARaiseOfAWindowKeptBelowLeavesRaisingWorking) {
  TESSELLON_E2E_SKIP_WHERE_RAISING_ACTIVATES();
  auto widget = launch({"--window", "--class", "widget,Widget", "--title", "Kept below"});
  auto viewer = launch({"--window", "--class", "viewer,Viewer", "--title", "Behind"});
  auto player = launch({"--window", "--class", "player,Player", "--title", "Front"});
  ASSERT_TRUE(widget && viewer && player);
  const uint32_t below = widget->window(0), behind = viewer->window(0), front = player->window(0);
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == front; }));
  ASSERT_EQ(session->run({"wmctrl", "-i", "-r", std::to_string(below), "-b", "add,below"}), 0);
  ASSERT_TRUE(waitFor([&] { return session->hasState(below, "_NET_WM_STATE_BELOW"); }));
  ASSERT_TRUE(waitForQuiet(0.5));

  // Raised, it comes at most to the top of the windows kept below; the time
  // each raise method takes to be judged passes, and it stays kept below.
  desktop->raise(below);
  pumpFor(2.0);
  EXPECT_TRUE(session->hasState(below, "_NET_WM_STATE_BELOW"));
  const auto stacked = session->clientsBottomToTop();
  auto at = [&](uint32_t window) { return std::find(stacked.begin(), stacked.end(), window); };
  EXPECT_TRUE(at(below) < at(behind) && at(below) < at(front))
      << "stacked: " << ::testing::PrintToString(stacked);

  // An ordinary window still comes forward by the next raise, without the focus.
  desktop->raise(behind);
  EXPECT_TRUE(comesToTop(behind));
  EXPECT_EQ(desktop->activeWindow(), front);
  EXPECT_TRUE(session->hasState(below, "_NET_WM_STATE_BELOW"));
}

TEST_F(AXE2E, AnActivationRightAfterARaiseStaysInFront) {
  TESSELLON_E2E_SKIP_WHERE_RAISING_ACTIVATES();
  auto viewer = launch({"--window", "--class", "viewer,Viewer", "--title", "Raised"});
  auto editor = launch({"--window", "--class", "editor,Editor", "--title", "Activated"});
  auto player = launch({"--window", "--class", "player,Player", "--title", "Active"});
  ASSERT_TRUE(viewer && editor && player);
  const uint32_t raised = viewer->window(0), activated = editor->window(0);
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == player->window(0); }));
  ASSERT_TRUE(waitForQuiet(0.5));

  // Our own activation brings its window in front of the one raised just
  // before: the raise was not ignored, and is not made again over it.
  desktop->raise(raised);
  desktop->activate(activated);
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == activated; }));
  pumpFor(2.0);
  EXPECT_EQ(session->clientsBottomToTop().back(), activated)
      << "stacked: " << ::testing::PrintToString(session->clientsBottomToTop());

  desktop->raise(raised);
  EXPECT_TRUE(comesToTop(raised));
}

TEST_F(AXE2E, AWindowMadeMainOrRaisedLeavesTheFocusWithTheLastActivationWhileTheWindowManagerLags) {
  TESSELLON_E2E_SKIP_WHERE_RAISING_ACTIVATES();
  auto editor = launch({"--window", "--class", "editor,Editor", "--title", "E"});
  auto viewer = launch({"--window", "--class", "viewer,Viewer", "--title", "V", "--window",
                        "--class", "viewer,Viewer", "--title", "W"});
  ASSERT_TRUE(editor && viewer);
  auto e = access->windowElement(editor->window(0)), v = access->windowElement(viewer->window(0)),
       w = access->windowElement(viewer->window(1));
  const std::vector<std::pair<const char*, std::function<AXError()>>> ways = {
      {"made main", [&] { return w->setBool(ax::kMain, true); }},
      {"raised", [&] { return w->performAction(ax::kRaise); }},
  };
  for (const auto& [way, bringViewerForward] : ways) {
    SCOPED_TRACE(way);
    ASSERT_EQ(v->setBool(ax::kFocused, true), AXError::success);
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == viewer->window(0); }));

    // The window manager has not yet acted on the editor's activation, so the
    // viewer still reads as frontmost; bringing its other window forward must
    // not take the focus back once the window manager catches up.
    session->pauseWindowManager(true);
    ASSERT_EQ(e->setBool(ax::kFocused, true), AXError::success);
    EXPECT_EQ(desktop->activeWindowToBe(), editor->window(0));
    ASSERT_EQ(bringViewerForward(), AXError::success);
    EXPECT_EQ(desktop->activeWindow(), viewer->window(0));
    session->pauseWindowManager(false);

    ASSERT_TRUE(waitForQuiet(1.0));
    EXPECT_EQ(desktop->activeWindow(), editor->window(0));
    EXPECT_EQ(desktop->activeWindowToBe(), editor->window(0));
    EXPECT_EQ(access->applicationElement(editor->pid())->readBool(ax::kFrontmost).value, true);
  }
}

// Raising an application's windows in turn, the one it had the focus in
// last, while the window manager lags (a slow link to the X server): for a
// moment it names the window raised first, while our activation of the
// other is on its way. The application's focused window read then is the
// one about to have the focus, so a second pass that raises the focused
// window last (as the layout's safety pass does) leaves the focus where it
// was.
TEST_F(AXE2E, AnApplicationsFocusedWindowIsTheOneAboutToBeActiveWhileTheWindowManagerLags) {
  auto editor = launch({"--window", "--class", "editor,Editor", "--title", "A", "--window",
                        "--class", "editor,Editor", "--title", "B"});
  ASSERT_TRUE(editor);
  auto app = access->applicationElement(editor->pid());
  auto a = access->windowElement(editor->window(0)), b = access->windowElement(editor->window(1));
  ASSERT_EQ(a->setBool(ax::kFocused, true), AXError::success);
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == editor->window(0); }));
  ASSERT_TRUE(waitForQuiet(0.3));

  session->pauseWindowManager(true);
  ASSERT_EQ(b->performAction(ax::kRaise), AXError::success);
  ASSERT_EQ(a->performAction(ax::kRaise), AXError::success);
  session->pauseWindowManager(false);
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == editor->window(1); }));
  auto focused = app->readElement(ax::kFocusedWindow);
  ASSERT_TRUE(focused.ok());
  EXPECT_TRUE(axEqual(*focused.value, a));
  for (const AXElementRef& window : {b, a}) {
    if (!axEqual(window, *focused.value)) {
      ASSERT_EQ(window->performAction(ax::kRaise), AXError::success);
    }
  }
  ASSERT_EQ((*focused.value)->performAction(ax::kRaise), AXError::success);

  ASSERT_TRUE(waitForQuiet(1.0));
  EXPECT_EQ(desktop->activeWindow(), editor->window(0));
}

// Windows made as GTK and Qt make them: each application's windows in one
// window group, stamped with the time of the last input the application saw
// (none before any, 0 for one that asks not to be focused), on the window or
// on the hidden window its _NET_WM_USER_TIME_WINDOW names. After the user
// worked in another application's window, which the window manager saw and
// timed, our activation still focuses such a window, and our raise still
// brings it forward: focus-stealing prevention must not hold them back.
TEST_F(AXE2E, ActivatingAndRaisingReachWindowsMadeAsToolkitsMakeThem) {
  struct Kind {
    const char* name;
    std::vector<std::string> options;
  };
  const Kind kinds[] = {
      {"stamped at input", {"--group", "1", "--user-time", "input"}},
      {"stamped at input on a user-time window",
       {"--group", "1", "--user-time", "input", "--user-time-window", "1"}},
      {"asking not to be focused", {"--group", "1", "--user-time", "0"}},
      {"asking so on a user-time window",
       {"--group", "1", "--user-time", "0", "--user-time-window", "1"}},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::vector<std::string> args;
    for (const char* place : {"40,100", "500,100"}) {
      args.insert(args.end(),
                  {"--window", "--class", "editor,Editor", "--size", "400x300", "--pos", place});
      args.insert(args.end(), kind.options.begin(), kind.options.end());
    }
    auto editor = launch(args);
    auto viewer = launch({"--window", "--class", "viewer,Viewer", "--size", "400x300", "--pos",
                          "960,100", "--group", "1", "--user-time", "input"});
    ASSERT_TRUE(editor && viewer);
    const uint32_t main = editor->window(0), other = editor->window(1), view = viewer->window(0);
    ASSERT_TRUE(waitFor([&] {
      auto listed = session->managedWindows();
      return std::count(listed.begin(), listed.end(), main) &&
             std::count(listed.begin(), listed.end(), other) &&
             std::count(listed.begin(), listed.end(), view) && desktop->isClient(view);
    }));
    // The user works in the editor, then in the viewer.
    ASSERT_TRUE(session->clickIn(main));
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == main; }));
    ASSERT_TRUE(session->clickIn(view));
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == view; }));
    ASSERT_TRUE(waitForQuiet(0.3));
    // The window stamped before the viewer's (or with 0), and the one never stamped.
    for (uint32_t window : {main, other}) {
      desktop->activate(window);
      EXPECT_TRUE(waitFor([&] { return desktop->activeWindow() == window; }, 5))
          << "active: " << desktop->activeWindow();
      EXPECT_TRUE(comesToTop(window));
      ASSERT_TRUE(session->clickIn(view));
      ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == view; }));
      ASSERT_TRUE(waitForQuiet(0.3));
    }

    // (marco and xfwm4 raise a window only by activating it.)
    const std::string wm = windowManagerName();
    if (wm != "marco" && wm != "xfwm4") {
      for (uint32_t window : {main, other}) {
        desktop->raise(window);
        EXPECT_TRUE(comesToTop(window));
        EXPECT_EQ(desktop->activeWindow(), view);
      }
    }
    editor->quit();
    viewer->quit();
    ASSERT_TRUE(waitFor([&] {
      auto listed = session->managedWindows();
      return !std::count(listed.begin(), listed.end(), main) &&
             !std::count(listed.begin(), listed.end(), view);
    }));
  }
}

TEST_F(AXE2E, NamingAnApplicationsMainOrFocusedWindowActivatesThatWindow) {
  auto editor = launch({"--window", "--class", "editor,Editor", "--title", "A", "--window",
                        "--class", "editor,Editor", "--title", "B"});
  auto viewer = launch({"--window", "--class", "viewer,Viewer", "--title", "V"});
  ASSERT_TRUE(editor && viewer);
  auto app = access->applicationElement(editor->pid());
  auto a = access->windowElement(editor->window(0)), b = access->windowElement(editor->window(1));
  auto v = access->windowElement(viewer->window(0));

  ASSERT_EQ(app->setElement(ax::kFocusedWindow, a), AXError::success);
  ASSERT_TRUE(waitFor([&] { return a->readBool(ax::kFocused).value == true; }));
  ASSERT_EQ(app->setElement(ax::kMainWindow, b), AXError::success);
  ASSERT_TRUE(waitFor([&] { return b->readBool(ax::kMain).value == true; }));
  auto main = app->readElement(ax::kMainWindow);
  ASSERT_TRUE(main.ok());
  EXPECT_TRUE(axEqual(*main.value, b));

  // Another application's window, or a value that is no window, is refused.
  EXPECT_EQ(app->setElement(ax::kFocusedWindow, v), AXError::illegalArgument);
  EXPECT_EQ(app->setBool(ax::kMainWindow, true), AXError::illegalArgument);
  EXPECT_EQ(v->readBool(ax::kFocused).value, false);
}

// Restoring a window ("AXMinimized" written false) leaves the focus where it
// is, also after a restore that the window manager was slow to carry out (a
// loaded machine): slow is not ignored, and a restore by mapping the window
// would take the focus.
TEST_F(AXE2E, RestoringLeavesTheFocusAloneAfterTheWindowManagerWasSlow) {
  TESSELLON_E2E_SKIP_UNDER("fluxbox", "it focuses every window it deiconifies");
  auto editor = launch({"--window", "--class", "editor,Editor"});
  auto viewer = launch({"--window", "--class", "viewer,Viewer"});
  ASSERT_TRUE(editor && viewer);
  const uint32_t restored = editor->window(0), focused = viewer->window(0);
  desktop->activate(focused);
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == focused; }));
  auto element = access->windowElement(restored);
  for (bool slow : {true, false, false}) {
    SCOPED_TRACE(slow ? "slow" : "in time");
    ASSERT_EQ(element->setBool(ax::kMinimized, true), AXError::success);
    ASSERT_TRUE(waitFor([&] { return desktop->isMinimized(restored); }));
    ASSERT_TRUE(waitForWindowManager());
    if (slow) session->pauseWindowManager(true);
    ASSERT_EQ(element->setBool(ax::kMinimized, false), AXError::success);
    if (slow) {
      pumpFor(1.0);  // busy for longer than the backend gives it
      session->pauseWindowManager(false);
    }
    ASSERT_TRUE(waitFor([&] { return !desktop->isMinimized(restored); }));
    pumpFor(0.7);  // past the backend's own look at the restore
    ASSERT_TRUE(waitForWindowManager());
    EXPECT_EQ(desktop->activeWindow(), focused);
  }
}

TEST_F(AXE2E, SetsTheExactOuterFrameOnEitherMonitor) {
  auto client =
      launch({"--window", "--class", "editor,Editor", "--title", "Main", "--size", "500x400"});
  ASSERT_TRUE(client);
  auto w = access->windowElement(client->window(0));
  // The whole of LEFT that the program uses is its visible frame, which leaves
  // out icewm's taskbar (icewm moves a window off it); elsewhere the monitor.
  if (windowManagerName() == "icewm") {
    ASSERT_TRUE(waitFor([&] {
      auto list = screens->screens();
      return !list.empty() && list[0].visibleFrame != list[0].frame;
    })) << "the taskbar left out of LEFT";
  }
  const Rect visible = screens->screens().at(0).visibleFrame;  // bottom-left origin
  const int top = static_cast<int>(1080 - visible.maxY());
  const int height = static_cast<int>(visible.size.height);
  struct Case {
    Rect topLeftFrame;
    XRect expected;
  };
  const Case cases[] = {
      {Rect{100, 80, 800, 600}, XRect{100, 80, 800, 600}},                        // LEFT
      {Rect{0, double(top), 1920, double(height)}, XRect{0, top, 1920, height}},  // LEFT, whole
      {Rect{1920 + 40, 30, 640, 480}, XRect{1960, 30, 640, 480}},                 // RIGHT
      {Rect{2560, 512, 640, 512}, XRect{2560, 512, 640, 512}},  // RIGHT, bottom-right quarter
  };
  // The decorations are real: the client area is smaller than the frame.
  auto extents = session->cardinals(client->window(0), "_NET_FRAME_EXTENTS");
  ASSERT_TRUE(extents && extents->size() == 4);
  EXPECT_GT((*extents)[2], 0u);
  for (const auto& c : cases) {
    if (c.expected.x >= XSession::kRightMonitor.x) TESSELLON_E2E_SKIP_WHERE_RIGHT_IS_UNSEEN();
    ASSERT_EQ(w->setPoint(ax::kPosition, c.topLeftFrame.origin), AXError::success);
    ASSERT_EQ(w->setSize(ax::kSize, c.topLeftFrame.size), AXError::success);
    // Read back at once: the write updated the cache without waiting.
    EXPECT_EQ(axFrame(w), c.topLeftFrame);
    // And the real frame, decorations included, becomes exactly that.
    EXPECT_TRUE(waitFor([&] { return session->outerFrame(client->window(0)) == c.expected; }))
        << ::testing::PrintToString(session->outerFrame(client->window(0)));
    EXPECT_TRUE(waitFor([&] { return axFrame(w) == c.topLeftFrame; }));
  }
}

TEST_F(AXE2E, UnmaximizesBeforeMoving) {
  auto client = launch({"--window", "--class", "editor,Editor", "--size", "500x400"});
  ASSERT_TRUE(client);
  desktop->setStates(client->window(0), "_NET_WM_STATE_MAXIMIZED_VERT",
                     "_NET_WM_STATE_MAXIMIZED_HORZ", true);
  ASSERT_TRUE(waitFor(
      [&] { return session->hasState(client->window(0), "_NET_WM_STATE_MAXIMIZED_VERT"); }));
  auto w = access->windowElement(client->window(0));
  ASSERT_EQ(w->setPoint(ax::kPosition, Point{200, 100}), AXError::success);
  ASSERT_EQ(w->setSize(ax::kSize, Size{700, 500}), AXError::success);
  EXPECT_EQ(axFrame(w), Rect(200, 100, 700, 500));
  EXPECT_TRUE(waitFor(
      [&] { return !session->hasState(client->window(0), "_NET_WM_STATE_MAXIMIZED_VERT"); }));
  EXPECT_TRUE(waitFor([&] {
    return session->outerFrame(client->window(0)) == XRect{200, 100, 700, 500};
  })) << ::testing::PrintToString(session->outerFrame(client->window(0)));
  EXPECT_TRUE(waitFor([&] { return axFrame(w) == Rect(200, 100, 700, 500); }))
      << ::testing::PrintToString(axFrame(w));
}

// A window maximized for some time (the backend has read its maximized
// frame, which most window managers draw without side borders) gets the
// outer frame written all the same: the client size is worked out from the
// decorations it has once unmaximized, not the ones it had while maximized.
// Also when the window manager is slower to unmaximize than the write waits
// for: the write goes with the maximized window's extents, and is asked again
// with the ones the window has once unmaximized.
TEST_F(AXE2E, AWindowMaximizedForAWhileGetsTheOuterFrameWritten) {
  struct Case {
    const char* name;
    double unmaximizeWait;
  };
  for (const Case& c : {Case{"waiting for the unmaximizing", kUnmaximizeWait},
                        Case{"the write leaving before the unmaximizing is handled", 0}}) {
    SCOPED_TRACE(c.name);
    auto client = launch({"--window", "--class", "editor,Editor", "--size", "500x400"});
    ASSERT_TRUE(client);
    const uint32_t window = client->window(0);
    desktop->setStates(window, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                       true);
    ASSERT_TRUE(waitFor([&] { return session->hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT"); }));
    ASSERT_TRUE(waitForWindowManager());
    // The cache shows the maximized window as it is.
    ASSERT_TRUE(waitFor([&] {
      return desktop->hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
             desktop->outerFrame(window) == session->outerFrame(window);
    }));
    desktop->setUnmaximizeWait(c.unmaximizeWait);
    auto w = access->windowElement(window);
    ASSERT_EQ(w->setPoint(ax::kPosition, Point{200, 100}), AXError::success);
    ASSERT_EQ(w->setSize(ax::kSize, Size{700, 500}), AXError::success);
    EXPECT_TRUE(
        waitFor([&] { return !session->hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT"); }));
    ASSERT_TRUE(waitForWindowManager());
    EXPECT_TRUE(waitFor(
        [&] {
          return session->outerFrame(window) == XRect{200, 100, 700, 500};
        },
        3))
        << ::testing::PrintToString(session->outerFrame(window)) << " extents "
        << ::testing::PrintToString(session->cardinals(window, "_NET_FRAME_EXTENTS"));
    EXPECT_TRUE(waitFor([&] { return axFrame(w) == Rect(200, 100, 700, 500); }, 3))
        << text(axFrame(w));
  }
}

TEST_F(AXE2E, HonoursAndReportsTheMinimumSize) {
  auto client =
      launch({"--window", "--class", "editor,Editor", "--size", "600x500", "--min", "400x300"});
  ASSERT_TRUE(client);
  auto w = access->windowElement(client->window(0));
  ASSERT_EQ(w->setPoint(ax::kPosition, Point{50, 50}), AXError::success);
  ASSERT_EQ(w->setSize(ax::kSize, Size{200, 150}), AXError::success);
  auto extents = session->cardinals(client->window(0), "_NET_FRAME_EXTENTS").value();
  double minWidth = 400 + extents[0] + extents[1], minHeight = 300 + extents[2] + extents[3];
  // The size read back is the smallest the window accepts, frame included.
  auto size = w->readSize(ax::kSize);
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(*size.value, (Size{minWidth, minHeight}));
  EXPECT_EQ(desktop->minimumClientSize(client->window(0)), std::make_pair(400, 300));
  EXPECT_TRUE(waitFor([&] {
    auto real = session->outerFrame(client->window(0));
    return real && real->width == minWidth && real->height == minHeight;
  }));
  // Once the window manager has done it, the cache says the same.
  EXPECT_TRUE(waitFor([&] { return w->readSize(ax::kSize).value == Size{minWidth, minHeight}; }));
}

// A frame write that the window manager answers with another frame (the
// client's size hints) or with none (a full-screen window stays on its
// monitor): the frame read back at once is the one the window gets, and once
// the window manager has settled it is the window's real frame, also after
// the same frame is written again, which leaves the window as it was (openbox
// then sends no event at all).
TEST_F(AXE2E, TheFrameReadBackIsTheOneTheWindowGets) {
  using Sizes = std::pair<int, int>;
  struct Case {
    const char* name;
    std::vector<std::string> options;  // the e2e client's
    Rect written;                      // top-left program coordinates, decorations included
    // The client size the window gets for the one asked for; none: it stays
    // full screen on LEFT.
    std::function<Sizes(int, int)> clientSize;
  };
  const Case cases[] = {
      {"resize increments counted from the base size",
       {"--size", "404x306", "--base", "4x6", "--inc", "10x20"},
       Rect{100, 120, 613, 437},
       [](int w, int h) {
         return Sizes{4 + (w - 4) / 10 * 10, 6 + (h - 6) / 20 * 20};
       }},
      {"a maximum size",
       {"--size", "400x300", "--max", "500x400"},
       Rect{150, 90, 800, 600},
       [](int w, int h) {
         return Sizes{std::min(w, 500), std::min(h, 400)};
       }},
      {"full screen",
       {"--size", "400x300", "--fullscreen", "1"},
       Rect{100, 100, 600, 400},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--window", "--class", "editor,Editor"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto client = launch(args);
    ASSERT_TRUE(client);
    const uint32_t window = client->window(0);
    auto w = access->windowElement(window);
    ASSERT_TRUE(waitForWindowManager());
    Rect expected = programRect(XSession::kLeftMonitor);
    if (c.clientSize) {
      auto e = session->cardinals(window, "_NET_FRAME_EXTENTS").value_or(std::vector<uint32_t>{});
      ASSERT_EQ(e.size(), 4u);
      const int across = int(e[0] + e[1]), down = int(e[2] + e[3]);
      auto [width, height] =
          c.clientSize(int(c.written.size.width) - across, int(c.written.size.height) - down);
      expected = Rect{c.written.origin, Size{double(width + across), double(height + down)}};
    } else {
      ASSERT_TRUE(waitFor([&] { return axFrame(w) == expected; })) << text(axFrame(w));
    }
    for (int write = 1; write <= 2; ++write) {
      SCOPED_TRACE("write " + std::to_string(write));
      ASSERT_EQ(w->setPoint(ax::kPosition, c.written.origin), AXError::success);
      ASSERT_EQ(w->setSize(ax::kSize, c.written.size), AXError::success);
      EXPECT_EQ(text(axFrame(w)), text(expected)) << "read at once";
      ASSERT_TRUE(waitForWindowManager());
      EXPECT_EQ(text(serverFrame(window)), text(expected)) << "the window's real frame";
      EXPECT_EQ(text(axFrame(w)), text(expected)) << "read once settled";
    }
    client->quit();
  }
}

// The window is made full screen just before a frame write, and the backend
// has not yet seen it: the events that show the window on its monitor come
// from before the server took the write. The frame read once the window
// manager has settled is still the window's real one.
TEST_F(AXE2E, AFrameWrittenAsTheWindowGoesFullScreenIsReadBackAsItEnds) {
  auto client = launch({"--window", "--class", "editor,Editor", "--size", "400x300"});
  ASSERT_TRUE(client);
  const uint32_t window = client->window(0);
  auto w = access->windowElement(window);
  ASSERT_TRUE(waitForWindowManager());
  ASSERT_TRUE(client->command("fullscreen 0"));
  // The server has it full screen; the backend reads nothing meanwhile.
  ASSERT_TRUE(
      session->waitUntil([&] { return session->outerFrame(window) == XSession::kLeftMonitor; }));
  ASSERT_EQ(w->setPoint(ax::kPosition, Point{100, 100}), AXError::success);
  ASSERT_EQ(w->setSize(ax::kSize, Size{600, 400}), AXError::success);
  ASSERT_TRUE(waitForWindowManager());
  // openbox, metacity and icewm keep it on LEFT; fluxbox moves it.
  EXPECT_EQ(text(axFrame(w)), text(serverFrame(window)));
}

TEST_F(AXE2E, DeliversWindowNotifications) {
  auto client = launch({"--window", "--class", "editor,Editor", "--title", "One", "--window",
                        "--class", "editor,Editor", "--title", "Two", "--unmapped", "1"});
  ASSERT_TRUE(client);
  std::vector<std::pair<uint32_t, std::string>> seen;
  auto observer =
      access->createObserver(client->pid(), [&](const AXElementRef& e, const std::string& n) {
        seen.emplace_back(e->windowNumber().value_or(0), n);
      });
  ASSERT_TRUE(observer.ok());
  auto app = access->applicationElement(client->pid());
  auto one = access->windowElement(client->window(0));
  for (const char* n : {ax::kWindowCreated, ax::kFocusedWindowChanged})
    ASSERT_EQ((*observer.value)->addNotification(app, n), AXError::success);
  for (const char* n : {ax::kWindowMoved, ax::kWindowResized, ax::kWindowMiniaturized,
                        ax::kUIElementDestroyed, ax::kTitleChanged})
    ASSERT_EQ((*observer.value)->addNotification(one, n), AXError::success);
  EXPECT_EQ((*observer.value)->addNotification(one, ax::kWindowMoved),
            AXError::notificationAlreadyRegistered);
  // X11 has no sheets: their notice cannot be registered.
  EXPECT_EQ((*observer.value)->addNotification(one, ax::kSheetCreated),
            AXError::notificationUnsupported);
  (*observer.value)->scheduleOnMainLoop();

  auto saw = [&](uint32_t window, const std::string& name) {
    return std::find(seen.begin(), seen.end(), std::make_pair(window, name)) != seen.end();
  };
  one->setPoint(ax::kPosition, Point{300, 200});
  ASSERT_TRUE(waitFor([&] { return saw(client->window(0), ax::kWindowMoved); }));
  one->setSize(ax::kSize, Size{640, 480});
  ASSERT_TRUE(waitFor([&] { return saw(client->window(0), ax::kWindowResized); }));
  ASSERT_TRUE(client->command("title 0 Renamed"));
  ASSERT_TRUE(waitFor([&] { return saw(client->window(0), ax::kTitleChanged); }));

  ASSERT_TRUE(client->command("map 1"));
  ASSERT_TRUE(waitFor([&] { return saw(client->window(1), ax::kWindowCreated); }));
  access->windowElement(client->window(1))->setBool(ax::kFocused, true);
  ASSERT_TRUE(waitFor([&] { return saw(client->window(1), ax::kFocusedWindowChanged); }));

  ASSERT_EQ(one->setBool(ax::kMinimized, true), AXError::success);
  ASSERT_TRUE(waitFor([&] { return saw(client->window(0), ax::kWindowMiniaturized); }));
  EXPECT_EQ(one->readBool(ax::kMinimized).value, true);

  ASSERT_TRUE(client->command("destroy 0"));
  ASSERT_TRUE(waitFor([&] { return saw(client->window(0), ax::kUIElementDestroyed); }));
  // A destroyed window's element still tells whose it was, as its number.
  EXPECT_EQ(one->read(ax::kRole).error, AXError::invalidElement);
  EXPECT_EQ(one->pid(), client->pid());
  EXPECT_EQ(one->windowNumber(), client->window(0));

  // Once unscheduled, nothing more arrives.
  (*observer.value)->unscheduleFromMainLoop();
  size_t before = seen.size();
  auto two = access->windowElement(client->window(1));
  two->setPoint(ax::kPosition, Point{10, 10});
  waitFor([] { return false; }, 0.3);
  EXPECT_EQ(seen.size(), before);
}

// An application is hidden when it is hidden ("AXHidden", as the workspace's
// hide), not when its windows are all minimized, and shows again with the
// first of its windows back; other applications' windows tell nothing.
TEST_F(AXE2E, AnApplicationIsHiddenByHidingAndShownByItsOwnWindowsOnly) {
  auto editor = launch({"--window", "--class", "editor,Editor", "--title", "Notes"});
  auto viewer = launch({"--window", "--class", "viewer,Viewer", "--title", "Picture"});
  ASSERT_TRUE(editor && viewer);
  std::vector<std::string> seen;
  auto observer = access->createObserver(
      editor->pid(), [&](const AXElementRef&, const std::string& n) { seen.push_back(n); });
  ASSERT_TRUE(observer.ok());
  auto app = access->applicationElement(editor->pid());
  for (const char* n : {ax::kApplicationHidden, ax::kApplicationShown})
    ASSERT_EQ((*observer.value)->addNotification(app, n), AXError::success);
  (*observer.value)->scheduleOnMainLoop();

  auto minimize = [&](uint32_t window, bool on) {
    ASSERT_EQ(access->windowElement(window)->setBool(ax::kMinimized, on), AXError::success);
    ASSERT_TRUE(waitFor([&] { return desktop->isMinimized(window) == on; }));
  };
  minimize(viewer->window(0), true);
  minimize(viewer->window(0), false);
  minimize(editor->window(0), true);
  EXPECT_EQ(app->readBool(ax::kHidden).value, false);
  minimize(editor->window(0), false);
  ASSERT_TRUE(waitForQuiet(0.3));
  EXPECT_TRUE(seen.empty()) << ::testing::PrintToString(seen);

  ASSERT_EQ(app->setBool(ax::kHidden, true), AXError::success);
  ASSERT_TRUE(waitFor([&] { return desktop->isMinimized(editor->window(0)); }));
  EXPECT_EQ(app->readBool(ax::kHidden).value, true);
  minimize(editor->window(0), false);
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }));
  EXPECT_EQ(app->readBool(ax::kHidden).value, false);
  waitFor([] { return false; }, 0.3);  // anything more on its way arrives
  EXPECT_EQ(seen, (std::vector<std::string>{ax::kApplicationHidden, ax::kApplicationShown}));
}

}  // namespace
}  // namespace tessellon::testing::e2e
