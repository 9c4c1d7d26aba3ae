// The defaults store against files a hostile or careless user leaves in place
// of a domain file: something that is not a regular file (a FIFO would block
// an open), a file too large to read, JSON nested deep enough to exhaust the
// stack, and symbolic links (kept, and written through). Nothing may hang,
// crash or lose what is there.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>

#include "support/defaults_fixture.h"

namespace tessellon {
namespace {

using testing::DefaultsFixture;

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
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (path.size() >= sizeof address.sun_path) return false;
         std::strcpy(address.sun_path, path.c_str());
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         bool bound =
             fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         if (fd >= 0) ::close(fd);
         return bound;
       }},
      // The numbers of /dev/null: harmless should anything open it.
      {"character device", S_IFCHR,
       [](const std::string& path) {
         return ::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
       }},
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
    EXPECT_NE(run.output.find("[Tessellon] Defaults: cannot read " + path +
                              ": not a regular file (" + c.type + "); it is left untouched"),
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
  EXPECT_NE(log.find("[Tessellon] Defaults: cannot read " + path +
                     ": larger than 32 MiB; it is left untouched"),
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

// The store must never write a file that it refuses to read back: the next
// start would find every setting of the domain gone.
TEST_F(HostileFileTest, AChangeThatWouldMakeTheFileTooLargeToReadKeepsTheFileReadable) {
  auto defaults = UserDefaults::suite("growing");
  defaults->set("kept", "x");
  ::testing::internal::CaptureStdout();
  // Base64 makes 25 MiB of bytes about 33 MiB of text.
  defaults->set("blob", DefaultsValue::data(std::vector<uint8_t>(25 * 1024 * 1024, 0xff)));
  ::testing::internal::GetCapturedStdout();

  ::testing::internal::CaptureStdout();
  auto fresh = reopened("growing");
  EXPECT_EQ(fresh->stringForKey("kept"), "x");
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.find("larger than 32 MiB"), std::string::npos) << log;
}

TEST_F(HostileFileTest, AFileOfExactly32MiBIsStillRead) {
  constexpr size_t kBound = 32 * 1024 * 1024;
  std::string text = R"({"k": 1})";
  text.resize(kBound, ' ');
  writeFile(pathOf("large"), text);
  ASSERT_EQ(std::filesystem::file_size(pathOf("large")), kBound);
  EXPECT_EQ(UserDefaults::suite("large")->integerForKey("k"), 1);
}

constexpr int kDepthLimit = 256;

std::string repeated(const std::string& part, int times) {
  std::string out;
  out.reserve(part.size() * static_cast<size_t>(std::max(times, 0)));
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

std::string nestedArraysText(int depth) { return repeated("[", depth) + repeated("]", depth); }

// Domain files nested `depth` levels deep in total (the domain object being
// the first), each reaching that depth another way.
struct NestingShape {
  const char* name;
  std::string (*file)(int depth);
};
const NestingShape kNestingShapes[] = {
    {"arrays", [](int depth) { return "{\"a\": " + nestedArraysText(depth - 1) + "}"; }},
    {"objects",
     [](int depth) { return repeated("{\"a\":", depth - 1) + "{}" + repeated("}", depth - 1); }},
    {"JSON data",
     [](int depth) { return "{\"a\": {\"$json\": " + nestedArraysText(depth - 2) + "}}"; }},
    {"marked dictionary",
     [](int depth) {
       return "{\"a\": {\"$dict\": {\"$data\": " + nestedArraysText(depth - 3) + "}}}";
     }},
};

TEST_F(HostileFileTest, AFileNestedThousandsOfLevelsDeepIsMovedAsideWithoutCrashing) {
  for (const auto& shape : kNestingShapes) {
    SCOPED_TRACE(shape.name);
    const std::string text = shape.file(35000);
    writeFile(pathOf("deep"), text);

    ChildRun run = runInChild(
        [] { return UserDefaults::suite("deep")->dictionaryRepresentation().empty() ? 0 : 1; });
    EXPECT_TRUE(run.exitedCleanly()) << run.ending();
    EXPECT_NE(run.output.find("[Tessellon] Defaults: " + pathOf("deep") +
                              " is damaged (nested deeper than 256 levels); moved it aside"),
              std::string::npos)
        << run.output.substr(0, 2000);
    EXPECT_FALSE(std::filesystem::exists(pathOf("deep")));
    auto aside = filesStartingWith("deep.json.damaged-");
    EXPECT_EQ(aside.size(), 1u);
    for (const auto& name : aside) {
      EXPECT_EQ(readText(folder() + "/" + name), text);
      std::filesystem::remove(folder() + "/" + name);
    }
  }
}

TEST_F(HostileFileTest, NestingUpToTheLimitIsReadAndWrittenBackAndOneLevelMoreIsDamaged) {
  for (const auto& shape : kNestingShapes) {
    for (int depth : {kDepthLimit, kDepthLimit + 1}) {
      SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(depth));
      const std::string text = shape.file(depth);
      writeFile(pathOf("nested"), text);

      ::testing::internal::CaptureStdout();
      auto defaults = reopened("nested");
      bool loaded = defaults->object("a").has_value();
      defaults->set("other", 1);
      std::string log = ::testing::internal::GetCapturedStdout();

      auto aside = filesStartingWith("nested.json.damaged-");
      if (depth <= kDepthLimit) {
        EXPECT_TRUE(loaded) << log;
        EXPECT_TRUE(aside.empty());
        // Written back whole: the same JSON with the new key beside it.
        auto expected = json::Json::parse(text);
        expected["other"] = 1;
        EXPECT_EQ(fileJson("nested"), expected);
        EXPECT_EQ(reopened("nested")->dictionaryRepresentation(),
                  defaults->dictionaryRepresentation());
      } else {
        EXPECT_FALSE(loaded);
        EXPECT_NE(log.find("is damaged (nested deeper than 256 levels)"), std::string::npos) << log;
        EXPECT_EQ(aside.size(), 1u);
        for (const auto& name : aside) {
          EXPECT_EQ(readText(folder() + "/" + name), text);
          std::filesystem::remove(folder() + "/" + name);
        }
      }
    }
  }
}

DefaultsValue inArrays(DefaultsValue inner, int times) {
  for (int i = 0; i < times; ++i) inner = DefaultsArray{inner};
  return inner;
}

// An array nested `depth` levels deep, innermost empty.
DefaultsValue nestedArrays(int depth) { return inArrays(DefaultsArray{}, depth - 1); }

TEST_F(HostileFileTest, AValueTooDeepForAFileIsRefusedAndDeepJsonDataIsKeptAsBytes) {
  // A domain member sits on the second level of the file; data and a
  // dictionary with a marker-like key take a level more as marker objects.
  struct Case {
    const char* name;
    DefaultsValue value;
    bool storable;
  } cases[] = {
      {"arrays at the limit", nestedArrays(kDepthLimit - 1), true},
      {"arrays beyond it", nestedArrays(kDepthLimit), false},
      {"marked dictionary at the limit",
       DefaultsDictionary{{"$json", nestedArrays(kDepthLimit - 3)}}, true},
      {"marked dictionary beyond it", DefaultsDictionary{{"$json", nestedArrays(kDepthLimit - 2)}},
       false},
      {"data at the limit", inArrays(DefaultsValue::data("1"), kDepthLimit - 2), true},
      {"data beyond it", inArrays(DefaultsValue::data("1"), kDepthLimit - 1), false},
  };
  auto defaults = UserDefaults::suite("deep.values");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    defaults->set("k", c.value);
    std::string log = ::testing::internal::GetCapturedStdout();
    if (c.storable) {
      EXPECT_EQ(reopened("deep.values")->object("k"), c.value) << log;
    } else {
      EXPECT_NE(log.find("[Tessellon] Defaults: refused to store \"k\" in the domain deep.values: "
                         "a value nested "
                         "deeper than 256 levels cannot be written"),
                std::string::npos)
          << log;
      EXPECT_FALSE(defaults->object("k"));
    }
    defaults = reopened("deep.values");
    defaults->removeObject("k");
  }

  // Data whose bytes are JSON is written as JSON only while the file stays
  // within the limit; deeper, as base64, and always read back byte for byte.
  struct DataCase {
    int depth;
    const char* marker;
  } dataCases[] = {{kDepthLimit - 2, "$json"}, {kDepthLimit - 1, "$data"}, {35000, "$data"}};
  for (const auto& c : dataCases) {
    SCOPED_TRACE(c.depth);
    const std::string bytes = nestedArraysText(c.depth);
    ChildRun run = runInChild([&] {
      UserDefaults::suite("deep.data")->set("k", DefaultsValue::data(bytes));
      return 0;
    });
    EXPECT_TRUE(run.exitedCleanly()) << run.ending() << run.output;
    auto text = readText(pathOf("deep.data"));
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(c.marker), std::string::npos);
    EXPECT_EQ(reopened("deep.data")->object("k"), DefaultsValue::data(bytes));
  }
}

