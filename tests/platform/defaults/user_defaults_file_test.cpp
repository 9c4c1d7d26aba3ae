// The defaults store's files: typed values survive a fresh read from disk, the
// file stays readable JSON with private modes, damaged or unreadable files
// are never overwritten, an unwritable folder loses nothing, and a process
// killed in the middle of a burst of writes leaves the old or the new file.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <thread>

#include "support/defaults_fixture.h"

namespace tessellon {
namespace {

using testing::DefaultsFixture;

// Stores values through UserDefaults and compares three views of them: the live object, a store
// reopened from disk, and the JSON file itself. Most tests follow one path: prepare a file or
// folder, call suite() or reopened(), read or set keys, then list the folder for temporary and
// moved-aside files. Log lines go to stdout, so the calls that should print, or should stay
// silent, run between CaptureStdout and GetCapturedStdout. Tests that change XDG_CONFIG_HOME must
// reset the process cache before asking for a suite again.
class DefaultsFileTest : public DefaultsFixture {};

DefaultsValue bytes(std::initializer_list<uint8_t> list) {
  return DefaultsValue::data(std::vector<uint8_t>(list));
}

TEST_F(DefaultsFileTest, TypedValuesComeBackWithTheirTypesAfterAFreshRead) {
  // Puts data, JSON data and empty containers below the top level, so the marker forms are tested
  // inside nested values too.
  DefaultsDictionary nestedDictionary{
      {"frames", DefaultsArray{DefaultsArray{0, 0.5}, DefaultsArray{}}},
      {"blob", bytes({0, 255})},
      {"record", DefaultsValue::data(R"({"id":3})")},
      {"empty", DefaultsDictionary{}}};
  // Holds values that are easily confused on disk: 2.0 must not return as the integer 2, and a
  // dictionary keyed $data must not return as data. 5e-324 is the smallest positive double and
  // would become 0 if written with too few digits.
  const std::pair<const char*, DefaultsValue> values[] = {
      {"true", true},
      {"false", false},
      {"integer", 42},
      {"negative integer", -7},
      {"largest integer", std::numeric_limits<int64_t>::max()},
      {"smallest integer", std::numeric_limits<int64_t>::min()},
      {"integral real", 2.0},
      {"real", 0.1},
      {"huge real", 1e300},
      {"tiny real", 5e-324},
      {"text", "h\u00e9llo \"quoted\"\n\ttab"},
      {"empty text", ""},
      {"JSON data", DefaultsValue::data(R"({"a":[1,2.5,"x"],"b":null})")},
      {"JSON data with spaces", DefaultsValue::data(R"({ "a": 1 })")},
      {"JSON data unsorted", DefaultsValue::data(R"({"b":1,"a":2})")},
      {"binary data", bytes({0, 1, 0xff, 0x80, '{', 0})},
      {"empty data", bytes({})},
      {"empty array", DefaultsArray{}},
      {"nested", DefaultsArray{1, 2.0, "s", DefaultsArray{true, bytes({7})}, nestedDictionary}},
      {"dictionary", nestedDictionary},
      {"dictionary keyed $data", DefaultsDictionary{{"$data", "abc"}}},
      {"dictionary keyed $json", DefaultsDictionary{{"$json", 1}}},
      {"dictionary keyed $dict", DefaultsDictionary{{"$dict", DefaultsDictionary{{"$data", "x"}}}}},
      {"dictionary with $data and more", DefaultsDictionary{{"$data", "AAAA"}, {"other", 1}}},
  };
  auto defaults = UserDefaults::suite("roundtrip");
  for (const auto& [key, value] : values) defaults->set(key, value);

  auto fresh = reopened("roundtrip");
  // Reading starts only after the last value is stored, so all of them share one file and a single
  // bad form would spoil the others as well.
  for (const auto& [key, value] : values) {
    auto back = fresh->object(key);
    ASSERT_TRUE(back) << key;
    // Equality includes the type: 2 and 2.0 differ.
    EXPECT_EQ(back->storage().index(), value.storage().index()) << key;
    EXPECT_EQ(*back, value) << key;
  }

  auto file = fileJson("roundtrip");
  ASSERT_TRUE(file);
  EXPECT_TRUE((*file)["integral real"].is_number_float());
  EXPECT_TRUE((*file)["integer"].is_number_integer());
  EXPECT_EQ((*file)["JSON data"], json::Json::parse(R"({"$json":{"a":[1,2.5,"x"],"b":null}})"));
  // Base64 takes three bytes at a time: 00 01 ff gives AAH/ and 80 7b 00 gives gHsA.
  EXPECT_EQ((*file)["binary data"], json::Json::parse(R"({"$data":"AAH/gHsA"})"));
  // Without the $dict wrapper, this dictionary could not be told apart from a data marker holding
  // "abc".
  EXPECT_EQ((*file)["dictionary keyed $data"], json::Json::parse(R"({"$dict":{"$data":"abc"}})"));
  // Only a lone marker key needs the wrapper.
  EXPECT_EQ((*file)["dictionary with $data and more"],
            json::Json::parse(R"({"$data":"AAAA","other":1})"));
  // Parsing drops the layout, so the raw text is searched as well.
  auto text = readText(pathOf("roundtrip"));
  EXPECT_NE(text->find("\"integral real\": 2.0"), std::string::npos);  // indented, and a real

  // The top level is the domain itself: a lone marker-like key stays a key.
  UserDefaults::suite("marker.top")->set("$data", "abc");
  EXPECT_EQ(reopened("marker.top")->dictionaryRepresentation(),
            (DefaultsDictionary{{"$data", "abc"}}));
}

// Bytes go under $json only when writing the parsed JSON again would give the same bytes. The
// valid JSON rows marked $data would change: spaces and a final newline are dropped, keys are
// reordered, and 1e2, 2.50 and -0 are spelled differently. Text that is empty, not JSON or not
// valid UTF-8 must take $data too.
TEST_F(DefaultsFileTest, DataIsWrittenAsJsonOnlyWhenItsBytesComeBackExactly) {
  struct Case {
    std::string bytes;
    const char* marker;
  } cases[] = {
      {R"({"a":1})", "$json"},
      {R"([1,"two",null,true])", "$json"},
      {R"("text")", "$json"},
      {"5", "$json"},
      {"2.5", "$json"},
      {R"({ "a": 1 })", "$data"},
      {R"({"b":1,"a":2})", "$data"},
      {"1e2", "$data"},
      {"2.50", "$data"},
      {"-0", "$data"},
      {R"({"a":1})"
       "\n",
       "$data"},
      {"", "$data"},
      {"not json", "$data"},
      {std::string("\"\xff\""), "$data"},
      {std::string("nul\0byte", 8), "$data"},
  };
  auto defaults = UserDefaults::suite("data.forms");
  // The index serves as the key because the bytes may be empty, invalid UTF-8 or contain a zero
  // byte.
  for (size_t i = 0; i < std::size(cases); ++i)
    defaults->set("k" + std::to_string(i), DefaultsValue::data(cases[i].bytes));
  auto file = fileJson("data.forms");
  ASSERT_TRUE(file);
  auto fresh = reopened("data.forms");
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string key = "k" + std::to_string(i);
    const auto& stored = (*file)[key];
    // The marker must be the only member, since an object with further members is an ordinary
    // dictionary.
    EXPECT_TRUE(stored.is_object() && stored.size() == 1 && stored.contains(cases[i].marker))
        << cases[i].bytes << " -> " << stored.dump();
    EXPECT_EQ(fresh->object(key)->dataText(), cases[i].bytes) << cases[i].bytes;
  }
}

// JSON data may hold an unsigned integer above the signed 64-bit range (a
// shortcut's raw modifier flags are a full 64-bit word). Such data must still
// read back byte for byte, and must not make the whole file look damaged.
TEST_F(DefaultsFileTest, JsonDataWithAnIntegerAboveTheSignedRangeReadsBackAndLosesNothing) {
  // 9223372036854775808 is 2^63, one more than the largest int64_t, so a reader that knows only
  // signed integers cannot hold it.
  const std::string record =
      R"({"characters":"k","keyCode":40,"modifierFlagsRaw":9223372036854775808})";
  auto defaults = UserDefaults::suite("data.unsigned");
  // A neighbour key shows whether the rest of the domain survives: if the file were taken as
  // damaged, this value would be gone too.
  defaults->set("other", "kept");
  defaults->set("shortcut", DefaultsValue::data(record));

  auto fresh = reopened("data.unsigned");
  auto back = fresh->object("shortcut");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->dataText(), record);
  EXPECT_EQ(fresh->stringForKey("other"), "kept");
  EXPECT_TRUE(filesStartingWith("data.unsigned.json.damaged-").empty());
}

