// The window cache and the requests of the X11 desktop: reads served without
// a round trip, writes that never wait for the window manager, whole frames
// in one message, minimum sizes, and the stacking order of the root's
// children. Under openbox, and under a stand-in window manager on the test's
// own connection that records what it is sent and answers nothing.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <string_view>
#include <thread>

#include "e2e_fixture.h"
#include "platform/x11/x11_ax.h"
#include "platform/x11/x11_desktop_tracked.h"
#include "platform/x11/x11_screens.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"

namespace tessellon::testing::e2e {
namespace {

using namespace std::string_view_literals;  // "..."sv: a literal's bytes, its NULs included
using Clock = std::chrono::steady_clock;

constexpr uint32_t kMoveResizeAllValues = 0xf00;  // x, y, width and height given
constexpr uint32_t kSourcePagerBits = 2u << 12;

// Runs `call` and returns how long it took, in seconds.
double timed(const std::function<void()>& call) {
  auto start = Clock::now();
  call();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class DesktopFixture : public E2ETest {
 protected:
  void startBackend() {
    screens = std::make_shared<X11Screens>(x);
    desktop = std::make_shared<X11Desktop>(x, screens);
    access = std::make_shared<X11Accessibility>(desktop);
    server = std::make_shared<X11WindowServer>(desktop);
  }
  void TearDown() override {
    server.reset();
    access.reset();
    desktop.reset();
    screens.reset();
    E2ETest::TearDown();
  }
  Rect axFrame(const AXElementRef& e) {
    auto p = e->readPoint(ax::kPosition);
    auto s = e->readSize(ax::kSize);
    if (!p.ok() || !s.ok()) return Rect{-1, -1, -1, -1};
    return Rect{*p.value, *s.value};
  }
  std::vector<uint32_t> frontToBack() {
    std::vector<uint32_t> numbers;
    for (const auto& info :
         server->windowList(kWindowListOnScreenOnly, 0).value_or(std::vector<WindowInfo>{}))
      numbers.push_back(info.windowNumber);
    return numbers;
  }

  std::shared_ptr<X11Screens> screens;
  std::shared_ptr<X11Desktop> desktop;
  std::shared_ptr<X11Accessibility> access;
  std::shared_ptr<X11WindowServer> server;
};

// ---- Under openbox ----------------------------------------------------------

class DesktopE2E : public DesktopFixture {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    if (!HasFatalFailure()) startBackend();
  }
};

TEST_F(DesktopE2E, TheWindowListAndWindowReadsCostNoRoundTrip) {
  auto editor = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--title", "Main", "--window", "--class",
                 "editor,Editor", "--title", "Find", "--type", "dialog"});
  auto viewer =
      launchTracked(*desktop, {"--window", "--class", "viewer,Viewer", "--title", "Picture"});
  ASSERT_TRUE(editor && viewer);
  auto main = access->windowElement(editor->window(0));
  ASSERT_EQ(main->setPoint(ax::kPosition, Point{120, 90}), AXError::success);
  ASSERT_TRUE(waitFor([&] {
    auto real = session->outerFrame(editor->window(0));
    return real && real->x == 120 && real->y == 90 &&
           desktop->outerFrame(editor->window(0)) == *real;
  }));

  uint64_t before = x->roundTrips();
  auto list = server->windowList(kWindowListOnScreenOnly | kWindowListExcludeDesktopElements, 0);
  auto all = server->windowList(0, 0);
  auto title = main->readString(ax::kTitle);
  auto subrole = access->windowElement(editor->window(1))->readString(ax::kSubrole);
  Rect frame = axFrame(main);
  auto windows = access->applicationElement(editor->pid())->readElements(ax::kWindows);
  auto minimized = main->readBool(ax::kMinimized);
  EXPECT_EQ(x->roundTrips(), before);

  ASSERT_TRUE(list && all && windows.ok());
  EXPECT_EQ(list->size(), 3u);
  EXPECT_EQ(windows.value->size(), 2u);
  EXPECT_EQ(title.value, "Main");
  EXPECT_EQ(subrole.value, ax::kSubroleDialog);
  EXPECT_EQ(minimized.value, false);
  auto real = session->outerFrame(editor->window(0)).value();
  EXPECT_EQ(frame,
            (Rect{120, 90, static_cast<double>(real.width), static_cast<double>(real.height)}));
  for (const auto& info : *list) {
    if (info.windowNumber != editor->window(0)) continue;
    EXPECT_EQ(info.name, "Main");
    EXPECT_EQ(info.ownerPid, editor->pid());
    EXPECT_EQ(info.bounds, frame);
  }
  // A title change reaches the cache through its property event.
  ASSERT_TRUE(editor->command("title 0 Renamed"));
  EXPECT_TRUE(waitFor([&] { return main->readString(ax::kTitle).value == "Renamed"; }));
}

// Titles and classes reach the program as UTF-8 whatever a client wrote:
// invalid UTF-8, COMPOUND_TEXT, a Latin-1 class.
// Every atom the backend names is interned when the connection opens,
// the compositing manager's selection of our screen too.
TEST_F(DesktopE2E, AtomsNamedLaterCostNoRoundTrip) {
  const uint64_t before = x->roundTrips();
  EXPECT_NE(x->atom(x->compositingSelectionName()), static_cast<xcb_atom_t>(XCB_ATOM_NONE));
  EXPECT_NE(x->atom("_NET_WM_STATE_HIDDEN"), static_cast<xcb_atom_t>(XCB_ATOM_NONE));
  EXPECT_EQ(x->roundTrips(), before);
  EXPECT_EQ(x->compositingSelectionName(), "_NET_WM_CM_S" + std::to_string(x->screenNumber()));
}

TEST_F(DesktopE2E, TitlesAndClassesOfAnyEncodingReadAsUtf8) {
  auto client = launchTracked(*desktop, {"--window", "--class", "tool,Tool", "--title", "Plain"});
  ASSERT_TRUE(client);
  const uint32_t w = client->window(0);
  xcb_connection_t* c = session->connection();
  auto set = [&](const char* property, const char* type, std::string_view bytes) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, session->atom(property), session->atom(type),
                        8, static_cast<uint32_t>(bytes.size()), bytes.data());
    xcb_flush(c);
  };
  auto title = [&] { return access->windowElement(w)->readString(ax::kTitle).value; };

  set("_NET_WM_NAME", "UTF8_STRING", "Bad \xE9");
  EXPECT_TRUE(waitFor([&] { return desktop->title(w) == "Bad \xEF\xBF\xBD"; }));
  EXPECT_EQ(title(), "Bad \xEF\xBF\xBD");

  // Without _NET_WM_NAME the title is WM_NAME's, here as Xlib writes text
  // that Latin-1 cannot hold.
  xcb_delete_property(c, w, session->atom("_NET_WM_NAME"));
  set("WM_NAME", "COMPOUND_TEXT", "Caf\xE9 \x1B%G\xE2\x82\xAC\x1B%@");
  EXPECT_TRUE(waitFor([&] { return desktop->title(w) == "Caf\xC3\xA9 \xE2\x82\xAC"; }));
  EXPECT_EQ(title(), "Caf\xC3\xA9 \xE2\x82\xAC");
  // Plain STRING is Latin-1.
  set("WM_NAME", "STRING", "Na\xEFve");
  EXPECT_TRUE(waitFor([&] { return desktop->title(w) == "Na\xC3\xAFve"; }));

  set("WM_CLASS", "STRING", "caf\xE9\0Caf\xE9\0"sv);
  auto latin1 = std::make_pair(std::string("caf\xC3\xA9"), std::string("Caf\xC3\xA9"));
  EXPECT_TRUE(waitFor([&] { return desktop->wmClass(w) == latin1; }));
  X11Workspace workspace(desktop);
  auto apps = workspace.runningApplications();
  auto app = std::find_if(apps.begin(), apps.end(), [&](const RunningApplication& a) {
    return a.processIdentifier == client->pid();
  });
  ASSERT_NE(app, apps.end());
  EXPECT_EQ(app->localizedName, "Caf\xC3\xA9");

  // UTF-8 in WM_CLASS, as many clients write it, stands.
  set("WM_CLASS", "STRING", "\xC3\xA9t\xC3\xA9\0\xC3\x89t\xC3\xA9\0"sv);
  auto utf8 = std::make_pair(std::string("\xC3\xA9t\xC3\xA9"), std::string("\xC3\x89t\xC3\xA9"));
  EXPECT_TRUE(waitFor([&] { return desktop->wmClass(w) == utf8; }));
}

TEST_F(DesktopE2E, WritesReturnAtOnceAndTheWindowManagerCatchesUp) {
  auto client =
      launchTracked(*desktop, {"--window", "--class", "editor,Editor", "--size", "500x400"});
  ASSERT_TRUE(client);
  auto w = access->windowElement(client->window(0));
  double slowest = 0;
  uint64_t before = x->roundTrips();
  slowest = std::max(slowest, timed([&] { w->setPoint(ax::kPosition, Point{300, 200}); }));
  slowest = std::max(slowest, timed([&] { w->setSize(ax::kSize, Size{640, 480}); }));
  // Read back at once: the cache holds what was asked for.
  slowest = std::max(slowest, timed([&] { EXPECT_EQ(axFrame(w), (Rect{300, 200, 640, 480})); }));
  slowest = std::max(slowest, timed([&] { w->performAction(ax::kRaise); }));
  slowest = std::max(slowest, timed([&] { w->setBool(ax::kFocused, true); }));
  EXPECT_EQ(x->roundTrips(), before);
  EXPECT_LT(slowest, 0.1);
  const XRect moved{300, 200, 640, 480};
  ASSERT_TRUE(waitFor([&] { return session->outerFrame(client->window(0)) == moved; }));
  EXPECT_TRUE(waitFor([&] { return desktop->outerFrame(client->window(0)) == moved; }));

  // A position alone keeps the size the window has.
  w->setPoint(ax::kPosition, Point{40, 30});
  const XRect shifted{40, 30, 640, 480};
  EXPECT_EQ(axFrame(w), (Rect{40, 30, 640, 480}));
  ASSERT_TRUE(waitFor([&] { return session->outerFrame(client->window(0)) == shifted; }));
  EXPECT_TRUE(waitFor([&] { return desktop->outerFrame(client->window(0)) == shifted; }));
}

