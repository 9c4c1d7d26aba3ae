// Display titles: cleaning, generic titles, numbering, the order of sources on
// the simulated desktop, and the title-bar scan with its worked numbers.
#include "windows/window_titles.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_fixture.h"
#include "platform/window_server.h"
#include "windows/fake_element.h"

namespace tessellon {
namespace {

using testing::SimDesktopTest;

TEST(CleanedWindowTitleTest, Table) {
  struct Case {
    std::optional<std::string> title;
    std::optional<std::string> expected;
  };
  // Runs of whitespace, line breaks and no-break spaces included, become one space and the ends
  // are trimmed. The limit of 160 applies after that: the last row has 164 characters going in and
  // 160 left, so it is kept. A title of 161 is dropped as a whole, not cut short.
  const Case cases[] = {
      {"  New\n  Chat   ", "New Chat"},
      {"\tA\u00a0 B ", "A B"},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {std::string(160, 'x'), std::string(160, 'x')},
      {std::string(161, 'x'), std::nullopt},
      {"  " + std::string(160, 'y') + "  ", std::string(160, 'y')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cleanedWindowTitle(c.title), c.expected) << c.title.value_or("<none>");

  // Characters, not bytes: 160 accented letters are still a title.
  std::string accented;
  // Each of these letters takes more than one byte in UTF-8, so a limit counted in bytes would
  // reject this title.
  for (int i = 0; i < 160; ++i) accented += "é";
  EXPECT_EQ(cleanedWindowTitle(accented), accented);
  EXPECT_EQ(cleanedWindowTitle(accented + "é"), std::nullopt);
}

// A title is generic when it equals the application's name, "window" or "main window", ignoring
// case and accents. The whole text must match, so "Notes 2" is a real title. Spaces are not
// collapsed here: "Main  Window" with two spaces is not generic until it has been cleaned.
TEST(GenericWindowTitleTest, Table) {
  struct Case {
    const char* title;
    const char* app;
    bool expected;
  };
  const Case cases[] = {
      {"notes", "Notes", true},          {"NOTES", "Notes", true},
      {"Window", "Notes", true},         {"MAIN WINDOW", "Notes", true},
      {"Editeur", "Éditeur", true},      {"éditeur", "Editeur", true},
      {"Notes 2", "Notes", false},       {"Main  Window", "Notes", false},
      {"Project Alpha", "Notes", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isGenericWindowTitle(c.title, c.app), c.expected) << c.title << " / " << c.app;
}

TEST(NumberedDuplicateWindowTitlesTest, Table) {
  using Titles = std::vector<std::string>;
  struct Case {
    Titles titles;
    Titles expected;
  };
  // Titles that are equal apart from case and accents form a group, numbered from 1 in list order,
  // each keeping its own spelling. In the fifth row A, a, A get 1, 2, 3 while B, b get 1, 2. "Doc
  // 1" is a group of its own, so it stays as it is and does not shift the numbers given to "Doc".
  const Case cases[] = {
      {{"ChatGPT", "ChatGPT"}, {"ChatGPT 1", "ChatGPT 2"}},
      {{"Project Alpha", "New Chat"}, {"Project Alpha", "New Chat"}},
      {{"Café", "CAFE", "Other"}, {"Café 1", "CAFE 2", "Other"}},
      {{"Doc 1", "Doc", "Doc"}, {"Doc 1", "Doc 1", "Doc 2"}},
      {{"A", "B", "a", "b", "A"}, {"A 1", "B 1", "a 2", "b 2", "A 3"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(numberedDuplicateWindowTitles(c.titles), c.expected);
}

// Runs the full title lookup against windows of a simulated application named "Notes", so the
// title "Notes" counts as generic in these tests.
class DisplayTitleTest : public SimDesktopTest {
 protected:
  void SetUp() override { pid = launch("Notes"); }

  // Opens a new window for each call, so the rows of a table do not affect one another. `scan`
  // says whether the title bar may be searched.
  std::string titleOf(SimWindowSpec spec, bool scan = true) {
    uint32_t id = desktop->openWindow(pid, spec);
    return displayTitle(window(id), "Notes", *platform.windowServer, scan);
  }

  static SimUIElementSpec titleElement(const char* title) {
    SimUIElementSpec e;
    e.role = ax::kRoleStaticText;
    e.title = title;
    // This flag, not the role, marks the part as the window's title element; barText uses the same
    // role without it.
    e.isTitleElement = true;
    return e;
  }

  // A static text in the middle of the title bar of an 800-wide window.
  static SimUIElementSpec barText(const char* text) {
    SimUIElementSpec e;
    e.role = ax::kRoleStaticText;
    e.value = text;
    // The frame is relative to the window: its centre is 350 + 50 = 400, half of 800, so the text
    // has no sideways offset to lower its score.
    e.frameInWindow = Rect{350, 8, 100, 20};
    return e;
  }

  int32_t pid = 0;
};

TEST_F(DisplayTitleTest, SourcesInOrder) {
  struct Case {
    const char* what;
    std::optional<std::string> title;
    std::vector<SimUIElementSpec> parts;
    std::optional<std::string> windowServerName;
    bool scan;
    std::string expected;
  };
  // Each row takes away the source that won before it. A generic title is passed over while a
  // better source may follow, but it still comes back when none does: with the scan off the result
  // is "NOTES" as the window spells it, not the application's "Notes". The 200-character title is
  // over the limit of 160, so it cannot serve even as that fallback.
  const Case cases[] = {
      {"the title element wins",
       "Own Title",
       {titleElement("Element Title")},
       std::nullopt,
       true,
       "Element Title"},
      {"a generic title element is passed over",
       "Own Title",
       {titleElement("main window")},
       std::nullopt,
       true,
       "Own Title"},
      {"own title", " Own\n Title ", {}, std::nullopt, true, "Own Title"},
      {"window-server name for a generic title",
       "Notes",
       {barText("Bar Text")},
       "Server Name",
       true,
       "Server Name"},
      {"title bar for a generic title", "Notes", {barText("Bar Text")}, "", true, "Bar Text"},
      {"scan off: the generic title", "NOTES", {barText("Bar Text")}, "", false, "NOTES"},
      {"nothing at all: the application name", std::nullopt, {}, "", false, "Notes"},
      {"an over-long title counts as none", std::string(200, 'z'), {}, "", true, "Notes"},
  };
  for (const auto& c : cases) {
    SimWindowSpec spec;
    spec.title = c.title;
    spec.parts = c.parts;
    spec.windowServerName = c.windowServerName;
    EXPECT_EQ(titleOf(spec, c.scan), c.expected) << c.what;
  }
}

TEST_F(DisplayTitleTest, WindowServerNameIsAskedForTheOneWindow) {
  SimWindowSpec spec;
  spec.title = "Notes";
  spec.windowServerName = "Server Name";
  uint32_t id = desktop->openWindow(pid, spec);
  // Opening the window may have been recorded too; only the lookup's own calls should be counted.
  desktop->clearCalls();
  EXPECT_EQ(coreGraphicsWindowTitle(window(id), "Notes", *platform.windowServer), "Server Name");
  auto calls = desktop->callsNamed("windowServer", "windowList");
  ASSERT_EQ(calls.size(), 1u);
  // The query carries this window's id, so the name cannot come from another window of the same
  // application.
  EXPECT_EQ(calls[0].detail, "options=8 relativeTo=" + std::to_string(id));

  SimWindowSpec unnumbered = spec;
  // Without a window number there is nothing to ask the window server for, so the result is none
  // even though the spec still has a server name.
  unnumbered.hasWindowNumber = false;
  EXPECT_EQ(coreGraphicsWindowTitle(window(desktop->openWindow(pid, unnumbered)), "Notes",
                                    *platform.windowServer),
            std::nullopt);
}

TEST_F(DisplayTitleTest, DisambiguatedTitlesKeepTheOrder) {
  SimWindowSpec a;
  a.title = "Draft";
  SimWindowSpec b;
  b.title = "Notes";
  b.windowServerName = "";
  SimWindowSpec c;
  c.title = "draft";
  AXElementList windows = {window(desktop->openWindow(pid, a)), window(desktop->openWindow(pid, b)),
                           window(desktop->openWindow(pid, c))};
  // Titles are worked out first and numbered afterwards. "Draft" and "draft" differ only in case
  // and become 1 and 2, while the window between them keeps its place and gets no number.
  EXPECT_EQ(disambiguatedWindowTitles(windows, "Notes", *platform.windowServer, false),
            (std::vector<std::string>{"Draft 1", "Notes", "draft 2"}));
}

// Element trees for the title-bar scan, in accessibility coordinates.
class TitleBarScanTest : public ::testing::Test {
 protected:
  // The frame is stored as two attributes, position and size, which the scan has to put together
  // again.
  std::shared_ptr<FakeElement> makeWindow(Rect frame) {
    auto w = FakeElement::make(1);
    w->set(ax::kRole, ax::kRoleWindow).set(ax::kPosition, frame.origin).set(ax::kSize, frame.size);
    return keep(w);
  }
  std::shared_ptr<FakeElement> element(const char* role, std::optional<Rect> frame = std::nullopt,
                                       const char* title = nullptr) {
    auto e = FakeElement::make();
    e->set(ax::kRole, role);
    // Without a frame the element has neither position nor size, as with the plain groups that
    // only add depth or count.
    if (frame) e->set(ax::kPosition, frame->origin).set(ax::kSize, frame->size);
    if (title) e->set(ax::kTitle, title);
    return keep(e);
  }
  static void addChild(const std::shared_ptr<FakeElement>& parent,
                       const std::shared_ptr<FakeElement>& child) {
    AXValue& v = parent->values[ax::kChildren];
    // The list is copied, extended and stored again as a whole; a parent that has no children yet
    // starts from an empty list. Children keep the order in which they were added, which matters
    // when scores tie.
    AXElementList list = v.asElementList() ? *v.asElementList() : AXElementList{};
    list.push_back(child);
    v = AXValue(list);
  }
  // A chain of `levels` groups below `parent`; returns the deepest one.
  std::shared_ptr<FakeElement> groups(const std::shared_ptr<FakeElement>& parent, int levels) {
    // With 0 levels this is the parent itself, so an element added to the result sits at depth
    // levels + 1 below the parent.
    auto current = parent;
    for (int i = 0; i < levels; ++i) {
      auto g = element(ax::kRoleGroup);
      addChild(current, g);
      current = g;
    }
    return current;
  }
  std::shared_ptr<FakeElement> keep(std::shared_ptr<FakeElement> e) {
    // Keeps a reference to each element until the fixture is destroyed.
    all.push_back(e);
    return e;
  }
  std::vector<std::shared_ptr<FakeElement>> all;
  // The window's centre is at x = 600 and its half width is 500, the two numbers behind the
  // offsets in the tests below.
  const Rect windowFrame{100, 50, 1000, 700};
};

TEST_F(TitleBarScanTest, WorkedExampleStaticTextBeatsANearerButton) {
  auto w = makeWindow(windowFrame);
  // The search band is (280, 50, 640, 88): an element just left of it is never looked at.
  addChild(groups(w, 1), element(ax::kRoleStaticText, Rect{150, 60, 129, 20}, "Outside"));
  // A button starts at 18 and gains up to 28 for being central, less 2 per level of depth. Its
  // centre 700 is 100 / 500 = 0.2 off, so 18 + 28 x 0.8 - 4 = 36.4. The static text below starts
  // at 34 and is central: 34 + 28 - 6 = 56.
  addChild(groups(w, 1), element(ax::kRoleButton, Rect{650, 60, 100, 20}, "Run"));  // depth 2, 36.4
  addChild(groups(w, 2),
           element(ax::kRoleStaticText, Rect{550, 60, 100, 20}, "Doc"));  // depth 3, 56
  EXPECT_EQ(titleBarContentTitle(w, "Notes"), "Doc");
}

// Static text starts 16 points ahead of a button, but position and depth can use that up: here the
// text loses 16.8 for its offset of 0.6 and 6 more for sitting three levels deeper.
TEST_F(TitleBarScanTest, ButtonWinsWhenItScoresHigher) {
  auto w = makeWindow(windowFrame);
  addChild(groups(w, 1),
           element(ax::kRoleButton, Rect{550, 60, 100, 20}, "Run"));  // 18 + 28 - 4 = 42
  addChild(groups(w, 4),
           element(ax::kRoleStaticText, Rect{850, 60, 100, 20}, "Far"));  // 34 + 11.2 - 10 = 35.2
  EXPECT_EQ(titleBarContentTitle(w, "Notes"), "Run");
}

TEST_F(TitleBarScanTest, ControlWordsGenericTitlesAndFarElementsAreSkipped) {
  auto w = makeWindow(windowFrame);
  // The first three texts are central and near the top, so only their wording can rule them out.
  // Control words are compared after cleaning and without regard to case, as the second one shows.
  addChild(w, element(ax::kRoleStaticText, Rect{550, 60, 100, 20}, "Back"));
  addChild(w, element(ax::kRoleStaticText, Rect{550, 60, 100, 20}, "  TOGGLE   sidebar "));
  addChild(w, element(ax::kRoleStaticText, Rect{550, 60, 100, 20}, "notes"));
  // The band ends at 50 + 88 = 138, well above this element's top at 200.
  addChild(w, element(ax::kRoleStaticText, Rect{550, 200, 100, 20}, "Below The Band"));
  // Centre at 600 + 0.73 x 500: past the largest offset while still in the band.
  addChild(w, element(ax::kRoleStaticText, Rect{865, 60, 200, 20}, "Too Far"));
  EXPECT_EQ(titleBarContentTitle(w, "Notes"), std::nullopt);
  // The centre is 955, so the offset is 355 / 500 = 0.71, just inside the limit. It is added to
  // the same window, which shows that the skipped elements before it do not end the scan.
  addChild(
      w, element(ax::kRoleStaticText, Rect{855, 60, 200, 20}, "Just Near Enough"));  // offset 0.71
  EXPECT_EQ(titleBarContentTitle(w, "Notes"), "Just Near Enough");
}

TEST_F(TitleBarScanTest, AttributesInOrderAndFirstOfEqualScoresStays) {
  auto w = makeWindow(windowFrame);
  auto byDescription = element(ax::kRoleStaticText, Rect{500, 60, 100, 20});
  // The value is a control word, so the scan goes on to the description. One unusable attribute
  // does not rule out the whole element.
  byDescription->set(ax::kValue, "Search").set(ax::kDescription, "Left");
  addChild(w, byDescription);
  addChild(w, element(ax::kRoleStaticText, Rect{600, 60, 100, 20},
                      "Right"));  // mirrored: the same score
  // The centres 550 and 650 are both 0.1 off, so each text scores 34 + 25.2 - 2 = 57.2. A later
  // element must score higher, not just equal, to replace the one found first.
  EXPECT_EQ(titleBarContentTitle(w, "Notes"), "Left");
}

// A width of 120 is still too narrow and 121 is enough. The text is in the middle of the bar both
// times, so only the window's width makes the difference.
TEST_F(TitleBarScanTest, NarrowWindowsAndWindowsWithoutAFrameGiveNone) {
  auto narrow = makeWindow(Rect{0, 0, 120, 400});
  addChild(narrow, element(ax::kRoleStaticText, Rect{40, 5, 40, 20}, "Doc"));
  EXPECT_EQ(titleBarContentTitle(narrow, "Notes"), std::nullopt);
  auto wider = makeWindow(Rect{0, 0, 121, 400});
  addChild(wider, element(ax::kRoleStaticText, Rect{40, 5, 40, 20}, "Doc"));
  EXPECT_EQ(titleBarContentTitle(wider, "Notes"), "Doc");
  // With no position and size there is no band to search, and the result is none.
  auto frameless = element(ax::kRoleWindow);
  EXPECT_EQ(titleBarContentTitle(frameless, "Notes"), std::nullopt);
}

TEST_F(TitleBarScanTest, BandHeightFollowsTheWindowWithinBounds) {
  struct Case {
    double windowHeight;
    double textTop;  // offset below the window's top
    bool found;
  };
  // The height is 0.16 of the window's, kept between 42 and 88: 100 gives 16, raised to 42; 400
  // gives 64; 900 gives 144, lowered to 88. A text whose top lies exactly on the band's lower edge
  // is outside, so each pair differs by one point.
  const Case cases[] = {
      {100, 41, true}, {100, 42, false},  // at least 42
      {400, 63, true}, {400, 64, false},  // 0.16 x 400
      {900, 87, true}, {900, 88, false},  // at most 88
  };
  for (const auto& c : cases) {
    auto w = makeWindow(Rect{0, 0, 1000, c.windowHeight});
    addChild(w, element(ax::kRoleStaticText, Rect{450, c.textTop, 100, 10}, "Doc"));
    EXPECT_EQ(titleBarContentTitle(w, "Notes").has_value(), c.found)
        << c.windowHeight << " " << c.textTop;
  }
}

TEST_F(TitleBarScanTest, ElementAndDepthLimits) {
  // Counting the window itself, the text is element 140 behind 138 fillers and element 141 behind
  // 139, so the scan looks at 140 elements at most. The fillers are empty groups without a title,
  // so they use up the count but cannot win.
  for (int fillers : {138, 139}) {
    auto w = makeWindow(windowFrame);
    for (int i = 0; i < fillers; ++i) addChild(w, element(ax::kRoleGroup));
    addChild(w, element(ax::kRoleStaticText, Rect{550, 60, 100, 20}, "Doc"));
    EXPECT_EQ(titleBarContentTitle(w, "Notes").has_value(), fillers == 138) << fillers;
  }
  for (int depth : {6, 7}) {
    auto w = makeWindow(windowFrame);
    // The chain has depth - 1 groups, which puts the text itself at `depth`. Level 6 is still
    // searched and level 7 is not, however well placed the text is.
    addChild(groups(w, depth - 1), element(ax::kRoleStaticText, Rect{550, 60, 100, 20}, "Deep"));
    EXPECT_EQ(titleBarContentTitle(w, "Notes").has_value(), depth == 6) << depth;
  }
}

}  // namespace
}  // namespace tessellon
