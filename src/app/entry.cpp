// Program start and signal-driven shutdown.
#include "app/entry.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <csignal>

#include "base/bundle_info.h"
#include "base/log.h"
#include "platform/backend.h"
#include "platform/dispatch.h"
#include "platform/qt/qt_dispatch.h"
#include "selftest/self_test.h"

namespace tessellon {
namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  char c = 1;
  ssize_t ignored = ::write(signalPipe[1], &c, 1);
  (void)ignored;
}

// Signals are turned into a queued quit through a socket pair, the one
// async-signal-safe way to reach the event loop.
void installQuitOnSignals(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
    char c;
    ssize_t ignored = ::read(signalPipe[0], &c, 1);
    (void)ignored;
    logLine("Quitting on signal.");
    app.quit();
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

bool wantsSelfTest(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "--self-test") != arguments.end();
}

int runProgram(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (wantsSelfTest(arguments)) return runSelfTests();

  // Checked before the application object, which would abort without a display.
  std::string backendError;
  if (!installDesktopBackend(&backendError)) {
    logLine(backendError);
    return 1;
  }

  QApplication app(argc, argv);
  app.setApplicationName(bundle_info::kProgramName);
  app.setQuitOnLastWindowClosed(false);
  installQueues(std::make_shared<QtMainQueue>(&app), std::make_shared<QtBackgroundQueue>());
  installQuitOnSignals(app);
  startDesktopBackend();
  if (auto note = desktopSessionNote(); !note.empty()) logLine(note);
  logLine("Tessellon started.");
  int status = app.exec();
  logLine("Tessellon stopped.");
  return status;
}

}  // namespace tessellon
