// Layout and expansion shortcuts: stored values, their hot keys, and the
// monitors and tap check that recognise the same presses; a layout given one
// of the program's own keys.
#include <gtest/gtest.h>

#include <ostream>

#include "app/shell_fixture.h"
#include "designer/designer.h"
#include "overlay/overlay_bars.h"

namespace tessellon::testing {
namespace {

using namespace keys;

// Further down these show up as key codes 18 and 19, with Option as 524288 in the stored JSON and
// as 2048 in the Carbon mask.
const LayoutShortcut kOption1{kVK_ANSI_1, ShellTest::kOption, "1"};
const LayoutShortcut kOption2{kVK_ANSI_2, ShellTest::kOption, "2"};

class LayoutShortcutsTest : public ShellTest {
 protected:
  // The layouts the shortcuts name, after the built-in ones.
  void SetUp() override {
    ShellTest::SetUp();
    std::vector<NamedLayout> layouts = manager->layouts().getSavedLayouts();
    layouts.emplace_back("layout-codex", "Codex", gridNaming({"Codex"}));
    layouts.emplace_back("layout-brave", "Brave", gridNaming({"Brave"}));
    storeSavedLayouts(layouts);
  }
  // Every input path of the running program.
  void installInputPaths() {
    // The first call installs the tap, the second registers the hot keys and the third adds the
    // key-down monitors. Tests that need a path missing install the others one by one or reserve
    // the combination beforehand.
    manager->bars().installNativeDragMonitor();
    shell().setupGlobalHotkeys();
    shell().installLayoutShortcutsMonitor();
  }
};

TEST_F(LayoutShortcutsTest, WithNothingStoredTheBuiltInExpansionShortcutsApply) {
  EXPECT_TRUE(shell().isWindowExpandEnabled());
  auto expand = shell().loadExpandWindowShortcut();
  ASSERT_TRUE(expand);
  EXPECT_EQ(expand->keyCode, 24);
  EXPECT_EQ(expand->displayString(), "⌥ ⌘ +");
  auto contract = shell().loadContractWindowShortcut();
  ASSERT_TRUE(contract);
  EXPECT_EQ(contract->keyCode, 27);
  EXPECT_EQ(contract->displayString(), "⌥ ⌘ -");
}

TEST_F(LayoutShortcutsTest, ExpansionShortcutsSaveClearAndSaveAgain) {
  const LayoutShortcut controlOptionEqual{kVK_ANSI_Equal, kControl | kOption, "="};
  shell().saveExpandWindowShortcut(controlOptionEqual);
  EXPECT_EQ(shell().loadExpandWindowShortcut(), controlOptionEqual);
  // Clearing is a stored choice of its own: the load then gives nullopt, where an untouched store
  // gives the built-in shortcut. The expandWindowShortcutCleared flag records it, and the next
  // save has to lower it again.
  shell().saveExpandWindowShortcut(std::nullopt);
  EXPECT_EQ(shell().loadExpandWindowShortcut(), std::nullopt);
  EXPECT_TRUE(suite->boolForKey("expandWindowShortcutCleared"));
  shell().saveExpandWindowShortcut(kOption1);
  EXPECT_EQ(shell().loadExpandWindowShortcut(), kOption1);
  EXPECT_FALSE(suite->boolForKey("expandWindowShortcutCleared"));
  // Unreadable stored data falls back to the built-in one.
  suite->set("contractWindowShortcut", DefaultsValue::data(std::string("{\"keyCode\":1}")));
  // The stored JSON parses but holds only keyCode, without modifiers or characters, and such a
  // partial record counts as unreadable. The result is the built-in shortcut, not nullopt as after
  // clearing.
  EXPECT_EQ(shell().loadContractWindowShortcut(), defaultContractWindowShortcut());
}

TEST_F(LayoutShortcutsTest, TheLayoutShortcutMapRoundTripsAndOneBadEntryEmptiesIt) {
  shell().saveLayoutShortcuts({{"layout-codex", kOption1}, {"layout-brave", kOption2}});
  auto loaded = shell().loadLayoutShortcuts();
  EXPECT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded["layout-codex"], kOption1);
  EXPECT_EQ(loaded["layout-brave"], kOption2);
  EXPECT_GE(menuBuilds, 1);
  // Entry a is complete and has the values of kOption1, but the keyCode of b is a string. The map
  // stands or falls as a whole, so a is lost with b.
  suite->set(
      "layoutShortcuts",
      DefaultsValue::data(std::string(
          R"({"a":{"keyCode":18,"modifierFlagsRaw":524288,"characters":"1"},"b":{"keyCode":"x"}})")));
  EXPECT_TRUE(shell().loadLayoutShortcuts().empty());
}

TEST_F(LayoutShortcutsTest, TheSwitchUnregistersAndRegistersTheLayoutKeysFrom2000) {
  shell().saveLayoutShortcuts({{"layout-codex", kOption1}, {"layout-brave", kOption2}});
  EXPECT_EQ(shell().hotKeyRefs().layoutHotKeyRefs.size(), 2u);
  shell().setLayoutShortcutsEnabled(false);
  EXPECT_FALSE(shell().isLayoutShortcutsEnabled());
  EXPECT_TRUE(shell().hotKeyRefs().layoutHotKeyRefs.empty());
  // The references in hotKeyRefs and the simulator's own count are checked separately, because
  // emptying the list without unregistering would leave the combination grabbed.
  EXPECT_EQ(registrations(kVK_ANSI_1, kCarbonOptionKey), 0);
  shell().setLayoutShortcutsEnabled(true);
  EXPECT_TRUE(shell().isLayoutShortcutsEnabled());
  // IDs count up from 2000 in the order of the layout ids, not of saving: codex was listed first,
  // yet brave sorts before it and gets 2000. Registering again starts the count afresh.
  const std::map<uint32_t, std::string> expected{{2000, "layout-brave"}, {2001, "layout-codex"}};
  EXPECT_EQ(shell().hotKeyRefs().layoutHotKeyLayoutIDs, expected);
  EXPECT_EQ(registrations(kVK_ANSI_1, kCarbonOptionKey), 1);
  EXPECT_EQ(registrations(kVK_ANSI_2, kCarbonOptionKey), 1);
}

TEST_F(LayoutShortcutsTest, ATakenCombinationIsLoggedAndLeftOut) {
  // The reservation has to precede the save, since saving is what registers.
  sim->reserveHotKey(kVK_ANSI_1, kCarbonOptionKey);
  ::testing::internal::CaptureStdout();
  shell().saveLayoutShortcuts({{"layout-brave", kOption2}, {"layout-codex", kOption1}});
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Tessellon] Registered Carbon hotkey ID 2000 for layout 'layout-brave' "
                     "(keyCode: 19, carbonMods: 2048)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[Tessellon] Failed to register Carbon hotkey for layout 'layout-codex' "
                     "(status: -9878)\n"),
            std::string::npos)
      << out;
  const std::map<uint32_t, std::string> expected{{2000, "layout-brave"}};
  EXPECT_EQ(shell().hotKeyRefs().layoutHotKeyLayoutIDs, expected);
}

