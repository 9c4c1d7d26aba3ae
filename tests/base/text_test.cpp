// Name normalisation is Unicode-aware; the activation log and the openers of
// the program's fixed /tmp files touch only regular files of ours.
#include "base/text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "base/log.h"
#include "platform/dispatch_manual.h"
#include "support/scoped_environment.h"

namespace tessellon {
namespace {

// Trimming covers Unicode spaces such as U+00A0 and U+3000, not only ASCII ones. Lower-casing
// ignores the position in the word: the last Σ becomes σ, not the final form ς.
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
  // Changing case leaves outer spaces alone; only trimmed and normalizedName remove them.
  // Upper-casing may lengthen a text, as ß becomes SS below.
  EXPECT_EQ(lowercased(" ÉCOLE "), " école ");
  EXPECT_EQ(uppercased("é straße"), "É STRASSE");
}

// U+FEFF at the start of a name is a character of the name (a zero-width
// no-break space), not a byte order mark to drop: every helper keeps it.
TEST(Text, ALeadingZeroWidthNoBreakSpaceIsKept) {
  const std::string name = "\uFEFFSafari";
  EXPECT_EQ(trimmed(name), name);
  EXPECT_EQ(lowercased(name), "\uFEFFsafari");
  EXPECT_EQ(uppercased(name), "\uFEFFSAFARI");
  // The ordinary space in front is trimmed, but trimming stops at U+FEFF, which does not count as
  // white space.
  EXPECT_EQ(normalizedName(" " + name), "\uFEFFsafari");
  EXPECT_EQ(collapsedWhitespace(name), name);
  // One for U+FEFF and six for Safari; the count is of characters, not of the nine bytes.
  EXPECT_EQ(characterCount(name), 7u);
  EXPECT_NE(foldedForComparison(name), foldedForComparison("Safari"));
}

// A name whose last character is cut short (a Latin-1 "Caf\xE9" in an old
// desktop entry) keeps a replacement character for it, as a bad byte
// anywhere else in the name does: no helper drops the end of a name.
TEST(Text, ANameCutShortAtItsEndKeepsAReplacementForIt) {
  // Made a std::string so that the cases below can join it to literals with +.
  const std::string r(kReplacementCharacter);
  struct Case {
    std::string in, trimmed, lowercased, uppercased;
    // Each byte of the cut sequence counts as one replacement character. For " Editor \xE2\x82"
    // that is a space, six letters, a space and two replacements, 10 in all. The inner space
    // survives trimming because the replacements come after it.
    size_t characters;
    std::string without;  // the name without its last bytes
  } cases[] = {
      {"Caf\xE9", "Caf" + r, "caf" + r, "CAF" + r, 4, "Caf"},
      {" Editor \xE2\x82", "Editor " + r + r, " editor " + r + r, " EDITOR " + r + r, 10,
       " Editor "},
      {"\xF0", r, r, r, 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimmed(c.in), c.trimmed) << c.in;
    EXPECT_EQ(lowercased(c.in), c.lowercased) << c.in;
    EXPECT_EQ(uppercased(c.in), c.uppercased) << c.in;
    EXPECT_EQ(characterCount(c.in), c.characters) << c.in;
    // If the bad end were dropped, the damaged name and the shorter one would compare as the same
    // name.
    EXPECT_NE(normalizedName(c.in), normalizedName(c.without)) << c.in;
    EXPECT_NE(foldedForComparison(c.in), foldedForComparison(c.without)) << c.in;
  }
}

TEST(Text, OutsideBytesBecomeValidUtf8) {
  // In these cases each byte that is not part of a valid sequence gets its own U+FFFD, and
  // decoding resumes at the next byte, so the x after \xE2\x82 is kept. The last literal is split
  // before "b" because a hex escape takes in every hex digit that follows it.
  struct Case {
    std::string in;
    bool valid;
    std::string utf8;
  } cases[] = {
      {"", true, ""},
      {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true,
       "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"Caf\xE9", false, "Caf\xEF\xBF\xBD"},                            // a Latin-1 byte
      {"\xC3", false, "\xEF\xBF\xBD"},                                  // cut short at the end
      {"\xE2\x82x", false, "\xEF\xBF\xBD\xEF\xBF\xBDx"},                // cut short before text
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong '/'
      {"\xE0\x80\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong '/'
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                    // > U+10FFFF
      {"\xED\x9F\xBF\xF4\x8F\xBF\xBF", true, "\xED\x9F\xBF\xF4\x8F\xBF\xBF"},  // the edges
      {"\xF0\x8F\xBF\xBF", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong U+FFFF
      {"\xF5\x80\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // no lead byte past F4
      {"a\xFF"
       "b",
       false,
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidUtf8(c.in), c.valid) << c.in;
    EXPECT_EQ(validUtf8(c.in), c.utf8) << c.in;
    // The repaired text has to pass the check itself, whatever went in.
    EXPECT_TRUE(isValidUtf8(validUtf8(c.in))) << c.in;
  }
  // A Latin-1 byte is the code point of the same number, so bytes from 0x80 up take two bytes in
  // UTF-8: E9 becomes C3 A9.
  EXPECT_EQ(utf8FromLatin1("Caf\xE9 \xA0\xFF"), "Caf\xC3\xA9 \xC2\xA0\xC3\xBF");
  EXPECT_EQ(utf8FromLatin1("plain"), "plain");
  EXPECT_EQ(utf8FromLatin1("\x7F\x80"), "\x7F\xC2\x80");  // the first byte to encode
}

TEST(Text, NumbersCountedFromZeroAreShownFromOne) {
  // The index is raised by one and returned as text. For the largest value the result is 2 to the
  // power 63, which int64_t cannot hold, so adding one in that type would overflow.
  struct Case {
    int64_t index;
    const char* shown;
  } cases[] = {
      {0, "1"},
      {4, "5"},
      {-1, "0"},
      {-7, "-6"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775808"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775807"},
  };
  for (const auto& c : cases) EXPECT_EQ(countedFromOne(c.index), c.shown) << c.index;
}

class ActivationLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("tess-log-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The log path is shared by the whole process, so TearDown puts this value back before it
    // removes the directory.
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
  // The mask leaves the permission bits and drops the file type. 0600 means that only the owner
  // can read or write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ActivationLogTest, DoesNotFollowASymbolicLink) {
  // The block around the stream below closes it at once, so "keep" is in the file before the log
  // is asked to write.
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

std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void writeFile(const std::filesystem::path& path, const std::string& text, mode_t mode) {
  { std::ofstream(path) << text; }
  // The mode given at creation is reduced by the umask, which could drop the group or other write
  // bit a case depends on. Setting it afterwards gives exactly the mode asked for.
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Pairs an opener with a label for messages and file names, so that the tests below run the same
// checks on both. The function returns a descriptor, or -1 when it refuses.
struct Opener {
  const char* name;
  int (*open)(const std::string&);
};
const Opener kOpeners[] = {{"append", openPrivateFileForAppend},
                           {"write", openPrivateFileForWrite}};

TEST_F(ActivationLogTest, OpenersAppendToOrEmptyARegularFileOfOurs) {
  struct Case {
    const Opener& opener;
    const char* expected;
  } cases[] = {{kOpeners[0], "old\nnew"}, {kOpeners[1], "new"}};
  // Both start from "old\n". The append opener keeps it and adds "new"; the write opener empties
  // the file first.
  for (const auto& c : cases) {
    auto path = dir / (std::string("ours-") + c.opener.name);
    writeFile(path, "old\n", 0600);
    int fd = c.opener.open(path.string());
    ASSERT_GE(fd, 0) << c.opener.name;
    // The descriptor handed back blocks like any other.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.opener.name;
    EXPECT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(contentsOf(path), c.expected) << c.opener.name;
  }
}

TEST_F(ActivationLogTest, OpenersRefuseFilesOthersMayWriteOrThatAreLinks) {
  struct Case {
    const char* what;
    // path is what the opener is given. file is used only by the link case, as the link's target.
    std::function<void(const std::filesystem::path& path, const std::filesystem::path& file)> make;
  } cases[] = {
      {"writable by its group", [](auto& path, auto&) { writeFile(path, "keep", 0620); }},
      {"writable by others", [](auto& path, auto&) { writeFile(path, "keep", 0602); }},
      {"a symbolic link to a file of ours",
       [](auto& path, auto& file) {
         writeFile(file, "keep", 0600);
         std::filesystem::create_symlink(file, path);
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const auto& opener : kOpeners) {
      auto path = dir / ("path-" + std::to_string(n));
      // The number goes up only here, after path has used it, so the two names match and each run
      // gets fresh ones.
      auto file = dir / ("file-" + std::to_string(n++));
      c.make(path, file);
      int fd = opener.open(path.string());
      EXPECT_EQ(fd, -1) << c.what << ", " << opener.name;
      if (fd >= 0) ::close(fd);
      // For a link the text to check is in its target. The content matters as well as the -1: an
      // opener that emptied the file before refusing would fail here.
      auto real = std::filesystem::is_symlink(path) ? file : path;
      EXPECT_EQ(contentsOf(real), "keep") << c.what << ", " << opener.name;
    }
  }
}

TEST_F(ActivationLogTest, AFileOfAnotherUserIsRefusedBeforeAnythingIsWritten) {
  // Only a privileged process may give a file away. Root also passes permission checks, so the
  // refusals below must come from a check of the owner, not from the open call.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  auto log = dir / "activation.log";
  setActivationLogPathForTesting(log.string());
  // The log is at index 0, so the file for opener i is at i + 1 in the loop below.
  std::vector<std::filesystem::path> paths = {log};
  for (const auto& opener : kOpeners)
    paths.push_back(dir / (std::string("foreign-") + opener.name));
  for (const auto& path : paths) {
    // Mode 0600 rules out the group and other write bits as the reason for the refusal, which
    // leaves the owner.
    writeFile(path, "keep", 0600);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }
  activationLog("should not land");
  for (size_t i = 0; i < std::size(kOpeners); ++i) {
    int fd = kOpeners[i].open(paths[i + 1].string());
    EXPECT_EQ(fd, -1) << kOpeners[i].name;
    if (fd >= 0) ::close(fd);
  }
  for (const auto& path : paths) EXPECT_EQ(contentsOf(path), "keep") << path;
}

TEST_F(ActivationLogTest, AFifoAtThePathIsRefusedWithoutWaitingForAReader) {
  auto path = dir / "activation.log";
  // The pipe is ours and has mode 0600, so neither owner nor mode gives a reason to refuse it;
  // only its type does.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  setActivationLogPathForTesting(path.string());
  // No reader: an open that waits for one would hang; the alarm ends the child.
  EXPECT_EXIT(
      {
        ::alarm(10);
        activationLog("into the pipe");
        bool refused = openPrivateFileForAppend(path.string()) < 0 &&
                       openPrivateFileForWrite(path.string()) < 0;
        std::_Exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // With a reader the open goes through, and the type check refuses it.
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  // A non-blocking open for reading succeeds on a pipe that has no writer yet, so the test does
  // not hang here itself.
  ASSERT_GE(reader, 0);
  activationLog("into the pipe");
  for (const auto& opener : kOpeners) {
    int fd = opener.open(path.string());
    EXPECT_EQ(fd, -1) << opener.name;
    if (fd >= 0) ::close(fd);
  }
  char c;
  // 0 means the end of the pipe and -1 that nothing can be read. Either way no byte of the log
  // line got in.
  EXPECT_LE(::read(reader, &c, 1), 0);
  ::close(reader);
}

// The activation log's stamp is UTC with a "+0000" offset, whatever zone the
// user's session is in.
TEST_F(ActivationLogTest, StampsLinesInUtcWhateverTheLocalZone) {
  auto path = dir / "activation.log";
  setActivationLogPathForTesting(path.string());
  auto savedQueue = sharedMainQueue();
  // This start is 2027-01-15 08:00:00 UTC. The 90 seconds below make it 08:01:30, so the stamp is
  // known in advance and does not depend on the real clock.
  auto queue = std::make_shared<ManualMainQueue>(1'800'000'000.0);
  installQueues(queue, nullptr);
  queue->advance(90);
  {
    // Puts TZ back when the block ends. The tzset after the block must therefore stay outside it,
    // or it would read the test's zone again.
    tessellon::testing::ScopedEnvironment environment;
    environment.set("TZ", "JST-9");  // nine hours east of UTC, no zone files needed
    ::tzset();
    activationLog("stamped");
  }
  ::tzset();  // the zone cached for the rest of the process comes from TZ as it was
  installQueues(savedQueue, nullptr);

  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  // Local time in the zone set above would read 17:01:30.
  EXPECT_EQ(line, "[2027-01-15 08:01:30 +0000] stamped");
}

TEST(LogTime, TimestampsFollowTheMainQueueClock) {
  // The installed queue is shared by the whole process, so it is kept here and put back before the
  // check; later tests then have their own clock again.
  auto saved = sharedMainQueue();
  auto queue = std::make_shared<ManualMainQueue>(1'800'000'000.0);
  installQueues(queue, nullptr);
  queue->advance(90);
  // With true as the second argument the time comes out in UTC, so the result is the same in every
  // zone.
  std::string stamp = formatCurrentTime("%Y-%m-%d %H:%M:%S", true);
  installQueues(saved, nullptr);
  EXPECT_EQ(stamp, "2027-01-15 08:01:30");
}

}  // namespace
}  // namespace tessellon
