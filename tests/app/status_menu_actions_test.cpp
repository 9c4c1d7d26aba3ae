// The status menu's commands: the three switch rows write their setting,
// carry their side effects and keep the menu open; layouts, the designer
// hand-off, the Navigator and Quit.
#include <gtest/gtest.h>

#include "app/feature_toggle_row.h"
#include "app/status_menu_fixture.h"
#include "designer/designer.h"
#include "navigator/navigator.h"

namespace tessellon::testing {
namespace {

// Every test here starts from the same state: "pair" in force on the main display, Editor and Mail
// running with a window each, and the simulated clock a second past the snap. The tests then act
// through menu rows or the shell's methods, and check live state against what was stored.
class StatusMenuActionsTest : public StatusMenuTest {
 protected:
  // A layout of two running applications with a window each, applied, with
  // the bars off so that only Sticky Windows decides about the observers.
  void SetUp() override {
    StatusMenuTest::SetUp();
    // Stored in the suite and not in the standard domain; the test of the bars' switch counts on
    // this false when it expects the toggle to yield true.
    suite->set("enableOverlays", false);
    const GridConfig grid = gridNaming({"Editor", "Mail"});
    const TessellonDisplayDescriptor main{"UUID-MAIN", "Main Display", 1440, 900};
    // The canvas is given no divider list, so nothing is stored for Layout Memory until a test
    // switches it on.
    saveLayouts({NamedLayout("pair", "Pair", grid, std::nullopt, std::nullopt,
                             std::vector<DisplayLayout>{DisplayLayout{main, grid}})});
    editor = launch("Editor");
    mail = launch("Mail");
    open(editor, {0, 0, 600, 400});
    open(mail, {100, 100, 600, 400});
    // The layout is chosen and the settings are loaded before the snap, so that the snap works
    // from "pair".
    manager->layouts().setActiveLayoutId("pair");
    manager->settings().loadSavedConfig();
    manager->windows().triggerSnapGrid();
    queue->advance(1.0);
  }
  // Two layouts of two columns on the main display: "pair" with its line at a
  // quarter, "wide" with its line at three quarters.
  void saveQuarterPairAndThreeQuarterWide() {
    const GridConfig grid = gridNaming({"Editor", "Mail"});
    const TessellonDisplayDescriptor main{"UUID-MAIN", "Main Display", 1440, 900};
    // Dividers are stored as fractions of the display's width: on 1440 points, 0.25 is a line at
    // 360 and 0.75 one at 1080. This only stores the layouts; a caller must snap afterwards for
    // the live line to move.
    saveLayouts({NamedLayout("pair", "Pair", grid, std::nullopt, std::nullopt,
                             std::vector<DisplayLayout>{DisplayLayout{main, grid, {{0.25}}}}),
                 NamedLayout("wide", "Wide", grid, std::nullopt, std::nullopt,
                             std::vector<DisplayLayout>{DisplayLayout{main, grid, {{0.75}}}})});
  }
  size_t observers() { return manager->windows().windowEvents().appObservers.size(); }
  std::optional<bool> stored(const std::string& key) {
    auto value = suite->object(key);
    // asBool() yields an optional, so this asks whether a bool is there, not whether it is true: a
    // stored false comes back as false, while a missing key or another type comes back as nullopt
    // and fails a comparison with either value.
    if (!value || !value->asBool()) return std::nullopt;
    return *value->asBool();
  }