TEST_F(LayoutShortcutsTest, TheExpansionSwitchPutsWindowsBackAndTakesItsKeys) {
  const uint32_t editor = openExpandableEditor();
  const Rect rest = *sim->windowFrame(editor);
  shell().registerWindowExpandHotkeys();
  // Four keys: expand and contract, each with its keypad twin.
  EXPECT_EQ(sim->registeredHotKeys().size(), 4u);
  manager->windows().expandSlotWindow(0);
  ASSERT_EQ(sim->windowFrame(editor)->width(), 1440);
  // Switching off has to do three things: restore the window, empty the expanded slots and
  // unregister all four keys. The frame is checked before the queue runs, so the restore cannot be
  // left as queued work.
  shell().setWindowExpandEnabled(false);
  EXPECT_FALSE(shell().isWindowExpandEnabled());
  EXPECT_TRUE(expandedSlots().empty());
  EXPECT_EQ(sim->windowFrame(editor), rest);  // at once
  EXPECT_TRUE(sim->registeredHotKeys().empty());
  shell().setWindowExpandEnabled(true);
  EXPECT_TRUE(shell().isWindowExpandEnabled());
  EXPECT_TRUE(expandedSlots().empty());  // turning it on expands nothing
  EXPECT_EQ(sim->registeredHotKeys().size(), 4u);
  EXPECT_EQ(menuBuilds, 2);
}