TEST_F(DefaultsFileTest, FilesArePrivateAndReadableJson) {
  UserDefaults::suite("modes")->set("k", DefaultsArray{1, "a"});
  struct stat st {};
  ASSERT_EQ(::stat(pathOf("modes").c_str(), &st), 0);
  // The mask 07777 keeps the setuid, setgid and sticky bits, so the mode must be exactly 0600 with
  // none of them set.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  for (const std::string& dir :
       std::vector<std::string>{root_ + "/config", root_ + "/config/tessellon", folder()}) {
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << dir;
  }
  // Compares the exact bytes: two spaces per level, one array element per line and a newline at
  // the end.
  EXPECT_EQ(readText(pathOf("modes")), "{\n  \"k\": [\n    1,\n    \"a\"\n  ]\n}\n");
  EXPECT_TRUE(filesStartingWith("modes.json.tmp-").empty());
}

TEST_F(DefaultsFileTest, ReadsAFileChangedOnDisk) {
  // The same object is used to the end without reopening, so it has to notice changes to the file
  // by itself.
  auto defaults = UserDefaults::suite("external");
  defaults->set("k", 1);
  writeFile(pathOf("external"), R"({"k": 22, "added": "yes"})");
  EXPECT_EQ(defaults->integerForKey("k"), 22);
  // The stored value is the string "yes", which boolForKey converts to true.
  EXPECT_TRUE(defaults->boolForKey("added"));
  // With nothing unsaved in memory, a deleted file means an empty domain, so the old value must
  // not linger.
  std::filesystem::remove(pathOf("external"));
  EXPECT_FALSE(defaults->object("k"));
}

