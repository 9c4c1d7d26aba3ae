// The defaults store against files a hostile or careless user leaves in place
// of a domain file: something that is not a regular file (a FIFO would block
// an open), a file too large to read, JSON nested deep enough to exhaust the
// stack, and symbolic links (kept, and written through). Nothing may hang,
// crash or lose what is there.
#include "support/defaults_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>

namespace tessellon {
namespace {

using testing_support::DefaultsFixture;

// What a child process printed (the log lines) and how it ended. The child
// runs with an alarm set, so a body that blocks or overflows its stack ends
// the child instead of hanging or ending the test program.
struct ChildRun {
  std::string output;
  int status = 0;

  bool exitedCleanly() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
  std::string ending() const {
    if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("ended by ") + ::strsignal(WTERMSIG(status));
    return "ended oddly";
  }
};

// `body` returns the child's exit code: 0 when what it checked held.
ChildRun runInChild(const std::function<int()>& body) {
  constexpr unsigned kSecondsAllowed = 10;
  std::cout.flush();
  std::fflush(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return {"pipe failed", -1};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::alarm(kSecondsAllowed);
    int code = body();
    std::cout.flush();
    ::_exit(code);
  }
  ::close(fds[1]);
  ChildRun run;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (child < 0 || ::waitpid(child, &run.status, 0) != child) run.status = -1;
  return run;
}

mode_t typeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & S_IFMT;
}

class HostileFileTest : public DefaultsFixture {
 protected:
  void SetUp() override {
    DefaultsFixture::SetUp();
    std::filesystem::create_directories(folder());
  }

  // The defaults folder holds nothing but `name`: no temporary or moved-aside file.
  void expectFolderHoldsOnly(const std::string& name) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{name});
  }
};

// Loads the suite, checks that it starts empty and keeps a change in memory.
int loadsEmptyAndKeepsChangesInMemory(const std::string& suite) {
  auto defaults = UserDefaults::suite(suite);
  if (!defaults->dictionaryRepresentation().empty()) return 2;
  defaults->set("k", 5);
  if (defaults->integerForKey("k") != 5) return 3;
  if (UserDefaults::suite(suite)->integerForKey("k") != 5) return 4;
  return 0;
}

TEST_F(HostileFileTest, SomethingNotARegularFileIsRefusedPromptlyAndLeftInPlace) {
  struct Case {
    const char* type;
    mode_t mode;
    std::function<bool(const std::string&)> make;
  } cases[] = {
      {"FIFO", S_IFIFO, [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }},
      {"socket", S_IFSOCK,
       [](const std::string& path) {
         sockaddr_un address {};
         address.sun_family = AF_UNIX;
         if (path.size() >= sizeof address.sun_path) return false;
         std::strcpy(address.sun_path, path.c_str());
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         if (fd >= 0) ::close(fd);
         return bound;
       }},
      // The numbers of /dev/null: harmless should anything open it.
      {"character device", S_IFCHR,
       [](const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0; }},
      {"folder", S_IFDIR, [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::string suite = std::string("odd.") + c.type;
    for (char& ch : suite)
      if (ch == ' ') ch = '-';
    const std::string path = pathOf(suite);
    if (!c.make(path)) {
      // Making a device needs privileges that a test run may lack.
      ASSERT_EQ(c.mode, S_IFCHR) << std::strerror(errno);
      continue;
    }

    ChildRun run = runInChild([&] { return loadsEmptyAndKeepsChangesInMemory(suite); });
    EXPECT_TRUE(run.exitedCleanly()) << run.ending() << "\n" << run.output;
    EXPECT_NE(run.output.find("[Tessellon] Defaults: cannot read " + path + ": not a regular file (" + c.type +
                              "); it is left untouched"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(typeOf(path), c.mode);
    std::filesystem::remove_all(path);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder()));
}

TEST_F(HostileFileTest, AFileAbove32MiBIsLeftUntouchedAndNeverWrittenOver) {
  constexpr off_t kBound = 32 * 1024 * 1024;
  // Sparse: the size is there without writing it.
  const std::string path = pathOf("huge");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kBound + 1), 0);
  ::close(fd);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  ::testing::internal::CaptureStdout();
  auto defaults = UserDefaults::suite("huge");
  EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
  defaults->set("k", 2);
  defaults->removeObject("k");
  defaults->set("k", 3);
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("[Tessellon] Defaults: cannot read " + path + ": larger than 32 MiB; it is left untouched"),
            std::string::npos)
      << log;
  EXPECT_EQ(defaults->integerForKey("k"), 3);

  // A fresh process refuses it again.
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(reopened("huge")->object("k"));
  log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("larger than 32 MiB"), std::string::npos) << log;

  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, kBound + 1);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  expectFolderHoldsOnly("huge.json");
}

TEST_F(HostileFileTest, AFileOfExactly32MiBIsStillRead) {
  constexpr size_t kBound = 32 * 1024 * 1024;
  std::string text = R"({"k": 1})";
  text.resize(kBound, ' ');
  writeFile(pathOf("large"), text);
  ASSERT_EQ(std::filesystem::file_size(pathOf("large")), kBound);
  EXPECT_EQ(UserDefaults::suite("large")->integerForKey("k"), 1);
}

}  // namespace
}  // namespace tessellon