TEST_F(LayoutShortcutsTest, TheExpansionKeysGetTheirKeypadTwinsOnly) {
  struct Case {
    uint16_t key;
    std::optional<uint16_t> twin;
  };
  const Case cases[] = {{kVK_ANSI_Equal, kVK_ANSI_KeypadPlus},
                        {kVK_ANSI_KeypadPlus, kVK_ANSI_Equal},
                        {kVK_ANSI_E, std::nullopt}};
  for (const auto& c : cases) {
    // Each save replaces the key of the case before. E comes last, so its check also shows that
    // the keypad reference left by the previous case is dropped.
    shell().saveExpandWindowShortcut(LayoutShortcut{c.key, kControl, ""});
    EXPECT_EQ(registrations(c.key, kCarbonControlKey), 1) << c.key;
    EXPECT_EQ(static_cast<bool>(shell().hotKeyRefs().expandWindowKeypadHotKeyRef),
              c.twin.has_value())
        << c.key;
    if (c.twin) {
      // The twin takes the same modifiers as the key itself, and the pairing works both ways: =
      // brings keypad +, and keypad + brings =.
      EXPECT_EQ(registrations(*c.twin, kCarbonControlKey), 1) << c.key;
    }
  }
}

TEST_F(LayoutShortcutsTest, APressSeenByEveryPathAsksForItsLayoutOnEach) {
  shell().saveLayoutShortcuts({{"layout-codex", kOption1}});
  installInputPaths();
  // With another application in front, the press reaches the global monitor rather than the local
  // one.
  focusAnotherApplication();
  navigator().present(false);
  // The tap (listen-only here, as on X11), the global key-down monitor and the
  // hot key all ask for the same layout; the layout switch's debounce applies it once.
  const Applied a = applied([&] {
    sim->pressKey(kVK_ANSI_1, kOption, "1");
    queue->runPending();
  });
  EXPECT_EQ(a.layouts, std::vector<std::string>{"layout-codex"});
  EXPECT_EQ(a.snaps, 1);
  EXPECT_EQ(navigatorCallCount("commitAndHide"), 1);
  EXPECT_FALSE(navigator().isPresented());
  // Another application still receives nothing: the hot key grabbed the press.
  EXPECT_TRUE(sim->keysReceivedByApplications().empty());
}

TEST_F(LayoutShortcutsTest, WithTheHotKeyTakenTheMonitorsStillRecogniseTheShortcut) {
  // The reservation makes the hot key registration fail, while the shortcut itself is still saved
  // for the monitors to match.
  sim->reserveHotKey(kVK_ANSI_1, kCarbonOptionKey);
  shell().saveLayoutShortcuts({{"layout-codex", kOption1}});
  installInputPaths();
  // Our own window has the focus: the local monitor consumes the press.
  int32_t own = sim->launchOwnProcess();
  sim->focusWindow(open(own, {0, 0, 300, 200}));
  queue->runPending();
  const Applied a = applied([&] {
    sim->pressKey(kVK_ANSI_1, kOption, "1");
    // Option 3 belongs to no layout and passes through, which shows that the local monitor
    // swallows matched presses only.
    sim->pressKey(kVK_ANSI_3, kOption, "3");
    queue->runPending();
  });
  EXPECT_EQ(a.layouts, std::vector<std::string>{"layout-codex"});
  const std::vector<std::string> received{std::to_string(own) + ":" + std::to_string(kVK_ANSI_3)};
  EXPECT_EQ(sim->keysReceivedByApplications(), received);
}

