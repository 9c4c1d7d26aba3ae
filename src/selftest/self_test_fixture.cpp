// Isolation of the self-test: holding queues, the simulated desktop and the
// scratch settings domain in place of the user's.
#include "selftest/self_test_fixture.h"

#include <QUuid>

#include "core/settings.h"
#include "core/settings_catalog.h"
#include "core/tessellon_manager.h"
#include "platform/dispatch_manual.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_screens.h"

namespace tessellon {

struct SelfTestEnvironment::Saved {
  std::shared_ptr<MainQueue> main;
  Platform platform;
};

SelfTestEnvironment::SelfTestEnvironment() : saved_(std::make_unique<Saved>()) {
  saved_->main = sharedMainQueue();
  saved_->platform = currentPlatform();
  // Work that code under test schedules is held and never runs during the run.
  auto main = std::make_shared<HoldingMainQueue>();
  installQueues(main, std::make_shared<HoldingBackgroundQueue>());
  // The simulated desktop with one standard screen: the same count everywhere.
  desktop_ = SimDesktop::create(main);
  desktop_->simScreens().setScreens({SimScreens::standardScreen()});
  installPlatform(makeSimPlatform(desktop_));
}

SelfTestEnvironment::~SelfTestEnvironment() {
  // The background queue in place before is not reachable; a holding one stays.
  installQueues(saved_->main, std::make_shared<HoldingBackgroundQueue>());
  installPlatform(saved_->platform);
}

std::shared_ptr<UserDefaults> openEmptiedSuite(const std::string& name) {
  auto suite = UserDefaults::suite(name);
  if (suite) suite->removePersistentDomain(name);
  return suite;
}

std::shared_ptr<UserDefaults> openSelfTestResetTimeDomain() {
  std::string uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
  return UserDefaults::suite("TessellonSelfTestResetTime." + uuid);
}

std::shared_ptr<UserDefaults> openSelfTestAllOpenAppsDomain() {
  auto suite = openEmptiedSuite(kSelfTestAllOpenAppsDomain);
  if (suite)
    suite->registerDefaults(
        {{settings::enableOverlays.key, true}, {settings::overlayShowOnAllOpenApps.key, false}});
  return suite;
}

bool SelfTestSharedFixture::setUp() {
  TessellonManager& manager = TessellonManager::shared();
  suite_ = openEmptiedSuite(kSelfTestDomain);
  if (!suite_) return false;
  // Every setting goes to the suite, so the run never touches the user's real settings.
  domain_.emplace(suite_);
  manager.settings().registerOverlayDefaults();
  suite_->set(settings::overlayQuotaSource.key, "codexbar");
  savedWindows_ = manager.windows().snapshot();
  active_ = true;
  return true;
}

void SelfTestSharedFixture::restore() {
  if (!active_) return;
  TessellonManager& manager = TessellonManager::shared();
  domain_.reset();
  suite_->removePersistentDomain(kSelfTestDomain);
  manager.windows().restore(savedWindows_);
  active_ = false;
}

}  // namespace tessellon