// Integers at the 64-bit limits, reals written without a point, and long runs
// of digits inside strings and keys are all within the store's forms.
TEST_F(DefaultsFileTest, HandWrittenNumbersAtTheLimitsKeepTheirTypes) {
  // 1e20 and -1E+2 have no decimal point, yet the exponent makes them reals. The 21 digits in
  // "text" and in the last key would be too large as an integer, so a check for oversized numbers
  // has to skip whatever stands in quotes.
  writeFile(pathOf("limits"),
            R"({"max": 9223372036854775807, "min": -9223372036854775808, "big": 1e20,)"
            R"( "neg": -1E+2, "text": "100000000000000000001", "100000000000000000001": true})");
  auto defaults = UserDefaults::suite("limits");
  // Both must exist before the lines below dereference them.
  ASSERT_TRUE(defaults->object("max") && defaults->object("min"));
  EXPECT_EQ(*defaults->object("max")->asInteger(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(*defaults->object("min")->asInteger(), std::numeric_limits<int64_t>::min());
  ASSERT_TRUE(defaults->object("big") && defaults->object("big")->isReal());
  EXPECT_EQ(*defaults->object("big")->asReal(), 1e20);
  ASSERT_TRUE(defaults->object("neg") && defaults->object("neg")->isReal());
  EXPECT_EQ(*defaults->object("neg")->asReal(), -100.0);
  EXPECT_EQ(defaults->stringForKey("text"), "100000000000000000001");
  EXPECT_TRUE(defaults->boolForKey("100000000000000000001"));
}

class DamagedFileTest : public DefaultsFixture,
                        public ::testing::WithParamInterface<const char*> {};

// The parameter is the whole text of the file. Some texts contain a readable "a", but one bad
// value condemns the file, so "a" must be absent after loading.
TEST_P(DamagedFileTest, IsMovedAsideAndNeverOverwritten) {
  const std::string damaged = GetParam();
  writeFile(pathOf("damaged"), damaged);

  ::testing::internal::CaptureStdout();
  // The capture covers both the call to suite() and the first lookup, so the test does not depend
  // on which of them reads the file.
  auto defaults = UserDefaults::suite("damaged");
  EXPECT_FALSE(defaults->object("a"));
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("[Tessellon] Defaults: " + pathOf("damaged") + " is damaged"),
            std::string::npos)
      << log;

  auto aside = filesStartingWith("damaged.json.damaged-");
  // Stops the test here unless there is exactly one such file, because aside[0] is used below.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readText(folder() + "/" + aside[0]), damaged);
  EXPECT_FALSE(std::filesystem::exists(pathOf("damaged")));

  // This save creates a new file under the freed name, and the moved-aside copy must still hold
  // the old text afterwards.
  defaults->set("a", 2);
  EXPECT_EQ(readText(folder() + "/" + aside[0]), damaged);
  EXPECT_EQ(reopened("damaged")->integerForKey("a"), 2);
}

// The texts break different rules: cut-off or empty JSON, a top level that is no object, null at
// two depths, and markers with a wrong payload. "QUJD" is complete base64, so the extra "=" makes
// five characters, not a multiple of four. 18446744073709551615 fits only an unsigned 64-bit
// integer, -9223372036854775809 is one below the smallest signed one, and 1e999 exceeds the
// largest double. Inside $json, 100000000000000000001 is above 2^64 and would lose digits as a
// double.
INSTANTIATE_TEST_SUITE_P(Contents, DamagedFileTest,
                         ::testing::Values("{\"a\": 1,", "[1, 2]", "", "\"just text\"",
                                           R"({"a": 1, "b": null})", R"({"a": [1, {"b": null}]})",
                                           R"({"a": {"$data": "@@@@"}})",
                                           R"({"a": {"$data": "QUJD="}})", R"({"a": {"$data": 5}})",
                                           R"({"a": {"$dict": [1]}})",
                                           R"({"a": 18446744073709551615})", R"({"a": 1e999})",
                                           R"({"a": 18446744073709551616})",
                                           R"({"a": -9223372036854775809})",
                                           R"({"a": {"$json": [100000000000000000001]}})"));

TEST_F(DefaultsFileTest, SecondDamagedFileGetsItsOwnName) {
  // Each round writes different text, so if the second move reused the first name, "broken 0"
  // would be missing from the result.
  for (int round = 0; round < 2; ++round) {
    writeFile(pathOf("twice"), "broken " + std::to_string(round));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(reopened("twice")->object("a"));
    ::testing::internal::GetCapturedStdout();
  }
  auto aside = filesStartingWith("twice.json.damaged-");
  ASSERT_EQ(aside.size(), 2u);
  // A set makes the comparison independent of the order in which the folder is listed.
  std::set<std::string> contents;
  for (const auto& name : aside) contents.insert(*readText(folder() + "/" + name));
  EXPECT_EQ(contents, (std::set<std::string>{"broken 0", "broken 1"}));
}

TEST_F(DefaultsFileTest, AFileThatCannotBeReadIsLeftAlone) {
  // A folder where the file should be: it can be neither read nor replaced.
  std::filesystem::create_directories(pathOf("unreadable"));
  // The file inside shows whether the folder was emptied, moved or replaced.
  writeFile(pathOf("unreadable") + "/keep", "kept");

  ::testing::internal::CaptureStdout();
  auto defaults = UserDefaults::suite("unreadable");
  defaults->set("k", 5);
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("[Tessellon] Defaults: cannot read " + pathOf("unreadable")),
            std::string::npos)
      << log;
  EXPECT_EQ(defaults->integerForKey("k"), 5);
  EXPECT_EQ(readText(pathOf("unreadable") + "/keep"), "kept");
  // The prefix ends in a dot, so it matches both ".tmp-" and ".damaged-" names.
  EXPECT_TRUE(filesStartingWith("unreadable.json.").empty());
}

