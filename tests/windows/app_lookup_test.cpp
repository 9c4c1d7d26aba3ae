// Slot-name matching tables and application lookup on the simulated desktop.
#include "windows/app_lookup.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_fixture.h"
#include "platform/sim/sim_platform.h"
#include "platform/window_server.h"

namespace tessellon {
namespace {

using testing::SimDesktopTest;

// Checks how an application is paired with a slot name and how a usable process id is found for
// it. Two tables drive appMatchesSlotName, first with plain names and then with RunningApplication
// values built by app(). The AppLookupTest cases launch applications and open windows on the
// simulated desktop, then ask an AppLookup over the platform's workspace and window server for a
// pid, an application or membership in the layout. Window order, layers and owners matter there,
// because the window list is the second source when the workspace gives no usable pid.
TEST(AppMatchesSlotNameTest, NameTable) {
  struct Case {
    const char* app;
    const char* slot;
    bool expected;
  };
  // Names match when one contains the other, in either direction and ignoring case and outer
  // whitespace: "Brave" fits "Brave Browser" and the reverse. A blank on either side, or the slot
  // name "None" after trimming, never matches, not even "None" against itself.
  const Case cases[] = {
      {"Antigravity", "Antigravity", true},
      {"antigravity", "Antigravity", true},
      {"ChatGPT", "Codex", true},
      {"Codex", "ChatGPT", true},
      {"Chat GPT", "codex", true},
      {"ChatGPT", "Chat GPT", true},
      {"Antigravity", "None", false},
      {"None", "None", false},
      {"Antigravity", "  None \n", false},
      {"Antigravity", "", false},
      {"Antigravity", "   ", false},
      {"", "Antigravity", false},
      {" \n", "Antigravity", false},
      {"Brave", "Brave Browser", true},
      {"Brave Browser", "Brave", true},
      {"  Safari\n", "safari", true},
      {"SAFARI", "  Safari  ", true},
      {"Google Chrome", "Chrome", true},
      {"Safari", "Firefox", false},
      {"Codex", "Claude", false},
      {"ÉDITEUR", "éditeur", true},
      // "none" in lower case is a name like any other.
      {"none", "none", true},
  };
  // The quotes in the failure text make outer blanks visible, which is all that sets some of these
  // cases apart.
  for (const auto& c : cases)
    EXPECT_EQ(appMatchesSlotName(c.app, c.slot), c.expected)
        << "'" << c.app << "' vs '" << c.slot << "'";
}

// Builds the value without launching anything, so a test can pass a pid such as 0 or -1. A missing
// name or bundle stays nullopt and is not turned into an empty string.
RunningApplication app(std::optional<std::string> name, std::optional<std::string> bundle,
                       int32_t pid = 10) {
  RunningApplication a;
  a.processIdentifier = pid;
  a.localizedName = std::move(name);
  a.bundleIdentifier = std::move(bundle);
  return a;
}

TEST(AppMatchesSlotNameTest, RunningApplicationTable) {
  struct Case {
    std::optional<std::string> name;
    std::optional<std::string> bundle;
    const char* slot;
    bool expected;
  };
  // The bundle identifier alone can carry a match: "Web" has nothing of "chrome", but
  // "com.google.Chrome.beta" contains it once case is ignored. It also works with no name at all.
  // "None" and blank slots still reject an application whose name and bundle would both fit.
  const Case cases[] = {
      {"Google Chrome", "com.google.Chrome", "Chrome", true},
      {"Web", "com.google.Chrome.beta", "chrome", true},
      {"Web", "org.example.web", "Chrome", false},
      {"Assistant", "com.openai.chat", "Codex", true},
      {"Assistant", "com.openai.chat", "ChatGPT", true},
      {"Assistant", "io.example.codex-cli", "Codex", true},
      {"Assistant", "io.example.ChatGPT", "codex", true},
      {"Assistant", "com.openai.chat", "Chat GPT",
       false},  // the table knows only "chatgpt" and "codex"
      {"Browser", "com.brave.Browser", "Brave", true},
      {"Files", "com.apple.finder", " Finder ", true},
      {"Editor", "com.google.Antigravity", "Antigravity", true},
      {"Editor", "com.google.antigravity", "Brave", false},
      {"Editor", std::nullopt, "Antigravity", false},
      {std::nullopt, "com.brave.Browser", "Brave", true},
      {std::nullopt, std::nullopt, "Brave", false},
      {"Brave", "com.brave.Browser", "None", false},
      {"Brave", "com.brave.Browser", "  ", false},
      {"  Safari ", "com.apple.Safari", "safari", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(appMatchesSlotName(app(c.name, c.bundle), c.slot), c.expected)
        << c.name.value_or("<none>") << " / " << c.bundle.value_or("<none>") << " vs " << c.slot;
  }
}

class AppLookupTest : public SimDesktopTest {
 protected:
  // Each call builds a new AppLookup, so nothing held in one object can carry over to the next
  // expectation.
  AppLookup lookup() const { return AppLookup(*platform.workspace, *platform.windowServer); }

  // The caller chooses realPid because it needs the number to open windows for a process that the
  // workspace reports without one.
  int32_t launchWithoutPid(const std::string& name, int32_t realPid) {
    SimAppSpec spec;
    spec.name = name;
    spec.pid = realPid;
    spec.reportsNoPid = true;
    return desktop->launchApplication(spec);
  }
};

TEST_F(AppLookupTest, RecoversThePidOfTheFirstNormalLayerWindowByOwnerName) {
  int32_t other = launch("Other");
  int32_t notes = launch("Notes");
  SimWindowSpec floating;
  floating.layer = 3;
  desktop->openWindow(other, floating);  // a window of another owner comes first
  desktop->openWindow(notes, floating);
  EXPECT_EQ(lookup().recoverPIDFromWindowList("  notes\n"),
            notes);  // only a raised-layer window matches

  int32_t second = launch("Notes");  // another process of the same name, with a normal window
  SimWindowSpec normal;
  desktop->openWindow(second, normal);
  // Two processes now own windows under this name. The expected pid belongs to the window left at
  // the spec's default layer, not to the one at layer 3, so a raised window is only the fallback.
  EXPECT_EQ(lookup().recoverPIDFromWindowList("NOTES"), second);

  EXPECT_EQ(lookup().recoverPIDFromWindowList("Missing"), std::nullopt);
  EXPECT_EQ(lookup().recoverPIDFromWindowList("   "), std::nullopt);
  // This comes last because nothing switches the list back on. Both Notes processes still have
  // windows, yet without the list there is no answer.
  desktop->setWindowListAvailable(false);
  EXPECT_EQ(lookup().recoverPIDFromWindowList("Notes"), std::nullopt);
}

TEST_F(AppLookupTest, EffectivePid) {
  int32_t notes = launch("Notes");
  open(notes, Rect{0, 0, 400, 300});
  auto l = lookup();
  EXPECT_EQ(l.effectivePID(std::nullopt, std::string()), std::nullopt);
  EXPECT_EQ(l.effectivePID(std::nullopt, std::nullopt), std::nullopt);
  // A positive pid is returned as it stands: the result is 42 although the name argument would
  // lead to the Notes process.
  EXPECT_EQ(l.effectivePID(app("Whatever", std::nullopt, 42), std::string("Notes")), 42);
  // A pid of 0 or -1 counts as missing and the window list is searched by name. Here that name is
  // the application's own; in the next line no window belongs to "Other", so the answer comes from
  // the second argument.
  EXPECT_EQ(l.effectivePID(app("Notes", std::nullopt, 0), std::nullopt), notes);
  EXPECT_EQ(l.effectivePID(app("Other", std::nullopt, -1), std::string("Notes")), notes);
  EXPECT_EQ(l.effectivePID(app(std::nullopt, std::nullopt, 0), std::nullopt), std::nullopt);
  EXPECT_EQ(l.effectivePID(std::nullopt, std::string("Notes")), notes);
}

TEST_F(AppLookupTest, RunningApplicationPrefersAnExactNameOverAnEarlierCaseInsensitiveOne) {
  std::vector<RunningApplication> list = {app("notes", std::nullopt, 11),
                                          app("Notes", std::nullopt, 12),
                                          app("NOTES", std::nullopt, 13)};
  // All three entries equal "Notes" when case is ignored, so pid 12 wins only because an exact
  // match is tried first. "nOtEs" has no exact match and takes the earliest entry, 11.
  EXPECT_EQ(lookup().runningApplication("Notes", list)->processIdentifier, 12);
  EXPECT_EQ(lookup().runningApplication("nOtEs", list)->processIdentifier, 11);
  EXPECT_EQ(lookup().runningApplication("Missing", list), std::nullopt);
  // A missing name must not be treated as an empty one, or the empty query would find pid 14.
  std::vector<RunningApplication> unnamed = {app(std::nullopt, std::nullopt, 14)};
  EXPECT_EQ(lookup().runningApplication("", unnamed), std::nullopt);
}

TEST_F(AppLookupTest, RunningApplicationWithoutPidIsReplacedByTheWindowOwner) {
  launchWithoutPid("Helper", 500);
  desktop->openWindow(500, SimWindowSpec{});
  // The owner found in the window list is unknown to the workspace by process id:
  // the application found by name stays the answer.
  auto found = lookup().runningApplication("Helper");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->processIdentifier, -1);

  // The lower-case name leaves the exact match for "Helper" on the application without a pid, so
  // this one can be reached only through the owner of its window.
  int32_t real = launch("helper");
  desktop->openWindow(real, SimWindowSpec{});
  // With the window of 500 still open, that process could again be the owner found, and the
  // workspace does not know it by pid.
  desktop->closeWindow(desktop->windowsOf(500).front());
  found = lookup().runningApplication("Helper");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->processIdentifier, real);
  EXPECT_EQ(found->localizedName, "helper");
}

TEST_F(AppLookupTest, RunningApplicationFallsBackToTheWindowListByOwnerName) {
  int32_t notes = launch("Notes");
  // The window is what makes the fallback possible: the list passed below is empty, so only the
  // window's owner ties the name to a process.
  open(notes, Rect{0, 0, 400, 300});
  // A list that does not know the name: the window list's owner is looked up by process id.
  auto found = lookup().runningApplication("notes", std::vector<RunningApplication>{});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->processIdentifier, notes);
  EXPECT_EQ(lookup().runningApplication("Nobody", std::vector<RunningApplication>{}), std::nullopt);
}