// A layout places a window by writing its position and its size one after
// the other (in either order): the window manager gets one frame, so the
// window never passes through the frame in between (the new position at the
// old size, or the reverse), where a read could find it and take that size
// for one the window insists on.
TEST_F(DesktopE2E, APositionAndASizeWrittenTogetherMoveTheFrameOnce) {
  auto client = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--size", "500x400", "--pos", "100,50"});
  ASSERT_TRUE(client);
  const uint32_t w = client->window(0);
  ASSERT_TRUE(waitForQuiet(0.3));
  // Another connection sees every change of the window manager's frame.
  xcb_connection_t* watch = xcb_connect(session->display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(watch));
  struct Closer {
    xcb_connection_t* c;
    ~Closer() { xcb_disconnect(c); }
  } closer{watch};
  xcb_window_t frame = w;
  for (;;) {
    auto* tree = xcb_query_tree_reply(watch, xcb_query_tree(watch, frame), nullptr);
    ASSERT_TRUE(tree);
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    if (parent == session->root()) break;
    frame = parent;
  }
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(watch, session->root(), XCB_CW_EVENT_MASK, &mask);
  auto frameGeometry = [&] {
    auto* g = xcb_get_geometry_reply(watch, xcb_get_geometry(watch, frame), nullptr);
    XRect r{-1, -1, -1, -1};
    if (g) r = XRect{g->x, g->y, g->width, g->height};
    std::free(g);
    return r;
  };
  auto element = access->windowElement(w);
  const struct {
    const char* what;
    bool positionFirst;
    Point position;
    Size size;
  } cases[] = {{"position first", true, {300, 200}, {640, 480}},
               {"size first", false, {120, 60}, {420, 300}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const XRect before = frameGeometry();  // also: the watch has its events selected
    if (c.positionFirst) element->setPoint(ax::kPosition, c.position);
    element->setSize(ax::kSize, c.size);
    if (!c.positionFirst) element->setPoint(ax::kPosition, c.position);
    const XRect wanted{static_cast<int>(c.position.x), static_cast<int>(c.position.y),
                       static_cast<int>(c.size.width), static_cast<int>(c.size.height)};
    ASSERT_TRUE(waitFor([&] { return session->outerFrame(w) == wanted; }));
    ASSERT_TRUE(session->waitForWindowManager([&] { pump(); }));
    const XRect after = frameGeometry();
    int moves = 0;
    while (xcb_generic_event_t* e = xcb_poll_for_event(watch)) {
      auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(e);
      if ((e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY && configure->window == frame) {
        const XRect seen{configure->x, configure->y, configure->width, configure->height};
        EXPECT_TRUE(seen == before || seen == after)
            << seen.x << "," << seen.y << " " << seen.width << "x" << seen.height;
        moves += seen == after ? 1 : 0;
      }
      std::free(e);
    }
    EXPECT_GE(moves, 1);
  }
}

TEST_F(DesktopE2E, WindowTypesOfNoKnownNameCostNoRoundTrip) {
  auto client = launchTracked(*desktop, {"--window", "--class", "tool,Tool", "--title", "Tool"});
  ASSERT_TRUE(client);
  const uint32_t w = client->window(0);
  // None, an id no atom has, an atom that names no type, and then a dialog.
  const uint32_t types[] = {XCB_ATOM_NONE, 0x1fffff00, session->atom("TESSELLON_NOT_A_WINDOW_TYPE"),
                            session->atom("_NET_WM_WINDOW_TYPE_DIALOG")};
  xcb_change_property(session->connection(), XCB_PROP_MODE_REPLACE, w,
                      session->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 4, types);
  xcb_flush(session->connection());
  ASSERT_TRUE(waitFor([&] { return desktop->windowType(w) == "DIALOG"; }));

  uint64_t before = x->roundTrips();
  EXPECT_EQ(desktop->windowType(w), "DIALOG");
  EXPECT_EQ(access->windowElement(w)->readString(ax::kSubrole).value, ax::kSubroleDialog);
  auto list = server->windowList(kWindowListOnScreenOnly | kWindowListExcludeDesktopElements, 0);
  EXPECT_EQ(x->roundTrips(), before);
  ASSERT_TRUE(list);
  EXPECT_TRUE(std::any_of(list->begin(), list->end(),
                          [&](const WindowInfo& info) { return info.windowNumber == w; }));
}

TEST_F(DesktopE2E, AWindowWithoutAProcessIdIsKnownByItsClientsProcess) {
  auto client = launchTracked(*desktop, {"--window", "--class", "plain,Plain", "--pid", "none"});
  ASSERT_TRUE(client);
  EXPECT_EQ(desktop->pidOf(client->window(0)), client->pid());
}

TEST_F(DesktopE2E, StackingFollowsTheServerWhenAnOlderWindowIsRaised) {
  TESSELLON_E2E_SKIP_WHERE_RAISING_ACTIVATES();
  auto a = launchTracked(*desktop, {"--window", "--class", "a,A", "--title", "A"});
  auto b = launchTracked(*desktop, {"--window", "--class", "b,B", "--title", "B"});
  auto c = launchTracked(*desktop, {"--window", "--class", "c,C", "--title", "C"});
  ASSERT_TRUE(a && b && c);
  ASSERT_TRUE(waitFor([&] { return desktop->stacking().back() == c->window(0); }));
  // The window manager gives the new windows the focus as it gets to them;
  // an activation after the raise may rightly cover it, and a raise the
  // window manager ignored is then not sent again, so the test raises once
  // the focus has settled.
  ASSERT_TRUE(session->waitForWindowManager([&] { pump(); }));
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == session->activeWindow(); }));
  desktop->raise(a->window(0));
  ASSERT_TRUE(waitFor([&] { return desktop->stacking().back() == a->window(0); }));
  EXPECT_EQ(frontToBack().front(), a->window(0));
  auto stack = desktop->stacking();
  EXPECT_EQ(stack, (std::vector<xcb_window_t>{b->window(0), c->window(0), a->window(0)}));
}

// A window its application closes (destroys, or withdraws as ICCCM asks and
// toolkits do: unmapped, with a synthetic UnmapNotify to the root) leaves
// with no restore, minimizing or move announced on its way out, though the
// window manager clears its state and frame as it lets go.
// An application hidden through hideApplication stays hidden, and unhiding it
// restores the window the hiding minimized.
TEST_F(DesktopE2E, AWindowItsApplicationClosesLeavesWithoutARestoreOrAMove) {
  const struct {
    const char* how;
    const char* command;
    bool hidden;
  } cases[] = {
      {"destroyed while hidden", "destroy 1", true},
      {"withdrawn while hidden", "withdraw 1", true},
      {"withdrawn while shown", "withdraw 1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    auto app = launchTracked(*desktop, {"--window", "--class", "ed,Ed", "--title", "One",
                                        "--window", "--class", "ed,Ed", "--title", "Two"});
    ASSERT_TRUE(app);
    const uint32_t kept = app->window(0), closed = app->window(1);
    const int32_t pid = desktop->pidOf(kept);
    ASSERT_GT(pid, 0);
    if (c.hidden) {
      ASSERT_TRUE(desktop->hideApplication(pid));
      ASSERT_TRUE(waitFor([&] { return desktop->isHidden(pid); }));
    }
    ASSERT_TRUE(waitForQuiet(0.3));
    std::vector<DesktopEvent> seen;
    const int token = desktop->subscribe([&](const DesktopEvent& e) { seen.push_back(e); });
    ASSERT_TRUE(app->command(c.command));
    ASSERT_TRUE(waitFor([&] { return !desktop->isClient(closed); }));
    ASSERT_TRUE(waitForQuiet(0.5));
    desktop->unsubscribe(token);
    for (const DesktopEvent& e : seen) {
      EXPECT_NE(e.type, DesktopEventType::applicationShown);
      if (e.window != closed) continue;
      for (auto never : {DesktopEventType::windowMoved, DesktopEventType::windowResized,
                         DesktopEventType::windowMinimized, DesktopEventType::windowDeminimized})
        EXPECT_NE(e.type, never);
    }
    if (c.hidden) {
      EXPECT_TRUE(desktop->isMinimized(kept));
      EXPECT_TRUE(desktop->isHidden(pid));
      EXPECT_TRUE(desktop->unhideApplication(pid));
      EXPECT_TRUE(waitFor([&] { return !desktop->isMinimized(kept); }));
    }
    app->quit();
    ASSERT_TRUE(waitFor([&] { return !desktop->isClient(kept); }));
  }
}

// A window on a desktop not shown whose states all go while it is there (a
// pager drops its "above"; fluxbox then deletes _NET_WM_STATE, and keeps the
// client unmapped there) is no window its client withdraws: hiding its
// application minimizes it like the others, and the application counts as
// hidden.
TEST_F(DesktopE2E, AWindowWhoseStatesGoOnADesktopNotShownIsStillMinimizedWithItsApplication) {
  auto app = launchTracked(*desktop, {"--window", "--class", "ed,Ed", "--title", "Here", "--window",
                                      "--class", "ed,Ed", "--title", "There"});
  ASSERT_TRUE(app);
  const uint32_t here = app->window(0), there = app->window(1);
  const int32_t pid = desktop->pidOf(here);
  ASSERT_GT(pid, 0);
  const std::string id = std::to_string(there);
  ASSERT_EQ(session->run({"wmctrl", "-i", "-r", id, "-b", "add,above"}), 0);
  ASSERT_TRUE(waitFor([&] { return desktop->hasState(there, "_NET_WM_STATE_ABOVE"); }));
  ASSERT_TRUE(app->command("desktop 1 1"));
  ASSERT_TRUE(waitFor([&] { return !desktop->isOnCurrentDesktop(there); }));
  ASSERT_TRUE(waitForQuiet(0.3));
  ASSERT_EQ(session->run({"wmctrl", "-i", "-r", id, "-b", "remove,above"}), 0);
  ASSERT_TRUE(waitFor([&] { return !desktop->hasState(there, "_NET_WM_STATE_ABOVE"); }));
  ASSERT_TRUE(waitForQuiet(0.3));

  ASSERT_TRUE(desktop->hideApplication(pid));
  EXPECT_TRUE(waitFor([&] { return desktop->isMinimized(here) && desktop->isMinimized(there); }));
  EXPECT_TRUE(waitFor([&] { return desktop->isHidden(pid); }));
  app->quit();
}

// ---- On a server without X-Resource -----------------------------------------

class NoResourceDesktopE2E : public DesktopFixture {
 protected:
  void SetUp() override {
    options.disabledExtensions = {"X-Resource"};
    E2ETest::SetUp();
    if (!HasFatalFailure()) startBackend();
  }
};

TEST_F(NoResourceDesktopE2E, AWindowWithoutAProcessIdIsTrackedWithNone) {
  ASSERT_FALSE(x->hasResourceExtension());
  auto plain = launchTracked(*desktop, {"--window", "--class", "plain,Plain", "--pid", "none"});
  ASSERT_TRUE(plain);
  EXPECT_EQ(desktop->pidOf(plain->window(0)), 0);
  // The connection goes on serving.
  auto other = launchTracked(*desktop, {"--window", "--class", "other,Other"});
  ASSERT_TRUE(other);
  EXPECT_EQ(desktop->pidOf(other->window(0)), other->pid());
  EXPECT_FALSE(x->hasError());
}

// ---- Under a stand-in window manager ---------------------------------------