  int32_t editor = 0;
  int32_t mail = 0;
};

TEST_F(StatusMenuActionsTest, EachSwitchRowFlipsStoresLogsRebuildsAndKeepsTheMenuOpen) {
  struct Case {
    const char* title;
    const char* key;
    std::function<bool()> value;
    const char* logPrefix;
  };
  Settings& s = manager->settings();
  const std::vector<Case> cases{
      {"Sticky Windows", "isSyncEnabled", [&] { return s.isSyncEnabled(); },
       "[Tessellon] Sync status toggled to: "},
      {"Layout Memory", "isLayoutMemoryEnabled", [&] { return s.isLayoutMemoryEnabled(); },
       "[Tessellon] Layout memory status toggled to: "},
      {"Anchor Apps", "isAnchorAppsEnabled", [&] { return s.isAnchorAppsEnabled(); },
       "[Tessellon] Anchor apps status toggled to: "},
  };
  for (const Case& c : cases) {
    // Two rounds take each switch both ways and leave it where it began, so no case depends on the
    // one before it.
    for (int round = 0; round < 2; ++round) {
      const bool before = c.value();
      openMenu();
      ::testing::internal::CaptureStdout();
      shell().sendAction(row(c.title));
      const std::string out = ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(c.value(), !before) << c.title;
      EXPECT_EQ(stored(c.key), std::optional<bool>(!before)) << c.title;
      // The line names the new state: a switch that was on must log "false".
      const std::string line = std::string(c.logPrefix) + (before ? "false" : "true") + "\n";
      // Equal first and last positions mean the line is not repeated, but both are also npos when
      // it is absent, which is why the next expectation is needed.
      EXPECT_EQ(out.find(line), out.rfind(line)) << c.title;
      EXPECT_NE(out.find(line), std::string::npos) << c.title << ": " << out;
      // The rebuilt row shows the new state.
      EXPECT_EQ(row(c.title)->view->isOn(), !before) << c.title;
      EXPECT_TRUE(shell().menu().shouldKeepMenuOpen) << c.title;
      // The row's action left the keep-open flag set, so this close is followed by a reopening.
      // That happens in queued work, hence runPending() before the check.
      shell().menuDidClose(*menu);
      queue->runPending();
      EXPECT_TRUE(shell().menu().isStatusMenuOpen) << c.title << " reopened";
      // Closes the reopened menu and lets the clock run, so that the next openMenu() does not meet
      // work left from this round.
      shell().menuDidClose(*menu);
      queue->advance(1.0);
    }
  }
}

TEST_F(StatusMenuActionsTest, StickyWindowsRegistersObserversOnlyWhileOn) {
  ASSERT_TRUE(manager->settings().isSyncEnabled());
  // Without observers at the start, the check for zero after the toggle would prove nothing.
  ASSERT_GT(observers(), 0u);
  shell().toggleStickyWindows();
  EXPECT_EQ(observers(), 0u);
  shell().toggleStickyWindows();
  EXPECT_GT(observers(), 0u);
}

TEST_F(StatusMenuActionsTest, LayoutMemoryStoresDividersWhenOnAndReappliesWhenOff) {
  ASSERT_FALSE(manager->settings().isLayoutMemoryEnabled());
  // The canvas's dividers: none stored yet, the live (equal) ones once switched on.
  auto dividers = [&] {
    for (const NamedLayout& layout : manager->layouts().getSavedLayouts())
      if (layout.id == "pair" && layout.displayLayouts && !layout.displayLayouts->empty())
        return layout.displayLayouts->front().normalizedDividerX;
    // The lambda's return type is deduced, so both returns need the same type. An empty list
    // therefore means either no stored dividers or no such canvas.
    return decltype(DisplayLayout::normalizedDividerX){};
  };
  ASSERT_EQ(dividers(), decltype(DisplayLayout::normalizedDividerX){});
  ::testing::internal::CaptureStdout();
  shell().toggleLayoutMemoryPreference();
  std::string out = ::testing::internal::GetCapturedStdout();
  // Two equal columns put the live line at 720 of 1440 points, stored as 0.5.
  EXPECT_EQ(dividers(), (std::vector<double>{0.5}));
  EXPECT_EQ(out.find("[Tessellon] Snapping layout to screen..."), std::string::npos);
  ::testing::internal::CaptureStdout();
  // The clock is not advanced while output is captured, so the snap line has to come from the
  // toggle call itself.
  shell().toggleLayoutMemoryPreference();
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Tessellon] Snapping layout to screen..."), std::string::npos);
}

TEST_F(StatusMenuActionsTest, LayoutMemoryOnBeforeAChosenLayoutAppliesKeepsThatLayoutsLines) {
  // "pair" applied with its line at a quarter, "wide" stored with its line at
  // three quarters.
  saveQuarterPairAndThreeQuarterWide();
  manager->windows().triggerSnapGrid();
  queue->advance(1.0);
  // Runtime dividers are in points, not fractions: 0.25 of 1440 is 360.
  ASSERT_EQ(manager->windows().runtimeContexts().dividerXByDisplayID.at("UUID-MAIN"),
            (std::vector<double>{360}));
  // Hides the fixture's stored(key) within this test: this one takes a layout id and returns the
  // dividers of its first canvas.
  auto stored = [&](const std::string& id) {
    for (const NamedLayout& layout : manager->layouts().getSavedLayouts())
      if (layout.id == id && layout.displayLayouts && !layout.displayLayouts->empty())
        return layout.displayLayouts->front().normalizedDividerX;
    return decltype(DisplayLayout::normalizedDividerX){};
  };

  // The switch to "wide" is still pending when Layout Memory is switched on.
  manager->windows().selectAndScheduleLayout("wide");
  // The live line is still the one of "pair", at 360, although "wide" is already chosen.
  shell().toggleLayoutMemoryPreference();
  queue->advance(1.0);

  // Storing the live line under the chosen layout would have turned this into 360 / 1440 = 0.25.
  EXPECT_EQ(stored("wide"), (std::vector<double>{0.75}));
  EXPECT_EQ(stored("pair"), (std::vector<double>{0.25}));
  EXPECT_EQ(manager->windows().runtimeContexts().dividerXByDisplayID.at("UUID-MAIN"),
            (std::vector<double>{1080}));
}

TEST_F(StatusMenuActionsTest, LayoutMemoryLeavesACanvasWhoseMonitorShowsAnotherLayoutAlone) {
  // "pair" and "wide" are both made for the main display. "wide" shows there;
  // "pair" is then chosen for a second display only, where its main-display
  // canvas is shown.
  sim->addScreen(simDisplay(2, "UUID-SIDE", "Side Display", 1440));
  queue->runPending();
  saveQuarterPairAndThreeQuarterWide();
  // The order matters: "pair" is activated last and so becomes the active layout, while the main
  // display keeps "wide".
  manager->layouts().activateLayout("wide", "UUID-MAIN");
  manager->layouts().activateLayout("pair", "UUID-SIDE");
  manager->windows().triggerSnapGrid();
  queue->advance(1.0);
  ASSERT_EQ(manager->layouts().getActiveLayoutId(), "pair");
  ASSERT_EQ(manager->windows().runtimeContexts().dividerXByDisplayID.at("UUID-MAIN"),
            (std::vector<double>{1080}));

  // Layout Memory is off after SetUp, so this switches it on. The active layout's canvas names the
  // main display, but the line live there, at 1080, belongs to "wide".
  shell().toggleLayoutMemoryPreference();

  for (const NamedLayout& layout : manager->layouts().getSavedLayouts()) {
    // One canvas per layout also shows that none was added for the second display.
    ASSERT_TRUE(layout.displayLayouts && layout.displayLayouts->size() == 1u) << layout.id;
    EXPECT_EQ(layout.displayLayouts->front().normalizedDividerX,
              (std::vector<double>{layout.id == "pair" ? 0.25 : 0.75}))
        << layout.id;
  }
}

TEST_F(StatusMenuActionsTest, AnchorAppsOnBringsTheLayoutForwardOnlyForALayoutApp) {
  struct Case {
    const char* frontmost;
    bool brings;
  };
  for (const Case c : {Case{"Editor", true}, Case{"Terminal", false}}) {
    const int32_t pid = c.frontmost == std::string("Editor") ? editor : launch(c.frontmost);
    if (c.frontmost != std::string("Editor")) open(pid, {700, 100, 300, 300});
    sim->activateAsUser(pid);
    // Lets the effects of the activation itself run out before the log is measured.
    queue->advance(2.0);
    // The first round leaves the switch on, so it is turned off here; the toggle under test must
    // be the one that turns it on.
    if (manager->settings().isAnchorAppsEnabled()) shell().toggleAnchorAppsPreference();
    // Taken after the possible switch-off, so that only messages from switching on are searched.
    const size_t before = activationLogMessages().size();
    shell().toggleAnchorAppsPreference();
    ASSERT_TRUE(manager->settings().isAnchorAppsEnabled());
    const auto log = activationLogMessages();
    bool staged = false;
    for (size_t i = before; i < log.size(); ++i)
      staged = staged || log[i].find("bringAllTargetWindowsToFront") != std::string::npos;
    EXPECT_EQ(staged, c.brings) << c.frontmost;
    queue->advance(2.0);
  }
  // Switching it off brings nothing forward, even for a layout app in front.
  sim->activateAsUser(editor);
  queue->advance(2.0);
  const size_t before = activationLogMessages().size();
  shell().toggleAnchorAppsPreference();
  ASSERT_FALSE(manager->settings().isAnchorAppsEnabled());
  const auto log = activationLogMessages();
  for (size_t i = before; i < log.size(); ++i)
    EXPECT_EQ(log[i].find("bringAllTargetWindowsToFront"), std::string::npos) << log[i];
}

TEST_F(StatusMenuActionsTest, RememberLastLayoutAndOverlayBarsSwitchesWriteTheirKeys) {
  const bool before = manager->settings().isRememberLastActiveLayoutEnabled();
  const int builds = menuBuilds;
  shell().toggleRememberLastActiveLayoutPreference();
  EXPECT_EQ(manager->settings().isRememberLastActiveLayoutEnabled(), !before);
  EXPECT_EQ(stored("rememberLastActiveLayoutPerApp"), std::optional<bool>(!before));
  EXPECT_EQ(menuBuilds, builds);  // this one leaves the menu alone

  // The bars' switch reads the domain in force and writes the standard one.
  shell().toggleOverlayBars();
  auto standard = UserDefaults::standard()->object("enableOverlays");
  ASSERT_TRUE(standard && standard->asBool());
  EXPECT_TRUE(*standard->asBool());  // the suite said false
  EXPECT_EQ(menuBuilds, builds + 1);
}

TEST_F(StatusMenuActionsTest, LayoutRowsSwitchToTheirLayoutAndTheNavigatorRowPresentsIt) {
  openMenu();
  // The local variable has the name of the fixture's method, so the calls need this-> to reach the
  // method.
  auto applied = this->applied([&] { shell().sendAction(row("No Layout")); });
  EXPECT_TRUE(manager->layouts().isLayoutSuspended());
  shell().menuDidClose(*menu);
  queue->runPending();
  applied = this->applied([&] { shell().sendAction(row("Pair")); });
  // The list has an entry for each debounced application, so this also rules out a second one.
  EXPECT_EQ(applied.layouts, std::vector<std::string>{"pair"});
  EXPECT_EQ(manager->layouts().getActiveLayoutId(), "pair");

  // A row without a layout id changes nothing but the flag.
  StatusMenuItem stray;
  stray.action = "menuSwitchLayout:";
  applied = this->applied([&] { shell().menuSwitchLayout(&stray); });
  EXPECT_TRUE(applied.layouts.empty());

  shell().sendAction(row("Navigator"));
  EXPECT_EQ(navigatorCallCount("present(pinned: true)"), 1);
  shell().setLayoutNavigatorEnabled(false);
  shell().showLayoutNavigator();
  // The count stays at 1: with the Navigator disabled, showing it adds no call.
  EXPECT_EQ(navigatorCallCount("present(pinned: true)"), 1);
}

// With three windows in the focused slot, the two rows step to different windows.
TEST_F(StatusMenuActionsTest, PreviousAndNextAppWindowStepTheFocusedGroupBackAndForth) {
  // With the window from SetUp this makes three. With only two, stepping back and stepping forward
  // would reach the same window.
  open(editor, {200, 200, 600, 400});
  open(editor, {300, 300, 600, 400});
  sim->activateAsUser(editor);
  queue->advance(2.0);
  for (const auto& [title, step] :
       {std::pair{"Previous App Window", -1}, std::pair{"Next App Window", 1}}) {
    // Both targets are worked out before the action, because the action moves the active window
    // they are counted from.
    const auto expected = manager->windows().focusedGroupStep(step);
    const auto opposite = manager->windows().focusedGroupStep(-step);
    ASSERT_TRUE(expected && opposite) << title;
    // If the targets were equal, a row wired to the wrong direction would pass unnoticed.
    ASSERT_NE(expected->windowID, opposite->windowID) << title;
    shell().buildMenu();
    shell().sendAction(row(title));
    EXPECT_EQ(manager->windows().managed().activeWindowIDBySlot.at(expected->slotId),
              expected->windowID)
        << title;
    queue->advance(2.0);
  }
}

TEST_F(StatusMenuActionsTest, TheDesignerGetsTheGridTheLayoutAndTheSettingsSnapshot) {
  UserDefaults::standard()->registerDefaults({{"enableOverlays", true}});
  UserDefaults::standard()->set("overlayShowTransferProgress", false);
  UserDefaults::standard()->set("overlayTokenCounterTimeframe", "week");
  UserDefaults::standard()->set("hudGlowEnabled", true);
  UserDefaults::standard()->set("navigatorShortcutPreset", "function");
  shell().buildMenu();
  shell().sendAction(row("Layout Designer"));
  ASSERT_EQ(manager->designer().handOffs().size(), 1u);
  const DesignerHandOff& handOff = manager->designer().handOffs()[0];
  EXPECT_EQ(handOff.layoutId, std::optional<std::string>("pair"));
  EXPECT_EQ(handOff.activeConfig, manager->layouts().loadGridConfig(std::nullopt));
  std::vector<std::string> keys;
  for (const auto& [key, value] : handOff.originalOverlaySettings) keys.push_back(key);
  // The comparison fixes the order as well as the set. "enableOverlays" is included although it
  // has only a registered default in the standard domain, while "overlayShowTransferProgress" is
  // set above and still not part of the snapshot.
  EXPECT_EQ(keys, (std::vector<std::string>{"enableOverlays", "overlayTokenCounterTimeframe",
                                            "hudGlowEnabled", "navigatorShortcutPreset"}));
  // Unlike the switch rows, this row lets the menu close.
  EXPECT_FALSE(shell().menu().shouldKeepMenuOpen);

  // Suspended with no last layout stored: no layout id at all.
  manager->windows().activateNoLayout();
  ASSERT_TRUE(manager->layouts().isLayoutSuspended());
  // Removed after suspending, so that anything suspending may have written under this key is gone
  // too and no id is left to fall back on.
  suite->removeObject("lastActiveLayoutId");
  shell().openLayoutDesigner();
  ASSERT_EQ(manager->designer().handOffs().size(), 2u);
  EXPECT_FALSE(manager->designer().handOffs()[1].layoutId);
}

TEST_F(StatusMenuActionsTest, QuitLogsThenTerminates) {
  std::vector<std::string> order;
  // The handler takes the place of ending the process, so the test runs on and can see that
  // termination was asked for exactly once.
  shell().setTerminateHandler([&] { order.push_back("terminate"); });
  shell().buildMenu();
  ::testing::internal::CaptureStdout();
  shell().sendAction(row("Quit Tessellon"));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Tessellon] Terminating app.\n"), std::string::npos);
  EXPECT_EQ(order, std::vector<std::string>{"terminate"});
}

}  // namespace
}  // namespace tessellon::testing
