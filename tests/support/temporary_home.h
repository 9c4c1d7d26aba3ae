// A throw-away settings home for tests: HOME and XDG_CONFIG_HOME point into a
// fresh temporary folder while the object lives, the defaults store's
// in-memory copies are dropped on entry and exit, and everything is put back
// (and the folder removed) on destruction. The real ~/.config is never touched.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/defaults/user_defaults.h"
#include "support/scoped_environment.h"

namespace tessellon::testing {

class TemporarySettingsHome {
 public:
  TemporarySettingsHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessellon-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder");
    root_ = pattern;
    environment_.set("HOME", root_ + "/home");
    environment_.set("XDG_CONFIG_HOME", root_ + "/config");
    UserDefaults::resetProcessCacheForTesting();
  }

  ~TemporarySettingsHome() {
    UserDefaults::resetProcessCacheForTesting();
    environment_.restore();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  TemporarySettingsHome(const TemporarySettingsHome&) = delete;
  TemporarySettingsHome& operator=(const TemporarySettingsHome&) = delete;

  const std::string& root() const { return root_; }

 private:
  std::string root_;
  ScopedEnvironment environment_;
};

}  // namespace tessellon::testing
