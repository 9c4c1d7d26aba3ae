// Active layouts per display on two simulated displays: per-display
// activation, combinations, No Layout and suspension, per-app memory,
// the designer's display and adding a display to a layout.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "base/json.h"
#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::gridNaming;
using testing::kA;
using testing::kB;
using testing::ManagerTest;
using testing::simDisplay;

// Runs the manager's layout store against two simulated displays, UUID-A and UUID-B, and checks
// the outcome through the store's getters and through the raw settings keys. SetUp stores four
// layouts, and each test then activates some of them per display or globally, swaps the connected
// screens or writes the keys directly. What is compared is mainly the per-display assignments, the
// global active id and the suspended state, which have to agree with each other. The last test
// switches layouts in a forked child, kills it, and reads in the parent what the child left in the
// store.
NamedLayout onDisplays(const std::string& id,
                       std::vector<std::pair<TessellonDisplayDescriptor, GridConfig>> canvases) {
  // Canvases keep the order of the argument, so the first pair becomes the primary canvas.
  std::vector<DisplayLayout> list;
  for (auto& [display, grid] : canvases) list.emplace_back(display, grid);
  // The top-level grid copies the first canvas, as a load would otherwise rewrite it to match.
  // Without canvases a 1x1 grid stands in, because front() on an empty list is undefined.
  GridConfig top = list.empty() ? makeEmptyGridConfig(1, 1) : list.front().config;
  return NamedLayout(id, id, top, std::nullopt, std::nullopt, list);
}

class ActiveLayoutsTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    // The uuids must equal the ids in kA and kB: canvases are matched to screens by them.
    desktop->setScreens({simDisplay(1, "UUID-A", "Display A", 0),
                         simDisplay(2, "UUID-B", "Display B", 1440, 1920, 1080)});
    // The order matters: tests pick layouts by index, [1] being "display-b-layout" and [2]
    // "combo". "combo" is the one with two canvases, and "three" is recognised by its three
    // columns.
    store({onDisplays("display-a-layout", {{kA, gridNaming({"Finder"})}}),
           onDisplays("display-b-layout", {{kB, gridNaming({"Mail"})}}),
           onDisplays("combo",
                      {{kA, gridNaming({"Safari"})}, {kB, gridNaming({"ChatGPT", "Notes"})}}),
           onDisplays("three", {{kA, makeEmptyGridConfig(3, 1)}})});
  }
  void store(const std::vector<NamedLayout>& layouts) { storeSavedLayouts(layouts); }
  std::map<std::string, std::string> assignments() {
    return manager->layouts().activeLayoutAssignments();
  }
};

TEST_F(ActiveLayoutsTest, AbsentActiveIdReadsAsTheFirstBuiltIn) {
  // With no id stored the getter answers with a fixed built-in id, even though the list stored by
  // SetUp holds no such layout.
  EXPECT_EQ(manager->layouts().getActiveLayoutId(), "default-2x2");
}

TEST_F(ActiveLayoutsTest, EachDisplayKeepsItsOwnLayout) {
  manager->layouts().activateLayout("display-a-layout", "UUID-A");
  manager->layouts().activateLayout("display-b-layout", "UUID-B");
  // The second activation must add its entry without touching the one for UUID-A.
  EXPECT_EQ(assignments(), (std::map<std::string, std::string>{{"UUID-A", "display-a-layout"},
                                                               {"UUID-B", "display-b-layout"}}));
  EXPECT_EQ(manager->layouts().activeLayoutID("UUID-A"), "display-a-layout");
  EXPECT_EQ(manager->layouts().activeLayoutID("UUID-B"), "display-b-layout");
  // The single global id follows the latest activation, so it names B's layout while A keeps its
  // own.
  EXPECT_EQ(manager->layouts().getActiveLayoutId(), "display-b-layout");
  EXPECT_FALSE(manager->layouts().isLayoutSuspended());
}

