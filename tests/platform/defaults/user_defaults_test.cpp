// The defaults store's object model: the standard object and suites, suite
// name checks, registered defaults, the typed reads with their fallbacks, and
// whole persistent domains.
#include <cmath>
#include <limits>
#include <thread>

#include "support/defaults_fixture.h"

namespace tessellon {
namespace {

using testing::DefaultsFixture;

// Exercises the defaults store both through its object interface and through the JSON files its
// writes leave behind. Most cases open a suite by name, write through one object, then read back
// through that object, another object of the same domain, or one from reopened(). Stored values
// are shared by the objects of a domain, while registered defaults stay with one object and out of
// the file. A refused call is judged by its log line and by the state it must leave unchanged.
// Each stdout capture has to end before the next begins, because googletest allows only one at a
// time.
class UserDefaultsTest : public DefaultsFixture {};

// Wraps the items in a call because the preprocessor splits macro arguments at commas inside bare
// braces. The parentheses of dict(...) keep a list such as {{"a", 1}, {"b", "two"}} together
// inside EXPECT_EQ.
DefaultsDictionary dict(std::initializer_list<std::pair<const std::string, DefaultsValue>> items) {
  return DefaultsDictionary(items);
}

TEST_F(UserDefaultsTest, StandardObjectIsOneAndOnlyItIsStandard) {
  auto standard = UserDefaults::standard();
  // Compares the handles themselves, so a second object with the same contents would fail here.
  EXPECT_EQ(standard, UserDefaults::standard());
  EXPECT_TRUE(standard->isStandard());
  EXPECT_EQ(standard->domainName(), "com.quendrix.Tessellon");
  // A suite named like the standard domain is the standard object itself.
  EXPECT_EQ(UserDefaults::suite(UserDefaults::kStandardDomain), standard);

  auto suite = UserDefaults::suite("com.quendrix.Tessellon.selftest");
  ASSERT_NE(suite, nullptr);
  EXPECT_FALSE(suite->isStandard());
  // Constructing an object directly with the standard domain's name does not make it the standard
  // one, whereas suite() with that name hands back the standard object.
  EXPECT_FALSE(UserDefaults("com.quendrix.Tessellon").isStandard());

  standard->set("isAnchorAppsEnabled", true);
  auto file = fileJson("com.quendrix.Tessellon");
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)["isAnchorAppsEnabled"], true);
}

TEST_F(UserDefaultsTest, RefusesSuiteNamesThatAreNotSafeFileNames) {
  // Covers separators, the two special directory names, the empty name, white space, a control
  // character, non-ASCII text and excess length. The explicit length 5 keeps the NUL and the x
  // after it; without it the string would end at "nul" and the case would no longer test an
  // embedded NUL.
  const std::string bad[] = {"a/b",
                             "..",
                             ".",
                             "",
                             "x y",
                             "../escape",
                             "tab\tname",
                             "é",
                             std::string("nul\0x", 5),
                             std::string(201, 'a')};
  for (const auto& name : bad) {
    ::testing::internal::CaptureStdout();
    auto suite = UserDefaults::suite(name);
    // Fetching the text also ends the capture, so it comes before the expectations and their
    // failure messages reach the real output.
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(suite, nullptr) << name;
    EXPECT_NE(log.find("[Tessellon] Defaults: refused the suite name"), std::string::npos) << name;
  }
  // The accepted names mark the edges of the rule: "..." and ".hidden" pass although "." and ".."
  // do not, and 200 characters pass where 201 are refused.
  for (const std::string& good : std::vector<std::string>{"a", "com.example.Test_1-x", "...",
                                                          ".hidden", std::string(200, 'b')}) {
    auto suite = UserDefaults::suite(good);
    // Has to be an ASSERT, since the next line dereferences the suite.
    ASSERT_NE(suite, nullptr) << good;
    suite->set("k", 1);
    EXPECT_TRUE(std::filesystem::exists(pathOf(good))) << good;
  }
  // Nothing was created beside or above the defaults folder.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/config/tessellon/escape.json"));
}