// Holds the substructure redirect on the test's connection, announces the
// given _NET_SUPPORTED with its check window, maps and lists the windows it is given, restacks
// them on request of the test, and records every client message sent to the
// root. It answers no request: nothing the backend does may wait for it.
class StandInWindowManager {
 public:
  // `namesItselfLater`: the check window is named on the root only, and
  // names itself once nameItself is called (openbox writes the two in that
  // order).
  StandInWindowManager(XSession& session, const std::vector<std::string>& supported,
                       bool namesItselfLater = false)
      : s_(session), c_(xcb_connect(session.display().c_str(), nullptr)) {
    xcb_connection_t* c = c_;
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    auto error = xcb_request_check(
        c, xcb_change_window_attributes_checked(c, s_.root(), XCB_CW_EVENT_MASK, &mask));
    ok_ = error == nullptr;
    std::free(error);
    std::vector<xcb_atom_t> atoms;
    for (const auto& name : supported) atoms.push_back(s_.atom(name));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, s_.root(), s_.atom("_NET_SUPPORTED"),
                        XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()), atoms.data());
    // Its check window, naming itself, as every EWMH window manager has.
    check_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, check_, s_.root(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (!namesItselfLater) nameItself();
    announceAgain();
    // Announced before the backend starts, as a running window manager has:
    // the backend reads the announcement on its own connection at once.
    syncConnection(c);
  }
  ~StandInWindowManager() { xcb_disconnect(c_); }
  bool ok() const { return ok_; }

  void setList(const char* property, const std::vector<uint32_t>& windows) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, s_.root(), s_.atom(property), XCB_ATOM_WINDOW,
                        32, static_cast<uint32_t>(windows.size()), windows.data());
    xcb_flush(c_);
  }
  // Maps the windows and lists them, oldest first, in both client lists.
  void manage(const std::vector<uint32_t>& windows) {
    for (uint32_t w : windows) xcb_map_window(c_, w);
    setList("_NET_CLIENT_LIST", windows);
    setList("_NET_CLIENT_LIST_STACKING", windows);
  }
  void raise(uint32_t window) {
    uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c_);
  }
  void setText(uint32_t window, const char* property, const std::string& text) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, s_.atom(property),
                        s_.atom("UTF8_STRING"), 8, static_cast<uint32_t>(text.size()), text.data());
    xcb_flush(c_);
  }
  void moveTo(uint32_t window, int32_t x, int32_t y) {
    const uint32_t position[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    xcb_flush(c_);
  }
  void resize(uint32_t window, uint32_t width, uint32_t height) {
    const uint32_t size[] = {width, height};
    xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(c_);
  }
  void sync() { syncConnection(c_); }
  // A plain top-level window of this connection; `id` takes one of its ids again.
  uint32_t createWindow(const std::string& title, uint32_t id = 0) {
    uint32_t w = id ? id : xcb_generate_id(c_);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, s_.root(), 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    setText(w, "_NET_WM_NAME", title);
    return w;
  }
  void setCardinal(uint32_t window, const char* property, uint32_t value) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, s_.atom(property), XCB_ATOM_CARDINAL, 32,
                        1, &value);
    xcb_flush(c_);
  }
  void setPid(uint32_t window, uint32_t pid) { setCardinal(window, "_NET_WM_PID", pid); }
  void destroy(uint32_t window) {
    xcb_destroy_window(c_, window);
    xcb_flush(c_);
  }
  // One frame of its own holding `clients` (tabs, as fluxbox makes them), at
  // (x, y), the clients 20 pixels down; returns the frame.
  uint32_t frameTogether(const std::vector<uint32_t>& clients, int16_t x, int16_t y) {
    uint32_t frame = xcb_generate_id(c_);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, frame, s_.root(), x, y, 640, 500, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    for (uint32_t client : clients) xcb_reparent_window(c_, client, frame, 0, 20);
    xcb_map_window(c_, frame);
    xcb_flush(c_);
    return frame;
  }
  // A chain of `depth` mapped windows, the first a child of the root at
  // (700, 500), each inside the one before (a frame that nests its client in
  // a window of its own, as icewm does); outermost first.
  std::vector<uint32_t> nest(int depth) {
    std::vector<uint32_t> chain;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    uint32_t parent = s_.root();
    for (int i = 0; i < depth; ++i) {
      uint32_t w = xcb_generate_id(c_);
      const int16_t at = i == 0 ? 700 : 2;
      xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent, at, static_cast<int16_t>(at - 200),
                        400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
                        nullptr);
      xcb_map_window(c_, w);
      chain.push_back(w);
      parent = w;
    }
    xcb_flush(c_);
    return chain;
  }
  // Puts `window` into `parent`, or back on the root when 0.
  void reparent(uint32_t window, uint32_t parent) {
    xcb_reparent_window(c_, window, parent ? parent : s_.root(), 5, 5);
    xcb_flush(c_);
  }
  void unmap(uint32_t window) {
    xcb_unmap_window(c_, window);
    xcb_flush(c_);
  }
  // A DestroyNotify the server never made, as any client can send one.
  void sendForgedDestroy(uint32_t window) {
    char event[32] = {};
    xcb_destroy_notify_event_t e{};
    e.response_type = XCB_DESTROY_NOTIFY;
    e.event = s_.root();
    e.window = window;
    std::memcpy(event, &e, sizeof e);
    xcb_send_event(c_, 0, s_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, event);
    xcb_flush(c_);
  }
  void setCardinals(uint32_t window, const char* property, const std::vector<uint32_t>& values) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, s_.atom(property), XCB_ATOM_CARDINAL, 32,
                        static_cast<uint32_t>(values.size()), values.data());
    xcb_flush(c_);
  }
  void setStates(uint32_t window, const std::vector<std::string>& states) {
    std::vector<xcb_atom_t> atoms;
    for (const auto& name : states) atoms.push_back(s_.atom(name));
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, s_.atom("_NET_WM_STATE"), XCB_ATOM_ATOM,
                        32, static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(c_);
  }
  // Writes its check window's own _NET_SUPPORTING_WM_CHECK.
  void nameItself() {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, check_, s_.atom("_NET_SUPPORTING_WM_CHECK"),
                        XCB_ATOM_WINDOW, 32, 1, &check_);
    xcb_flush(c_);
  }
  // Writes its check window to the root again, as a running window manager may.
  void announceAgain() {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, s_.root(), s_.atom("_NET_SUPPORTING_WM_CHECK"),
                        XCB_ATOM_WINDOW, 32, 1, &check_);
    xcb_flush(c_);
  }
  // The configure requests of windows it does not manage, not yet passed on.
  size_t configureRequestsWaiting() {
    receive();
    return configureRequests_.size();
  }
  // Passes them on to the server as asked, as every window manager does.
  void passConfigureRequestsOn() {
    receive();
    for (const auto& r : configureRequests_) {
      std::vector<uint32_t> values;
      if (r.value_mask & XCB_CONFIG_WINDOW_X) values.push_back(static_cast<uint32_t>(r.x));
      if (r.value_mask & XCB_CONFIG_WINDOW_Y) values.push_back(static_cast<uint32_t>(r.y));
      if (r.value_mask & XCB_CONFIG_WINDOW_WIDTH) values.push_back(r.width);
      if (r.value_mask & XCB_CONFIG_WINDOW_HEIGHT) values.push_back(r.height);
      xcb_configure_window(c_, r.window,
                           r.value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                           XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT),
                           values.data());
    }
    configureRequests_.clear();
    xcb_flush(c_);
  }
  // The client messages of `type` received so far.
  std::vector<xcb_client_message_event_t> messages(const std::string& type) {
    receive();
    std::vector<xcb_client_message_event_t> result;
    for (const auto& m : received_)
      if (m.type == s_.atom(type)) result.push_back(m);
    return result;
  }

 private:
  void receive() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      const uint8_t type = e->response_type & 0x7f;
      if (type == XCB_CLIENT_MESSAGE)
        received_.push_back(*reinterpret_cast<xcb_client_message_event_t*>(e));
      else if (type == XCB_CONFIGURE_REQUEST)
        configureRequests_.push_back(*reinterpret_cast<xcb_configure_request_event_t*>(e));
      std::free(e);
    }
  }

  XSession& s_;
  xcb_connection_t* c_;  // its own: the session's helpers drop the events of theirs
  bool ok_ = false;
  xcb_window_t check_ = 0;
  std::vector<xcb_client_message_event_t> received_;
  std::vector<xcb_configure_request_event_t> configureRequests_;
};

class StandInDesktopE2E : public DesktopFixture {
 protected:
  void SetUp() override {
    options.windowManager = false;
    E2ETest::SetUp();
    if (HasFatalFailure()) return;
    startWindowManager();
    ASSERT_TRUE(wm->ok());
    startBackend();
  }
  void startWindowManager(bool namesItselfLater = false) {
    // Announces a frame-extents request it never answers, as fluxbox does.
    wm = std::make_unique<StandInWindowManager>(
        *session,
        std::vector<std::string>{"_NET_SUPPORTED", "_NET_CLIENT_LIST", "_NET_MOVERESIZE_WINDOW",
                                 "_NET_WM_STATE", "_NET_RESTACK_WINDOW",
                                 "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS"},
        namesItselfLater);
  }
  bool canMoveWindows() { return desktop->wmSupports("_NET_MOVERESIZE_WINDOW"); }
  // Round trips enough for the backend to have read what was written before.
  // The server takes the stand-in's own writes first: it serves each
  // connection in its own turn, and a busy one may wait behind several of
  // the backend's round trips.
  void catchUp() {
    if (wm) wm->sync();
    for (int i = 0; i < 4; ++i) {
      x->sync();
      pump();
    }
  }
  // The windows of the activations the window manager has received, once caught up.
  std::vector<uint32_t> activationsAsked() {
    catchUp();
    std::vector<uint32_t> windows;
    for (const auto& m : wm->messages("_NET_ACTIVE_WINDOW")) windows.push_back(m.window);
    return windows;
  }
  void TearDown() override {
    wm.reset();
    DesktopFixture::TearDown();
  }
  std::unique_ptr<TestClient> manageClient(const std::vector<std::string>& args) {
    auto client = session->launch(args);
    if (!client) return client;
    managed.insert(managed.end(), client->windows().begin(), client->windows().end());
    wm->manage(managed);
    waitFor([&] {
      return std::all_of(managed.begin(), managed.end(),
                         [&](auto w) { return desktop->isClient(w); });
    });
    return client;
  }
  // One client with three unmapped windows titled A, B and C, managed.
  std::unique_ptr<TestClient> manageThreeWindows() {
    return manageClient({"--window", "--title", "A", "--unmapped", "1", "--window", "--title", "B",
                         "--unmapped", "1", "--window", "--title", "C", "--unmapped", "1"});
  }

  std::unique_ptr<StandInWindowManager> wm;
  std::vector<uint32_t> managed;
};

TEST_F(StandInDesktopE2E, AListedWindowLeavesOnlyWhenTheServerDestroysIt) {
  uint32_t w = wm->createWindow("First");
  wm->manage({w});
  ASSERT_TRUE(waitFor([&] { return desktop->isClient(w); }));

  // A forged DestroyNotify changes nothing.
  wm->sendForgedDestroy(w);
  wm->setText(w, "_NET_WM_NAME", "Still here");
  ASSERT_TRUE(waitFor([&] { return desktop->title(w) == "Still here"; }));
  EXPECT_TRUE(desktop->isClient(w));

  // The window goes and a new one takes its id before the list is read
  // again, which then names it as before: the new window is tracked.
  wm->destroy(w);
  EXPECT_EQ(wm->createWindow("Second", w), w);
  wm->manage({w});
  EXPECT_TRUE(waitFor([&] { return desktop->isClient(w) && desktop->title(w) == "Second"; }, 5));
}

TEST_F(StandInDesktopE2E, AnElementOfAGoneWindowStaysGoneWhenAnotherProcessTakesItsId) {
  uint32_t w = wm->createWindow("First");
  wm->setPid(w, 111);
  wm->manage({w});
  ASSERT_TRUE(waitFor([&] { return desktop->isClient(w) && desktop->pidOf(w) == 111; }));
  auto first = access->windowElement(w);
  ASSERT_EQ(first->readString(ax::kTitle).value, "First");

  // The application closes and starts again; its new window has the same id.
  wm->destroy(w);
  ASSERT_TRUE(waitFor([&] { return !desktop->isClient(w); }));
  EXPECT_EQ(wm->createWindow("Second", w), w);
  wm->setPid(w, 222);
  wm->manage({w});
  ASSERT_TRUE(waitFor([&] { return desktop->isClient(w) && desktop->pidOf(w) == 222; }));
  EXPECT_EQ(first->read(ax::kTitle).error, AXError::invalidElement);
  EXPECT_EQ(first->setPoint(ax::kPosition, Point{10, 10}), AXError::invalidElement);
  EXPECT_EQ(first->pid(), 111);
  EXPECT_EQ(access->windowElement(w)->readString(ax::kTitle).value, "Second");
}