TEST_F(DefaultsFileTest, AnUnwritableFolderKeepsChangesInMemoryUntilASaveSucceeds) {
  // A plain file in the way of the folder fails even for root.
  writeFile(root_ + "/blocker", "x");
  ::setenv("XDG_CONFIG_HOME", (root_ + "/blocker/config").c_str(), 1);
  // Drops what the process has cached, so the next suite() starts afresh with the changed
  // XDG_CONFIG_HOME.
  UserDefaults::resetProcessCacheForTesting();

  auto defaults = UserDefaults::suite("unwritable");
  ::testing::internal::CaptureStdout();
  defaults->set("first", 1);
  defaults->set("second", 2.5);
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("[Tessellon] Defaults: could not save the domain unwritable"),
            std::string::npos)
      << log;
  // The first and the last match are at the same position only if the text occurs once, although
  // both writes above failed.
  EXPECT_EQ(log.find("could not save"), log.rfind("could not save"))
      << "one line per reason: " << log;
  EXPECT_EQ(defaults->integerForKey("first"), 1);
  // A second suite() call in the same process must see the unsaved value too.
  EXPECT_EQ(UserDefaults::suite("unwritable")->doubleForKey("second"), 2.5);

  // Once the plain file is gone, the next save can create the folders, and it has to write all
  // three values, not just the newest.
  std::filesystem::remove(root_ + "/blocker");
  ::testing::internal::CaptureStdout();
  defaults->set("third", "3");
  log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("saved the domain unwritable again"), std::string::npos) << log;
  auto text = readText(root_ + "/blocker/config/tessellon/defaults/unwritable.json");
  ASSERT_TRUE(text);
  EXPECT_EQ(*json::parse(*text), json::Json::parse(R"({"first":1,"second":2.5,"third":"3"})"));
}

