// The start-up sequence on the simulated desktop, and the launch paths that
// environment variables choose.
#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/entry.h"
#include "app/feature_toggle_row.h"
#include "app/qt_application.h"
#include "app/shell_fixture.h"
#include "app/status_menu.h"
#include "base/log.h"
#include "core/layout_store.h"
#include "overlay/overlay_bars.h"

namespace tessellon::testing {
namespace {

using namespace keys;

class StartupTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    logPath_ = tempDir + "/activation.log";
    setActivationLogPathForTesting(logPath_);
  }
  void TearDown() override {
    setActivationLogPathForTesting("/tmp/tessellon_activation.log");
    ShellTest::TearDown();
  }
  std::string activationLogText() const {
    std::ifstream in(logPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string logPath_;
};

TEST_F(StartupTest, SetupRegistersEveryInputPathAndReportsCompletion) {
  shell().saveLayoutShortcuts({{"layout-codex", LayoutShortcut{kVK_ANSI_1, kOption, "1"}}});
  sim->clearCalls();
  ::testing::internal::CaptureStdout();
  shell().setupApp();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Tessellon] Navigator hotkeys registered for Shift + Option.\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with("[Tessellon] Setup completed successfully.\n")) << out;

  EXPECT_EQ(sim->callsNamed("workspace", "addObserver").size(), 12u);
  // The tap: filtering refused, as on X11, so listen-only.
  auto taps = sim->callsNamed("events", "createEventTap");
  ASSERT_EQ(taps.size(), 2u);
  EXPECT_TRUE(manager->bars().state().nativeDragEventTap);
  // 8 Navigator keys, 4 expansion keys, one layout key.
  EXPECT_EQ(sim->registeredHotKeys().size(), 13u);
  EXPECT_EQ(registrations(kVK_ANSI_1, kCarbonOptionKey), 1);
  EXPECT_EQ(shell().chord().modifierFlagMonitors.size(), 2u);
  EXPECT_EQ(shell().hotKeyRefs().layoutShortcutMonitors.size(), 2u);
  EXPECT_TRUE(shell().notch().notchMouseMonitor);
  EXPECT_GE(menuBuilds, 1);
  EXPECT_TRUE(manager->windows().windowEvents().lastScreenConfigurationFingerprint);
  // No tray in a test: nothing shows and nothing is said about it.
  EXPECT_FALSE(shell().hasStatusItem());
  EXPECT_EQ(out.find("No system tray"), std::string::npos);

  const std::string log = activationLogText();
  EXPECT_NE(log.find("] setupApp completed: AXIsProcessTrusted=true, ScreenCapture=true, "
                     "activeLayout=default-2x2\n"),
            std::string::npos)
      << log;
  // Applying a layout is the launch handler's.
  EXPECT_EQ(out.find("Snapping layout to screen"), std::string::npos);
  EXPECT_TRUE(noSwitchPending());
}

// The stored switches and the active layout's grid are read before the first
// menu is built, which shows them.
TEST_F(StartupTest, TheFirstMenuShowsTheStoredSwitchesAndTheActiveGrid) {
  suite->set("isSyncEnabled", false);
  suite->set("isLayoutMemoryEnabled", true);
  shell().setupApp();
  EXPECT_FALSE(manager->settings().isSyncEnabled());
  EXPECT_TRUE(manager->settings().isLayoutMemoryEnabled());
  EXPECT_EQ(manager->windows().activeConfig(), manager->layouts().loadGridConfig(std::nullopt));
  const std::shared_ptr<StatusMenu> menu = shell().menu().mainMenu;
  ASSERT_TRUE(menu);
  const auto sticky = menu->itemWithTitle("Sticky Windows");
  const auto memory = menu->itemWithTitle("Layout Memory");
  ASSERT_TRUE(sticky && sticky->view && memory && memory->view);
  EXPECT_FALSE(sticky->view->isOn());
  EXPECT_TRUE(memory->view->isOn());
}