TEST_F(ActiveLayoutsTest, ComboActivatesOnAllItsDisplaysAndNoLayoutOnOne) {
  // Only UUID-B is named, but the layout has a canvas on each display, so both get an entry.
  manager->layouts().activateLayout("combo", "UUID-B");
  EXPECT_EQ(assignments(),
            (std::map<std::string, std::string>{{"UUID-A", "combo"}, {"UUID-B", "combo"}}));
  manager->layouts().activateLayout(tessellonNoLayoutID, "UUID-A");
  // No Layout is stored as an entry of its own rather than by erasing the entry. activeLayoutID()
  // then turns that entry into an empty optional.
  EXPECT_EQ(assignments().at("UUID-A"), tessellonNoLayoutID);
  EXPECT_EQ(assignments().at("UUID-B"), "combo");
  // One display still shows "combo", so the global id stays on it and nothing is suspended.
  EXPECT_EQ(manager->layouts().getActiveLayoutId(), "combo");
  EXPECT_FALSE(manager->layouts().activeLayoutID("UUID-A").has_value());
  EXPECT_FALSE(manager->layouts().isLayoutSuspended());
  // With this the last connected display goes to No Layout, which suspends the whole and moves the
  // global id to No Layout too.
  manager->layouts().activateLayout(tessellonNoLayoutID, "UUID-B");
  EXPECT_TRUE(manager->layouts().isLayoutSuspended());
  EXPECT_EQ(manager->layouts().getActiveLayoutId(), tessellonNoLayoutID);
  // The last real layout is still the one the designer edits.
  EXPECT_EQ(suite->stringForKey("lastActiveLayoutId"), "combo");
}

TEST_F(ActiveLayoutsTest, UnknownLayoutIsIgnored) {
  manager->layouts().activateLayout("missing", "UUID-A");
  EXPECT_TRUE(assignments().empty());
  // The raw key is checked because getActiveLayoutId() answers with a default when nothing is
  // stored, which would not show whether something was written.
  EXPECT_FALSE(suite->hasStoredValue("activeLayoutId"));
}

TEST_F(ActiveLayoutsTest, NoLayoutWithoutEntriesSuspendsAndLoadsTheLastRealGrid) {
  manager->layouts().setActiveLayoutId("three");
  manager->layouts().setActiveLayoutId(tessellonNoLayoutID);
  EXPECT_TRUE(manager->layouts().isLayoutSuspended());
  // Without an id the grid is that of the layout being edited. Under No Layout this comes from
  // "lastActiveLayoutId", here "three" with its 3 columns.
  GridConfig grid = manager->layouts().loadGridConfig(std::nullopt);
  EXPECT_EQ(grid.columns, 3);
  EXPECT_EQ(suite->stringForKey("lastActiveLayoutId"), "three");
}

TEST_F(ActiveLayoutsTest, EntriesOfDisconnectedDisplaysAreIgnoredForSuspension) {
  // The only entry says No Layout but belongs to a display that is not connected, so it must not
  // suspend anything.
  suite->set("activeLayoutIDsByDisplay", DefaultsDictionary{{"UUID-GONE", tessellonNoLayoutID}});
  manager->layouts().setActiveLayoutId("three");
  EXPECT_FALSE(manager->layouts().isLayoutSuspended());
  // No connected display has an entry, so the global id alone decides. It is written to the store
  // directly, leaving the entries as they are.
  suite->set("activeLayoutId", tessellonNoLayoutID);
  EXPECT_TRUE(manager->layouts().isLayoutSuspended());

  // Both connected displays set to No Layout: suspended, whatever layout a
  // disconnected display keeps and the global id names.
  suite->set("activeLayoutIDsByDisplay", DefaultsDictionary{{"UUID-GONE", "three"}});
  manager->layouts().activateLayout(tessellonNoLayoutID, "UUID-A");
  manager->layouts().activateLayout(tessellonNoLayoutID, "UUID-B");
  // The global id held No Layout before the two activations and names "three" after them. This has
  // to hold first, or the suspension checked next could come from the global id instead of the
  // entries.
  ASSERT_EQ(manager->layouts().getActiveLayoutId(), "three");
  EXPECT_TRUE(manager->layouts().isLayoutSuspended());
}