// While a save fails, every write retries it, even one that changes nothing,
// and a file that appears meanwhile does not replace the values in memory.
TEST_F(DefaultsFileTest, UnsavedValuesWinOverTheFileAndAnyWriteSavesThem) {
  struct Case {
    const char* domain;
    std::function<void(UserDefaults&)> write;
  } cases[] = {
      {"retry.same-value", [](UserDefaults& d) { d.set("first", 1); }},
      {"retry.same-values",
       [](UserDefaults& d) {
         d.setValues({{"first", 1}});
       }},
      {"retry.absent-key", [](UserDefaults& d) { d.removeObject("absent"); }},
  };
  // A plain file in the way of the folder fails even for root.
  const std::string blocker = root_ + "/blocker";
  ::setenv("XDG_CONFIG_HOME", (blocker + "/config").c_str(), 1);
  const std::string folder = blocker + "/config/tessellon/defaults";
  for (const auto& c : cases) {
    // After the first round this path is a folder tree with the saved file in it, so it has to go
    // before a plain file can take its place.
    std::filesystem::remove_all(blocker);
    writeFile(blocker, "x");
    UserDefaults::resetProcessCacheForTesting();
    auto defaults = UserDefaults::suite(c.domain);
    ::testing::internal::CaptureStdout();
    defaults->set("first", 1);
    std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(log.find("could not save the domain"), std::string::npos) << c.domain << log;

    std::filesystem::remove(blocker);
    const std::string path = folder + "/" + c.domain + ".json";
    // Imitates another program writing the domain file while "first" exists only in memory.
    writeFile(path, R"({"other": 5})");
    // Unlike a saved value, which gives way to a changed file, an unsaved one must win here.
    EXPECT_EQ(defaults->integerForKey("first"), 1) << c.domain;

    ::testing::internal::CaptureStdout();
    // None of these writes changes a value, so a store that skips such writes without checking for
    // unsaved changes would never save "first".
    c.write(*defaults);
    log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("saved the domain " + std::string(c.domain) + " again"), std::string::npos)
        << c.domain << log;
    auto text = readText(path);
    ASSERT_TRUE(text) << c.domain;
    auto file = json::parse(*text);
    ASSERT_TRUE(file && file->is_object()) << *text;
    // The fallback 0 makes a missing key fail the comparison instead of throwing.
    EXPECT_EQ(file->value("first", 0), 1) << c.domain << *text;
  }
}

