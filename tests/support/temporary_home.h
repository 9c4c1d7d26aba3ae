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

namespace tessellon::testing {

class TemporarySettingsHome {
 public:
  TemporarySettingsHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessellon-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder");
    root_ = pattern;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", (root_ + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    UserDefaults::resetProcessCacheForTesting();
  }

  ~TemporarySettingsHome() {
    UserDefaults::resetProcessCacheForTesting();
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  TemporarySettingsHome(const TemporarySettingsHome&) = delete;
  TemporarySettingsHome& operator=(const TemporarySettingsHome&) = delete;

  const std::string& root() const { return root_; }

 private:
  std::string root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tessellon::testing