TEST_F(UserDefaultsTest, SuitesNeverSeeEachOthersKeys) {
  auto a = UserDefaults::suite("suite.a");
  auto b = UserDefaults::suite("suite.b");
  a->set("shared", 1);
  b->set("shared", 2);
  b->set("onlyB", "b");
  // The first pass checks the objects that did the writing, the second checks the same
  // expectations on the handles fetched at the end of the first, so isolation must survive
  // reopening too.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(a->integerForKey("shared"), 1);
    EXPECT_EQ(b->integerForKey("shared"), 2);
    EXPECT_FALSE(a->object("onlyB"));
    EXPECT_FALSE(UserDefaults::standard()->object("shared"));
    // Comparing the whole dictionary catches any leaked key, not just the ones asked for by name.
    EXPECT_EQ(a->dictionaryRepresentation(), dict({{"shared", 1}}));
    a = reopened("suite.a");
    b = UserDefaults::suite("suite.b");
  }
  EXPECT_EQ((*fileJson("suite.a")), json::Json::parse(R"({"shared":1})"));
}

TEST_F(UserDefaultsTest, ObjectsOfOneDomainShareOneCopy) {
  auto first = UserDefaults::suite("shared.domain");
  auto second = UserDefaults::suite("shared.domain");
  // Two distinct objects are required here; with a single object the sharing checks below would
  // pass trivially.
  ASSERT_NE(first, second);
  first->set("frame", "0 0 100 100");
  EXPECT_EQ(second->stringForKey("frame"), "0 0 100 100");
  second->removeObject("frame");
  EXPECT_FALSE(first->object("frame"));
  // Registered defaults stay with the object that registered them.
  first->registerDefaults(dict({{"only.first", 3}}));
  EXPECT_EQ(first->integerForKey("only.first"), 3);
  // Zero is what an integer read gives for a key with neither a stored nor a registered value, so
  // the 3 registered on the first object has not reached the second.
  EXPECT_EQ(second->integerForKey("only.first"), 0);
}

// Four threads write 25 different keys each, so exactly 100 must remain. If one writer replaced
// the domain with a copy taken before another's change, the count would come out lower.
TEST_F(UserDefaultsTest, ConcurrentWritersOfOneDomainLoseNoChange) {
  constexpr int kThreads = 4;
  constexpr int kKeysEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      auto defaults = UserDefaults::suite("concurrent");  // an object per thread, one domain
      for (int k = 0; k < kKeysEach; ++k)
        defaults->set("t" + std::to_string(t) + "." + std::to_string(k), k);
    });
  // Joining first ensures that all writes are finished before the count, and a std::thread still
  // joinable when destroyed would terminate the program.
  for (auto& thread : threads) thread.join();
  auto stored = reopened("concurrent")->dictionaryRepresentation();
  EXPECT_EQ(stored.size(), size_t(kThreads * kKeysEach));
  // This is the last key of the last thread. It shows that the value stored is the writer's own k,
  // which the count alone would not prove.
  EXPECT_EQ(stored["t3.24"], DefaultsValue(24));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreReadButNeverWritten) {
  auto defaults = UserDefaults::suite("registered");
  defaults->registerDefaults(dict({{"gap", 8}, {"name", "grid"}}));
  // A second registration merges into the first: "gap" goes from 8 to 12, while "name" keeps its
  // earlier value.
  defaults->registerDefaults(dict({{"gap", 12}}));
  defaults->set("stored", 1.5);

  EXPECT_EQ(defaults->integerForKey("gap"), 12);
  EXPECT_EQ(defaults->stringForKey("name"), "grid");
  // Tells a stored value from a registered one, which integerForKey cannot do because it returns
  // 12 either way.
  EXPECT_FALSE(defaults->hasStoredValue("gap"));
  EXPECT_TRUE(defaults->hasStoredValue("stored"));
  EXPECT_EQ(defaults->dictionaryRepresentation(), dict({{"stored", 1.5}}));
  EXPECT_EQ(*fileJson("registered"), json::Json::parse(R"({"stored":1.5})"));

  // A stored value wins over the registered one; removing it shows the default again.
  defaults->set("gap", 4);
  EXPECT_EQ(defaults->integerForKey("gap"), 4);
  defaults->removeObject("gap");
  EXPECT_EQ(defaults->integerForKey("gap"), 12);
  // The key must be gone from the file, not written there with the default 12 in its place.
  EXPECT_FALSE(fileJson("registered")->contains("gap"));

  auto fresh = reopened("registered");
  // Registration does not outlive its object, so a reopened domain knows only "stored" until
  // defaults are registered again.
  EXPECT_FALSE(fresh->object("gap"));
  EXPECT_FALSE(fresh->object("name"));
  EXPECT_EQ(fresh->doubleForKey("stored"), 1.5);
}