// Symbolic links: users keep settings files in a folder under version control
// and link them into place.
class LinkedFileTest : public HostileFileTest {
 protected:
  void SetUp() override {
    HostileFileTest::SetUp();
    dotfiles_ = root_ + "/dotfiles";
    std::filesystem::create_directories(dotfiles_);
  }

  static std::string linkText(const std::string& path) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(path, ec);
    return ec ? "(not a link)" : target.string();
  }

  std::vector<std::string> namesIn(const std::string& dir) const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string dotfiles_;
};

TEST_F(LinkedFileTest, SavingWritesThroughTheLinkAndKeepsIt) {
  struct Case {
    const char* name;
    std::string link;                // what the domain file's link says
    std::string second;              // a link in the dotfiles folder, when the first leads to it
    std::vector<std::string> files;  // the dotfiles folder afterwards
  } cases[] = {
      {"absolute", root_ + "/dotfiles/tessellon.json", "", {"tessellon.json"}},
      {"relative", "../../../dotfiles/tessellon.json", "", {"tessellon.json"}},
      {"a chain of two",
       root_ + "/dotfiles/current.json",
       "tessellon.json",
       {"current.json", "tessellon.json"}},
  };
  const std::string target = dotfiles_ + "/tessellon.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(target, R"({"k": 1})");
    ::chmod(target.c_str(), 0644);
    if (!c.second.empty()) std::filesystem::create_symlink(c.second, dotfiles_ + "/current.json");
    std::filesystem::create_symlink(c.link, pathOf("linked"));

    auto defaults = reopened("linked");
    EXPECT_EQ(defaults->integerForKey("k"), 1);
    defaults->set("k", 2);
    defaults->set("added", "yes");

    EXPECT_EQ(linkText(pathOf("linked")), c.link);
    if (!c.second.empty()) {
      EXPECT_EQ(linkText(dotfiles_ + "/current.json"), c.second);
    }
    EXPECT_EQ(std::filesystem::symlink_status(target).type(), std::filesystem::file_type::regular);
    auto text = readText(target);
    ASSERT_TRUE(text);
    EXPECT_EQ(json::parse(*text), json::Json::parse(R"({"k": 2, "added": "yes"})"));
    // No temporary file left next to the link or the target.
    EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"linked.json"});
    EXPECT_EQ(namesIn(dotfiles_), c.files);
    EXPECT_EQ(reopened("linked")->integerForKey("k"), 2);

    // A change made to the target is seen through the link.
    writeFile(target, R"({"k": 7})");
    EXPECT_EQ(defaults->integerForKey("k"), 7);

    std::filesystem::remove(pathOf("linked"));
    std::filesystem::remove(dotfiles_ + "/current.json");
  }
}