TEST_F(ActiveLayoutsTest, GlobalLayoutAppliesByItsCanvases) {
  manager->layouts().setActiveLayoutId("display-a-layout");
  EXPECT_EQ(manager->layouts().activeLayoutID("UUID-B"),
            "display-a-layout");  // one canvas: everywhere
  // Display C replaces B, and "combo" has no canvas for it.
  desktop->setScreens(
      {simDisplay(1, "UUID-A", "Display A", 0), simDisplay(3, "UUID-C", "Display C", 1440)});
  manager->layouts().setActiveLayoutId("combo");
  // A layout with several canvases applies only where it has one: C gets nothing, while A does.
  EXPECT_FALSE(manager->layouts().activeLayoutID("UUID-C").has_value());
  EXPECT_EQ(manager->layouts().activeLayoutID("UUID-A"), "combo");
}

TEST_F(ActiveLayoutsTest, ComboAvailabilityFollowsConnectedDisplays) {
  // The list is read once and reused, so the answers below differ only through the screens
  // connected at each call.
  auto layouts = manager->layouts().getSavedLayouts();
  EXPECT_TRUE(manager->layouts().isDisplayComboAvailable(layouts[2]));
  desktop->setScreens({simDisplay(1, "UUID-A", "Display A", 0)});
  // A combination needs all its displays: with B gone, one of two is not enough.
  EXPECT_FALSE(manager->layouts().isDisplayComboAvailable(layouts[2]));
  EXPECT_TRUE(manager->layouts().isDisplayComboAvailable(layouts[1]));  // one canvas, display gone
  desktop->setScreens({simDisplay(1, "UUID-A", "Display A", 0),
                       simDisplay(2, "UUID-B", "Display B", 1440, 1920, 1080)});
  EXPECT_TRUE(manager->layouts().isDisplayComboAvailable(layouts[2]));
}

TEST_F(ActiveLayoutsTest, ActivationRecordsEveryNamedAppOnceAndChatGPTUnderCodex) {
  manager->layouts().setActiveLayoutId("combo");
  // Keys are lower-cased names gathered from both canvases. Three names give four keys, as ChatGPT
  // is entered under "codex" as well.
  EXPECT_EQ(
      manager->settings().lastActiveLayoutIdByApp(),
      (std::map<std::string, std::string>{
          {"safari", "combo"}, {"chatgpt", "combo"}, {"codex", "combo"}, {"notes", "combo"}}));
  EXPECT_EQ(suite->dictionaryForKey("lastActiveLayoutIdByApp")->size(), 4u);
  // With the key removed, a write by the second activation would bring it back and show up below.
  suite->removeObject("lastActiveLayoutIdByApp");
  manager->layouts().setActiveLayoutId("combo");
  EXPECT_FALSE(suite->hasStoredValue("lastActiveLayoutIdByApp"));  // nothing changed
  EXPECT_EQ(suite->stringForKey("activeLayoutId"), "combo");
}

TEST_F(ActiveLayoutsTest, OnItsSavedDisplaysUsesTheDesignerDisplayForOneCanvas) {
  manager->layouts().setActiveLayoutId("combo");
  manager->layouts().setSelectedDesignerDisplayID("UUID-B");
  // The layout's one canvas is on A, yet B is assigned as well because it is the designer's
  // display.
  manager->layouts().activateLayoutOnItsSavedDisplays("display-a-layout");
  EXPECT_EQ(assignments(), (std::map<std::string, std::string>{{"UUID-A", "display-a-layout"},
                                                               {"UUID-B", "display-a-layout"}}));
  manager->layouts().activateLayoutOnItsSavedDisplays(tessellonNoLayoutID);
  EXPECT_EQ(manager->layouts().getActiveLayoutId(), tessellonNoLayoutID);
}

