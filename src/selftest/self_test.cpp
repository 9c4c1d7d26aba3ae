// The self-test run: check bookkeeping, the fixed order of the check groups,
// the report and the exit status.
#include "selftest/self_test.h"

#include <QApplication>
#include <QByteArray>
#include <QtGlobal>
#include <cstdlib>
#include <memory>

#include "selftest/self_test_checks.h"
#include "selftest/self_test_fixture.h"

namespace tessellon {

void SelfTestRun::check(const std::function<bool()>& condition, const std::string& message) {
  ++checkCount_;
  bool passed = false;
  // A condition that throws (a missing value read through at() or value())
  // fails like any other; no check may end the run before the report.
  try {
    passed = condition();
  } catch (...) {
    passed = false;
  }
  if (!passed) failures_.push_back(message);
}

void SelfTestRun::fixtureFailed(const std::string& message) { failures_.push_back(message); }

int32_t SelfTestRun::report(std::FILE* out, std::FILE* err) const {
  if (failures_.empty()) {
    std::string line = "[Tessellon Self-Test] PASS (" + std::to_string(checkCount_) + " checks)\n";
    std::fputs(line.c_str(), out);
    std::fflush(out);
    return 0;
  }
  for (const auto& message : failures_) {
    std::string line = "[Tessellon Self-Test] FAIL: " + message + "\n";
    std::fputs(line.c_str(), err);  // each line whole, in one call
  }
  std::fflush(err);
  return 1;
}

namespace TessellonSelfTests {

int32_t run() {
  // Widgets that checks build live on Qt's offscreen platform, so the count is
  // the same on every machine, with or without a display, whatever
  // QT_QPA_PLATFORM says. Chosen before anything can create a Qt application.
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  // Checks measure text and build widgets: they need an application object.
  std::unique_ptr<QApplication> application;
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "tessellon";
    static char* argv[] = {name, nullptr};
    application = std::make_unique<QApplication>(argc, argv);
  }

  SelfTestEnvironment environment;
  SelfTestRun selfTest;

  runLayoutModelChecks(selfTest);

  SelfTestSharedFixture fixture;
  if (!fixture.setUp()) {
    // Never fall back to the standard domain: the run stops here.
    selfTest.fixtureFailed("Self-test settings domain could not be opened");
    return selfTest.report(stdout, stderr);
  }

  runWindowGeometryChecks(selfTest);
  runTooltipPlacementChecks(selfTest);
  runPermissionAssistantChecks(selfTest);
  runWindowLevelChecks(selfTest);
  runStatusMenuSwitchChecks(selfTest);
  runAppMatchingChecks(selfTest, environment.desktop());
  runLayoutShortcutChecks(selfTest);
  // Later check groups run here, in order, against the shared fixture.

  if (auto allOpenApps = UserDefaults::suite(kSelfTestAllOpenAppsDomain))
    allOpenApps->removePersistentDomain(kSelfTestAllOpenAppsDomain);

  int32_t result = selfTest.report(stdout, stderr);
  fixture.restore();
  return result;
}

}  // namespace TessellonSelfTests
}  // namespace tessellon
