// Program start and signal-driven shutdown.
#include "app/entry.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "app/shell.h"
#include "base/bundle_info.h"
#include "base/log.h"
#include "core/tessellon_manager.h"
#include "platform/backend.h"
#include "platform/dispatch.h"
#include "platform/qt/qt_dispatch.h"
#include "selftest/self_test.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

// Takes the process from its arguments to a running event loop and back to an exit status.
// runProgram stores the arguments, returns early for the self-test, installs the desktop backend
// and settles the Qt platform, all before QApplication exists; the main queue and the signal
// handling need that object and follow it. The manager's setup and the launch path wait in a task
// queued just before exec. SIGINT and SIGTERM travel through signalPipe: the handler writes to end
// 1, and a notifier on end 0 quits the application.
int signalPipe[2] = {-1, -1};

std::vector<std::string>& storedArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

// The value is copied out because the text getenv points to may change with a later change of the
// environment.
std::optional<std::string> processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Runs in signal context, so it may neither log nor call Qt; the byte only wakes the reader and
// its value is discarded.
void onSignal(int) {
  char c = 1;
  ssize_t ignored = ::write(signalPipe[1], &c, 1);
  (void)ignored;
}

// Signals are turned into a queued quit through a socket pair, the one
// async-signal-safe way to reach the event loop.
void installQuitOnSignals(QApplication& app) {
  // If this fails, no handler is installed and both signals keep the disposition they had.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
    char c;
    // Takes the byte out; left unread, it would keep the descriptor readable and the notifier
    // firing.
    ssize_t ignored = ::read(signalPipe[0], &c, 1);
    (void)ignored;
    logLine("Quitting on signal.");
    app.quit();
  });
  // Installed last, since a handler running before the pair exists would write to descriptor -1.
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

// "wayland-egl" also starts with "wayland" and gives "xcb", while "xcb;wayland" and "offscreen"
// give none.
std::optional<std::string> requiredQtPlatform(const std::optional<std::string>& chosen) {
  if (!chosen || chosen->empty()) return "xcb";
  // A list ("wayland;xcb") is tried in order: Wayland first is Wayland.
  if (chosen->rfind("wayland", 0) == 0) return "xcb";
  return std::nullopt;
}

const std::vector<std::string>& processArguments() { return storedArguments(); }

// When several variables are set, accessibility wins over the designer and the designer over
// metrics. With all the fixtures requested, the delayed ones come due at 0.4 s (window group),
// 0.45 s (HUD), 0.8 s (accessibility) and 0.9 s (designer).
void runLaunchPaths(TessellonManager& manager, const EnvironmentReader& environment) {
  Shell& shell = manager.shell();
  const std::optional<std::string> designer = environment("TESSELLON_UI_TEST_DESIGNER");
  const bool metrics = environment("TESSELLON_UI_TEST_METRICS").has_value();
  const bool accessibility = environment("TESSELLON_UI_TEST_ACCESSIBILITY").has_value();
  if (accessibility) {
    shell.presentAccessibilityAssistant(true, nullptr);
    mainQueue().asyncAfter(
        0.8, [manager = &manager] { manager->shell().runAccessibilitySnapshotFixture(); });
  } else if (designer) {
    shell.openLayoutDesigner();
  } else if (metrics) {
    shell.presentMetricsUITest();
  } else {
    manager.windows().beginInitialLayoutFlow();
  }
  // The further fixtures run whichever path was taken.
  if (designer) {
    // The value is copied into the task, as the local it comes from is gone when the task runs.
    mainQueue().asyncAfter(0.9, [manager = &manager, value = *designer] {
      manager->shell().runDesignerFixture(value);
    });
  }
  if (auto group = environment("TESSELLON_UI_TEST_WINDOW_GROUP")) {
    mainQueue().asyncAfter(0.4, [manager = &manager, value = *group] {
      manager->shell().runWindowGroupFixture(value);
    });
  }
  if (environment("TESSELLON_UI_TEST_HUD")) {
    mainQueue().asyncAfter(0.45, [manager = &manager] { manager->shell().runNavigatorFixture(); });
  }
}

int runProgram(int argc, char** argv) {
  // Saved before QApplication, which removes the Qt options it recognises from argv.
  storedArguments().assign(argv, argv + argc);
  // The no-layout id and the brand colour are compile-time constants, set
  // before anything runs (model/ids.h, core/rgba_color.h).
  if (wantsSelfTest(storedArguments())) return runSelfTests();

  // Checked before the application object, which would abort without a display.
  std::string backendError;
  if (!installDesktopBackend(&backendError)) {
    logLine(backendError);
    return 1;
  }

  {
    const QByteArray set = qgetenv("QT_QPA_PLATFORM");
    const std::optional<std::string> chosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
                                                  ? std::optional<std::string>(set.toStdString())
                                                  : std::nullopt;
    if (auto platform = requiredQtPlatform(chosen)) {
      if (chosen && !chosen->empty())
        logLine("Qt platform \"" + *chosen + "\" replaced by \"" + *platform +
                "\": windows are placed through X11.");
      // Must be set before QApplication is built, which reads it to load the plug-in.
      qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
    }
  }
  QApplication app(argc, argv);
  app.setApplicationName(bundle_info::kProgramName);
  app.setQuitOnLastWindowClosed(false);
  installQueues(std::make_shared<QtMainQueue>(&app), std::make_shared<QtBackgroundQueue>());
  installQuitOnSignals(app);
  startDesktopBackend();
  if (auto note = desktopSessionNote(); !note.empty()) logLine(note);
  logLine("Initializing standalone statusbar app...");
  // The launch handler runs once the event loop has started, as the
  // application's did-finish-launching does.
  mainQueue().async([] {
    logLine("App delegate launched. Setting up manager...");
    TessellonManager::shared().shell().setupApp();
    runLaunchPaths(TessellonManager::shared(), processEnvironment);
  });
  // Blocks until quit; a quit by signal gives status 0.
  int status = app.exec();
  logLine("Tessellon stopped.");
  return status;
}

}  // namespace tessellon