TEST_F(LayoutShortcutsTest, PlainKeysAreNeverShortcutsForTheMonitorsOrTheTap) {
  sim->reserveHotKey(kVK_ANSI_1, 0);  // leaves the press to the monitors and the tap
  shell().saveLayoutShortcuts({{"layout-codex", LayoutShortcut{kVK_ANSI_1, 0, "1"}}});
  installInputPaths();
  focusAnotherApplication();
  // Caps Lock is in the flags, but it does not count as a modifier that would make the press a
  // shortcut.
  sim->pressKey(kVK_ANSI_1, keys::kModifierCapsLock, "1");
  queue->runPending();
  EXPECT_TRUE(expandedSlots().empty());
  EXPECT_TRUE(noSwitchPending());
  InputEvent event;
  event.type = EventType::keyDown;
  event.keyCode = kVK_ANSI_1;
  event.charactersIgnoringModifiers = "1";
  // False means the press was not taken, although its key is the stored one and neither the
  // shortcut nor the event names a modifier.
  EXPECT_FALSE(shell().handleGlobalKeyDown(event));
}

TEST_F(LayoutShortcutsTest, TheTapCommitsAShownNavigatorTheMonitorsOnlySelect) {
  // Another client holds the combination: the tap and the monitors carry the press.
  sim->reserveHotKey(kVK_ANSI_1, kCarbonOptionKey);
  shell().saveLayoutShortcuts({{"layout-codex", kOption1}});
  struct Case {
    const char* name;
    bool withTap;
    int commits;
  };
  // The case without the tap has to come first: nothing in the loop removes the tap again, so the
  // reverse order would leave it installed for both.
  for (const Case c : {Case{"monitors alone", false, 0}, Case{"tap and monitors", true, 1}}) {
    SCOPED_TRACE(c.name);
    if (c.withTap) manager->bars().installNativeDragMonitor();
    shell().installLayoutShortcutsMonitor();
    focusAnotherApplication();
    navigator().present(false);
    const int before = navigatorCallCount("commitAndHide");
    const Applied a = applied([&] {
      sim->pressKey(kVK_ANSI_1, kOption, "1");
      queue->runPending();
    });
    EXPECT_EQ(a.layouts, std::vector<std::string>{"layout-codex"});
    EXPECT_EQ(navigatorCallCount("commitAndHide") - before, c.commits);
    EXPECT_EQ(navigator().isPresented(), c.commits == 0);
    // Cancelled rather than committed, so that the next case starts closed with no extra commit.
    if (navigator().isPresented()) navigator().cancelAndHide();
  }
}