TEST_F(LinkedFileTest, ADamagedTargetIsMovedAsideBesideItAndTheLinkStays) {
  const std::string target = dotfiles_ + "/tessellon.json";
  writeFile(target, "{ not json");
  std::filesystem::create_symlink(target, pathOf("linked"));

  ::testing::internal::CaptureStdout();
  auto defaults = reopened("linked");
  EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(
      log.find("[Tessellon] Defaults: " + pathOf("linked") + " (a symbolic link to " + target +
               ") is damaged (not valid JSON); moved it aside to " + target + ".damaged-"),
      std::string::npos)
      << log;

  defaults->set("k", 3);
  EXPECT_EQ(linkText(pathOf("linked")), target);
  EXPECT_EQ(json::parse(*readText(target)), json::Json::parse(R"({"k": 3})"));
  auto names = namesIn(dotfiles_);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "tessellon.json");
  EXPECT_EQ(names[1].rfind("tessellon.json.damaged-", 0), 0u);
  EXPECT_EQ(readText(dotfiles_ + "/" + names[1]), "{ not json");
}

// A link that leads nowhere loses nothing: when only its target is missing,
// the first save creates it there; links that never reach a file keep the
// domain in memory.
TEST_F(LinkedFileTest, ALinkThatLeadsNowhereIsKeptAndLosesNothing) {
  struct Case {
    const char* name;
    std::string link;
    std::string loadLog;  // what loading says
    std::string savedTo;  // where the first save lands, or "" when it cannot
    std::string saveLog;  // what saving says, when it cannot
  } cases[] = {
      {"missing target", root_ + "/dotfiles/new.json",
       pathOf("dangling") + " is a symbolic link to " + root_ +
           "/dotfiles/new.json, which does not exist yet",
       root_ + "/dotfiles/new.json", ""},
      {"target in a missing folder", root_ + "/elsewhere/new.json",
       pathOf("dangling") + " is a symbolic link to " + root_ +
           "/elsewhere/new.json, which does not exist yet",
       "",
       "could not save the domain dangling (cannot create a temporary file next to " + root_ +
           "/elsewhere/new.json: No such file or directory)"},
      {"a loop", root_ + "/dotfiles/loop.json",
       "cannot read " + pathOf("dangling") +
           ": symbolic links that never reach a file; it is left untouched",
       "", ""},
  };
  std::filesystem::create_symlink("loop.json", dotfiles_ + "/loop.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_symlink(c.link, pathOf("dangling"));

    ::testing::internal::CaptureStdout();
    auto defaults = reopened("dangling");
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[Tessellon] Defaults: " + c.loadLog), std::string::npos) << log;

    ::testing::internal::CaptureStdout();
    defaults->set("k", 4);
    log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(defaults->integerForKey("k"), 4);
    EXPECT_EQ(linkText(pathOf("dangling")), c.link);
    EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"dangling.json"});
    if (!c.savedTo.empty()) {
      EXPECT_EQ(json::parse(readText(c.savedTo).value_or("")), json::Json::parse(R"({"k": 4})"));
      EXPECT_EQ(reopened("dangling")->integerForKey("k"), 4);
      std::filesystem::remove(c.savedTo);
    }
    if (!c.saveLog.empty()) {
      EXPECT_NE(log.find(c.saveLog), std::string::npos) << log;
    }
    EXPECT_FALSE(std::filesystem::exists(root_ + "/elsewhere"));
    std::filesystem::remove(pathOf("dangling"));
  }
  EXPECT_EQ(namesIn(dotfiles_), std::vector<std::string>{"loop.json"});
}