// Each system notification reaches its own handler, which notes it in the activation log.
TEST_F(StartupTest, SleepLockAndWakeNotificationsReachTheirOwnHandlers) {
  shell().setupApp();
  struct Case {
    std::function<void(SimDesktop&)> post;
    const char* logged;
  };
  const Case cases[] = {
      {&SimDesktop::systemSleep, "] handleSystemWillSleep: system entering sleep\n"},
      {&SimDesktop::systemWake, "] handleSystemDidWake: system woke from sleep\n"},
      {&SimDesktop::screensSleep, "] handleScreensDidSleep: screens entering sleep\n"},
      {&SimDesktop::screensWake, "] handleScreensDidWake: screens woke from sleep\n"},
      {&SimDesktop::sessionResignActive,
       "] handleSessionDidResignActive: session locked / resigned active\n"},
      {&SimDesktop::sessionBecomeActive,
       "] handleSessionDidBecomeActive: session unlocked / became active\n"},
  };
  for (const Case& c : cases) {
    const size_t before = activationLogText().size();
    c.post(*sim);
    queue->runPending();
    const std::string added = activationLogText().substr(before);
    EXPECT_NE(added.find(c.logged), std::string::npos) << c.logged << added;
    queue->advance(10);
  }
}

// With an application object but no tray, the icon is made all the same, to
// dock in a tray that appears later, and the log says so.
TEST_F(StartupTest, WithoutATrayTheIconWaitsForOneAndTheLogSaysSo) {
  ScopedQtApplication application;
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a tray is there";
  ::testing::internal::CaptureStdout();
  shell().setupApp();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Tessellon] No system tray found: the status menu shows once a tray "
                     "appears; hot keys and the Navigator still work.\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(shell().hasStatusItem());
  shell().setMenuRebuiltHandler(nullptr);
  shell().setStatusItem(nullptr);
}

TEST_F(StartupTest, AStoredLegacyListIsRepairedAtStart) {
  // A slot without window-group settings, from before canvases existed.
  const std::string legacy =
      R"([{"id":"old","name":"Old","config":{"columns":1,"rows":1,"slots":[)"
      R"({"id":0,"appName":"Terminal","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1}]}}])";
  suite->set("savedLayouts", DefaultsValue::data(legacy));
  shell().setupApp();
  auto stored = suite->object("savedLayouts")->dataText();
  ASSERT_TRUE(stored);
  EXPECT_NE(*stored, legacy);
  EXPECT_NE(stored->find("\"mode\":\"stack\""), std::string::npos) << *stored;
  EXPECT_NE(stored->find("\"displayLayouts\":[{"), std::string::npos) << *stored;
}

TEST_F(StartupTest, AnUnreadableStoredListIsLeftAsItIs) {
  const std::string unreadable = R"([{"id":"x","name":17}])";
  suite->set("savedLayouts", DefaultsValue::data(unreadable));
  shell().setupApp();
  EXPECT_EQ(suite->object("savedLayouts")->dataText(), unreadable);
  EXPECT_EQ(manager->layouts().getSavedLayouts().size(), 2u);  // the built-ins in memory
}

TEST_F(StartupTest, EnvironmentVariablesChooseOneLaunchPath) {
  struct Case {
    std::map<std::string, std::string> env;
    bool initialFlow;
  };
  const Case cases[] = {
      {{}, true},
      {{{"TESSELLON_UI_TEST_WINDOW_GROUP", "x"}, {"TESSELLON_UI_TEST_HUD", ""}}, true},
      {{{"TESSELLON_UI_TEST_METRICS", ""}}, false},
      {{{"TESSELLON_UI_TEST_ACCESSIBILITY", ""}}, false},
      {{{"TESSELLON_UI_TEST_DESIGNER", "shortcuts"}}, false},
      {{{"TESSELLON_UI_TEST_SOMETHING_ELSE", "1"}}, true},
  };
  for (const auto& c : cases) {
    // The initial flow applies the layout once at once (its safety pass repeats no snap).
    const Applied a = applied([&] {
      runLaunchPaths(*manager, [&c](const char* name) -> std::optional<std::string> {
        auto it = c.env.find(name);
        if (it == c.env.end()) return std::nullopt;
        return it->second;
      });
      queue->advance(1);
    });
    EXPECT_EQ(a.snaps, c.initialFlow ? 1 : 0) << (c.env.empty() ? "" : c.env.begin()->first);
  }
}

TEST(QtPlatformChoice, TheProgramRunsOnXWhateverWaylandSessionItStartsIn) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, "xcb"},   // Qt would guess, Wayland first in a Wayland session
      {"", "xcb"},             // set but empty: the same
      {"wayland", "xcb"},      //
      {"wayland-egl", "xcb"},  //
      {"wayland;xcb", "xcb"},  // a list is tried in order
      {"xcb", std::nullopt},   // kept
      {"xcb;wayland", std::nullopt},
      {"offscreen", std::nullopt},  // tests and the self-test
  };
  for (const auto& [chosen, required] : cases)
    EXPECT_EQ(requiredQtPlatform(chosen), required) << chosen.value_or("<unset>");
}

}  // namespace
}  // namespace tessellon::testing
