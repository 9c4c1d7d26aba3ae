// Test support for the central manager: a temporary settings folder (HOME and
// XDG_CONFIG_HOME pointed at a fresh directory), a manual main queue, the
// simulated desktop, and a fresh manager with a scratch suite as the settings
// domain in force.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell.h"
#include "core/layout_store.h"
#include "core/settings.h"
#include "core/tessellon_manager.h"
#include "model/settings_domain.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch_manual.h"
#include "platform/sim/sim_screens.h"
#include "support/temporary_home.h"
#include "windows/window_layout.h"

namespace tessellon::testing {

// A display of the simulated desktop with a UUID, name and pixel size, placed
// at `x` (points) beside the primary one.
ScreenInfo simDisplay(uint32_t number, const std::string& uuid, const std::string& name, double x,
                      double width = 1440, double height = 900);

// A screen of `frame` without panels: all of it is visible.
inline ScreenInfo bareScreen(uint32_t number, const Rect& frame) {
  ScreenInfo s;
  s.displayId = number;
  s.frame = frame;
  s.visibleFrame = frame;
  return s;
}

// The descriptors of the two simulated displays that the store tests use.
inline const TessellonDisplayDescriptor kA{"UUID-A", "Display A", 1440, 900};
inline const TessellonDisplayDescriptor kB{"UUID-B", "Display B", 1920, 1080};

// A one-row grid whose slots name `apps` in order.
GridConfig gridNaming(std::vector<std::string> apps);

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh suite (emptied) in the temporary folder.
  std::shared_ptr<UserDefaults> freshSuite(const std::string& name);
  // The path of a domain's file in the temporary folder.
  std::string domainFile(const std::string& domain) const;
  // Stores `layouts` as the suite's saved layout list.
  void storeSavedLayouts(const std::vector<NamedLayout>& layouts);

  std::string tempDir;
  std::shared_ptr<ManualMainQueue> queue;
  std::shared_ptr<SimScreens> desktop;
  std::unique_ptr<TessellonManager> manager;
  std::shared_ptr<UserDefaults> suite;
  int menuBuilds = 0;

 private:
  std::shared_ptr<MainQueue> savedQueue_;
  std::shared_ptr<Screens> savedScreens_;
  std::optional<ScopedSettingsDomain> domainScope_;
  std::optional<testing::TemporarySettingsHome> home_;
};

}  // namespace tessellon::testing