// Numbers are true when not zero, so -3 and 0.5 count as true. Text is true only for the accepted
// words and "1": "2" is false although the number 2 would not be, and " yes" is false because
// Boolean text is not trimmed. Data, arrays and dictionaries read as false even when their content
// looks true.
TEST_F(UserDefaultsTest, BooleanReads) {
  struct Case {
    const char* name;
    DefaultsValue value;
    bool expected;
  } cases[] = {
      {"true", true, true},
      {"false", false, false},
      {"zero", 0, false},
      {"one", 1, true},
      {"negative", -3, true},
      {"real zero", 0.0, false},
      {"real half", 0.5, true},
      {"YES", "YES", true},
      {"yes", "yes", true},
      {"Yes", "Yes", true},
      {"true text", "true", true},
      {"TRUE text", "TRUE", true},
      {"1 text", "1", true},
      {"0 text", "0", false},
      {"2 text", "2", false},
      {"no", "NO", false},
      {"false text", "false", false},
      {"empty text", "", false},
      {"padded yes", " yes", false},
      {"data", DefaultsValue::data("YES"), false},
      {"array", DefaultsArray{true}, false},
      {"dictionary", dict({{"a", true}}), false},
  };
  auto defaults = UserDefaults::suite("bools");
  for (const auto& c : cases) {
    // The rows reuse one key, so every write also replaces a value that may have had another type.
    defaults->set("k", c.value);
    EXPECT_EQ(defaults->boolForKey("k"), c.expected) << c.name;
  }
}

// Reals are cut toward zero (3.9 gives 3, -3.9 gives -3) and values beyond int64_t clamp to its
// limits. Text must be a number as a whole apart from surrounding white space: " 42\n" reads as 42
// but "12abc" as 0. The text read returns stored text untouched, padding included.
TEST_F(UserDefaultsTest, NumberAndTextReadsConvertLikeNumbers) {
  // The limits are the clamping targets. 2^63 is one more than kMax, and converting such a double
  // straight to int64_t is undefined in C++, so the range has to be tested before the cast.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* name;
    DefaultsValue value;
    int64_t integer;
    double real;
    // Optional, so that "no text form" (data, array, dictionary) stays distinct from stored empty
    // text, which reads as "".
    std::optional<std::string> text;
  } cases[] = {
      {"integer", 42, 42, 42.0, "42"},
      {"negative integer", -7, -7, -7.0, "-7"},
      {"real", 3.9, 3, 3.9, "3.9"},
      {"negative real", -3.9, -3, -3.9, "-3.9"},
      {"integral real", 2.0, 2, 2.0, "2"},
      {"huge real", 1e30, kMax, 1e30, "1e+30"},
      {"huge negative real", -1e30, kMin, -1e30, "-1e+30"},
      {"real at 2^63", 9223372036854775808.0, kMax, 9223372036854775808.0, "9223372036854775808"},
      {"Boolean", true, 1, 1.0, "1"},
      {"numeric text", "42", 42, 42.0, "42"},
      {"padded numeric text", " 42\n", 42, 42.0, " 42\n"},
      {"signed text", "+5", 5, 5.0, "+5"},
      {"real text", "4.75", 4, 4.75, "4.75"},
      {"exponent text", "1e3", 1000, 1000.0, "1e3"},
      {"big integer text", "9223372036854775807", kMax, 9223372036854775807.0,
       "9223372036854775807"},
      {"too big integer text", "99999999999999999999", kMax, 1e20, "99999999999999999999"},
      {"trailing letters", "12abc", 0, 0.0, "12abc"},
      {"word", "abc", 0, 0.0, "abc"},
      {"nan text", "nan", 0, 0.0, "nan"},
      {"empty text", "", 0, 0.0, ""},
      {"data", DefaultsValue::data("42"), 0, 0.0, std::nullopt},
      {"array", DefaultsArray{42}, 0, 0.0, std::nullopt},
      {"dictionary", dict({{"a", 1}}), 0, 0.0, std::nullopt},
  };
  auto defaults = UserDefaults::suite("numbers");
  for (const auto& c : cases) {
    defaults->set("k", c.value);
    EXPECT_EQ(defaults->integerForKey("k"), c.integer) << c.name;
    // Tolerates a few units in the last place, because some of the expected reals come from
    // parsing decimal text.
    EXPECT_DOUBLE_EQ(defaults->doubleForKey("k"), c.real) << c.name;
    EXPECT_EQ(defaults->stringForKey("k"), c.text) << c.name;
  }
}

