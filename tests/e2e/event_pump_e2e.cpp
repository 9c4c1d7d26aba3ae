// The backend's event pump on the Qt main loop, as the program runs it: no
// test code reads X events here, the loop's socket notifier does.
#include <poll.h>
#include <xcb/randr.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "e2e_fixture.h"
#include "platform/qt/qt_dispatch.h"
#include "platform/x11/x11_ax.h"
#include "platform/x11/x11_properties.h"
#include "platform/x11/x11_screens.h"

namespace tessellon::testing::e2e {
namespace {

class EventPumpE2E : public E2ETest {};

// Runs a blocking Qt loop, as the program's, until `condition` holds or `seconds` pass.
bool runLoopUntil(const std::function<bool()>& condition, double seconds) {
  if (condition()) return true;
  QEventLoop loop;
  QTimer check, deadline;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.quit(); });
  check.start(20);
  deadline.setSingleShot(true);
  deadline.start(static_cast<int>(seconds * 1000));
  loop.exec();
  return condition();
}

TEST_F(EventPumpE2E, NotificationsArriveThroughTheQtLoop) {
  int argc = 1;
  char name[] = "tessellon_e2e_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  installQueues(std::make_shared<QtMainQueue>(&app), std::make_shared<QtBackgroundQueue>());
  x->attachToMainLoop();

  auto screens = std::make_shared<X11Screens>(x);
  auto desktop = std::make_shared<X11Desktop>(x, screens);
  X11Accessibility access(desktop);
  int screenChanges = 0;
  screens->addChangeObserver([&] { ++screenChanges; });

  auto client = session->launch({"--window", "--class", "editor,Editor"});
  ASSERT_TRUE(client);
  std::vector<std::string> seen;
  auto observer = access.createObserver(
      client->pid(), [&](const AXElementRef&, const std::string& n) { seen.push_back(n); });
  ASSERT_TRUE(runLoopUntil([&] { return desktop->isClient(client->window(0)); }, 15));
  auto window = access.windowElement(client->window(0));
  ASSERT_EQ((*observer.value)->addNotification(window, ax::kWindowMoved), AXError::success);
  (*observer.value)->scheduleOnMainLoop();

  ASSERT_EQ(window->setPoint(ax::kPosition, Point{333, 222}), AXError::success);
  EXPECT_TRUE(runLoopUntil([&] { return !seen.empty(); }, 15));

  xcb_randr_delete_monitor(session->connection(), session->root(), session->atom("RIGHT"));
  xcb_flush(session->connection());
  EXPECT_TRUE(
      runLoopUntil([&] { return screenChanges > 0 && screens->screens().size() == 1; }, 15));

  // Leave the queues as the fixture made them before the application goes.
  (*observer.value)->unscheduleFromMainLoop();
  installQueues(queue, std::make_shared<ManualBackgroundQueue>());
}

// A window of the other client whose property changes our connection hears.
struct WatchedWindow {
  WatchedWindow(XSession& session, X11Connection& x) : other(session.connection()) {
    window = xcb_generate_id(other);
    xcb_create_window(other, XCB_COPY_FROM_PARENT, window, session.root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    syncConnection(other);  // the window exists before our connection selects its events
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x.xcb(), window, XCB_CW_EVENT_MASK, &mask);
    x.sync();
  }
  ~WatchedWindow() {
    xcb_destroy_window(other, window);
    xcb_flush(other);
  }
  void rename(const std::string& title) {
    xcb_change_property(other, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    syncConnection(other);
  }
  bool isChange(const xcb_generic_event_t* e) const {
    return (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
           reinterpret_cast<const xcb_property_notify_event_t*>(e)->window == window;
  }
  xcb_connection_t* other;
  xcb_window_t window;
};

// A pass that runs out of time between replies must still hand every reply
// the server sent before an event to its handler before the event: the event
// changes the state those replies read.
TEST_F(EventPumpE2E, RepliesSentBeforeAnEventAreHandledBeforeItWhenTheSliceRunsOut) {
  WatchedWindow watched(*session, *x);
  std::vector<std::string> handled;
  int token = x->addListener([&](const xcb_generic_event_t* e) {
    if (watched.isChange(e)) handled.push_back("event");
  });
  for (const char* name : {"first", "second", "third"}) {
    auto cookie = requestProperty(*x, watched.window, XCB_ATOM_WM_NAME);
    x->whenReplied<xcb_get_property_reply_t>(cookie.sequence,
                                             [&handled, name](auto) { handled.push_back(name); });
  }
  x->sync();  // the three replies are read, not yet handled
  watched.rename("changed");
  x->sync();  // and now the event too

  x->setDispatchSlice(std::chrono::milliseconds{0});
  for (int pass = 0; pass < 10 && handled.size() < 4; ++pass) x->dispatchPending();
  EXPECT_EQ(handled, (std::vector<std::string>{"first", "second", "third", "event"}));
  x->removeListener(token);
}

// A handler's blocking wait reads replies the pump awaits; the socket then
// shows nothing, so the pass must take them before it ends.
TEST_F(EventPumpE2E, RepliesAHandlersWaitReadsAreHandledInTheSamePass) {
  WatchedWindow watched(*session, *x);
  std::vector<std::string> handled;
  int token = x->addListener([&](const xcb_generic_event_t* e) {
    if (!watched.isChange(e)) return;
    handled.push_back("event");
    auto cookie = requestProperty(*x, watched.window, XCB_ATOM_WM_NAME);
    x->whenReplied<xcb_get_property_reply_t>(cookie.sequence, [&handled](auto reply) {
      handled.push_back(textOf(reply.get(), XCB_ATOM_NONE).value_or("no reply"));
    });
    x->sync();  // reads the reply above, then its own
  });
  watched.rename("renamed");
  pollfd p{xcb_get_file_descriptor(x->xcb()), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  x->dispatchPending();
  EXPECT_EQ(handled, (std::vector<std::string>{"event", "renamed"}));
  x->removeListener(token);
}

// Before the main loop sleeps, what a blocking wait outside the pump read is
// handed on; the socket no longer shows it.
TEST_F(EventPumpE2E, EventsAWaitOutsideThePumpReadAreHandledBeforeTheLoopSleeps) {
  WatchedWindow watched(*session, *x);
  int changes = 0;
  int token = x->addListener([&](const xcb_generic_event_t* e) {
    if (watched.isChange(e)) ++changes;
  });
  x->dispatchPending();
  watched.rename("first");
  x->sync();  // reads the event
  pollfd p{xcb_get_file_descriptor(x->xcb()), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "the socket should show nothing now";
  EXPECT_EQ(changes, 0);
  x->beforeSleep();
  EXPECT_EQ(changes, 1);
  x->beforeSleep();  // nothing read since
  EXPECT_EQ(changes, 1);
  x->removeListener(token);
}

}  // namespace
}  // namespace tessellon::testing::e2e