// A walk up to a client's frame that was under way when the client went
// back onto the root (its parent answered while it was still nested) must
// not end after the walk that the return began: the client would keep the
// old frame, and count as off the screen once that frame is unmapped. One
// level of frame is the plain case; deeper ones take the old walk longer.
TEST_F(StandInDesktopE2E, AClientBackOnTheRootKeepsNoFrameThatAnOlderWalkFound) {
  for (int depth : {1, 2, 3}) {
    SCOPED_TRACE("frame nested " + std::to_string(depth) + " deep");
    auto client = manageClient({"--window", "--title", "Nested", "--unmapped", "1"});
    ASSERT_TRUE(client);
    const uint32_t w = client->window(0);
    ASSERT_EQ(desktop->frameOf(w), w);
    const std::vector<uint32_t> chain = wm->nest(depth);
    wm->reparent(w, chain.back());
    wm->sync();
    pump();              // the client's ReparentNotify: the walk asks for its parent
    x->sync();           // answered while the client is still nested
    wm->reparent(w, 0);  // let go, as a window manager that quits does
    wm->sync();
    catchUp();
    ASSERT_TRUE(waitForQuiet(0.3));
    EXPECT_EQ(desktop->frameOf(w), w) << "the outer frame was " << chain.front();
    // The old frame leaving the screen says nothing of the client on the root.
    wm->unmap(chain.front());
    wm->sync();
    catchUp();
    EXPECT_TRUE(desktop->isViewable(w));
  }
}

TEST_F(StandInDesktopE2E, TabsInOneFrameEachFollowTheFrame) {
  auto below =
      manageClient({"--window", "--title", "Below", "--pos", "900,600", "--unmapped", "1"});
  auto tabs = manageClient({"--window", "--title", "One", "--size", "400x300", "--unmapped", "1",
                            "--window", "--title", "Two", "--size", "400x300", "--unmapped", "1"});
  ASSERT_TRUE(below && tabs);
  const uint32_t one = tabs->window(0), two = tabs->window(1);
  const uint32_t frame = wm->frameTogether({one, two}, 100, 100);
  ASSERT_TRUE(
      waitFor([&] { return desktop->frameOf(one) == frame && desktop->frameOf(two) == frame; }));
  auto isAt = [&](uint32_t w, int x0, int y0) {
    auto outer = desktop->outerFrame(w);
    return outer && outer->x == x0 && outer->y == y0;
  };
  // Put in the frame, each stands where the frame put it, before the frame moves.
  EXPECT_TRUE(waitFor([&] { return isAt(one, 100, 120) && isAt(two, 100, 120); }, 5));
  auto at = [&](uint32_t w) {
    auto s = desktop->stacking();
    return std::find(s.begin(), s.end(), w) - s.begin();
  };
  // Both stand where their frame stands: above the window below it.
  EXPECT_GT(at(one), at(below->window(0)));
  EXPECT_GT(at(two), at(below->window(0)));
  EXPECT_NE(desktop->clientForFrame(frame), 0u);

  wm->moveTo(frame, 300, 200);
  EXPECT_TRUE(waitFor([&] { return isAt(one, 300, 220) && isAt(two, 300, 220); }));

  // A tab closes: the other one still follows the frame.
  ASSERT_TRUE(tabs->command("destroy 1"));
  ASSERT_TRUE(waitFor([&] { return !desktop->isClient(two); }));
  EXPECT_EQ(desktop->clientForFrame(frame), one);
  wm->moveTo(frame, 500, 250);
  EXPECT_TRUE(waitFor([&] { return isAt(one, 500, 270); }, 5));
}

// A position written alone carries the size the window has; a size and a
// position written one after the other (as a layout places a window) reach
// the window manager as one frame, never as the frame in between (the new
// position at the old size), which a read could otherwise find the window in.
TEST_F(StandInDesktopE2E, AFrameWriteIsOneWholeMessageClampedToTheMinimumAndNeverWaits) {
  auto client = manageClient({"--window", "--class", "editor,Editor", "--size", "600x500", "--min",
                              "400x300", "--pos", "10,20", "--unmapped", "1"});
  ASSERT_TRUE(client && desktop->isClient(client->window(0)));
  auto w = access->windowElement(client->window(0));
  ASSERT_EQ(axFrame(w), (Rect{10, 20, 600, 500}));

  double slowest = 0;
  slowest = std::max(slowest, timed([&] { w->setPoint(ax::kPosition, Point{100, 80}); }));
  EXPECT_EQ(axFrame(w), (Rect{100, 80, 600, 500}));
  std::vector<xcb_client_message_event_t> moves;
  ASSERT_TRUE(
      waitFor([&] { return (moves = wm->messages("_NET_MOVERESIZE_WINDOW")).size() == 1; }));
  slowest = std::max(slowest, timed([&] { w->setSize(ax::kSize, Size{200, 150}); }));
  // The refusal shows at once: the frame read back is the smallest the window takes.
  EXPECT_EQ(axFrame(w), (Rect{100, 80, 400, 300}));
  slowest = std::max(slowest, timed([&] { w->setPoint(ax::kPosition, Point{120, 90}); }));
  EXPECT_EQ(axFrame(w), (Rect{120, 90, 400, 300}));
  EXPECT_LT(slowest, 0.1);

  ASSERT_TRUE(
      waitFor([&] { return (moves = wm->messages("_NET_MOVERESIZE_WINDOW")).size() >= 2; }));
  x->sync();  // everything we sent has reached the window manager's connection
  wm->sync();
  moves = wm->messages("_NET_MOVERESIZE_WINDOW");
  struct Expected {
    uint32_t x, y, width, height;
  };
  const Expected expected[] = {{100, 80, 600, 500}, {120, 90, 400, 300}};
  ASSERT_EQ(moves.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const uint32_t* d = moves[i].data.data32;
    EXPECT_EQ(d[0] & 0xff, uint32_t{XCB_GRAVITY_NORTH_WEST});
    EXPECT_EQ(d[0] & 0xf00, kMoveResizeAllValues);
    EXPECT_EQ(d[0] & 0xf000, kSourcePagerBits);
    EXPECT_EQ(d[1], expected[i].x);
    EXPECT_EQ(d[2], expected[i].y);
    EXPECT_EQ(d[3], expected[i].width);
    EXPECT_EQ(d[4], expected[i].height);
  }
  EXPECT_TRUE(wm->messages("_NET_REQUEST_FRAME_EXTENTS").empty());
}

// A write the window manager refuses without a word (openbox sends no event
// when a window stays as it was): the frame expected shows until the window
// manager has handled the write, then the window's real one.
TEST_F(StandInDesktopE2E, AFrameWriteRefusedWithoutAnEventLeavesTheRealFrame) {
  auto client = manageClient({"--window", "--class", "editor,Editor", "--size", "600x500", "--pos",
                              "10,20", "--unmapped", "1"});
  ASSERT_TRUE(client && desktop->isClient(client->window(0)));
  auto w = access->windowElement(client->window(0));
  ASSERT_EQ(axFrame(w), (Rect{10, 20, 600, 500}));
  w->setPoint(ax::kPosition, Point{100, 80});
  EXPECT_EQ(axFrame(w), (Rect{100, 80, 600, 500}));
  // The write, then the request that shows when it has been handled.
  ASSERT_TRUE(waitFor([&] { return wm->configureRequestsWaiting() == 1; }));
  EXPECT_EQ(wm->messages("_NET_MOVERESIZE_WINDOW").size(), 1u);
  catchUp();
  EXPECT_EQ(axFrame(w), (Rect{100, 80, 600, 500}));
  wm->passConfigureRequestsOn();
  EXPECT_TRUE(waitFor([&] { return axFrame(w) == Rect{10, 20, 600, 500}; }));
}

// A window manager may carry a write out in steps (fluxbox configures the
// frame, then the client): a read in between shows the client with its old
// size, which does not undo the write.
TEST_F(StandInDesktopE2E, AFrameWriteCarriedOutInStepsIsNotUndoneBetweenThem) {
  auto client = manageClient({"--window", "--class", "editor,Editor", "--size", "600x500", "--pos",
                              "10,20", "--unmapped", "1"});
  ASSERT_TRUE(client && desktop->isClient(client->window(0)));
  const xcb_window_t w = client->window(0);
  const uint32_t frame = wm->frameTogether({w}, 10, 0);
  auto element = access->windowElement(w);
  ASSERT_TRUE(waitFor([&] { return desktop->frameOf(w) == frame; }));
  catchUp();
  ASSERT_EQ(axFrame(element), (Rect{10, 20, 600, 500}));

  element->setSize(ax::kSize, Size{300, 200});
  ASSERT_TRUE(waitFor([&] { return wm->messages("_NET_MOVERESIZE_WINDOW").size() == 1; }));
  wm->resize(frame, 300, 220);
  wm->sync();
  catchUp();
  EXPECT_EQ(axFrame(element), (Rect{10, 20, 300, 200}));
  wm->resize(w, 300, 200);
  wm->sync();
  catchUp();
  EXPECT_EQ(axFrame(element), (Rect{10, 20, 300, 200}));
  EXPECT_EQ(desktop->outerFrame(w), (XRect{10, 20, 300, 200}));
}