// Missing keys fall back to the registered default, else the zero value; a
// stored value of another type does not fall back.
TEST_F(UserDefaultsTest, FallbacksOfEveryTypedRead) {
  const DefaultsArray array{1, "two"};
  const DefaultsDictionary dictionary = dict({{"x", 1}});
  const DefaultsData data{{1, 2, 3}};
  auto defaults = UserDefaults::suite("fallbacks");
  // These names are the ones read() uses with an empty prefix. With the prefix "missing." it asks
  // for keys such as "missing.bool", which are neither stored nor registered.
  defaults->registerDefaults(dict({{"bool", true},
                                   {"integer", 5},
                                   {"real", 2.5},
                                   {"string", "s"},
                                   {"array", array},
                                   {"dictionary", dictionary},
                                   {"data", data}}));

  // Holds one result from each of the seven typed reads, so a whole state of the store can be
  // compared at once.
  struct Row {
    const char* state;
    bool boolean;
    int64_t integer;
    double real;
    std::optional<std::string> string;
    std::optional<DefaultsArray> array;
    std::optional<DefaultsDictionary> dictionary;
    std::optional<DefaultsData> data;
  };
  auto read = [&](const char* prefix) {
    auto key = [&](const char* name) { return std::string(prefix) + name; };
    return Row{prefix,
               defaults->boolForKey(key("bool")),
               defaults->integerForKey(key("integer")),
               defaults->doubleForKey(key("real")),
               defaults->stringForKey(key("string")),
               defaults->arrayForKey(key("array")),
               defaults->dictionaryForKey(key("dictionary")),
               defaults->dataForKey(key("data"))};
  };
  // Failures are labelled with want.state, because got.state holds only the key prefix, which is
  // empty in two of the three calls.
  auto expectRow = [](const Row& got, const Row& want) {
    EXPECT_EQ(got.boolean, want.boolean) << want.state;
    EXPECT_EQ(got.integer, want.integer) << want.state;
    EXPECT_EQ(got.real, want.real) << want.state;
    EXPECT_EQ(got.string, want.string) << want.state;
    EXPECT_EQ(got.array, want.array) << want.state;
    EXPECT_EQ(got.dictionary, want.dictionary) << want.state;
    EXPECT_EQ(got.data, want.data) << want.state;
  };

  expectRow(read("missing."), {"missing, nothing registered", false, 0, 0.0, {}, {}, {}, {}});
  expectRow(read(""), {"missing, registered", true, 5, 2.5, "s", array, dictionary, data});

  for (const char* key : {"bool", "integer", "real", "string", "array", "dictionary", "data"})
    defaults->set(key, DefaultsArray{});  // a stored value of another type (for most reads)
  // The loop's empty array is the right type for this one key, so it is replaced with text to make
  // the array read meet a mismatch as well.
  defaults->set("array", "not an array");
  // The defaults registered above are still in place, yet "integer" reads 0 and not 5: a stored
  // value hides the registered one even when it cannot be converted.
  expectRow(read(""), {"stored with another type", false, 0, 0.0, {}, {}, {}, {}});
}

