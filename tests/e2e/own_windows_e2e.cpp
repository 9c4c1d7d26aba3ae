// Our own Qt windows on the real X server under openbox: directly above (or
// below) a client's frame after the client is raised, levels kept above
// raised clients, traits readable back from the server; and Composite
// captures: a covered client keeps its own pixels, a minimized one has none.
// The simulated desktop's twins are in tests/platform/sim_desktop_own_windows_test.cpp.
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb_icccm.h>

#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "own_windows_e2e_fixture.h"
#include "platform/qt/qt_own_window.h"
#include "platform/x11/x11_properties.h"
#include "platform/x11/x11_window_server.h"

namespace tessellon::testing::e2e {
namespace {

class OwnWindowsE2E : public OwnWindowsE2ETest {
 protected:
  void SetUp() override {
    OwnWindowsE2ETest::SetUp();
    if (HasFatalFailure()) return;
    server = std::make_shared<X11WindowServer>(desktop);
  }
  void TearDown() override {
    server.reset();
    a.reset(), b.reset();
    OwnWindowsE2ETest::TearDown();
  }
  // Clients A and B for bars to be kept beside, and Qt.
  void startTwoClients() {
    TESSELLON_E2E_SKIP_WHERE_OVERRIDE_REDIRECT_IS_LIFTED();
    a = launchTracked(*desktop,
                      {"--window", "--class", "editor,Editor", "--title", "A", "--pos", "100,100"});
    b = launchTracked(*desktop,
                      {"--window", "--class", "viewer,Viewer", "--title", "B", "--pos", "200,150"});
    ASSERT_TRUE(a && b);
    clientA = a->window(0), clientB = b->window(0);
    startQt();
  }

  // The two, and a third (C) in front of them.
  void startThreeClients() {
    startTwoClients();
    if (IsSkipped() || HasFatalFailure()) return;
    c = launchTracked(*desktop,
                      {"--window", "--class", "notes,Notes", "--title", "C", "--pos", "300,200"});
    ASSERT_TRUE(c);
    clientC = c->window(0);
  }

  // Shows a bar of ours and orders it directly above A's frame, A in front of
  // the other clients; the bar's window, 0 when that failed.
  uint32_t showBarAboveA() {
    auto id = static_cast<uint32_t>(nativeWindowId(showPanel({}, 100, 100)));
    desktop->activate(clientA);
    if (!waitAll([&] { return isTopMostFrame(clientA); }) ||
        !own->orderRelativeTo(id, OrderPlace::above, clientA) ||
        !waitAll([&] { return indexOf(id) == indexOf(frameOf(clientA)) + 1; }))
      return 0;
    return id;
  }

  // The frame that openbox made for a client.
  uint32_t frameOf(uint32_t client) { return desktop->frameOf(client); }
  bool isTopMostFrame(uint32_t client) {
    // No other client's frame above it.
    int mine = indexOf(frameOf(client));
    for (uint32_t w : session->managedWindows())
      if (w != client && indexOf(frameOf(w)) > mine) return false;
    return mine >= 0;
  }