// The window manager works through what it is sent in turn: a change it
// makes for something sent before our write (fluxbox placing a dialog just
// mapped) reaches the client after the server took the write, and does not
// undo it. Once the window manager has handled the write (the probe behind it
// has moved), what it left counts: here its own change, the write refused.
TEST_F(StandInDesktopE2E, AChangeForWhatCameBeforeAWriteDoesNotUndoIt) {
  auto client = manageClient({"--window", "--class", "editor,Editor", "--size", "600x500", "--pos",
                              "10,20", "--unmapped", "1"});
  ASSERT_TRUE(client && desktop->isClient(client->window(0)));
  const xcb_window_t w = client->window(0);
  auto element = access->windowElement(w);
  ASSERT_EQ(axFrame(element), (Rect{10, 20, 600, 500}));
  struct Case {
    const char* what;
    const char* message;           // what the write sends the window manager
    std::function<void()> write;   // ours
    std::function<void()> change;  // the window manager's own, made before it reads ours
    std::function<bool()> writeStands, changeStands;
  };
  const Case cases[] = {
      {"frame", "_NET_MOVERESIZE_WINDOW",
       [&] {
         element->setPoint(ax::kPosition, Point{300, 200});
       },
       [&] { wm->moveTo(w, 50, 60); },
       [&] {
         return axFrame(element) == Rect{300, 200, 600, 500};
       },
       [&] {
         return axFrame(element) == Rect{50, 60, 600, 500};
       }},
      {"states", "_NET_WM_STATE", [&] { desktop->setState(w, "_NET_WM_STATE_FULLSCREEN", true); },
       [&] { wm->setStates(w, {"_NET_WM_STATE_ABOVE"}); },
       [&] { return desktop->hasState(w, "_NET_WM_STATE_FULLSCREEN"); },
       [&] {
         return desktop->hasState(w, "_NET_WM_STATE_ABOVE") &&
                !desktop->hasState(w, "_NET_WM_STATE_FULLSCREEN");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t sent = wm->messages(c.message).size();
    c.write();
    x->flush();
    ASSERT_TRUE(waitFor([&] { return wm->messages(c.message).size() == sent + 1; }));
    c.change();
    wm->sync();
    catchUp();
    EXPECT_TRUE(c.writeStands());
    EXPECT_EQ(wm->configureRequestsWaiting(), 1u);
    wm->passConfigureRequestsOn();
    EXPECT_TRUE(waitFor(c.changeStands));
  }
}

// Under a window manager that never passes the request on, the requests
// awaited do not pile up: the oldest is taken as handled once there is one
// for each place the probe takes, and the frame written then is read.
TEST_F(StandInDesktopE2E, WritesAwaitingAWindowManagerThatNeverAnswersDoNotPileUp) {
  auto client = manageClient({"--window", "--title", "A", "--size", "600x500", "--pos", "10,20",
                              "--unmapped", "1", "--window", "--title", "B", "--unmapped", "1"});
  ASSERT_TRUE(client);
  auto a = access->windowElement(client->window(0));
  auto b = access->windowElement(client->window(1));
  a->setPoint(ax::kPosition, Point{100, 80});
  x->flush();
  for (int i = 0; i < 63; ++i) {
    b->setPoint(ax::kPosition, Point{static_cast<double>(200 + i), 80});
    x->flush();
  }
  catchUp();
  EXPECT_EQ(axFrame(a), (Rect{100, 80, 600, 500}));
  b->setPoint(ax::kPosition, Point{300, 80});
  x->flush();
  EXPECT_TRUE(waitFor([&] { return axFrame(a) == Rect{10, 20, 600, 500}; }));
  EXPECT_EQ(wm->configureRequestsWaiting(), 65u);
}

TEST_F(StandInDesktopE2E, AMaximizedWindowIsUnmaximizedWithOneMessage) {
  auto client = manageClient({"--window", "--class", "editor,Editor", "--unmapped", "1"});
  ASSERT_TRUE(client);
  wm->setStates(client->window(0),
                {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
  ASSERT_TRUE(waitFor(
      [&] { return desktop->hasState(client->window(0), "_NET_WM_STATE_MAXIMIZED_HORZ"); }));
  auto w = access->windowElement(client->window(0));
  ASSERT_EQ(w->setPoint(ax::kPosition, Point{50, 60}), AXError::success);
  ASSERT_EQ(w->setSize(ax::kSize, Size{300, 200}), AXError::success);
  ASSERT_TRUE(waitFor([&] { return !wm->messages("_NET_MOVERESIZE_WINDOW").empty(); }));
  x->sync();  // everything we sent has reached the window manager's connection
  wm->sync();
  EXPECT_EQ(wm->messages("_NET_MOVERESIZE_WINDOW").size(), 1u);  // position and size as one
  auto states = wm->messages("_NET_WM_STATE");
  ASSERT_EQ(states.size(), 1u);  // the second write knows the first cleared them
  const uint32_t* d = states[0].data.data32;
  EXPECT_EQ(d[0], 0u);  // remove
  EXPECT_EQ((std::set<uint32_t>{d[1], d[2]}),
            (std::set<uint32_t>{session->atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                                session->atom("_NET_WM_STATE_MAXIMIZED_HORZ")}));
}

TEST_F(StandInDesktopE2E, StackingFollowsTheRootsChildrenWhenTheListStaysInCreationOrder) {
  auto client = manageThreeWindows();
  ASSERT_TRUE(client);
  uint32_t a = client->window(0), b = client->window(1), c = client->window(2);
  ASSERT_TRUE(waitFor([&] { return desktop->stacking() == std::vector<xcb_window_t>{a, b, c}; }));
  // fluxbox restacks but leaves _NET_CLIENT_LIST_STACKING as it was.
  wm->raise(a);
  ASSERT_TRUE(waitFor([&] { return desktop->stacking() == std::vector<xcb_window_t>{b, c, a}; }));
  EXPECT_EQ(frontToBack(), (std::vector<uint32_t>{a, c, b}));
  wm->raise(b);
  ASSERT_TRUE(waitFor([&] { return desktop->stacking() == std::vector<xcb_window_t>{c, a, b}; }));
}

TEST_F(StandInDesktopE2E, NamesWhatTheWindowManagerLacks) {
  std::string line = desktop->missingWindowManagerSupport();
  EXPECT_NE(line.find("_NET_ACTIVE_WINDOW"), std::string::npos) << line;
  EXPECT_EQ(line.find("_NET_MOVERESIZE_WINDOW"), std::string::npos) << line;
}

TEST_F(StandInDesktopE2E, AWindowTheClientListNamesTwiceIsListedOnce) {
  auto client = manageThreeWindows();
  ASSERT_TRUE(client);
  uint32_t a = client->window(0), b = client->window(1), c = client->window(2);
  wm->setList("_NET_CLIENT_LIST", {a, b});
  ASSERT_TRUE(waitFor([&] { return desktop->clients() == std::vector<xcb_window_t>{a, b}; }));
  // Each window once, where the list first names it.
  wm->setList("_NET_CLIENT_LIST", {a, b, a, c});
  ASSERT_TRUE(waitFor([&] { return desktop->isClient(c); }));
  EXPECT_EQ(desktop->clients(), (std::vector<xcb_window_t>{a, b, c}));
  EXPECT_EQ(desktop->windowsOf(desktop->pidOf(a)).size(), 3u);
  EXPECT_EQ(desktop->stacking().size(), 3u);
  EXPECT_EQ(desktop->announcedClients(), 3u);
  EXPECT_EQ(desktop->readyClients(), 3u);
  // A change of order alone is followed too.
  wm->setList("_NET_CLIENT_LIST", {c, a, b, a});
  ASSERT_TRUE(waitFor([&] { return desktop->clients().front() == c; }));
  EXPECT_EQ(desktop->clients(), (std::vector<xcb_window_t>{c, a, b}));
  // The process has windows until the last of them leaves the list.
  int32_t pid = desktop->pidOf(a);
  EXPECT_TRUE(desktop->hasWindowsOf(pid));
  wm->setList("_NET_CLIENT_LIST", {b});
  ASSERT_TRUE(waitFor([&] { return desktop->clients().size() == 1; }));
  EXPECT_EQ(desktop->readyClients(), 1u);
  EXPECT_TRUE(desktop->hasWindowsOf(pid));
  wm->setList("_NET_CLIENT_LIST", {});
  ASSERT_TRUE(waitFor([&] { return desktop->clients().empty(); }));
  EXPECT_FALSE(desktop->hasWindowsOf(pid));
}

// Mostly only the end of the list is read; a list that changed any other way
// is read whole. Each step's list is followed exactly, whichever read it takes.
TEST_F(StandInDesktopE2E, TheClientListIsFollowedThroughEveryKindOfChange) {
  auto client = manageClient(
      {"--window", "--title", "A", "--unmapped", "1", "--window", "--title", "B", "--unmapped", "1",
       "--window", "--title", "C", "--unmapped", "1", "--window", "--title", "D", "--unmapped", "1",
       "--window", "--title", "E", "--unmapped", "1"});
  ASSERT_TRUE(client);
  uint32_t a = client->window(0), b = client->window(1), c = client->window(2),
           d = client->window(3), e = client->window(4);
  struct Step {
    const char* what;
    std::vector<uint32_t> list;
  };
  const Step steps[] = {
      {"the first three", {a, b, c}},
      {"one appended", {a, b, c, d}},
      {"another appended", {a, b, c, d, e}},
      {"the last dropped", {a, b, c, d}},
      {"two dropped from the end", {a, b}},
      {"the first dropped", {b}},
      {"three appended at once", {b, c, d, e}},
      {"one dropped in the middle, one appended", {b, d, e, a}},
      {"the last named again", {b, d, e, a, a}},
      {"a new one after the repeat", {b, d, e, a, a, c}},
      {"rewritten", {e, d}},
      {"emptied", {}},
      {"listed again", {c, a}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    std::vector<xcb_window_t> expected;
    for (uint32_t w : step.list)
      if (std::find(expected.begin(), expected.end(), w) == expected.end()) expected.push_back(w);
    wm->setList("_NET_CLIENT_LIST", step.list);
    EXPECT_TRUE(waitFor([&] { return desktop->clients() == expected; }));
    EXPECT_EQ(desktop->announcedClients(), expected.size());
  }
  // A window that goes away has the list read whole next, even where the
  // new list keeps the last window in its place: here B is closed and E,
  // new, is put before it.
  wm->setList("_NET_CLIENT_LIST", {c, b, a});
  ASSERT_TRUE(waitFor([&] { return desktop->clients() == std::vector<xcb_window_t>{c, b, a}; }));
  ASSERT_TRUE(client->command("destroy 1"));
  wm->setList("_NET_CLIENT_LIST", {c, e, a});
  EXPECT_TRUE(waitFor([&] { return desktop->clients() == std::vector<xcb_window_t>{c, e, a}; }));
  EXPECT_EQ(desktop->announcedClients(), 3u);
  // A change of order before the last window does not show in a read of the
  // end, but does once the list has been read as often as it had windows
  // when last read whole: read whole with two, one read of the end adds D,
  // the reorder is one more, and the read after is whole.
  wm->setList("_NET_CLIENT_LIST", {});
  ASSERT_TRUE(waitFor([&] { return desktop->clients().empty(); }));
  wm->setList("_NET_CLIENT_LIST", {c, a});
  ASSERT_TRUE(waitFor([&] { return desktop->clients() == std::vector<xcb_window_t>{c, a}; }));
  wm->setList("_NET_CLIENT_LIST", {c, a, d});
  ASSERT_TRUE(waitFor([&] { return desktop->clients() == std::vector<xcb_window_t>{c, a, d}; }));
  int reads = 0;
  while (desktop->clients() != std::vector<xcb_window_t>{a, c, d} && reads < 8) {
    const uint64_t before = x->repliesHandled();
    wm->setList("_NET_CLIENT_LIST", {a, c, d});
    wm->sync();
    ASSERT_TRUE(waitFor([&] { return x->repliesHandled() > before && x->pendingReplies() == 0; }));
    ++reads;
  }
  EXPECT_EQ(desktop->clients(), (std::vector<xcb_window_t>{a, c, d}));
  EXPECT_EQ(reads, 2);
}

// A change the server made before it took a read of the changed state is in
// that read's reply: a burst of changes made before the backend read anything
// costs one read, not one for each change's event.
TEST_F(StandInDesktopE2E, ABurstOfChangesIsReadOnce) {
  auto client = manageClient({"--window", "--title", "A", "--pos", "10,20", "--unmapped", "1"});
  ASSERT_TRUE(client);
  xcb_window_t w = client->window(0);
  struct Case {
    const char* what;
    std::function<void(int)> change;  // the i-th of five
    std::function<bool()> settled;    // the backend shows the fifth
    uint64_t replies;                 // one read
  };
  const Case cases[] = {
      {"title", [&](int i) { wm->setText(w, "_NET_WM_NAME", "Title " + std::to_string(i)); },
       [&] { return desktop->title(w) == "Title 5"; }, 1},
      {"geometry (a size and a position)", [&](int i) { wm->moveTo(w, 100 + i, 50); },
       [&] {
         auto frame = desktop->outerFrame(w);
         return frame && frame->x == 105 && frame->y == 50;
       },
       2},
      {"active window", [&](int i) { wm->setList("_NET_ACTIVE_WINDOW", {i % 2 ? w : 0}); },
       [&] { return desktop->activeWindow() == w; }, 1},
      {"client list", [&](int) { wm->setList("_NET_CLIENT_LIST", managed); },
       [&] { return desktop->isClient(w); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(waitFor([&] { return x->pendingReplies() == 0; }));
    const uint64_t before = x->repliesHandled();
    for (int i = 1; i <= 5; ++i) c.change(i);
    wm->sync();
    EXPECT_TRUE(waitFor(
        [&] { return x->repliesHandled() > before && x->pendingReplies() == 0 && c.settled(); }));
    EXPECT_EQ(x->repliesHandled() - before, c.replies);
  }
  // A change made after the read was taken is read again.
  wm->setText(w, "_NET_WM_NAME", "After");
  EXPECT_TRUE(waitFor([&] { return desktop->title(w) == "After"; }));
}

TEST_F(StandInDesktopE2E, AForgedClientListOfFiftyThousandIdsDoesNotStall) {
  auto client = manageClient({"--window", "--title", "Real", "--unmapped", "1"});
  ASSERT_TRUE(client);
  std::vector<uint32_t> forged;
  for (uint32_t i = 0; i < 50000; ++i) forged.push_back(0x5000000 + i);
  forged.push_back(client->window(0));
  wm->setList("_NET_CLIENT_LIST", forged);
  // The pump hands back to the main loop in slices and nothing waits on the
  // server: the list takes several passes, and no round trip is made.
  const uint64_t roundTripsBefore = x->roundTrips();
  uint64_t largestPass = 0;
  int passes = 0;
  double slowest = 0;
  auto start = Clock::now();
  bool settled = session->waitUntil(
      [&] {
        const uint64_t before = x->repliesHandled() + x->eventsDispatched();
        slowest = std::max(slowest, timed([&] { pump(); }));
        largestPass = std::max(largestPass, x->repliesHandled() + x->eventsDispatched() - before);
        ++passes;
        return desktop->announcedClients() == forged.size() &&
               desktop->windowsBeingTracked() == 0 && x->pendingReplies() == 0;
      },
      60);
  double total = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_TRUE(settled) << desktop->announcedClients() << " named, "
                       << desktop->windowsBeingTracked() << " being tracked, "
                       << x->pendingReplies() << " replies pending";
  // The regression this guards against handled the whole list inside one call.
  EXPECT_GT(passes, 1);
  EXPECT_EQ(x->roundTrips(), roundTripsBefore);
  EXPECT_EQ(desktop->clients(), (std::vector<xcb_window_t>{client->window(0)}));
  std::printf("forged list: %.3f s in all, %d passes, slowest pump %.3f s, largest %llu\n", total,
              passes, slowest, static_cast<unsigned long long>(largestPass));
}

// A read already out when we write a frame or states describes the window
// before the write: its reply must not undo the write. The stand-in manager
// never carries the write out, so a reply that undid it would stay.
TEST_F(StandInDesktopE2E, AReadSentBeforeOurOwnWriteDoesNotUndoIt) {
  auto client = manageClient({"--window", "--title", "A", "--pos", "10,20", "--unmapped", "1"});
  ASSERT_TRUE(client);
  const xcb_window_t w = client->window(0);
  auto element = access->windowElement(w);
  auto configured = [&](const xcb_generic_event_t* e) {
    return (e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY &&
           reinterpret_cast<const xcb_configure_notify_event_t*>(e)->window == w;
  };
  auto statesChanged = [&](const xcb_generic_event_t* e) {
    auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
    return (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->window == w &&
           p->atom == session->atom("_NET_WM_STATE");
  };
  struct Case {
    const char* what;
    std::function<void()> change;  // another client's change, which the desktop reads
    std::function<bool(const xcb_generic_event_t*)> isItsEvent;
    std::function<void()> write;        // ours, made while the read is out
    std::function<bool()> writeStands;  // the cache still shows the write
  };
  const Case cases[] = {
      {"frame", [&] { wm->moveTo(w, 50, 60); }, configured,
       [&] {
         element->setPoint(ax::kPosition, Point{300, 200});
       },
       [&] {
         return axFrame(element).origin == Point{300, 200};
       }},
      {"states", [&] { wm->setStates(w, {"_NET_WM_STATE_ABOVE"}); }, statesChanged,
       [&] { desktop->setState(w, "_NET_WM_STATE_FULLSCREEN", true); },
       [&] { return desktop->hasState(w, "_NET_WM_STATE_FULLSCREEN"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(waitFor([&] { return x->pendingReplies() == 0; }));
    // Listeners run in the order they were added: the desktop's read of the
    // change is out when this one writes.
    bool written = false;
    const int token = x->addListener([&](const xcb_generic_event_t* e) {
      if (written || !c.isItsEvent(e)) return;
      EXPECT_GT(x->pendingReplies(), 0u);
      written = true;
      c.write();
    });
    c.change();
    wm->sync();
    EXPECT_TRUE(waitFor([&] { return written && x->pendingReplies() == 0; }));
    x->removeListener(token);
    EXPECT_TRUE(c.writeStands());
  }
}

// Whatever a client list names, the root is no client: selecting a client's
// events on it would replace the root's own event mask, and with it the
// notices of windows coming, going and restacking.
TEST_F(StandInDesktopE2E, AClientListNamingTheRootLeavesTheRootsEventsAlone) {
  auto client = manageClient({"--window", "--title", "A", "--unmapped", "1"});
  ASSERT_TRUE(client);
  const uint32_t a = client->window(0), root = session->root();
  auto rootMask = [&] {
    auto reply = adoptReply(xcb_get_window_attributes_reply(
        x->xcb(), xcb_get_window_attributes(x->xcb(), root), nullptr));
    return reply ? reply->your_event_mask : 0u;
  };
  const uint32_t maskBefore = rootMask();
  ASSERT_TRUE(maskBefore & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);

  // B, listed after the root, is tracked once the root has been looked at.
  const uint32_t b = wm->createWindow("B");
  wm->setList("_NET_CLIENT_LIST", {root, a, b});
  ASSERT_TRUE(waitFor([&] { return desktop->isClient(b); }));
  EXPECT_EQ(rootMask(), maskBefore);
  EXPECT_FALSE(desktop->isClient(root));
  EXPECT_EQ(desktop->clients(), (std::vector<xcb_window_t>{a, b}));

  // A window made now still joins the root's children.
  const uint32_t c = wm->createWindow("C");
  EXPECT_TRUE(waitFor(
      [&] {
        const auto& children = desktop->rootChildren();
        return std::find(children.begin(), children.end(), c) != children.end();
      },
      5));
}

// The window manager may make a window active before it lists it: the change
// then names no process, and is told again with the process once the window
// is known.
TEST_F(StandInDesktopE2E, AWindowActiveBeforeItIsListedIsAnnouncedWithItsProcess) {
  auto other = manageClient({"--window", "--title", "Other", "--unmapped", "1"});
  ASSERT_TRUE(other);
  const uint32_t before = other->window(0);
  wm->setList("_NET_ACTIVE_WINDOW", {before});
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == before; }));

  X11Workspace workspace(desktop);
  std::vector<int32_t> activated;
  const int observer = workspace.addObserver(
      WorkspaceEvent::didActivateApplication, [&](const WorkspaceNotification& n) {
        if (n.application) activated.push_back(n.application->processIdentifier);
      });
  std::vector<DesktopEvent> changes;
  const int token = desktop->subscribe([&](const DesktopEvent& e) {
    if (e.type == DesktopEventType::activeWindowChanged) changes.push_back(e);
  });

  const uint32_t w = wm->createWindow("New");
  wm->setPid(w, 4242);
  wm->setList("_NET_ACTIVE_WINDOW", {w});
  wm->sync();
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == w && x->pendingReplies() == 0; }));
  managed.push_back(w);
  wm->manage(managed);
  ASSERT_TRUE(waitFor([&] { return desktop->isClient(w) && x->pendingReplies() == 0; }));
  desktop->unsubscribe(token);
  workspace.removeObserver(observer);

  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front().previous, before);
  EXPECT_EQ(changes.front().previousPid, other->pid());
  EXPECT_EQ(changes.back().window, w);
  EXPECT_EQ(changes.back().pid, 4242);
  EXPECT_EQ(std::count(activated.begin(), activated.end(), 4242), 1);
  // Known now, it is not told a third time.
  const size_t told = changes.size();
  const uint64_t replies = x->repliesHandled();
  wm->setList("_NET_ACTIVE_WINDOW", {w});
  wm->sync();
  ASSERT_TRUE(waitFor([&] { return x->repliesHandled() > replies && x->pendingReplies() == 0; }));
  EXPECT_EQ(changes.size(), told);
}

// A desktop switch as fluxbox makes it: the focus dropped, the desktop shown
// changed, a window there focused. Taken late (the program busy), the read
// the first change asks for already finds the new window focused, and is
// answered before the desktop shown is. The change is told only once the
// desktop shown is known: told before, the window seemed to be on a hidden
// desktop and its application's window on the old one shown, and the layout
// raised that one and pulled the user back.
TEST_F(StandInDesktopE2E, AnActiveWindowIsToldOnceTheDesktopShownIsKnown) {
  const uint32_t here = wm->createWindow("Here");
  const uint32_t there = wm->createWindow("There");
  wm->setPid(here, 111);
  wm->setPid(there, 111);
  wm->setCardinal(here, "_NET_WM_DESKTOP", 0);
  wm->setCardinal(there, "_NET_WM_DESKTOP", 1);
  wm->setCardinal(session->root(), "_NET_CURRENT_DESKTOP", 0);
  managed = {here, there};
  wm->manage(managed);
  wm->setList("_NET_ACTIVE_WINDOW", {here});
  ASSERT_TRUE(waitFor([&] {
    return desktop->isClient(there) && desktop->activeWindow() == here &&
           x->pendingReplies() == 0 && !desktop->isOnCurrentDesktop(there);
  }));

  std::vector<bool> shownWhenTold;  // whether the new window's desktop showed
  const int token = desktop->subscribe([&](const DesktopEvent& e) {
    if (e.type == DesktopEventType::activeWindowChanged && e.window == there)
      shownWhenTold.push_back(desktop->isOnCurrentDesktop(there) &&
                              !desktop->isOnCurrentDesktop(here));
  });
  // All three on the server before the backend reads any of them.
  wm->setList("_NET_ACTIVE_WINDOW", {0});
  wm->setCardinal(session->root(), "_NET_CURRENT_DESKTOP", 1);
  wm->setList("_NET_ACTIVE_WINDOW", {there});
  wm->sync();
  EXPECT_TRUE(
      waitFor([&] { return desktop->activeWindow() == there && x->pendingReplies() == 0; }));
  desktop->unsubscribe(token);
  EXPECT_EQ(shownWhenTold, std::vector<bool>{true});
}

// Between two windows a window manager may name none for a moment (openbox
// does when a window's focus-out comes in before the next one's focus-in):
// the application stays in front, and no change is told for the moment. No
// window named for longer is told.
TEST_F(StandInDesktopE2E, AMomentWithNoActiveWindowBetweenTwoIsNotTold) {
  const uint32_t here = wm->createWindow("Here");
  const uint32_t there = wm->createWindow("There");
  wm->setPid(here, 111);
  wm->setPid(there, 111);
  managed = {here, there};
  wm->manage(managed);
  wm->setList("_NET_ACTIVE_WINDOW", {here});
  ASSERT_TRUE(waitFor([&] {
    return desktop->isClient(there) && desktop->activeWindow() == here && x->pendingReplies() == 0;
  }));
  std::vector<DesktopEvent> changes;
  const int token = desktop->subscribe([&](const DesktopEvent& e) {
    if (e.type == DesktopEventType::activeWindowChanged) changes.push_back(e);
  });
  // Each write read back with the main queue's clock standing still, so
  // however slow the machine the moment stays a moment.
  auto readWithoutTime = [&](const std::function<bool()>& done) {
    wm->sync();
    x->sync();
    const uint64_t replies = x->repliesHandled();
    for (int i = 0; i < 5000; ++i) {
      x->dispatchPending();
      if (x->repliesHandled() > replies && x->pendingReplies() == 0 && done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };

  wm->setList("_NET_ACTIVE_WINDOW", {0});
  ASSERT_TRUE(readWithoutTime([] { return true; }));
  EXPECT_TRUE(changes.empty());
  wm->setList("_NET_ACTIVE_WINDOW", {there});
  ASSERT_TRUE(readWithoutTime([&] { return desktop->activeWindow() == there; }));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].window, there);
  EXPECT_EQ(changes[0].previous, here);
  EXPECT_EQ(changes[0].previousPid, 111);
  // Nothing more is told once the moment has passed.
  pumpFor(2 * kNoActiveWindowGrace);
  EXPECT_EQ(changes.size(), 1u);

  changes.clear();
  wm->setList("_NET_ACTIVE_WINDOW", {0});
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == 0; }));
  desktop->unsubscribe(token);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].window, 0u);
  EXPECT_EQ(changes[0].previous, there);
  EXPECT_EQ(changes[0].previousPid, 111);
}