TEST_F(LayoutShortcutsTest, TheTapCheckTakesExpansionAndLayoutKeys) {
  const uint32_t editor = openExpandableEditor();
  shell().saveLayoutShortcuts({{"layout-codex", kOption1}});
  auto keyDown = [](uint16_t key, uint64_t flags, std::string characters) {
    InputEvent event;
    event.type = EventType::keyDown;
    event.keyCode = key;
    event.modifierFlags = flags;
    event.charactersIgnoringModifiers = std::move(characters);
    return event;
  };
  // Called directly, with no input path installed, so the return value is the tap check's own
  // answer: true when the press is taken.
  EXPECT_TRUE(shell().handleGlobalKeyDown(keyDown(kVK_ANSI_Equal, kOption | kCommand, "=")));
  EXPECT_TRUE(shell().handleGlobalKeyDown(keyDown(kVK_ANSI_Minus, kOption | kCommand, "-")));
  EXPECT_TRUE(shell().handleGlobalKeyDown(keyDown(kVK_ANSI_1, kOption, "1")));
  EXPECT_FALSE(shell().handleGlobalKeyDown(keyDown(kVK_ANSI_1, kCommand, "1")));
  EXPECT_TRUE(frameWrites(editor).empty());  // scheduled, not yet run
  // Taking a press only queues the work, so neither a frame nor a layout has changed until
  // runPending below.
  EXPECT_TRUE(noSwitchPending());
  const Applied a = applied([&] { queue->runPending(); });
  // The window grew over the display, then went back into its slot.
  std::vector<std::string> sizes;
  for (const auto& write : frameWrites(editor))
    if (write.rfind("AXSize", 0) == 0) sizes.push_back(write.substr(0, write.find(" x")));
  // Guards the two index reads. Further size writes may follow, but the first two must be expand,
  // then contract, in the order of the presses.
  ASSERT_GE(sizes.size(), 2u);
  EXPECT_EQ(sizes[0], "AXSize (1440");
  EXPECT_EQ(sizes[1], "AXSize (720");
  EXPECT_EQ(a.layouts, std::vector<std::string>{"layout-codex"});
}

TEST_F(LayoutShortcutsTest, WhileARecorderRecordsNoShortcutActs) {
  const uint32_t editor = openExpandableEditor();
  shell().saveLayoutShortcuts({{"layout-codex", kOption1}});
  // Saving has already registered Option 1, so the calls below must also leave that earlier
  // registration gone, not just add nothing.
  manager->designer().setRecordingAnyShortcut(true);
  shell().registerLayoutHotkeys();
  shell().registerWindowExpandHotkeys();
  EXPECT_TRUE(sim->registeredHotKeys().empty());
  // The monitors and the tap are installed all the same: here the presses do arrive, and it is the
  // recording state that keeps them from acting.
  shell().installLayoutShortcutsMonitor();
  manager->bars().installNativeDragMonitor();
  focusAnotherApplication();
  sim->pressKey(kVK_ANSI_1, kOption, "1");
  sim->pressKey(kVK_ANSI_Equal, kOption | kCommand, "=");
  queue->runPending();
  EXPECT_TRUE(expandedSlots().empty());
  EXPECT_TRUE(frameWrites(editor).empty());
  EXPECT_TRUE(noSwitchPending());
}

