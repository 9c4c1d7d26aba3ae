// The whole self-test run in process: it passes, restores the manager state
// it replaced, removes its scratch domains, never writes the standard one and
// picks Qt's offscreen platform itself.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "app/qt_application.h"
#include "model/settings_domain.h"
#include "model/window_records.h"
#include "platform/platform.h"
#include "selftest/self_test.h"
#include "selftest/self_test_checks.h"
#include "selftest/self_test_fixture.h"
#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::ManagerTest;

// Runs the self-test inside the test process and checks what it leaves behind. Recognisable state
// is put into the shared manager first, then compared after the run, along with the settings
// domain, main queue, screens and the files of the scratch domains. Further tests add up the
// checks of each group against the printed total, force a different Qt platform beforehand, and
// plant leftover settings that the fixture has to clear. The shared manager outlives a single
// test, so state placed in it has to be taken out again.
class SelfTestIsolationTest : public ManagerTest {};

TEST_F(SelfTestIsolationTest, RunPassesAndPutsEverythingBack) {
  TessellonManager& shared = TessellonManager::shared();
  auto savedDefaults = settingsDomain();
  // Non-default values, here process 42 in slot 5 and a grid made with 4 and 1, make a run that
  // merely resets the layout fail the comparison.
  const WindowLayout::Snapshot before{
      .targetPIDs = {{5, 42}}, .targetWindows = {}, .activeConfig = makeEmptyGridConfig(4, 1)};
  shared.windows().restore(before);
  // The window maps are not in the snapshot: the checks that fill them put
  // them back themselves.
  ManagedWindowTarget managed;
  managed.key = OverlayTargetKey{3, 77};
  managed.slotId = 3;
  managed.windowID = 77;
  shared.windows().setManagedWindows(3, {managed});
  shared.windows().setActiveWindowID(3, 77);
  // Reduces the maps to target keys per slot and active window ids, so the before and after
  // comparison rests on those and not on the other fields of a target.
  auto windowMaps = [&] {
    std::map<SlotID, std::vector<OverlayTargetKey>> keys;
    for (const auto& [slot, targets] : shared.windows().managed().managedWindowsBySlot)
      for (const ManagedWindowTarget& target : targets) keys[slot].push_back(target.key);
    return std::make_pair(keys, shared.windows().managed().activeWindowIDBySlot);
  };
  const auto mapsBefore = windowMaps();
  // Taken as a copy before the run, because currentPlatform() is asked again afterwards for the
  // comparison.
  const Platform platformBefore = currentPlatform();

  ::testing::internal::CaptureStdout();
  int32_t status = TessellonSelfTests::run();
  std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(status, 0);
  // The text stops at the opening bracket, so this test does not depend on the number of checks;
  // the next test pins that number.
  EXPECT_NE(out.find("[Tessellon Self-Test] PASS ("), std::string::npos);
  EXPECT_EQ(settingsDomain(), savedDefaults);
  EXPECT_EQ(shared.windows().snapshot(), before);
  EXPECT_EQ(windowMaps(), mapsBefore);
  EXPECT_FALSE(std::filesystem::exists(domainFile(kSelfTestDomain)));
  EXPECT_FALSE(std::filesystem::exists(domainFile(kSelfTestAllOpenAppsDomain)));
  EXPECT_FALSE(std::filesystem::exists(domainFile(UserDefaults::kStandardDomain)));
  // The queues and screens in place before the run are back.
  EXPECT_EQ(sharedMainQueue(), queue);
  EXPECT_EQ(currentPlatform().screens, platformBefore.screens);
  EXPECT_EQ(currentPlatform().ownWindows, platformBefore.ownWindows);

  // Restoring an empty snapshot does not touch the window maps, so they are cleared separately.
  shared.windows().restore(WindowLayout::Snapshot{});
  shared.windows().replaceWindowMaps({}, {});
}

