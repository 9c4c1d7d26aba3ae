// The self-test's isolation: the queues that hold work without running it,
// the simulated desktop with one standard screen, and the scratch defaults
// domain that replaces the manager's settings for the run. The standard
// domain is never read or written while a fixture is set up.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "model/grid_config.h"
#include "model/settings_domain.h"
#include "platform/defaults/user_defaults.h"
#include "platform/sim/sim_desktop.h"
#include "windows/window_layout.h"

namespace tessellon {

inline constexpr const char* kSelfTestDomain = "com.quendrix.Tessellon.SelfTests";
inline constexpr const char* kSelfTestAllOpenAppsDomain = "tessellon.selftest.allopenapps";

// Installs the holding queues and the simulated desktop; puts back what was
// installed before when destroyed.
class SelfTestEnvironment {
 public:
  SelfTestEnvironment();
  ~SelfTestEnvironment();
  SelfTestEnvironment(const SelfTestEnvironment&) = delete;
  SelfTestEnvironment& operator=(const SelfTestEnvironment&) = delete;

  // The desktop that checks script (applications, windows, input).
  SimDesktop& desktop() { return *desktop_; }

 private:
  std::shared_ptr<SimDesktop> desktop_;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// The shared fixture: the scratch suite (emptied first) becomes the settings
// domain in force, with the setting defaults registered and "overlayQuotaSource" =
// "codexbar"; the state that the checks overwrite is remembered. restore()
// puts it all back and removes the scratch domain.
class SelfTestSharedFixture {
 public:
  // False (with nothing changed) when the scratch suite cannot be opened.
  bool setUp();
  void restore();
  std::shared_ptr<UserDefaults> suite() const { return suite_; }

 private:
  std::shared_ptr<UserDefaults> suite_;
  std::optional<ScopedSettingsDomain> domain_;
  WindowLayout::Snapshot savedWindows_;
  bool active_ = false;
};

// Opens a scratch suite with its persistent domain removed first.
std::shared_ptr<UserDefaults> openEmptiedSuite(const std::string& name);

// The reset-time checks' domain: "TessellonSelfTestResetTime." and a new
// upper-case UUID. Never removed; no run reads another run's.
std::shared_ptr<UserDefaults> openSelfTestResetTimeDomain();

// The all-open-apps checks' domain, emptied, with "enableOverlays" = true and
// "overlayShowOnAllOpenApps" = false registered. The run removes it after its
// last check.
std::shared_ptr<UserDefaults> openSelfTestAllOpenAppsDomain();

}  // namespace tessellon
