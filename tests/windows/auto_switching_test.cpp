// Which saved layout an application coming forward switches to.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "windows/activation_fixture.h"

namespace tessellon::testing {
namespace {

// Pins down which saved layout is chosen for an application that comes forward. The layouts are
// built in memory and passed to matchingSavedLayout, mostly through match(), which reduces the
// result to an id. The first test covers the rules with nothing remembered, the second writes
// remembered layouts into the manager's settings to see when they override those rules, and the
// last passes a RunningApplication instead of a name.
class AutoSwitchingTest : public ActivationTest {
 protected:
  static NamedLayout layout(const std::string& id, const std::string& name,
                            std::vector<std::string> apps,
                            std::optional<std::vector<std::string>> canvasApps = std::nullopt) {
    // The apps fill the layout's own grid. With canvasApps there are also two displays, the first
    // holding only "None", so an application listed just there can be found only through the
    // second display.
    NamedLayout l(id, name, gridNaming(std::move(apps)));
    if (canvasApps)
      l.displayLayouts = std::vector<DisplayLayout>{
          DisplayLayout({"UUID-MAIN", "Main Display", 1440, 900}, gridNaming({"None"})),
          DisplayLayout({"UUID-B", "B", 1920, 1080}, gridNaming(*canvasApps))};
    return l;
  }
  std::string match(const std::string& app, const std::vector<NamedLayout>& layouts) {
    // The explicit string_view picks the overload that takes a name. No match becomes "none", so
    // no layout here may use that id.
    auto found = windows().matchingSavedLayout(std::string_view(app), layouts);
    return found ? found->id : "none";
  }
};

TEST_F(AutoSwitchingTest, TheRulesInTheirOrder) {
  // Neither slot holds Antigravity, so this layout can win only by its name, compared without
  // case.
  const NamedLayout named = layout("named", "antigravity", {"Editor", "Mail"});
  const NamedLayout led = layout("led", "Work", {"Antigravity", "Mail"});
  // Second place behind another application is not enough: this layout answers for Codex but not
  // for Antigravity.
  const NamedLayout pair = layout("pair", "Pair", {"Codex", "Antigravity"});
  // "None" entries do not count as applications, so Antigravity is the only one here despite
  // standing second.
  const NamedLayout alone = layout("alone", "Solo", {"None", "Antigravity", "None"});
  const NamedLayout chat = layout("chat", "ChatGPT", {"Editor"});
  // ChatGPT is not the first application here, so its match comes from the layout's name. The
  // pairing is one-way: Codex does not take the layout named "ChatGPT".
  const NamedLayout codex = layout("codex", "CODEX", {"Editor", "ChatGPT"});
  struct Case {
    std::string app;
    std::vector<NamedLayout> layouts;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Antigravity", {named, led}, "named"},
      {"Antigravity", {led, named}, "named"},
      {"Codex", {pair}, "pair"},
      {"Antigravity", {pair}, "none"},
      {"Antigravity", {pair, alone}, "alone"},
      {"Antigravity", {pair, led}, "led"},
      {"  Antigravity \n", {led}, "led"},
      {"ChatGPT", {led, chat}, "chat"},
      {"ChatGPT", {led, codex}, "codex"},
      {"Codex", {chat}, "none"},
      {"   ", {named}, "none"},
      {"Antigravity", {}, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.app + "' expecting " + c.expected);
    EXPECT_EQ(match(c.app, c.layouts), c.expected);
  }
}

TEST_F(AutoSwitchingTest, TheRememberedLayoutWinsWhileItStillHoldsTheApplication) {
  const NamedLayout named = layout("named", "Antigravity", {"Antigravity"});
  // Antigravity stands second, so the ordinary rules would pass this layout over and its win must
  // come from the memory.
  const NamedLayout secondary = layout("secondary", "Work", {"Mail", "Antigravity"});
  const NamedLayout canvas =
      layout("canvas", "Wide", {"Mail"}, std::vector<std::string>{"Antigravity"});
  const NamedLayout without = layout("without", "Other", {"Mail"});

  manager->settings().rememberLastActiveLayout({"antigravity"}, "secondary");
  EXPECT_EQ(match("Antigravity", {named, secondary}), "secondary");
  manager->settings().rememberLastActiveLayout({"antigravity"}, "canvas");
  EXPECT_EQ(match("Antigravity", {named, canvas}), "canvas");
  // The remembered layout is in the list but no longer holds the application, so the ordinary
  // rules decide. The same happens below for an id that no layout in the list has.
  manager->settings().rememberLastActiveLayout({"antigravity"}, "without");
  EXPECT_EQ(match("Antigravity", {without, named}), "named");
  manager->settings().rememberLastActiveLayout({"antigravity"}, "deleted");
  EXPECT_EQ(match("Antigravity", {secondary, named}), "named");

  // ChatGPT without an entry of its own uses Codex's, then ChatGPT's.
  const NamedLayout codexWork = layout("codex-work", "Work", {"Mail", "ChatGPT"});
  manager->settings().rememberLastActiveLayout({"codex"}, "codex-work");
  // ChatGPT is second in a layout called "Work", so without the entry for Codex the result would
  // be "none".
  EXPECT_EQ(match("ChatGPT", {codexWork}), "codex-work");

  // Switched off, the memory is ignored.
  suite->set("rememberLastActiveLayoutPerApp", false);
  // The flag was written to the suite, not through the settings object, so the configuration is
  // loaded again before the getter is asked.
  manager->settings().loadSavedConfig();
  ASSERT_FALSE(manager->settings().isRememberLastActiveLayoutEnabled());
  manager->settings().rememberLastActiveLayout({"antigravity"}, "secondary");
  // The layout named in the call above holds Antigravity and would win if that entry counted; the
  // name rule picks the other one.
  EXPECT_EQ(match("Antigravity", {secondary, named}), "named");
}

TEST_F(AutoSwitchingTest, ARunningApplicationIsMatchedByItsTrimmedLocalizedName) {
  const std::vector<NamedLayout> layouts = {layout("led", "Work", {"Antigravity", "Mail"})};
  RunningApplication app;
  app.processIdentifier = 77;
  app.localizedName = " Antigravity ";
  EXPECT_EQ(windows().matchingSavedLayout(app, layouts)->id, "led");
  // A missing name and a blank one both end without a match, not with the first layout in the
  // list.
  app.localizedName.reset();
  EXPECT_FALSE(windows().matchingSavedLayout(app, layouts));
  app.localizedName = " \t";
  EXPECT_FALSE(windows().matchingSavedLayout(app, layouts));
}

}  // namespace
}  // namespace tessellon::testing