// The active window turns out to be another application's while its id
// stays the active one: a client's id handed out again after the window went
// (with a window manager that left _NET_ACTIVE_WINDOW naming it), or a
// window that names its process only once it shows. The workspace announces
// the new application's activation.
TEST_F(StandInDesktopE2E, AnActiveWindowThatTurnsOutAnotherApplicationsActivatesIt) {
  struct Case {
    const char* name;
    bool reused;  // else the process is named later
  };
  for (const Case& c :
       {Case{"its id handed out again", true}, Case{"its process named once it shows", false}}) {
    SCOPED_TRACE(c.name);
    const uint32_t w = wm->createWindow("First");
    wm->setPid(w, 111);
    managed = {w};
    wm->manage(managed);
    wm->setList("_NET_ACTIVE_WINDOW", {w});
    ASSERT_TRUE(waitFor([&] { return desktop->isClient(w) && desktop->pidOf(w) == 111; }));
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == w; }));

    X11Workspace workspace(desktop);
    std::vector<int32_t> activated;
    const int observer = workspace.addObserver(
        WorkspaceEvent::didActivateApplication, [&](const WorkspaceNotification& n) {
          if (n.application) activated.push_back(n.application->processIdentifier);
        });
    if (c.reused) {
      wm->destroy(w);
      ASSERT_TRUE(waitFor([&] { return !desktop->isClient(w); }));
      EXPECT_EQ(wm->createWindow("Second", w), w);
    }
    wm->setPid(w, 222);
    wm->manage(managed);
    wm->setList("_NET_ACTIVE_WINDOW", {w});
    wm->sync();
    EXPECT_TRUE(waitFor([&] {
      return desktop->isClient(w) && desktop->pidOf(w) == 222 && x->pendingReplies() == 0 &&
             std::count(activated.begin(), activated.end(), 222) == 1;
    }));
    EXPECT_EQ(desktop->activeWindow(), w);
    workspace.removeObserver(observer);
    wm->destroy(w);
    ASSERT_TRUE(waitFor([&] { return !desktop->isClient(w); }));
  }
}

