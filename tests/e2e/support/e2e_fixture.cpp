// The end-to-end fixture.
#include "e2e_fixture.h"

namespace tessellon::testing::e2e {

void E2ETest::SetUp() {
  queue = std::make_shared<ManualMainQueue>();
  installQueues(queue, std::make_shared<ManualBackgroundQueue>());
  std::string error;
  session = XSession::start(options, &error);
  ASSERT_TRUE(session) << error;
  x = connect();
  ASSERT_TRUE(x);
}

void E2ETest::TearDown() {
  x.reset();
  session.reset();  // kills clients' server, the window manager and Xvfb
}

std::shared_ptr<X11Connection> E2ETest::connect() {
  std::string error;
  auto c = X11Connection::open(session->display().c_str(), &error);
  EXPECT_TRUE(c) << error;
  return c;
}

void E2ETest::pump() {
  if (x) x->dispatchPending();
  runQueueInRealTime(*queue, started);
}

bool E2ETest::waitFor(const std::function<bool()>& condition, double seconds) {
  return session->waitUntil(condition, seconds, [this] { pump(); });
}

bool E2ETest::focusWindow(uint32_t window) {
  if (session->run({"xdotool", "windowactivate", std::to_string(window)}) != 0) return false;
  // The program learns the active application from _NET_ACTIVE_WINDOW, which
  // some window managers (fluxbox) write only once the focus has moved: a key
  // pressed in between would be taken for the application before.
  return waitFor(
      [&] { return session->inputFocus() == window && session->activeWindow() == window; });
}

bool E2ETest::waitForQuiet(double quiet, double seconds) {
  uint64_t seen = x->eventsDispatched();
  auto since = std::chrono::steady_clock::now();
  return waitFor(
      [&] {
        auto now = std::chrono::steady_clock::now();
        if (x->eventsDispatched() != seen) {
          seen = x->eventsDispatched();
          since = now;
          return false;
        }
        return std::chrono::duration<double>(now - since).count() >= quiet;
      },
      seconds);
}

std::unique_ptr<TestClient> E2ETest::launchTracked(const X11Desktop& desktop,
                                                   const std::vector<std::string>& args) {
  auto client = session->launch(args);
  if (!client) return client;
  // What the server sent before: a window of the same id gone (see
  // XSession::launch) is no longer tracked once it is read.
  syncConnection(x->xcb());
  waitFor([&] {
    for (uint32_t w : session->managedWindows())
      if (!desktop.isClient(w)) return false;
    return true;
  });
  return client;
}

void DesktopE2ETest::SetUp() {
  E2ETest::SetUp();
  if (HasFatalFailure()) return;
  screens = std::make_shared<X11Screens>(x);
  desktop = std::make_shared<X11Desktop>(x, screens);
  access = std::make_shared<X11Accessibility>(desktop);
}

void DesktopE2ETest::TearDown() {
  access.reset();
  desktop.reset();
  screens.reset();
  E2ETest::TearDown();
}

}  // namespace tessellon::testing::e2e