// Each group runs its checks and passes on its own, and the run counts them
// all: a group left out of the run, or a check left out of a group, fails.
TEST_F(SelfTestIsolationTest, TheRunCountsTheChecksOfEveryGroup) {
  testing::ScopedQtApplication application;  // the checks measure text
  struct Group {
    const char* name;
    // One signature lets the groups share a loop; app matching is the one that uses the desktop,
    // and the other lambdas ignore it.
    std::function<void(SelfTestRun&, SimDesktop&)> run;
    int checks;
  };
  const Group groups[] = {
      {"window geometry", [](SelfTestRun& run, SimDesktop&) { runWindowGeometryChecks(run); }, 22},
      {"tooltip placement", [](SelfTestRun& run, SimDesktop&) { runTooltipPlacementChecks(run); },
       2},
      {"permission assistant",
       [](SelfTestRun& run, SimDesktop&) { runPermissionAssistantChecks(run); }, 6},
      {"window levels", [](SelfTestRun& run, SimDesktop&) { runWindowLevelChecks(run); }, 2},
      {"status menu", [](SelfTestRun& run, SimDesktop&) { runStatusMenuSwitchChecks(run); }, 14},
      {"app matching",
       [](SelfTestRun& run, SimDesktop& desktop) { runAppMatchingChecks(run, desktop); }, 13},
      {"layout shortcuts", [](SelfTestRun& run, SimDesktop&) { runLayoutShortcutChecks(run); }, 16},
  };
  // The groups above add up to 75, so with these 15 the run must report 90 checks. Adding a check
  // means raising its group's number, or this one for the layout model.
  int total = 15;  // the layout model's, counted in self_test_run_test.cpp
  {
    // This scope ends before the complete run below, so that run does not start inside this
    // environment and fixture.
    SelfTestEnvironment environment;
    SelfTestSharedFixture fixture;
    ASSERT_TRUE(fixture.setUp());
    for (const Group& group : groups) {
      // A new run for each group keeps its count and failures apart from those of the groups
      // before it.
      SelfTestRun run;
      group.run(run, environment.desktop());
      EXPECT_EQ(run.checkCount(), group.checks) << group.name;
      EXPECT_TRUE(run.failures().empty())
          << group.name << ": " << (run.failures().empty() ? "" : run.failures().front());
      // Adds the expected number rather than the counted one, so the total stays an independent
      // figure to hold against the run's output.
      total += group.checks;
    }
    fixture.restore();
  }
  ::testing::internal::CaptureStdout();
  const int32_t status = TessellonSelfTests::run();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  // The closing words and newline make the match exact: a run reporting 190 checks would not pass
  // for 90, because the opening bracket precedes the number.
  const std::string pass = "[Tessellon Self-Test] PASS (" + std::to_string(total) + " checks)\n";
  EXPECT_NE(out.find(pass), std::string::npos) << out;
}

TEST_F(SelfTestIsolationTest, RunChoosesTheOffscreenPlatformWhateverTheEnvironmentSays) {
  QByteArray saved = qgetenv("QT_QPA_PLATFORM");
  // Starts from a value other than the expected one, so finding "offscreen" afterwards shows that
  // the run overwrote it.
  qputenv("QT_QPA_PLATFORM", QByteArray("xcb"));
  ::testing::internal::CaptureStdout();
  int32_t status = TessellonSelfTests::run();
  ::testing::internal::GetCapturedStdout();
  // Read before the saved value is put back, and the expectations come last, so the environment is
  // restored whether or not they hold.
  QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
  qputenv("QT_QPA_PLATFORM", saved);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(chosen.toStdString(), "offscreen");
}

TEST_F(SelfTestIsolationTest, LeftoverScratchDomainIsEmptiedBeforeUse) {
  // Plants two kinds of leftover: a setting that the fixture gives its own value, and a key that
  // it should leave without any stored value.
  auto leftover = UserDefaults::suite(kSelfTestDomain);
  leftover->set("overlayQuotaSource", "off");
  leftover->set("savedLayouts", DefaultsValue::data("[]"));
  SelfTestSharedFixture fixture;
  ASSERT_TRUE(fixture.setUp());
  EXPECT_EQ(fixture.suite()->stringForKey("overlayQuotaSource"), "codexbar");
  // Checking this key as well tells an emptied domain from one where just the known settings were
  // overwritten.
  EXPECT_FALSE(fixture.suite()->hasStoredValue("savedLayouts"));
  EXPECT_EQ(settingsDomain(), fixture.suite());
  EXPECT_EQ(settingsDomain()->integerForKey("overlayPort"), 8999);
  fixture.restore();
  // After restore the settings domain is again the one from the test base class, not the fixture's
  // scratch suite.
  EXPECT_EQ(settingsDomain(), suite);
}

}  // namespace
}  // namespace tessellon

namespace tessellon {
namespace {

class SelfTestDomainsTest : public testing::ManagerTest {};

TEST_F(SelfTestDomainsTest, ResetTimeDomainsAreNewEachTime) {
  auto first = openSelfTestResetTimeDomain();
  auto second = openSelfTestResetTimeDomain();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->domainName(), second->domainName());
  const std::string prefix = "TessellonSelfTestResetTime.";
  // Searching backwards from position 0 can match at the very start or not at all, which makes
  // this a prefix test. It is an ASSERT because the substr below relies on the prefix being there.
  ASSERT_EQ(first->domainName().rfind(prefix, 0), 0u);
  std::string uuid = first->domainName().substr(prefix.size());
  // A UUID in text form has 32 hex digits and four hyphens, 36 characters without braces. The next
  // check requires its letters to be upper case.
  EXPECT_EQ(uuid.size(), 36u);
  EXPECT_EQ(uuid, QString::fromStdString(uuid).toUpper().toStdString());
}

TEST_F(SelfTestDomainsTest, AllOpenAppsDomainStartsEmptyWithTwoRegisteredDefaults) {
  // Stores the opposite of the default expected below, so a leftover that was not removed would
  // read back as true.
  UserDefaults::suite(kSelfTestAllOpenAppsDomain)->set("overlayShowOnAllOpenApps", true);
  auto suite = openSelfTestAllOpenAppsDomain();
  ASSERT_TRUE(suite);
  // Registered defaults answer reads without counting as stored values: the dictionary is empty
  // while enableOverlays still reads true.
  EXPECT_TRUE(suite->dictionaryRepresentation().empty());
  EXPECT_TRUE(suite->boolForKey("enableOverlays"));
  EXPECT_FALSE(suite->boolForKey("overlayShowOnAllOpenApps"));
}

}  // namespace
}  // namespace tessellon