TEST_F(ActiveLayoutsTest, OnItsSavedDisplaysAddsATargetOnlyWhenNoCanvasDisplayIsConnected) {
  struct Case {
    std::vector<ScreenInfo> screens;
    std::map<std::string, std::string> expected;
  } cases[] = {
      // One of the combination's displays is here: only its canvases' displays.
      {{simDisplay(1, "UUID-A", "Display A", 0)}, {{"UUID-A", "combo"}, {"UUID-B", "combo"}}},
      // None is here: the main screen's display is assigned as well.
      {{simDisplay(3, "UUID-C", "Display C", 0)},
       {{"UUID-A", "combo"}, {"UUID-B", "combo"}, {"UUID-C", "combo"}}},
  };
  for (const auto& c : cases) {
    // Both keys go before each case, or entries of the previous one would remain in the map that
    // is compared whole.
    suite->removeObject("activeLayoutIDsByDisplay");
    suite->removeObject("activeLayoutId");
    // The screens must be set before the activation, which looks at what is connected to decide on
    // an extra target.
    desktop->setScreens(c.screens);
    manager->layouts().activateLayoutOnItsSavedDisplays("combo");
    // A disconnected canvas display still gets its entry: in the first case B is assigned although
    // only A is here.
    EXPECT_EQ(assignments(), c.expected) << c.screens.front().name;
    EXPECT_EQ(manager->layouts().getActiveLayoutId(), "combo");
  }
}

TEST_F(ActiveLayoutsTest, RemovingALayoutForgetsItsEntries) {
  // This writes entries for both A and B. The next line replaces A's, so "combo" remains on B
  // alone and its removal must leave just A's entry.
  manager->layouts().activateLayout("combo", "UUID-A");
  manager->layouts().activateLayout("display-a-layout", "UUID-A");
  manager->layouts().removeLayoutFromActiveAssignments("combo");
  EXPECT_EQ(assignments(), (std::map<std::string, std::string>{{"UUID-A", "display-a-layout"}}));
}

TEST_F(ActiveLayoutsTest, MalformedAssignmentsReadAsEmpty) {
  // The value is a number where a layout id is expected.
  suite->set("activeLayoutIDsByDisplay", DefaultsDictionary{{"UUID-A", 3}});
  EXPECT_TRUE(assignments().empty());
  // One entry that is no text empties the whole map, good entries too.
  suite->set("activeLayoutIDsByDisplay", DefaultsDictionary{{"UUID-A", 3}, {"UUID-B", "combo"}});
  EXPECT_TRUE(assignments().empty());
  // Here the key itself holds text instead of a dictionary.
  suite->set("activeLayoutIDsByDisplay", "UUID-A");
  EXPECT_TRUE(assignments().empty());
}

TEST_F(ActiveLayoutsTest, DesignerDisplayIgnoresADisplayWithoutACanvas) {
  manager->layouts().setActiveLayoutId("display-a-layout");
  manager->layouts().setSelectedDesignerDisplayID("UUID-B");
  // The active layout has no canvas on the chosen B, so the answer falls back to A, where it has
  // one.
  EXPECT_EQ(manager->layouts().selectedDesignerDisplayID(std::nullopt), "UUID-A");
  // The choice of B was kept, not overwritten by the fallback: a layout with a canvas there uses
  // it.
  EXPECT_EQ(manager->layouts().selectedDesignerDisplayID(std::string("combo")), "UUID-B");
  // The designer loads the grid of the canvas on its display, not the first one.
  const GridConfig grid = manager->layouts().loadGridConfig(std::string("combo"));
  ASSERT_FALSE(grid.slots.empty());
  // Slot 0 tells the canvases apart: "ChatGPT" is on B, "Safari" on A.
  EXPECT_EQ(grid.slots[0].appName, "ChatGPT");
}