// A temporary file whose writer is gone (killed mid-save, or an earlier
// process that had this one's number) is removed when the domain is read;
// one of a live writer, and names of another form, stay.
TEST_F(DefaultsFileTest, TemporaryFilesOfGoneWritersAreRemovedWhenTheDomainIsRead) {
  // The child exits at once and is reaped by waitpid, which leaves a process number that no longer
  // belongs to it. Until it is reaped, the number would still count as an existing process.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  // _exit ends the child without running the test program's exit handlers or flushing its copied
  // output buffers.
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string own = std::to_string(::getpid());
  // The parent process stays alive during the test, so its number stands for a live writer.
  const std::string live = std::to_string(::getppid());
  writeFile(pathOf("leftovers"), R"({"k": 1})");
  const std::string prefix = "leftovers.json.tmp-";
  // A file with this process's own number goes as well, even though the process is alive: this run
  // did not write it.
  const std::vector<std::string> removed{prefix + own + "-3", prefix + std::to_string(gone) + "-1"};
  // The last two names lack the counter or have no number, so they do not match the form and must
  // stay.
  const std::vector<std::string> kept{prefix + live + "-1", prefix + live, prefix + "x-1"};
  // The text is cut off and holds 2, so the 1 expected below can come only from the real domain
  // file.
  for (const auto& name : removed) writeFile(folder() + "/" + name, "{\"k\": 2");
  for (const auto& name : kept) writeFile(folder() + "/" + name, "{\"k\": 2");

  EXPECT_EQ(reopened("leftovers")->integerForKey("k"), 1);
  auto left = filesStartingWith(prefix);
  std::sort(left.begin(), left.end());
  auto expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

// Reads until `count` bytes arrived; false when the writer went away first.
bool readBytes(int fd, int count) {
  char buf[64];
  while (count > 0) {
    // Asks for no more than is still wanted, so with one byte left at most one is taken even if
    // more are waiting.
    ssize_t n = ::read(fd, buf, std::min<size_t>(sizeof buf, static_cast<size_t>(count)));
    if (n < 0 && errno == EINTR) continue;
    // 0 means end of file, which comes only once every write end is closed. The parent therefore
    // has to close its own copy first, or a dead child would leave it waiting here forever.
    if (n <= 0) return false;
    count -= static_cast<int>(n);
  }
  return true;
}

TEST_F(DefaultsFileTest, AKillDuringABurstOfWritesLeavesTheOldOrTheNewValue) {
  // Large values make a write take long enough to be caught half-way.
  const std::string a(300000, 'A');
  const std::string b(300000, 'B');
  // The fixed seed repeats the same delays in every run, though the scheduler still varies the
  // moment of the kill.
  std::minstd_rand random(20261212);
  for (int round = 0; round < 16; ++round) {
    // Done before the fork so that the child does not inherit values cached in an earlier round.
    UserDefaults::resetProcessCacheForTesting();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      auto defaults = UserDefaults::suite("burst");
      // The child never leaves this loop except by SIGKILL or _exit, so it cannot run on into the
      // checks meant for the parent.
      for (uint64_t i = 0;; ++i) {
        defaults->set("value", (i % 2) ? b : a);
        // This is a separate write, so a kill between the two can leave "count" one step behind
        // "value". The checks below therefore do not compare them.
        defaults->set("count", static_cast<int64_t>(i));
        char done = 1;
        // One byte reports a finished pair of writes. The parent waits for one to three of them,
        // so both keys are on disk before the kill.
        if (::write(pipeFds[1], &done, 1) != 1) ::_exit(1);
      }
    }
    ::close(pipeFds[1]);
    // Kill a varying moment (under 4 ms) after a varying number of completed
    // writes, so that rounds land in different phases of a write.
    bool started = readBytes(pipeFds[0], 1 + round % 3);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeFds[0]);
    // Checked only after the child is killed and reaped and the pipe is closed, so a failure
    // leaves no process behind.
    ASSERT_TRUE(started) << "the writer stopped early in round " << round;
    // Ending by SIGKILL proves that the child was still writing and had not stopped by itself.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The file is inspected before the store reads it, because the store would move a damaged one
    // aside.
    auto file = fileJson("burst");
    ASSERT_TRUE(file) << "round " << round;
    ASSERT_TRUE((*file)["value"].is_string());
    std::string value = (*file)["value"];
    EXPECT_TRUE(value == a || value == b) << "round " << round;

    ::testing::internal::CaptureStdout();
    auto fresh = reopened("burst");
    auto read = fresh->stringForKey("value");
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(read == a || read == b) << "round " << round;
    EXPECT_TRUE(fresh->object("count")->isInteger());
    // An empty log means the load reported neither damage nor a failed read.
    EXPECT_EQ(log, "");
    EXPECT_TRUE(filesStartingWith("burst.json.damaged-").empty());
    // The killed writer's temporary file is cleared away on the next read.
    EXPECT_TRUE(filesStartingWith("burst.json.tmp-").empty());
  }
}

}  // namespace
}  // namespace tessellon
