// The fixture of every end-to-end test: a fresh X session per test, the
// backend's own connection to it, and a pump that drives the backend's events
// and the main queue while a test waits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "platform/dispatch_manual.h"
#include "platform/x11/x11_ax.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_screens.h"
#include "real_time_queue.h"
#include "x_session.h"

namespace tessellon::testing::e2e {

class E2ETest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new backend connection to the session's display.
  std::shared_ptr<X11Connection> connect();
  // Waits for `condition`, pumping the backend connection(s) and the main queue.
  bool waitFor(const std::function<bool()>& condition, double seconds = 15);
  // Waits until the backend's connection has had no event for `quiet`
  // seconds, pumping meanwhile: the window manager has then caught up with
  // what it was asked, as far as anything shows (under load it can lag
  // several requests behind, and pass through states a test waits for).
  bool waitForQuiet(double quiet, double seconds = 15);
  // Reads events and runs due main-queue work.
  void pump();
  // Gives a client's window the focus through the window manager and waits
  // until it has it and the window manager names it active.
  bool focusWindow(uint32_t window);
  // Lets the backend and the main queue run for `seconds`, whatever happens.
  void pumpFor(double seconds) {
    waitFor([] { return false; }, seconds);
  }
  // Launches a client and waits until `desktop` tracks every window the
  // window manager lists, so the backend has caught up with it.
  std::unique_ptr<TestClient> launchTracked(const X11Desktop& desktop,
                                            const std::vector<std::string>& args);

  std::unique_ptr<XSession> session;
  std::shared_ptr<X11Connection> x;
  std::shared_ptr<ManualMainQueue> queue;
  SessionOptions options;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// An end-to-end test with the backend's screens, window cache and
// accessibility layer over the session, made in that order and dropped in
// reverse before the session goes.
class DesktopE2ETest : public E2ETest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::shared_ptr<X11Screens> screens;
  std::shared_ptr<X11Desktop> desktop;
  std::shared_ptr<X11Accessibility> access;
};

}  // namespace tessellon::testing::e2e