TEST_F(ActiveLayoutsTest, AddingADisplayAppendsAnEmptyCanvasWithNewIds) {
  manager->layouts().setActiveLayoutId("display-a-layout");
  // A display that already has a canvas counts as success but adds none, which the size of 2 below
  // confirms.
  EXPECT_TRUE(manager->layouts().addDisplayToActiveLayout(kA, std::nullopt));  // already there
  EXPECT_TRUE(manager->layouts().addDisplayToActiveLayout(kB, std::nullopt));
  auto layout = *manager->layouts().activeLayoutForEditing(std::nullopt);
  ASSERT_EQ(layout.displayLayouts->size(), 2u);
  const auto& added = (*layout.displayLayouts)[1];
  EXPECT_EQ(added.display, kB);
  EXPECT_EQ(added.config.slots.size(), 24u);
  EXPECT_EQ((*layout.displayLayouts)[0].config.slots[0].id, 0);
  // Starts with 0, the id of the first canvas's only slot. The 24 new slots must then bring the
  // set to 25; any shared id would leave it smaller.
  std::set<int64_t> ids{0};
  for (const auto& slot : added.config.slots) ids.insert(slot.id);
  EXPECT_EQ(ids.size(), 25u);  // unique across both canvases
  // The added display also becomes the one selected in the designer.
  EXPECT_EQ(suite->stringForKey("selectedLayoutDisplayID"), "UUID-B");
  EXPECT_FALSE(manager->layouts().addDisplayToActiveLayout(kB, std::string("missing")));
}

TEST_F(ActiveLayoutsTest, ResolvedCanvasesAreThoseOfConnectedScreens) {
  // Only B is connected, so the canvas on A has no screen to resolve to and is left out.
  desktop->setScreens({simDisplay(2, "UUID-B", "Display B", 0, 1920, 1080)});
  auto combo = manager->layouts().getSavedLayouts()[2];
  auto resolved = manager->layouts().resolvedDisplayLayouts(combo);
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0].sourceLayoutID, "combo");
  EXPECT_EQ(resolved[0].screen.uuid, "UUID-B");
}

// A switch killed at any moment (a crash, a logout) leaves a store that names
// one layout: the display's entry and the layout in force agree, so the next
// start marks, edits and remembers lines for the layout it applies.
TEST_F(ActiveLayoutsTest, AKillDuringASwitchNeverLeavesTheDisplayAndTheActiveLayoutApart) {
  // Both ways of switching write a display entry and the global id, so each is killed 40 times.
  const struct {
    const char* name;
    void (*switchTo)(LayoutStore&, const std::string&);
  } paths[] = {
      {"a display's layout",
       [](LayoutStore& s, const std::string& id) { s.activateLayout(id, "UUID-A"); }},
      {"on its saved displays",
       [](LayoutStore& s, const std::string& id) { s.activateLayoutOnItsSavedDisplays(id); }},
  };
  // The fixed seed repeats the same delays on each run, but where in a write the kill lands still
  // depends on scheduling.
  std::mt19937 random(7);
  for (const auto& path : paths) {
    int torn = 0;
    for (int round = 0; round < 40; ++round) {
      const pid_t child = ::fork();
      // This must stop the test on a failed fork: kill() with a pid of -1 would signal every
      // process the user may signal.
      ASSERT_GE(child, 0);
      if (child == 0) {
        // The child never leaves this loop, so it cannot return into the test runner and go on
        // with the remaining tests. Alternating two layouts makes each switch change the stored
        // id.
        for (;;) {
          path.switchTo(manager->layouts(), "display-a-layout");
          path.switchTo(manager->layouts(), "three");
        }
      }
      ::usleep(std::uniform_int_distribution<useconds_t>(1000, 12000)(random));
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      // Read only after waitpid() has returned, when the child can no longer write.
      const auto entries = assignments();
      // A store without an entry for UUID-A is not counted, as there is nothing for the global id
      // to disagree with. An entry "three" beside a global "display-a-layout" would be.
      if (entries.count("UUID-A") && entries.at("UUID-A") != manager->layouts().getActiveLayoutId())
        ++torn;
    }
    EXPECT_EQ(torn, 0) << path.name << ": the store named two layouts after " << torn
                       << " of 40 kills";
  }
}

}  // namespace
}  // namespace tessellon
