// Name normalisation is Unicode-aware.
#include "platform/dispatch_manual.h"
#include "base/log.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace tessellon {
namespace {

TEST(Text, TrimsAndLowerCasesBeyondAscii) {
  struct Case {
    const char* in;
    const char* trimmed;
    const char* normalized;
  } cases[] = {
      {"  Safari \n", "Safari", "safari"},
      {"\u00a0\u2003Ärger\u3000", "Ärger", "ärger"},
      {"ΣΊΣΥΦΟΣ", "ΣΊΣΥΦΟΣ", "σίσυφοσ"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimmed(c.in), c.trimmed) << c.in;
    EXPECT_EQ(normalizedName(c.in), c.normalized) << c.in;
  }
  EXPECT_EQ(lowercased(" ÉCOLE "), " école ");
  EXPECT_EQ(uppercased("é straße"), "É STRASSE");
}

class ActivationLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("tess-log-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    saved = activationLogPath();
  }
  void TearDown() override {
    setActivationLogPathForTesting(saved);
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  std::string saved;
};

TEST_F(ActivationLogTest, AppendsDatedLinesToAPrivateFile) {
  auto path = dir / "activation.log";
  setActivationLogPathForTesting(path.string());
  activationLog("first");
  activationLog("second");
  std::ifstream in(path);
  std::string a, b;
  std::getline(in, a);
  std::getline(in, b);
  EXPECT_EQ(a.front(), '[');
  EXPECT_NE(a.find("] first"), std::string::npos);
  EXPECT_NE(b.find("] second"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ActivationLogTest, DoesNotFollowASymbolicLink) {
  auto target = dir / "victim.txt";
  { std::ofstream(target) << "keep"; }
  auto link = dir / "activation.log";
  std::filesystem::create_symlink(target, link);
  setActivationLogPathForTesting(link.string());
  activationLog("should not land");
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "keep");
}

TEST(LogTime, TimestampsFollowTheMainQueueClock) {
  auto saved = sharedMainQueue();
  auto queue = std::make_shared<ManualMainQueue>(1'800'000'000.0);
  installQueues(queue, nullptr);
  queue->advance(90);
  std::string stamp = formatCurrentTime("%Y-%m-%d %H:%M:%S", true);
  installQueues(saved, nullptr);
  EXPECT_EQ(stamp, "2027-01-15 08:01:30");
}

}  // namespace
}  // namespace tessellon