// A full-screen window has no decorations: its frame is its client, though
// the window manager leaves its frame's extents on it (marco does, its title
// bar off the monitor); leaving full screen, it has them again.
TEST_F(StandInDesktopE2E, AFullScreenWindowsFrameIsItsClientWhateverExtentsItKeeps) {
  const uint32_t w = wm->createWindow("Film");
  wm->moveTo(w, 300, 200);
  wm->setCardinals(w, "_NET_FRAME_EXTENTS", {3, 3, 23, 3});
  managed = {w};
  wm->manage(managed);
  const XRect decorated{297, 177, 206, 126}, bare{300, 200, 200, 100};
  ASSERT_TRUE(waitFor([&] { return desktop->outerFrame(w) == decorated; }));
  wm->setStates(w, {"_NET_WM_STATE_FULLSCREEN"});
  EXPECT_TRUE(waitFor([&] { return desktop->outerFrame(w) == bare; }));
  wm->setStates(w, {});
  EXPECT_TRUE(waitFor([&] { return desktop->outerFrame(w) == decorated; }));
}

// A window manager that still names a window active while it moves the focus
// to another may take a request for the first as done already and drop it
// (xfwm4 does): asked for after the other, it goes out once the window manager
// names the other active, so the focus ends where it was asked for last.
TEST_F(StandInDesktopE2E, TheWindowStillNamedActiveIsAskedForOnceTheFocusHasMoved) {
  const uint32_t first = wm->createWindow("First"), second = wm->createWindow("Second");
  managed = {first, second};
  wm->manage(managed);
  wm->setList("_NET_ACTIVE_WINDOW", {first});
  ASSERT_TRUE(waitFor([&] {
    return desktop->isClient(first) && desktop->isClient(second) &&
           desktop->activeWindow() == first;
  }));
  ASSERT_TRUE(activationsAsked().empty());

  // The second window, then the first again, as raising them in turn asks.
  desktop->activate(second);
  desktop->activate(first);
  x->flush();
  EXPECT_EQ(activationsAsked(), std::vector<uint32_t>{second}) << "the first waits";
  EXPECT_EQ(desktop->activeWindowToBe(), first);
  wm->setList("_NET_ACTIVE_WINDOW", {second});
  EXPECT_TRUE(waitFor([&] { return activationsAsked() == std::vector<uint32_t>{second, first}; }));
  wm->setList("_NET_ACTIVE_WINDOW", {first});
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == first; }));
  EXPECT_EQ(activationsAsked(), (std::vector<uint32_t>{second, first})) << "nothing more";

  // Without another of ours on its way, the window named active is asked for at once.
  desktop->activate(first);
  x->flush();
  EXPECT_EQ(activationsAsked(), (std::vector<uint32_t>{second, first, first}));
}

// A window the window manager names active for something that came before our
// activations (a window mapped just before, which it focuses) is no choice of
// the user's: the window kept back is still asked for once ours is named.
TEST_F(StandInDesktopE2E, AWindowNamedActiveBeforeOurActivationsAreHandledKeepsTheirOrder) {
  const uint32_t first = wm->createWindow("First"), second = wm->createWindow("Second"),
                 third = wm->createWindow("Third");
  // Of three applications: none answers an activation of another.
  for (uint32_t w : {first, second, third}) wm->setPid(w, 4000000 + w % 1000);
  managed = {first, second, third};
  wm->manage(managed);
  wm->setList("_NET_ACTIVE_WINDOW", {first});
  ASSERT_TRUE(waitFor([&] {
    return desktop->isClient(first) && desktop->isClient(second) && desktop->isClient(third) &&
           desktop->activeWindow() == first;
  }));
  desktop->activate(second);
  desktop->activate(first);
  x->flush();
  ASSERT_EQ(activationsAsked(), std::vector<uint32_t>{second}) << "the first waits";
  // It focuses the third for what came before, then handles ours in turn.
  wm->setList("_NET_ACTIVE_WINDOW", {third});
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == third; }));
  EXPECT_EQ(desktop->activeWindowToBe(), first);
  wm->setList("_NET_ACTIVE_WINDOW", {second});
  wm->passConfigureRequestsOn();
  EXPECT_TRUE(waitFor(
      [&] {
        return activationsAsked() == std::vector<uint32_t>{second, first};
      },
      3));

  // Named once it has handled ours, another window is the user's choice.
  wm->passConfigureRequestsOn();
  wm->setList("_NET_ACTIVE_WINDOW", {first});
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == first; }));
  desktop->activate(second);
  desktop->activate(first);
  x->flush();
  ASSERT_TRUE(waitFor([&] { return wm->configureRequestsWaiting() == 1; }));
  wm->passConfigureRequestsOn();
  catchUp();
  wm->setList("_NET_ACTIVE_WINDOW", {third});
  ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == third; }));
  EXPECT_EQ(desktop->activeWindowToBe(), third);
  EXPECT_EQ(activationsAsked(), (std::vector<uint32_t>{second, first, second}))
      << "the first not asked";
}

// The bounds in the window list are relative to the primary monitor even for
// a frame at the far end of the coordinate range (an accepted position the
// window manager has not corrected yet).
TEST_F(StandInDesktopE2E, TheWindowListsBoundsOfAFrameAtTheCoordinateLimit) {
  // One monitor, RIGHT, takes the output and with it the primary mark: the
  // primary monitor starts at x = 1920.
  const XRect right = XSession::kRightMonitor;
  ASSERT_EQ(session->run({"xrandr", "--delmonitor", "LEFT"}), 0);
  ASSERT_EQ(session->run({"xrandr", "--delmonitor", "RIGHT"}), 0);
  ASSERT_EQ(session->run(
                {"xrandr", "--setmonitor", "RIGHT",
                 std::to_string(right.width) + "/" + std::to_string(right.width * 254 / 960) + "x" +
                     std::to_string(right.height) + "/" + std::to_string(right.height * 254 / 960) +
                     "+" + std::to_string(right.x) + "+" + std::to_string(right.y),
                 "screen"}),
            0);
  ASSERT_TRUE(waitFor([&] { return desktop->primaryBounds() == right; }, 5))
      << desktop->primaryBounds().x << "," << desktop->primaryBounds().y << " "
      << desktop->primaryBounds().width << "x" << desktop->primaryBounds().height;
  auto client = manageClient({"--window", "--title", "A", "--unmapped", "1"});
  ASSERT_TRUE(client);
  const uint32_t w = client->window(0);
  ASSERT_EQ(access->windowElement(w)->setPoint(ax::kPosition, Point{-1e10, 0}), AXError::success);
  auto list = server->windowList(0, 0);
  ASSERT_TRUE(list);
  auto info = std::find_if(list->begin(), list->end(),
                           [&](const WindowInfo& i) { return i.windowNumber == w; });
  ASSERT_TRUE(info != list->end() && info->bounds);
  EXPECT_EQ(info->bounds->minX(), double{std::numeric_limits<int32_t>::min()} - right.x);
}