  std::shared_ptr<X11WindowServer> server;
  std::unique_ptr<TestClient> a, b, c;
  uint32_t clientA = 0, clientB = 0, clientC = 0;
};

TEST_F(OwnWindowsE2E, OurPanelSitsDirectlyAboveItsClientAfterTheClientIsRaised) {
  startTwoClients();
  if (IsSkipped() || HasFatalFailure()) return;
  const uint32_t id = showBarAboveA();
  ASSERT_NE(id, 0u);

  // Another client raised over both: the bar stays on its own client (put
  // back there where the window manager restacked all of its frames).
  desktop->activate(clientB);
  ASSERT_TRUE(waitAll([&] {
    return isTopMostFrame(clientB) && indexOf(id) == indexOf(frameOf(clientA)) + 1;
  })) << "bar "
      << indexOf(id) << ", A's frame " << indexOf(frameOf(clientA));
  EXPECT_GT(indexOf(frameOf(clientB)), indexOf(id));

  // Its client raised over the bar; ordering the bar again puts it directly on top.
  desktop->activate(clientA);
  ASSERT_TRUE(
      waitAll([&] { return isTopMostFrame(clientA) && indexOf(frameOf(clientA)) > indexOf(id); }));
  ASSERT_TRUE(own->orderRelativeTo(id, OrderPlace::above, clientA));
  ASSERT_TRUE(waitAll([&] { return indexOf(id) == indexOf(frameOf(clientA)) + 1; }));

  ASSERT_TRUE(own->orderRelativeTo(id, OrderPlace::below, clientA));
  ASSERT_TRUE(waitAll([&] { return indexOf(id) + 1 == indexOf(frameOf(clientA)); }));
  EXPECT_FALSE(own->orderRelativeTo(id, OrderPlace::above, 12345));  // not a client
}

// Another client restacks the bar itself, to the bottom of the root or to its
// top: it goes back directly above its client each time.
TEST_F(OwnWindowsE2E, OurPanelRestackedByAnotherClientGoesBackAboveItsClient) {
  startTwoClients();
  if (IsSkipped() || HasFatalFailure()) return;
  const uint32_t id = showBarAboveA();
  ASSERT_NE(id, 0u);
  for (uint32_t mode : {XCB_STACK_MODE_BELOW, XCB_STACK_MODE_ABOVE}) {
    SCOPED_TRACE(mode == XCB_STACK_MODE_BELOW ? "to the bottom" : "to the top");
    bool restacked = false;
    int token = x->addListener([&](const xcb_generic_event_t* e) {
      if ((e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY &&
          reinterpret_cast<const xcb_configure_notify_event_t*>(e)->window == id)
        restacked = true;
    });
    xcb_configure_window(session->connection(), id, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    xcb_flush(session->connection());
    const bool seen = waitAll([&] { return restacked; });
    x->removeListener(token);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(waitAll([&] { return indexOf(id) == indexOf(frameOf(clientA)) + 1; }))
        << "bar " << indexOf(id) << ", A's frame " << indexOf(frameOf(clientA));
  }
}

// A full-screen client with the focus stands in front of the others: a bar
// ordered on it stays on it when another client is raised without the focus,
// which the window manager keeps behind the full-screen one.
TEST_F(OwnWindowsE2E, OurPanelStaysOnAFullScreenClientWhenAnotherIsRaisedBehindIt) {
  startThreeClients();
  if (IsSkipped() || HasFatalFailure()) return;
  auto id = static_cast<uint32_t>(nativeWindowId(showPanel({}, 100, 100)));
  desktop->activate(clientA);
  ASSERT_TRUE(waitAll([&] { return isTopMostFrame(clientA); }));
  ASSERT_TRUE(a->command("fullscreen 0"));
  ASSERT_TRUE(waitAll([&] { return desktop->hasState(clientA, "_NET_WM_STATE_FULLSCREEN"); }));
  ASSERT_TRUE(own->orderRelativeTo(id, OrderPlace::above, clientA));
  ASSERT_TRUE(waitAll([&] { return indexOf(id) == indexOf(frameOf(clientA)) + 1; }));
  ASSERT_LT(indexOf(frameOf(clientB)), indexOf(frameOf(clientC)));

  // B comes in front of C, still behind the full-screen client and its bar.
  desktop->raise(clientB);
  ASSERT_TRUE(waitAll([&] { return indexOf(frameOf(clientB)) > indexOf(frameOf(clientC)); }));
  EXPECT_TRUE(waitAll([&] { return indexOf(id) == indexOf(frameOf(clientA)) + 1; }))
      << "bar " << indexOf(id) << ", A's frame " << indexOf(frameOf(clientA));
  // (fluxbox raises it in front of the full-screen client as well.)
  if (windowManagerName() != "fluxbox") {
    EXPECT_TRUE(isTopMostFrame(clientA));
  }
}

// Other clients activated in turn over the bar's client, each more than once:
// the bar stays directly above its client through every activation.
TEST_F(OwnWindowsE2E, OurPanelStaysAboveItsClientWhileOthersAreActivatedInTurn) {
  startThreeClients();
  if (IsSkipped() || HasFatalFailure()) return;
  const uint32_t id = showBarAboveA();
  ASSERT_NE(id, 0u);
  for (uint32_t other : {clientB, clientC, clientB, clientC, clientB}) {
    desktop->activate(other);
    ASSERT_TRUE(waitAll([&] { return isTopMostFrame(other); }));
    EXPECT_TRUE(waitAll([&] { return indexOf(id) == indexOf(frameOf(clientA)) + 1; }))
        << "bar " << indexOf(id) << ", A's frame " << indexOf(frameOf(clientA));
  }
}

// Two bars on one client share the place directly above its frame, in either
// order: neither is put back over the other, so the stacking goes quiet.
TEST_F(OwnWindowsE2E, TwoPanelsOnOneClientSitTogetherAboveItAndStayQuiet) {
  startTwoClients();
  if (IsSkipped() || HasFatalFailure()) return;
  auto first = static_cast<uint32_t>(nativeWindowId(showPanel({}, 100, 100)));
  auto second = static_cast<uint32_t>(nativeWindowId(showPanel({}, 100, 130)));

  auto bothOnA = [&] {
    int frame = indexOf(frameOf(clientA));
    int low = std::min(indexOf(first), indexOf(second));
    int high = std::max(indexOf(first), indexOf(second));
    return frame >= 0 && low == frame + 1 && high == frame + 2;
  };
  auto where = [&] {
    return "bars " + std::to_string(indexOf(first)) + " and " + std::to_string(indexOf(second)) +
           ", A's frame " + std::to_string(indexOf(frameOf(clientA)));
  };
  // Restacks of the bars seen on the backend's connection once the stack has
  // had a moment to settle; each one the backend answers with a put-back.
  auto restacksOnceSettled = [&] {
    int restacks = 0;
    int token = x->addListener([&](const xcb_generic_event_t* e) {
      if ((e->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) return;
      auto window = reinterpret_cast<const xcb_configure_notify_event_t*>(e)->window;
      if (window == first || window == second) ++restacks;
    });
    auto pumpFor = [&](double seconds) {
      session->waitUntil([] { return false; }, seconds,
                         [this] {
                           QCoreApplication::processEvents();
                           pump();
                         });
    };
    pumpFor(0.3);
    restacks = 0;
    pumpFor(0.7);
    x->removeListener(token);
    return restacks;
  };

  desktop->activate(clientA);
  ASSERT_TRUE(waitAll([&] { return isTopMostFrame(clientA); }));
  ASSERT_TRUE(own->orderRelativeTo(first, OrderPlace::above, clientA));
  ASSERT_TRUE(own->orderRelativeTo(second, OrderPlace::above, clientA));
  ASSERT_TRUE(waitAll(bothOnA)) << where();
  EXPECT_EQ(restacksOnceSettled(), 0);
  EXPECT_TRUE(bothOnA()) << where();

  // Another client raised over all three: both bars stay on their client.
  desktop->activate(clientB);
  ASSERT_TRUE(waitAll([&] { return isTopMostFrame(clientB) && bothOnA(); })) << where();
  EXPECT_EQ(restacksOnceSettled(), 0);
  EXPECT_TRUE(bothOnA()) << where();
  EXPECT_GT(indexOf(frameOf(clientB)), std::max(indexOf(first), indexOf(second)));

  // Their client raised over them; ordering both again puts them back on top of it.
  desktop->activate(clientA);
  ASSERT_TRUE(waitAll([&] {
    return isTopMostFrame(clientA) &&
           indexOf(frameOf(clientA)) > std::max(indexOf(first), indexOf(second));
  })) << where();
  ASSERT_TRUE(own->orderRelativeTo(second, OrderPlace::above, clientA));
  ASSERT_TRUE(own->orderRelativeTo(first, OrderPlace::above, clientA));
  ASSERT_TRUE(waitAll(bothOnA)) << where();
  EXPECT_EQ(restacksOnceSettled(), 0);
  EXPECT_TRUE(bothOnA()) << where();
}

TEST_F(OwnWindowsE2E, PanelsAboveTheNormalLevelStayAboveRaisedClients) {
  auto a = launchTracked(*desktop, {"--window", "--class", "editor,Editor", "--title", "A"});
  auto b = launchTracked(*desktop, {"--window", "--class", "viewer,Viewer", "--title", "B"});
  ASSERT_TRUE(a && b);
  desktop->activate(b->window(0));
  ASSERT_TRUE(waitFor([&] { return isTopMostFrame(b->window(0)); }));
  startQt();
  OwnWindowTraits status;
  status.level = kStatusWindowLevel;
  auto hud = static_cast<uint32_t>(nativeWindowId(showPanel(status, 50, 50)));
  auto bar = static_cast<uint32_t>(nativeWindowId(showPanel({}, 50, 90)));
  ASSERT_TRUE(own->orderFront(hud));
  ASSERT_TRUE(own->orderFront(bar));
  ASSERT_TRUE(waitAll([&] {
    return indexOf(bar) + 1 == indexOf(hud) && indexOf(hud) + 1 == int(rootChildren().size());
  }));

  auto hudOnTop = [&] { return indexOf(hud) + 1 == int(rootChildren().size()); };
  desktop->activate(a->window(0));
  ASSERT_TRUE(waitAll([&] { return isTopMostFrame(a->window(0)); }));
  EXPECT_TRUE(hudOnTop());
  // A dock, which the window manager keeps in front of the clients, stays behind it too.
  auto dock = launchTracked(
      *desktop, {"--window", "--class", "strip,Strip", "--title", "Strip", "--type", "dock"});
  ASSERT_TRUE(dock);
  const uint32_t strip = desktop->frameOf(dock->window(0));
  ASSERT_TRUE(waitAll([&] { return indexOf(strip) > indexOf(desktop->frameOf(a->window(0))); }));
  EXPECT_TRUE(waitAll(hudOnTop));
  EXPECT_LT(indexOf(strip), indexOf(hud));
}

// Clients activated in turn, each once more: a status panel stays in front
// of them all through every activation.
TEST_F(OwnWindowsE2E, AStatusPanelStaysAboveClientsActivatedInTurn) {
  auto a = launchTracked(*desktop, {"--window", "--class", "editor,Editor", "--title", "A"});
  auto b = launchTracked(*desktop, {"--window", "--class", "viewer,Viewer", "--title", "B"});
  ASSERT_TRUE(a && b);
  startQt();
  OwnWindowTraits status;
  status.level = kStatusWindowLevel;
  auto hud = static_cast<uint32_t>(nativeWindowId(showPanel(status, 50, 50)));
  ASSERT_TRUE(own->orderFront(hud));
  auto hudOnTop = [&] { return indexOf(hud) + 1 == int(rootChildren().size()); };
  ASSERT_TRUE(waitAll(hudOnTop));
  for (TestClient* client : {a.get(), b.get(), a.get(), b.get(), a.get()}) {
    const uint32_t window = client->window(0);
    desktop->activate(window);
    ASSERT_TRUE(waitAll([&] { return isTopMostFrame(window); }));
    EXPECT_TRUE(waitAll(hudOnTop))
        << "panel " << indexOf(hud) << ", frame " << indexOf(frameOf(window));
  }
}

// Without openbox, standing in for a window manager that raises a frame to the
// very top of the root (openbox keeps frames below its own windows): the test
// lists the client itself and raises it.
class BareOwnWindowsE2E : public OwnWindowsE2E {
 protected:
  BareOwnWindowsE2E() { options.windowManager = false; }
  // Client A, listed as managed, and Qt; a status panel and a bar ordered in
  // front of A.
  void showPanelsOverAListedClient() {
    a = std::make_unique<TestClient>(
        session->display(),
        std::vector<std::string>{"--window", "--class", "editor,Editor", "--title", "A"});
    ASSERT_EQ(a->windows().size(), 1u);
    clientA = a->window(0);
    xcb_change_property(session->connection(), XCB_PROP_MODE_REPLACE, session->root(),
                        session->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 1, &clientA);
    xcb_flush(session->connection());
    ASSERT_TRUE(waitFor(
        [&] { return desktop->isClient(clientA) && desktop->frameOf(clientA) == clientA; }));
    startQt();
    OwnWindowTraits status;
    status.level = kStatusWindowLevel;
    hud = static_cast<uint32_t>(nativeWindowId(showPanel(status, 50, 50)));
    bar = static_cast<uint32_t>(nativeWindowId(showPanel({}, 50, 90)));
    ASSERT_TRUE(own->orderFront(hud));
    ASSERT_TRUE(own->orderFront(bar));
    ASSERT_TRUE(waitAll(
        [&] { return indexOf(bar) + 1 == indexOf(hud) && indexOf(clientA) < indexOf(bar); }));
  }
  // Raises A to the very top, as such a window manager raises a frame.
  void raiseClientToTheTop() {
    uint32_t top = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(session->connection(), clientA, XCB_CONFIG_WINDOW_STACK_MODE, &top);
    xcb_flush(session->connection());
  }

  uint32_t hud = 0, bar = 0;
};

TEST_F(BareOwnWindowsE2E, AStatusPanelGoesBackOverAFrameRaisedToTheTop) {
  showPanelsOverAListedClient();
  if (HasFatalFailure()) return;
  raiseClientToTheTop();
  ASSERT_TRUE(waitAll([&] { return indexOf(clientA) > indexOf(bar); }));
  ASSERT_TRUE(waitAll([&] { return indexOf(hud) + 1 == int(rootChildren().size()); }));
  EXPECT_EQ(indexOf(hud), indexOf(clientA) + 1);
}

// Any client may send a DestroyNotify naming our panel; only the server's
// means the panel is gone. The panel is still kept over a raised frame.
TEST_F(BareOwnWindowsE2E, AForgedDestroyNotifyLeavesOurPanelKeptOverARaisedFrame) {
  showPanelsOverAListedClient();
  if (HasFatalFailure()) return;
  bool forgedSeen = false;
  int token = x->addListener([&](const xcb_generic_event_t* e) {
    if ((e->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
        reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window == hud)
      forgedSeen = true;
  });
  char forged[32] = {};  // a sent event is always 32 bytes
  auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(forged);
  destroyed->response_type = XCB_DESTROY_NOTIFY;
  destroyed->event = session->root();
  destroyed->window = hud;
  xcb_send_event(session->connection(), 0, session->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 forged);
  xcb_flush(session->connection());
  const bool arrived = waitAll([&] { return forgedSeen; });
  x->removeListener(token);
  ASSERT_TRUE(arrived);

  raiseClientToTheTop();
  ASSERT_TRUE(waitAll([&] { return indexOf(clientA) > indexOf(bar); }));
  EXPECT_TRUE(waitAll([&] { return indexOf(hud) + 1 == int(rootChildren().size()); }))
      << "panel " << indexOf(hud) << ", client " << indexOf(clientA);
  EXPECT_TRUE(own->orderFront(hud));
}

// Two listed clients raised to the top in turn: each raise covers the status
// panel, which goes back on top every time (the second raise of a client
// comes to rest on the same sibling as its first).
TEST_F(BareOwnWindowsE2E, AStatusPanelGoesBackOverEachOfTwoFramesRaisedInTurn) {
  auto other = std::make_unique<TestClient>(
      session->display(),
      std::vector<std::string>{"--window", "--class", "viewer,Viewer", "--title", "B"});
  ASSERT_EQ(other->windows().size(), 1u);
  const uint32_t clientB = other->window(0);
  showPanelsOverAListedClient();
  if (HasFatalFailure()) return;
  const uint32_t listed[] = {clientA, clientB};
  xcb_change_property(session->connection(), XCB_PROP_MODE_REPLACE, session->root(),
                      session->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 2, listed);
  xcb_flush(session->connection());
  ASSERT_TRUE(waitFor([&] { return desktop->isClient(clientB); }));

  for (uint32_t raised : {clientA, clientB, clientA, clientB}) {
    SCOPED_TRACE(raised == clientA ? "A" : "B");
    uint32_t top = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(session->connection(), raised, XCB_CONFIG_WINDOW_STACK_MODE, &top);
    xcb_flush(session->connection());
    ASSERT_TRUE(waitAll([&] { return indexOf(raised) > indexOf(bar); }));
    EXPECT_TRUE(waitAll([&] { return indexOf(hud) + 1 == int(rootChildren().size()); }))
        << "panel " << indexOf(hud) << ", client " << indexOf(raised);
  }
}

// A client that opens while the status panel shows: its window is made on
// top of the root's children; once it is listed, the panel goes back over it.
TEST_F(BareOwnWindowsE2E, AStatusPanelGoesBackOverAClientOpenedAfterIt) {
  showPanelsOverAListedClient();
  if (HasFatalFailure()) return;
  auto other = std::make_unique<TestClient>(
      session->display(),
      std::vector<std::string>{"--window", "--class", "viewer,Viewer", "--title", "B"});
  ASSERT_EQ(other->windows().size(), 1u);
  const uint32_t clientB = other->window(0);
  const uint32_t listed[] = {clientA, clientB};
  xcb_change_property(session->connection(), XCB_PROP_MODE_REPLACE, session->root(),
                      session->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 2, listed);
  xcb_flush(session->connection());
  ASSERT_TRUE(waitAll([&] { return desktop->isClient(clientB); }));
  EXPECT_TRUE(waitAll([&] { return indexOf(hud) + 1 == int(rootChildren().size()); }))
      << "panel " << indexOf(hud) << ", client " << indexOf(clientB);
}

TEST_F(OwnWindowsE2E, TraitsReadBackFromTheServer) {
  struct Case {
    OwnWindowTraits traits;
    bool overrideRedirect;
    const char* windowType;
  };
  const Case cases[] = {
      // the tooltip, a bar, a panel that takes the focus
      {{kScreenSaverWindowLevel, true, true, true, true}, true, "_NET_WM_WINDOW_TYPE_TOOLTIP"},
      {{kNormalWindowLevel, true, true, true, false}, true, "_NET_WM_WINDOW_TYPE_UTILITY"},
      {{kNormalWindowLevel, false, false, false, false}, false, "_NET_WM_WINDOW_TYPE_UTILITY"},
  };
  // What the window manager adds by its own policy to a utility window that
  // asks for no state (metacity and xfwm4 make it skip the taskbar): a managed
  // panel of ours may read back with that, and nothing else we did not ask for.
  auto reference = launchTracked(*desktop, {"--window", "--type", "utility", "--title", "Tool"});
  ASSERT_TRUE(reference);
  auto addedByTheWindowManager = [&](const char* state) {
    return session->hasState(reference->window(0), state);
  };
  startQt();
  xcb_connection_t* c = session->connection();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.traits.text());
    auto id = static_cast<uint32_t>(nativeWindowId(showPanel(k.traits, 300, 300)));
    auto* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(bool(attributes->override_redirect), k.overrideRedirect);
    free(attributes);
    // What the window is to a window manager or compositor: by its level.
    auto types = session->cardinals(id, "_NET_WM_WINDOW_TYPE").value_or(std::vector<uint32_t>{});
    EXPECT_FALSE(types.empty());
    if (!types.empty()) {
      EXPECT_EQ(types[0], session->atom(k.windowType));
    }

    auto states = session->cardinals(id, "_NET_WM_STATE").value_or(std::vector<uint32_t>{});
    auto has = [&](const char* name) {
      return std::find(states.begin(), states.end(), session->atom(name)) != states.end();
    };
    if (k.overrideRedirect) {
      // metacity rewrites it once the window shows; the backend puts ours back.
      waitAll([&] {
        states = session->cardinals(id, "_NET_WM_STATE").value_or(std::vector<uint32_t>{});
        return has("_NET_WM_STATE_ABOVE") == (k.traits.level > 0);
      });
      EXPECT_EQ(has("_NET_WM_STATE_STICKY"), k.traits.onAllDesktops);
      EXPECT_EQ(has("_NET_WM_STATE_SKIP_TASKBAR"), k.traits.skipsTaskbarAndPager);
      EXPECT_EQ(has("_NET_WM_STATE_SKIP_PAGER"), k.traits.skipsTaskbarAndPager);
      EXPECT_EQ(has("_NET_WM_STATE_ABOVE"), k.traits.level > 0);
    } else {
      EXPECT_TRUE(waitAll([&] { return desktop->isClient(id); }));  // the window manager took it
      for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR"})
        EXPECT_EQ(session->hasState(id, state), addedByTheWindowManager(state)) << state;
    }
    auto desktopNumber = session->cardinals(id, "_NET_WM_DESKTOP");
    if (k.traits.onAllDesktops) {
      EXPECT_EQ(desktopNumber, std::vector<uint32_t>{0xFFFFFFFFu});
    }

    xcb_icccm_wm_hints_t hints{};
    ASSERT_TRUE(xcb_icccm_get_wm_hints_reply(c, xcb_icccm_get_wm_hints(c, id), &hints, nullptr));
    EXPECT_TRUE(hints.flags & XCB_ICCCM_WM_HINT_INPUT);
    EXPECT_EQ(hints.input, k.traits.neverFocused ? 0 : 1);

    auto* input = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, id, XCB_SHAPE_SK_INPUT), nullptr);
    ASSERT_TRUE(input);
    // Click-through: no input region at all; otherwise the whole window.
    EXPECT_EQ(xcb_shape_get_rectangles_rectangles_length(input), k.traits.clickThrough ? 0 : 1);
    free(input);
  }
}

// A shown panel whose traits change between never focused (override-redirect)
// and focusable (managed) is mapped again: it then carries the new traits,
// not the ones it had.
TEST_F(OwnWindowsE2E, AShownPanelMappedAgainForNewTraitsCarriesThem) {
  // What the window manager adds by its own policy to a utility window.
  auto reference = launchTracked(*desktop, {"--window", "--type", "utility", "--title", "Tool"});
  ASSERT_TRUE(reference);
  startQt();
  OwnWindowTraits bar;  // never focused
  bar.level = kNormalWindowLevel;
  bar.onAllDesktops = true;
  bar.skipsTaskbarAndPager = true;
  auto id = static_cast<uint32_t>(nativeWindowId(showPanel(bar, 300, 300)));
  ASSERT_TRUE(session->hasState(id, "_NET_WM_STATE_STICKY"));

  OwnWindowTraits focusable;
  focusable.neverFocused = false;
  focusable.onAllDesktops = false;
  focusable.skipsTaskbarAndPager = false;
  ASSERT_TRUE(own->setTraits(id, focusable));
  ASSERT_TRUE(waitAll([&] { return desktop->isClient(id) && isViewable(*x, id); }));
  EXPECT_TRUE(waitForQuiet(0.3));
  for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR"})
    EXPECT_EQ(session->hasState(id, state), session->hasState(reference->window(0), state))
        << state;
}

// A focusable window of ours shown on every desktop, then given traits that
// keep it on one: it stays on the desktop shown, the second here.
TEST_F(OwnWindowsE2E, AShownFocusableWindowKeptToOneDesktopStaysOnTheOneShown) {
  startQt();
  OwnWindowTraits everywhere;
  everywhere.neverFocused = false;
  everywhere.onAllDesktops = true;
  auto id = static_cast<uint32_t>(nativeWindowId(showPanel(everywhere, 300, 300)));
  auto desktopOf = [&] {
    auto value = session->cardinals(id, "_NET_WM_DESKTOP");
    return value && value->size() == 1 ? value->front() : 0xFFFFFFF0u;
  };
  ASSERT_TRUE(waitAll([&] { return desktop->isClient(id) && desktopOf() == 0xFFFFFFFFu; }));
  ASSERT_EQ(session->run({"xdotool", "set_desktop", "1"}), 0);  // as a pager asks
  ASSERT_TRUE(waitAll([&] {
    auto current = session->cardinals(session->root(), "_NET_CURRENT_DESKTOP");
    return current && !current->empty() && current->front() == 1;
  }));
  ASSERT_TRUE(isViewable(*x, id));

  OwnWindowTraits here = everywhere;
  here.onAllDesktops = false;
  ASSERT_TRUE(own->setTraits(id, here));
  EXPECT_TRUE(waitAll([&] { return desktopOf() == 1; })) << "desktop " << desktopOf();
  EXPECT_TRUE(waitForQuiet(0.3));
  EXPECT_TRUE(isViewable(*x, id));
}

// The simulated desktop's twin: SimOwnWindowsTest.AFocusableWindowOfOursIsListedUnderItsNumber.
TEST_F(OwnWindowsE2E, AFocusableWindowOfOursIsListedUnderItsNumber) {
  startQt();
  OwnWindowTraits focusable;
  focusable.neverFocused = false;
  focusable.onAllDesktops = false;
  focusable.skipsTaskbarAndPager = false;
  auto designer = static_cast<uint32_t>(nativeWindowId(showPanel(focusable, 300, 300)));
  ASSERT_TRUE(waitAll([&] { return desktop->isClient(designer) && desktop->frameOf(designer); }));
  // One above the normal level, which the window manager keeps above: the
  // floating layer.
  OwnWindowTraits floating = focusable;
  floating.level = kFloatingWindowLevel;
  auto palette = static_cast<uint32_t>(nativeWindowId(showPanel(floating, 800, 300)));
  ASSERT_TRUE(waitAll([&] {
    return desktop->isClient(palette) && desktop->hasState(palette, "_NET_WM_STATE_ABOVE");
  }));
  auto bar = static_cast<uint32_t>(nativeWindowId(showPanel({}, 300, 600)));
  EXPECT_EQ(own->windowNumber(designer), designer);
  EXPECT_EQ(own->windowNumber(bar), bar);

  auto list = server->windowList(kWindowListOnScreenOnly | kWindowListExcludeDesktopElements);
  ASSERT_TRUE(list);
  auto entry = std::find_if(list->begin(), list->end(),
                            [&](const WindowInfo& info) { return info.windowNumber == designer; });
  ASSERT_NE(entry, list->end());
  EXPECT_EQ(entry->ownerPid, static_cast<int32_t>(::getpid()));
  EXPECT_EQ(entry->layer, kNormalWindowLayer);
  auto floatingEntry = std::find_if(list->begin(), list->end(), [&](const WindowInfo& info) {
    return info.windowNumber == palette;
  });
  ASSERT_NE(floatingEntry, list->end());
  EXPECT_EQ(floatingEntry->layer, kFloatingWindowLevel);
  for (const auto& info : *list) EXPECT_NE(info.windowNumber, bar);

  TESSELLON_E2E_SKIP_WHERE_OVERRIDE_REDIRECT_IS_LIFTED();
  ASSERT_TRUE(own->orderRelativeTo(bar, OrderPlace::below, designer));
  EXPECT_TRUE(waitAll([&] { return indexOf(bar) + 1 == indexOf(desktop->frameOf(designer)); }));
}

// A focusable window of ours is managed: ordered in front of a client's frame
// or behind it, its own frame goes there, through the window manager (where
// it takes _NET_RESTACK_WINDOW).
TEST_F(OwnWindowsE2E, AFocusableWindowOfOursIsOrderedInFrontOfOrBehindAClient) {
  TESSELLON_E2E_SKIP_UNDER("fluxbox", "it ignores _NET_RESTACK_WINDOW");
  for (const char* wm : {"marco", "xfwm4"})
    TESSELLON_E2E_SKIP_UNDER(wm, "it does not take _NET_RESTACK_WINDOW");
  a = launchTracked(*desktop,
                    {"--window", "--class", "editor,Editor", "--title", "A", "--pos", "100,100"});
  ASSERT_TRUE(a);
  clientA = a->window(0);
  startQt();
  OwnWindowTraits focusable;
  focusable.neverFocused = false;
  focusable.onAllDesktops = false;
  auto designer = static_cast<uint32_t>(nativeWindowId(showPanel(focusable, 300, 300)));
  ASSERT_TRUE(waitAll([&] { return desktop->isClient(designer) && frameOf(designer); }));

  // Each time, all sent is handled before the stacking is read: it may
  // already be as asked before the window manager has done anything.
  auto handled = [&] {
    return session->waitForWindowManager([this] {
      QCoreApplication::processEvents();
      pump();
    });
  };
  ASSERT_TRUE(own->orderRelativeTo(designer, OrderPlace::above, clientA));
  ASSERT_TRUE(handled());
  ASSERT_TRUE(waitAll([&] { return indexOf(frameOf(designer)) > indexOf(frameOf(clientA)); }))
      << "designer's frame " << indexOf(frameOf(designer)) << ", A's " << indexOf(frameOf(clientA));
  ASSERT_TRUE(own->orderRelativeTo(designer, OrderPlace::below, clientA));
  ASSERT_TRUE(handled());
  EXPECT_TRUE(waitAll([&] { return indexOf(frameOf(designer)) < indexOf(frameOf(clientA)); }))
      << "designer's frame " << indexOf(frameOf(designer)) << ", A's " << indexOf(frameOf(clientA));
}

TEST_F(OwnWindowsE2E, ACoveredClientIsCapturedWithItsOwnPixels) {
  auto red = launchTracked(*desktop, {"--window", "--class", "editor,Editor", "--title", "Red",
                                      "--size", "300x200", "--pos", "100,100", "--fill", "ff0000"});
  auto green = launchTracked(*desktop, {"--window", "--class", "viewer,Viewer", "--title", "Green",
                                        "--size", "400x300", "--pos", "50,50", "--fill", "00ff00"});
  ASSERT_TRUE(red && green);
  uint32_t covered = red->window(0), cover = green->window(0);
  // Put the green window squarely over the red one.
  auto redFrame = session->outerFrame(covered).value();
  desktop->setOuterFrame(cover, std::make_pair(redFrame.x - 20, redFrame.y - 20),
                         std::make_pair(redFrame.width + 40, redFrame.height + 40));
  desktop->activate(cover);
  ASSERT_TRUE(waitFor([&] {
    auto g = session->outerFrame(cover);
    return g && g->x <= redFrame.x && g->y <= redFrame.y && isTopMostFrame(cover);
  }));

  for (int round = 0; round < 2; ++round) {  // the first capture and a later one
    SCOPED_TRACE(round);
    auto image = server->createWindowImage(covered);
    ASSERT_TRUE(image && image->isValid());
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 200);
    auto redPixels = std::count(image->pixels.begin(), image->pixels.end(), 0xffff0000u);
    EXPECT_EQ(redPixels, 300 * 200);
    auto listed = server->captureWindowList({covered});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], *image);
  }

  desktop->minimize(covered);
  ASSERT_TRUE(waitFor([&] { return desktop->isMinimized(covered); }));
  EXPECT_FALSE(server->createWindowImage(covered));
  EXPECT_TRUE(server->captureWindowList({covered}).empty());
  // The one that covered it still captures as itself.
  auto image = server->createWindowImage(cover);
  ASSERT_TRUE(image && image->isValid());
  EXPECT_EQ(image->pixels[image->pixels.size() / 2], 0xff00ff00u);
}

}  // namespace
}  // namespace tessellon::testing::e2e