// A layout given the combination of one of the program's own keys: the
// expand key while the expansion is on, or a Navigator key the Navigator
// holds. Whichever order the keys were stored and registered in, that key
// keeps the press on every path (the tap, the monitors and the hot key), and
// the layout gets neither the hot key nor a match, so one press does one
// thing. With that key switched off, the layout has its shortcut.
struct OwnKeyCase {
  const char* name;
  LayoutShortcut shortcut;
  bool storedBeforeStart;          // else saved while the program runs
  void (Shell::*switchOff)(bool);  // the owning key's switch turned off first, when set
  bool expands;
  std::vector<std::string> applied;  // the layouts the press applies
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OwnKeyCase; failures then name the case instead of dumping its bytes.
void PrintTo(const OwnKeyCase& c, std::ostream* out) { *out << c.name; }

class OwnKeyLayoutTest : public LayoutShortcutsTest,
                         public ::testing::WithParamInterface<OwnKeyCase> {};

TEST_P(OwnKeyLayoutTest, OnePressDoesWhatTheKeyHoldingItDoes) {
  const OwnKeyCase& c = GetParam();
  // "keyed" is given the shortcut; "other" is the Navigator's step up from
  // "solo", the layout in force.
  storeSavedLayouts({NamedLayout("keyed", "Keyed", gridNaming({"Mail"})),
                     NamedLayout("other", "Other", gridNaming({"Notes"}))});
  openExpandableEditor();
  // Written straight to the defaults, the shortcut is already there when installInputPaths
  // registers the keys. Saved later, it meets keys that are registered already. Both orders must
  // end the same way.
  if (c.storedBeforeStart) {
    json::Json stored = json::Json::object();
    stored["keyed"] = c.shortcut.toJson();
    suite->set("layoutShortcuts", DefaultsValue::data(json::dumpStrict(stored)));
  }
  ::testing::internal::CaptureStdout();
  installInputPaths();
  if (!c.storedBeforeStart) shell().saveLayoutShortcuts({{"keyed", c.shortcut}});
  // The switch goes off after the layout shortcut is known, so switching off has to hand the
  // combination over to the layout.
  if (c.switchOff) (shell().*c.switchOff)(false);
  const std::string registering = ::testing::internal::GetCapturedStdout();
  // The expected owner follows from the layouts applied: only a press that applies keyed means the
  // layout has the key. An empty list, or other, means the program's own key kept it.
  const bool layoutHasTheKey = c.applied == std::vector<std::string>{"keyed"};
  EXPECT_EQ(shell().hotKeyRefs().layoutHotKeyLayoutIDs.size(), layoutHasTheKey ? 1u : 0u);
  // One registration in every case; only its owner changes. Two would mean both claimed the
  // combination, none that it was lost.
  EXPECT_EQ(registrations(c.shortcut.keyCode, c.shortcut.carbonModifiers()), 1);
  if (!layoutHasTheKey) {
    EXPECT_NE(registering.find("[Tessellon] Layout 'keyed' gets no hotkey: its shortcut is "),
              std::string::npos)
        << registering;
  }

  const Applied a = applied([&] {
    sim->pressKey(c.shortcut.keyCode, c.shortcut.modifierFlags(), c.shortcut.characters);
    queue->runPending();
  });
  EXPECT_EQ(a.layouts, c.applied) << a.out;
  EXPECT_EQ(expandedSlots().size(), c.expands ? 1u : 0u);
}

const LayoutShortcut kOptionCommandEqual{kVK_ANSI_Equal, ShellTest::kOption | ShellTest::kCommand,
                                         "="};
const LayoutShortcut kShiftOptionUp{kVK_UpArrow, ShellTest::kShift | ShellTest::kOption, ""};

// In ExpandKeyWithTheExpansionOff the expand key holds the combination until
// setWindowExpandEnabled(false) frees it, so the press applies keyed and expands nothing.
// NavigatorArrowWithOtherModifiers needs no switch: Up with Option and Command is not the
// Navigator's combination, so keyed gets it although the arrow is the same.
INSTANTIATE_TEST_SUITE_P(
    Keys, OwnKeyLayoutTest,
    ::testing::Values(
        OwnKeyCase{"ExpandKeyStoredBeforeTheStart", kOptionCommandEqual, true, nullptr, true, {}},
        OwnKeyCase{"ExpandKeySavedLater", kOptionCommandEqual, false, nullptr, true, {}},
        OwnKeyCase{"ExpandKeyWithTheExpansionOff",
                   kOptionCommandEqual,
                   true,
                   &Shell::setWindowExpandEnabled,
                   false,
                   {"keyed"}},
        OwnKeyCase{
            "NavigatorKeyStoredBeforeTheStart", kShiftOptionUp, true, nullptr, false, {"other"}},
        OwnKeyCase{"NavigatorKeySavedLater", kShiftOptionUp, false, nullptr, false, {"other"}},
        OwnKeyCase{"NavigatorArrowWithOtherModifiers",
                   LayoutShortcut{kVK_UpArrow, ShellTest::kOption | ShellTest::kCommand, ""},
                   true,
                   nullptr,
                   false,
                   {"keyed"}},
        OwnKeyCase{"NavigatorKeyWithTheNavigatorOff",
                   kShiftOptionUp,
                   false,
                   &Shell::setLayoutNavigatorEnabled,
                   false,
                   {"keyed"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessellon::testing
