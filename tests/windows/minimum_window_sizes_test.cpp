// Minimum window sizes: the built-in and browser lookups, learning from
// reports, the persisted dictionary and its loading, and the slot fit test.
#include "windows/minimum_window_sizes.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/defaults_fixture.h"

namespace tessellon {
namespace {

using testing::DefaultsFixture;

TEST(MinimumWindowSizes, LookupByNameBrowserAndPartialMatch) {
  struct Case {
    const char* name;
    std::optional<Size> expected;
  };
  // Names are trimmed and compared without regard to case, so "  SLACK \n" finds the same entry as
  // "Slack", and " none " is the empty slot just like "None". With nothing learned passed in, the
  // sizes come from the built-in values alone.
  const Case cases[] = {
      {"Numbers", Size{540, 320}},
      {"Bambu Studio", Size{1000, 600}},
      {"  SLACK \n", Size{500, 400}},
      {"Google Chrome", Size{320, 240}},
      {"Brave Browser", Size{320, 240}},
      {"Safari", Size{320, 240}},
      {"Logic Pro X", Size{800, 500}},
      {"Excel", Size{550, 400}},
      {"X", Size{760, 450}},  // the first key holding an x: "xcode"
      {"Terminal Emulator", std::nullopt},
      {"None", std::nullopt},
      {" none ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(minimumWindowSize(c.name, {}), c.expected) << c.name;
}

TEST(MinimumWindowSizes, BrowserNames) {
  struct Case {
    const char* name;
    bool browser;
  };
  // Part of a name is enough: "Google Chrome Canary" and even "Arcade Studio" count as browsers.
  // This matters beyond the lookup, because a name taken for a browser gets the fixed 320 x 240
  // and never learns a size.
  const Case cases[] = {{"Google Chrome", true},
                        {"Brave Browser", true},
                        {"Safari", true},
                        {"Google Chrome Canary", true},
                        {"Arcade Studio", true},
                        {" FIREFOX ", true},
                        {"Bambu Studio", false},
                        {"Slack", false},
                        {"", false},
                        {"   ", false}};
  for (const auto& c : cases) EXPECT_EQ(isBrowserApp(c.name), c.browser) << c.name;
}

TEST(MinimumWindowSizes, LearnedSizeTakesPrecedenceOverTheTable) {
  // Keys are lower case, as the lookup normalizes the name before searching. "gimp" shows that a
  // learned size is enough by itself, and " GIMP" that the normalizing also applies to learned
  // entries.
  ObservedMinimumWindowSizes observed{{"bambu studio", Size{1100, 600}}, {"gimp", Size{700, 500}}};
  EXPECT_EQ(minimumWindowSize("Bambu Studio", observed), (Size{1100, 600}));
  EXPECT_EQ(minimumWindowSize(" GIMP", observed), (Size{700, 500}));
  // Browsers keep their floor whatever is learned.
  observed["safari"] = Size{900, 700};
  // The browser test comes before the learned sizes, so the 900 x 700 entry has no effect.
  EXPECT_EQ(minimumWindowSize("Safari", observed), (Size{320, 240}));
}

class LearningMinimumSizes : public DefaultsFixture {
 protected:
  void SetUp() override {
    DefaultsFixture::SetUp();
    // The load test reopens the suite by this same name, so the two strings must stay equal.
    defaults = UserDefaults::suite("minimum-sizes-test");
  }

  std::shared_ptr<UserDefaults> defaults;
  // The map that reports and loads work on. Each test gets a new fixture object and so starts with
  // an empty one.
  ObservedMinimumWindowSizes observed;

  // Records and returns what was logged.
  std::string record(std::string_view app, std::optional<double> w, std::optional<double> h,
                     bool animating = false, bool* changed = nullptr) {
    ::testing::internal::CaptureStdout();
    // Runs between the start of the capture and its reading, so the returned text is what this one
    // report printed; an empty string means that nothing was logged.
    bool result = recordObservedMinimumSize(observed, app, w, h, animating, *defaults);
    if (changed) *changed = result;
    return ::testing::internal::GetCapturedStdout();
  }

  // Empty when nothing is saved under the key, which lets a test tell "never written" from
  // "written as an empty dictionary".
  std::optional<DefaultsValue> stored() const {
    return defaults->object(kObservedMinimumWindowSizesKey);
  }
};

TEST_F(LearningMinimumSizes, MinimumsOnlyGrowAndAreSavedAndLogged) {
  bool changed = false;
  // Only the width is reported, so the height is filled from the baseline, 150. The log keeps the
  // name as given, while the map and the saved dictionary use the lower-case key.
  EXPECT_EQ(record("Foo Tool", 640, std::nullopt, false, &changed),
            "[Tessellon] Learned minimum window size for Foo Tool: 640x150 pt\n");
  EXPECT_TRUE(changed);
  EXPECT_EQ(observed, (ObservedMinimumWindowSizes{{"foo tool", Size{640, 150}}}));
  EXPECT_EQ(stored(), DefaultsValue(DefaultsDictionary{
                          {"foo tool", DefaultsDictionary{{"width", 640.0}, {"height", 150.0}}}}));

  // 600 is below the learned 640, so nothing grows: there is no log line and the call returns
  // false.
  EXPECT_EQ(record("Foo Tool", 600, std::nullopt, false, &changed), "");
  EXPECT_FALSE(changed);
  // Too wide for an application outside the table: the height goes too.
  EXPECT_EQ(record("Foo Tool", 900, 400), "");
  // The width is fine here, but 701 exceeds the height limit of 700, and one implausible side
  // discards the whole report.
  EXPECT_EQ(record("Foo Tool", 300, 701), "");
  EXPECT_EQ(observed.at("foo tool"), (Size{640, 150}));

  // The missing width keeps its learned 640. The fraction is cut off in the log only; the map
  // holds the full 420.9.
  EXPECT_EQ(record("foo tool", std::nullopt, 420.9),
            "[Tessellon] Learned minimum window size for foo tool: 640x420 pt\n");
  EXPECT_EQ(observed.at("foo tool"), (Size{640, 420.9}));

  // The limits themselves are plausible: only what lies above them is refused.
  EXPECT_EQ(record("Foo Tool", 850, 700),
            "[Tessellon] Learned minimum window size for Foo Tool: 850x700 pt\n");
  EXPECT_EQ(observed.at("foo tool"), (Size{850, 700}));
}

TEST_F(LearningMinimumSizes, BuiltInApplicationsMayLearnLargeSizes) {
  // The baseline for a table entry is its built-in size, so the unreported height becomes 600
  // rather than 150. Its width of 1100 is accepted although 850 is the limit for applications
  // outside the table.
  EXPECT_EQ(record("Bambu Studio", 1100, std::nullopt),
            "[Tessellon] Learned minimum window size for Bambu Studio: 1100x600 pt\n");
  EXPECT_EQ(observed.at("bambu studio"), (Size{1100, 600}));
  EXPECT_EQ(minimumWindowSize("Bambu Studio", observed), (Size{1100, 600}));
  // A partial match is no table entry: "Logic Pro X" is held to the limits.
  EXPECT_EQ(record("Logic Pro X", 900, std::nullopt), "");
  EXPECT_EQ(observed.count("logic pro x"), 0u);
}

TEST_F(LearningMinimumSizes, ReportsThatChangeNothing) {
  struct Case {
    const char* name;
    const char* app;
    std::optional<double> w, h;
    bool animating;
  };
  // The 500 x 400 reports would be learned for an ordinary application at rest, so it is the name
  // or the animation that stops them. An infinite width discards the report along with its usable
  // height of 400, while 150 x 100 is well formed but exceeds the baseline on neither side.
  const Case cases[] = {
      {"browser", "Google Chrome", 500, 400, false},
      {"empty slot", "None", 500, 400, false},
      {"blank name", "  ", 500, 400, false},
      {"during the expansion animation", "Foo Tool", 500, 400, true},
      {"nothing larger than the baseline", "Foo Tool", 150, 100, false},
      {"nothing reported", "Foo Tool", std::nullopt, std::nullopt, false},
      {"not a number", "Foo Tool", std::numeric_limits<double>::infinity(), 400, false},
  };
  for (const auto& c : cases) {
    // Starts as true, so the check passes only if the call really returned false.
    bool changed = true;
    EXPECT_EQ(record(c.app, c.w, c.h, c.animating, &changed), "") << c.name;
    EXPECT_FALSE(changed) << c.name;
  }
  // The map is shared by all the cases, so one look at the end shows that none of them left an
  // entry or saved anything.
  EXPECT_TRUE(observed.empty());
  EXPECT_FALSE(stored());
}

TEST_F(LearningMinimumSizes, LoadReadsBackWhatWasSaved) {
  record("Foo Tool", 640, 480);
  record("Bambu Studio", 1200, 800);
  ObservedMinimumWindowSizes loaded;
  // Loading into a second map through a reopened suite shows that the sizes came from the saved
  // data and not from the map in memory. The 1200 x 800 entry passes because Bambu Studio is in
  // the table.
  auto reopenedDefaults = reopened("minimum-sizes-test");
  loadObservedMinimumWindowSizes(*reopenedDefaults, loaded);
  EXPECT_EQ(loaded, observed);
}

TEST_F(LearningMinimumSizes, LoadDropsBrowsersAndImplausibleEntriesAndRewrites) {
  // "Foo Tool" is stored in mixed case and with an integer width; loading turns the key into lower
  // case and accepts either kind of number.
  const DefaultsValue kept = DefaultsDictionary{
      {"Foo Tool", DefaultsDictionary{{"width", 640}, {"height", 480.5}}},
      {"bambu studio", DefaultsDictionary{{"width", 1200.0}, {"height", 800.0}}}};
  const ObservedMinimumWindowSizes expected{{"foo tool", Size{640, 480.5}},
                                            {"bambu studio", Size{1200, 800}}};
  struct Case {
    const char* name;
    DefaultsDictionary dropped;
  };
  // Each row breaks one rule: the name is a browser's, 860 is over the width limit of 850, or 701
  // is over the height limit of 700. The other side of an oversized entry is plausible, yet the
  // entry goes as a whole.
  const Case cases[] = {
      {"browser", {{"Safari", DefaultsDictionary{{"width", 400.0}, {"height", 300.0}}}}},
      {"too wide", {{"huge", DefaultsDictionary{{"width", 860.0}, {"height", 300.0}}}}},
      {"too tall", {{"tall", DefaultsDictionary{{"width", 300.0}, {"height", 701.0}}}}},
  };
  for (const auto& c : cases) {
    DefaultsDictionary data = *kept.asDictionary();
    data.insert(c.dropped.begin(), c.dropped.end());
    defaults->set(kObservedMinimumWindowSizesKey, data);
    // Cleared so that entries loaded for the previous case cannot make this one pass.
    observed.clear();
    loadObservedMinimumWindowSizes(*defaults, observed);
    EXPECT_EQ(observed, expected) << c.name;
    // Dropping an entry makes the load save the cleaned dictionary, now with "foo tool" as the
    // key.
    EXPECT_EQ(stored(), DefaultsValue(encodeObservedMinimumWindowSizes(expected))) << c.name;
  }
}

TEST_F(LearningMinimumSizes, LoadSkipsIncompleteEntriesWithoutRewriting) {
  // A zero width makes the entry incomplete rather than implausible. It is skipped, but it does
  // not trigger the rewrite that a dropped entry does, so the stored data keeps it for now.
  const DefaultsDictionary original{
      {"zeroed", DefaultsDictionary{{"width", 0.0}, {"height", 300.0}}},
      {"foo tool", DefaultsDictionary{{"width", 640.0}, {"height", 480.0}}},
  };
  defaults->set(kObservedMinimumWindowSizesKey, original);
  loadObservedMinimumWindowSizes(*defaults, observed);
  EXPECT_EQ(observed, (ObservedMinimumWindowSizes{{"foo tool", Size{640, 480}}}));
  EXPECT_EQ(stored(), DefaultsValue(original));
  // The next save writes only what was loaded.
  record("Foo Tool", 700, std::nullopt);
  // Saving replaces the whole dictionary, which is how "zeroed" finally disappears. The height of
  // 480 is carried over from the loaded entry.
  EXPECT_EQ(stored(), DefaultsValue(DefaultsDictionary{
                          {"foo tool", DefaultsDictionary{{"width", 700.0}, {"height", 480.0}}}}));
}

TEST_F(LearningMinimumSizes, UnreadableDataChangesNothing) {
  const ObservedMinimumWindowSizes before{{"kept", Size{300, 200}}};
  // One value of the wrong type makes the whole dictionary unreadable: a number where an entry
  // belongs, a width held as text, or a boolean height. The last row has a browser's name, which
  // would normally be dropped with a rewrite, but the type check wins and the data stays as it is.
  const DefaultsValue cases[] = {
      DefaultsValue("text"),
      DefaultsValue(DefaultsArray{1, 2}),
      DefaultsValue(DefaultsDictionary{{"foo", 5}}),
      DefaultsValue(
          DefaultsDictionary{{"foo", DefaultsDictionary{{"width", "640"}, {"height", 480.0}}}}),
      DefaultsValue(
          DefaultsDictionary{{"safari", DefaultsDictionary{{"width", 400.0}, {"height", true}}}}),
  };
  for (const auto& value : cases) {
    defaults->set(kObservedMinimumWindowSizesKey, value);
    // Starts from a non-empty map to show that a failed load leaves earlier entries in place
    // instead of clearing them.
    observed = before;
    loadObservedMinimumWindowSizes(*defaults, observed);
    EXPECT_EQ(observed, before);
    EXPECT_EQ(stored(), value);
  }
  // A missing key behaves like unreadable data: the map is kept and nothing is written in its
  // place.
  defaults->removeObject(kObservedMinimumWindowSizesKey);
  loadObservedMinimumWindowSizes(*defaults, observed);
  EXPECT_EQ(observed, before);
  EXPECT_FALSE(stored());
}

TEST(MinimumWindowSizes, SlotFitTest) {
  const RuntimeDisplayContexts ctx;
  const GridConfig threeByTwo{3, 2, {}};
  const GridConfig whole{1, 1, {}};
  struct Case {
    const char* app;
    Rect frame;
    GridConfig grid;
    std::optional<SlotConstraint> expected;
  };
  // The expected values are the verdict, the minimum size and the slot size. A cell of the 3 x 2
  // grid is 1440 / 3 = 480 by 900 / 2 = 450, so Numbers fails on its width of 540 although its
  // height fits. Small shortfalls are tolerated: 316 against 320 still passes, while 314 against
  // 320 and 394 against 400, both 6 short, do not. An application without a known minimum gives no
  // result at all.
  const Case cases[] = {
      {"Bambu Studio", Rect(0, 0, 1440, 900), threeByTwo,
       SlotConstraint{true, Size{1000, 600}, Size{480, 450}}},
      {"Bambu Studio", Rect(0, 0, 1440, 900), whole,
       SlotConstraint{false, Size{1000, 600}, Size{1440, 900}}},
      {"Numbers", Rect(0, 0, 1440, 900), threeByTwo,
       SlotConstraint{true, Size{540, 320}, Size{480, 450}}},
      {"Google Chrome", Rect(0, 0, 480, 800), whole,
       SlotConstraint{false, Size{320, 240}, Size{480, 800}}},
      {"Google Chrome", Rect(0, 0, 314, 800), whole,
       SlotConstraint{true, Size{320, 240}, Size{314, 800}}},
      {"Google Chrome", Rect(0, 0, 316, 800), whole,
       SlotConstraint{false, Size{320, 240}, Size{316, 800}}},
      {"Slack", Rect(0, 0, 600, 394), whole, SlotConstraint{true, Size{500, 400}, Size{600, 394}}},
      {"None", Rect(0, 0, 100, 100), whole, std::nullopt},
      {"Terminal Emulator", Rect(0, 0, 100, 100), whole, std::nullopt},
  };
  for (const auto& c : cases) {
    // The slot covers just the first column and the first row, so its size is that of one grid
    // cell.
    WindowSlot slot(0, c.app, 0, 1, 0, 1);
    EXPECT_EQ(isSlotConstrained(slot, c.frame, c.grid, ctx, {}), c.expected)
        << c.app << " in " << c.frame.width() << " x " << c.frame.height();
  }
}

}  // namespace
}  // namespace tessellon
