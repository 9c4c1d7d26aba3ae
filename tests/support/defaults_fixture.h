// A test fixture for the defaults store: HOME and XDG_CONFIG_HOME point at a
// fresh temporary folder for each test (the real ~/.config is never touched),
// and the process's in-memory copies of domains are dropped before and after.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/defaults/user_defaults.h"
#include "support/temporary_home.h"

namespace tessellon::testing {

class DefaultsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.emplace();
    root_ = home_->root();
  }

  void TearDown() override { home_.reset(); }

  std::string folder() const { return root_ + "/config/tessellon/defaults"; }
  std::string pathOf(const std::string& domain) const { return folder() + "/" + domain + ".json"; }

  static std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::optional<json::Json> fileJson(const std::string& domain) const {
    auto text = readText(pathOf(domain));
    if (!text) return std::nullopt;
    return json::parse(*text);
  }

  void writeFile(const std::string& path, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  // Names in the defaults folder that start with `prefix`.
  std::vector<std::string> filesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ec)) {
      std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    return out;
  }

  // A new object of the suite as a fresh process would see it.
  std::shared_ptr<UserDefaults> reopened(const std::string& suite) {
    UserDefaults::resetProcessCacheForTesting();
    return UserDefaults::suite(suite);
  }

  std::string root_;

 private:
  std::optional<TemporarySettingsHome> home_;
};

}  // namespace tessellon::testing
