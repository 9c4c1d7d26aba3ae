// The settings domain in force: the one domain that every setting of the
// program is read from and written to. Normally the standard domain; the
// self-test (and the tests) put a scratch suite in its place for a scope, so
// that nothing they run reads or writes the user's real settings. Behaviour
// that acts on real windows or input runs only while the standard domain is
// in force.
#pragma once

#include <memory>

#include "platform/defaults/user_defaults.h"

namespace tessellon {

// The domain in force now.
std::shared_ptr<UserDefaults> settingsDomain();
// True while no scope has put another domain in place of the standard one.
bool usesStandardSettingsDomain();

// Puts `domain` in force while it lives and the domain in force before back
// when it goes. Scopes nest; end them in reverse order.
class ScopedSettingsDomain {
 public:
  explicit ScopedSettingsDomain(std::shared_ptr<UserDefaults> domain);
  ~ScopedSettingsDomain();
  ScopedSettingsDomain(const ScopedSettingsDomain&) = delete;
  ScopedSettingsDomain& operator=(const ScopedSettingsDomain&) = delete;

 private:
  std::shared_ptr<UserDefaults> previous_;
};

// A handle that reads as the domain in force wherever it is used
// (`defaults->set(...)`), for code that keeps "the settings" as a member.
struct CurrentSettingsDomain {
  UserDefaults* operator->() const { return settingsDomain().get(); }
  UserDefaults& operator*() const { return *settingsDomain(); }
};

}  // namespace tessellon