TEST_F(AppLookupTest, LayoutMembership) {
  int32_t notes = launch("Notes");
  int32_t chrome = launch("Web", std::string("com.google.Chrome"));
  int32_t mail = launch("Mail");
  for (int32_t pid : {notes, chrome, mail}) open(pid, Rect{0, 0, 400, 300});
  auto l = lookup();
  // The dereference requires a pid that the workspace knows, which holds for the three
  // applications launched above.
  auto appOf = [&](int32_t pid) { return *platform.workspace->runningApplication(pid); };
  // Each way into the layout is tested alone. Notes is in the targets but no slot names it; the
  // "Chrome" slot fits the second application through its bundle, since its name is "Web".
  std::map<SlotID, Pid> targets = {{0, notes}};
  std::vector<std::string> slots = {"None", "Chrome"};
  EXPECT_TRUE(l.isAppInCurrentLayout(appOf(notes), targets, slots));   // a managed window
  EXPECT_TRUE(l.isAppInCurrentLayout(appOf(chrome), targets, slots));  // named by a slot only
  EXPECT_FALSE(l.isAppInCurrentLayout(appOf(mail), targets, slots));
  // Without its target Notes drops out, which shows that the first expectation did not rest on the
  // slot names.
  EXPECT_FALSE(l.isAppInCurrentLayout(appOf(notes), {}, slots));
}

}  // namespace
}  // namespace tessellon