TEST_F(UserDefaultsTest, PersistentDomainsByName) {
  auto suite = UserDefaults::suite("scratch.domain");
  auto standard = UserDefaults::standard();
  EXPECT_FALSE(standard->persistentDomain("scratch.domain"));

  standard->setPersistentDomain(dict({{"a", 1}, {"b", "two"}}), "scratch.domain");
  EXPECT_EQ(suite->integerForKey("a"), 1);  // the suite's object shares the domain
  EXPECT_EQ(standard->persistentDomain("scratch.domain"), dict({{"a", 1}, {"b", "two"}}));
  EXPECT_EQ(*fileJson("scratch.domain"), json::Json::parse(R"({"a":1,"b":"two"})"));

  // Setting a domain replaces it whole instead of merging, so "a" and "b" vanish and only "c"
  // remains.
  standard->setPersistentDomain(dict({{"c", 3.0}}), "scratch.domain");
  EXPECT_FALSE(suite->object("a"));
  EXPECT_EQ(reopened("scratch.domain")->dictionaryRepresentation(), dict({{"c", 3.0}}));

  // Removal must reach both the file and the values seen by the suite object that is already open.
  standard->removePersistentDomain("scratch.domain");
  EXPECT_FALSE(std::filesystem::exists(pathOf("scratch.domain")));
  EXPECT_FALSE(suite->object("c"));
  EXPECT_FALSE(standard->persistentDomain("scratch.domain"));

  // Refused names touch nothing.
  for (const std::string name : {"../escape", "a/b", "", "."}) {
    ::testing::internal::CaptureStdout();
    standard->setPersistentDomain(dict({{"x", 1}}), name);
    EXPECT_FALSE(standard->persistentDomain(name)) << name;
    standard->removePersistentDomain(name);
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[Tessellon] Defaults: refused the domain name"), std::string::npos) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(root_ + "/config/tessellon/escape.json"));
  // An empty prefix matches any file name, so this also confirms that the removed domain left
  // nothing behind.
  EXPECT_TRUE(filesStartingWith("").empty());
}

TEST_F(UserDefaultsTest, RefusesValuesThatAFileCannotHoldAndKeepsTheStoredOne) {
  auto defaults = UserDefaults::suite("refused");
  defaults->set("k", 1.25);
  // JSON has no form for NaN or infinity, and its text must be valid UTF-8: \xff can never occur
  // there and \xc3 starts a pair that is not completed. The array and the dictionary put the bad
  // part one level down, so the check has to look inside containers and at their keys.
  const DefaultsValue refused[] = {
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      DefaultsArray{1, -std::numeric_limits<double>::infinity()},
      std::string("\xff\xfe"),
      dict({{std::string("bad key \xc3"), 1}}),
  };
  for (const auto& value : refused) {
    ::testing::internal::CaptureStdout();
    defaults->set("k", value);
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[Tessellon] Defaults: refused to store \"k\""), std::string::npos) << log;
    EXPECT_EQ(defaults->object("k"), DefaultsValue(1.25));
  }
  EXPECT_EQ(reopened("refused")->object("k"), DefaultsValue(1.25));

  // A batch with one value that cannot be stored stores none of it.
  ::testing::internal::CaptureStdout();
  // "k" could be stored on its own. Writing the items one by one would change it to 2 before
  // "other" failed, so the batch has to be checked completely before anything is applied.
  defaults->setValues({{"k", 2}, {"other", std::numeric_limits<double>::infinity()}});
  std::string batchLog = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(batchLog.find("[Tessellon] Defaults: refused to store \"other\""), std::string::npos)
      << batchLog;
  EXPECT_EQ(defaults->object("k"), DefaultsValue(1.25));
  EXPECT_FALSE(defaults->object("other"));
  EXPECT_EQ(reopened("refused")->object("k"), DefaultsValue(1.25));

  ::testing::internal::CaptureStdout();
  // Here the key itself is not valid UTF-8, so it could not be written as a JSON member name
  // whatever its value.
  defaults->set("bad key \xff", 1);
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("[Tessellon] Defaults: refused to store"), std::string::npos) << log;
  EXPECT_FALSE(defaults->object("bad key \xff"));
  defaults->set("after", 2);  // later writes still work
  EXPECT_EQ(reopened("refused")->integerForKey("after"), 2);
}

TEST_F(UserDefaultsTest, AMemoryOnlyObjectForANameThatCannotBeAFile) {
  ::testing::internal::CaptureStdout();
  // A constructor cannot return null as suite() does, so an unusable name yields an object that
  // works without a file.
  UserDefaults defaults("../outside");
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("live in memory"), std::string::npos);
  defaults.set("k", 7);
  EXPECT_EQ(defaults.integerForKey("k"), 7);
  // Checks the config folder itself, so the write may not even create directories.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/config"));
}

}  // namespace
}  // namespace tessellon