TEST_F(LinkedFileTest, RemovingTheDomainDeletesTheLinkAndNeverWhatItLeadsTo) {
  const std::string target = dotfiles_ + "/tessellon.json";
  writeFile(target, R"({"k": 1})");
  std::filesystem::create_symlink(target, pathOf("linked"));
  auto defaults = reopened("linked");
  EXPECT_EQ(defaults->integerForKey("k"), 1);

  defaults->removePersistentDomain("linked");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(pathOf("linked"))));
  EXPECT_EQ(readText(target), R"({"k": 1})");

  // What is stored afterwards is a file of the domain's own.
  defaults->set("k", 2);
  EXPECT_EQ(std::filesystem::symlink_status(pathOf("linked")).type(),
            std::filesystem::file_type::regular);
  EXPECT_EQ(readText(target), R"({"k": 1})");
  EXPECT_EQ(reopened("linked")->integerForKey("k"), 2);
}

TEST_F(LinkedFileTest, ALinkToAFifoIsRefusedWithoutBlocking) {
  const std::string fifo = dotfiles_ + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(fifo, pathOf("piped"));

  ChildRun run = runInChild([] { return loadsEmptyAndKeepsChangesInMemory("piped"); });
  EXPECT_TRUE(run.exitedCleanly()) << run.ending() << "\n" << run.output;
  EXPECT_NE(run.output.find("[Tessellon] Defaults: cannot read " + pathOf("piped") +
                            " (a symbolic link to " + fifo +
                            "): not a regular file (FIFO); it is left untouched"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(linkText(pathOf("piped")), fifo);
  EXPECT_EQ(typeOf(fifo), S_IFIFO);
}

}  // namespace
}  // namespace tessellon