// A window manager that starts while the program runs announces itself before
// it has taken on the windows there are (and metacity ignores a frame write
// for a window it has not taken on yet): it counts once it has written the
// client list and has passed on a configure request sent after that, so that
// everything sent before has been handled. One that ran at start counts at
// once, and one that writes its check again changes nothing.
TEST_F(StandInDesktopE2E, AWindowManagerStartingNowCountsOnceItHasTakenOnTheWindows) {
  auto client = manageClient({"--window", "--class", "editor,Editor", "--unmapped", "1"});
  ASSERT_TRUE(client);
  EXPECT_TRUE(canMoveWindows());
  wm->announceAgain();
  wm->sync();
  catchUp();
  EXPECT_FALSE(desktop->windowManagerArriving());
  EXPECT_TRUE(canMoveWindows());

  wm.reset();  // it crashes: its check window goes, its lists stay on the root
  ASSERT_TRUE(waitFor([&] { return !canMoveWindows(); }));
  startWindowManager();
  ASSERT_TRUE(wm->ok());
  ASSERT_TRUE(waitFor([&] { return desktop->windowManagerArriving(); }));
  catchUp();
  EXPECT_FALSE(canMoveWindows());
  EXPECT_EQ(wm->configureRequestsWaiting(), 0u);

  wm->manage(managed);  // its own client list
  ASSERT_TRUE(waitFor([&] { return wm->configureRequestsWaiting() == 1; }));
  catchUp();
  EXPECT_FALSE(canMoveWindows());
  wm->passConfigureRequestsOn();
  ASSERT_TRUE(waitFor([&] { return canMoveWindows(); }));
  EXPECT_FALSE(desktop->windowManagerArriving());
  EXPECT_FALSE(x->hasError());
}

// A window manager that names its check window on the root before the check
// window names itself (openbox does) is found once it has: a read between
// the two writes finds no window manager, and the check window's own write
// comes with no change of the root.
TEST_F(StandInDesktopE2E, AWindowManagerNamingItselfAfterTheRootIsFound) {
  auto client = manageClient({"--window", "--class", "editor,Editor", "--unmapped", "1"});
  ASSERT_TRUE(client);
  wm.reset();
  ASSERT_TRUE(waitFor([&] { return !canMoveWindows(); }));
  startWindowManager(true);
  ASSERT_TRUE(wm->ok());
  catchUp();
  EXPECT_FALSE(desktop->windowManagerArriving()) << "its check window names no window manager yet";

  wm->nameItself();
  ASSERT_TRUE(waitFor([&] { return desktop->windowManagerArriving(); }));
  wm->manage(managed);
  ASSERT_TRUE(waitFor([&] { return wm->configureRequestsWaiting() == 1; }));
  wm->passConfigureRequestsOn();
  EXPECT_TRUE(waitFor([&] { return canMoveWindows(); }));
  EXPECT_FALSE(x->hasError());
}

// How to raise a window is learnt anew for the next window manager: one that
// ignored _NET_RESTACK_WINDOW says nothing of the one after it.
TEST_F(StandInDesktopE2E, RaisingIsLearntAnewForTheNextWindowManager) {
  auto client = manageClient({"--window", "--title", "A", "--unmapped", "1", "--window", "--title",
                              "B", "--unmapped", "1"});
  ASSERT_TRUE(client);
  const uint32_t a = client->window(0);
  ASSERT_TRUE(waitFor([&] { return desktop->stacking().back() == client->window(1); }));
  desktop->raise(a);
  ASSERT_TRUE(waitFor([&] { return wm->messages("_NET_RESTACK_WINDOW").size() == 1; }));
  // Ignored: once it has passed on the probe behind it, the frame request is
  // tried, which it holds (with the probe behind that).
  ASSERT_TRUE(waitFor([&] { return wm->configureRequestsWaiting() == 1; }));
  wm->passConfigureRequestsOn();
  ASSERT_TRUE(waitFor([&] { return wm->configureRequestsWaiting() == 2; }, 5));

  wm.reset();
  ASSERT_TRUE(waitFor([&] { return !canMoveWindows(); }));
  startWindowManager();
  ASSERT_TRUE(waitFor([&] { return desktop->windowManagerArriving(); }));
  wm->manage(managed);
  ASSERT_TRUE(waitFor([&] { return wm->configureRequestsWaiting() == 1; }));
  wm->passConfigureRequestsOn();
  ASSERT_TRUE(waitFor([&] { return canMoveWindows(); }));
  desktop->raise(a);
  EXPECT_TRUE(waitFor([&] { return wm->messages("_NET_RESTACK_WINDOW").size() == 1; }));
  catchUp();
  EXPECT_EQ(wm->configureRequestsWaiting(), 1u) << "only the probe behind it";
}

// A window manager slow on a loaded machine may honour a raise well after half
// a second: the raise is judged once it has handled it (the probe sent behind
// it has moved), so the method it honours is not dropped as ignored for good.
TEST_F(StandInDesktopE2E, ARaiseHonouredLateIsNotTakenAsIgnored) {
  auto client = manageClient({"--window", "--title", "A", "--unmapped", "1", "--window", "--title",
                              "B", "--unmapped", "1"});
  ASSERT_TRUE(client);
  const uint32_t a = client->window(0), b = client->window(1);
  ASSERT_TRUE(waitFor([&] { return desktop->stacking().back() == b; }));
  desktop->raise(a);
  ASSERT_TRUE(waitFor([&] { return wm->messages("_NET_RESTACK_WINDOW").size() == 1; }));
  pumpFor(1.0);
  EXPECT_EQ(wm->configureRequestsWaiting(), 1u) << "only the probe: no other method tried";
  // Now it gets to the request: it raises the window, then passes the probe on.
  wm->raise(a);
  wm->passConfigureRequestsOn();
  ASSERT_TRUE(waitFor([&] { return desktop->stacking().back() == a; }));
  pumpFor(0.3);
  EXPECT_EQ(wm->configureRequestsWaiting(), 0u);

  // Honoured: the next raise asks the same way.
  desktop->raise(b);
  EXPECT_TRUE(waitFor([&] { return wm->messages("_NET_RESTACK_WINDOW").size() == 2; }, 3));
}

// An application hidden again right after it was unhidden, before the window
// manager has restored its windows, ends hidden: its window is minimized again
// (the cache still shows it minimized), and the restore asked before the hide
// is no window shown again. Unhiding it later restores the window.
TEST_F(StandInDesktopE2E, AnApplicationHiddenRightAfterItWasUnhiddenEndsHidden) {
  auto client = manageClient({"--window", "--title", "A", "--unmapped", "1"});
  ASSERT_TRUE(client);
  const uint32_t w = client->window(0);
  const int32_t pid = client->pid();
  auto setIconic = [&](bool on) { wm->setCardinals(w, "WM_STATE", {on ? 3u : 1u, 0u}); };
  auto unhides = [&] {
    size_t n = 0;
    for (const auto& m : wm->messages("_NET_WM_STATE"))
      if (m.data.data32[0] == 0 && m.data.data32[1] == x->atom("_NET_WM_STATE_HIDDEN")) ++n;
    return n;
  };
  ASSERT_TRUE(desktop->hideApplication(pid));
  ASSERT_TRUE(waitFor([&] { return wm->messages("WM_CHANGE_STATE").size() == 1; }));
  setIconic(true);
  wm->passConfigureRequestsOn();
  ASSERT_TRUE(waitFor([&] { return desktop->isHidden(pid) && desktop->isMinimized(w); }));

  ASSERT_TRUE(desktop->unhideApplication(pid));
  ASSERT_TRUE(desktop->hideApplication(pid));
  x->flush();
  ASSERT_TRUE(waitFor([&] { return unhides() == 1; }));
  EXPECT_TRUE(waitFor([&] { return wm->messages("WM_CHANGE_STATE").size() == 2; }, 3));
  // It handles the two in turn, then passes the probes on.
  setIconic(false);
  ASSERT_TRUE(waitFor([&] { return !desktop->isMinimized(w); }));
  setIconic(true);
  wm->passConfigureRequestsOn();
  catchUp();
  wm->passConfigureRequestsOn();
  catchUp();
  EXPECT_TRUE(desktop->isMinimized(w));
  EXPECT_TRUE(desktop->isHidden(pid));

  ASSERT_TRUE(desktop->unhideApplication(pid));
  EXPECT_TRUE(waitFor([&] { return unhides() == 2; }));
}

// An application is hidden once the window manager has minimized the windows
// the hide asked for, not when it is asked; and hidden no more as soon as it
// is unhidden, before the window manager has restored a window.
TEST_F(StandInDesktopE2E, HiddenOnceTheWindowsAreMinimizedAndNoMoreOnceUnhidden) {
  auto client = manageClient({"--window", "--title", "A", "--unmapped", "1"});
  ASSERT_TRUE(client);
  const uint32_t w = client->window(0);
  const int32_t pid = client->pid();
  ASSERT_TRUE(desktop->hideApplication(pid));
  ASSERT_TRUE(waitFor([&] { return wm->messages("WM_CHANGE_STATE").size() == 1; }));
  EXPECT_FALSE(desktop->isHidden(pid));
  wm->setCardinals(w, "WM_STATE", {3u, 0u});
  ASSERT_TRUE(waitFor([&] { return desktop->isMinimized(w); }));
  EXPECT_TRUE(desktop->isHidden(pid));

  ASSERT_TRUE(desktop->unhideApplication(pid));
  EXPECT_FALSE(desktop->isHidden(pid));
  EXPECT_TRUE(desktop->isMinimized(w));  // nothing restored yet
}

// What waits for the window manager to catch up runs once it has passed on
// the probe sent behind and the read sent then is answered, not before; one
// that never passes it on holds it up for a second, and a probe passed on
// after that runs it no second time.
TEST_F(StandInDesktopE2E, WhatWaitsForTheWindowManagerToCatchUpRunsOnceItHas) {
  // The clock stands still: only the probe can let it run.
  auto pumpStill = [&] {
    x->dispatchPending();
    queue->runPending();
  };
  auto waitStill = [&](const std::function<bool()>& condition, double seconds = 15) {
    return session->waitUntil(condition, seconds, pumpStill);
  };
  wm->passConfigureRequestsOn();
  catchUp();
  int ran = 0;
  desktop->whenWindowManagerCaughtUp([&] { ++ran; });
  ASSERT_TRUE(waitStill([&] { return wm->configureRequestsWaiting() > 0; }));
  waitStill([] { return false; }, 0.3);
  EXPECT_EQ(ran, 0);
  wm->passConfigureRequestsOn();
  EXPECT_TRUE(waitStill([&] { return ran == 1; }));

  desktop->whenWindowManagerCaughtUp([&] { ++ran; });
  ASSERT_TRUE(waitStill([&] { return wm->configureRequestsWaiting() > 0; }));
  queue->advance(WindowServer::kCatchUpLimit - 0.01);
  EXPECT_EQ(ran, 1);
  queue->advance(0.02);
  EXPECT_EQ(ran, 2);
  wm->passConfigureRequestsOn();
  catchUp();
  EXPECT_EQ(ran, 2);
}

// One that never writes the list nor passes on the request still counts,
// once it has had its time for each.
TEST_F(StandInDesktopE2E, AWindowManagerThatNeverAnswersCountsAfterAWhile) {
  auto client = manageClient({"--window", "--class", "editor,Editor", "--unmapped", "1"});
  ASSERT_TRUE(client);
  wm.reset();
  ASSERT_TRUE(waitFor([&] { return !canMoveWindows(); }));
  startWindowManager();
  ASSERT_TRUE(waitFor([&] { return desktop->windowManagerArriving(); }));
  const auto since = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitFor([&] { return canMoveWindows(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - since, std::chrono::seconds(3));
  EXPECT_EQ(wm->configureRequestsWaiting(), 1u);
}

}  // namespace
}  // namespace tessellon::testing::e2e
