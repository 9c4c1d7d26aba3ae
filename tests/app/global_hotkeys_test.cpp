// The global hot keys: registration by the settings, and the one dispatcher.
#include <gtest/gtest.h>

#include "app/shell_fixture.h"
#include "core/layout_store.h"
#include "model/ids.h"
#include "model/settings_domain.h"

namespace tessellon::testing {
namespace {

using namespace keys;

class GlobalHotkeysTest : public ShellTest {
 protected:
  // The order a, b, c is what the stepping tests rely on. A failed ASSERT in here ends this helper
  // but not the calling test, which would go on without its layouts.
  void storeThreeLayouts() {
    std::vector<NamedLayout> layouts{{"a", "Alpha", gridNaming({"A"})},
                                     {"b", "Beta", gridNaming({"B"})},
                                     {"c", "Gamma", gridNaming({"C"})}};
    ASSERT_TRUE(manager->layouts().storeSavedLayouts(layouts));
  }
};

TEST_F(GlobalHotkeysTest, SetupRegistersTheNavigatorAndExpansionKeys) {
  shell().setupGlobalHotkeys();
  for (uint16_t key : {kVK_UpArrow, kVK_DownArrow, kVK_LeftArrow, kVK_RightArrow, kVK_Tab,
                       kVK_Escape, kVK_Return, kVK_ANSI_KeypadEnter})
    EXPECT_EQ(registrations(key, kChordMask), 1) << key;
  // Expansion has its own chord, Option + Command, and accepts the main keys as well as their
  // keypad twins.
  const uint32_t optionCommand = kCarbonOptionKey | kCarbonCmdKey;
  EXPECT_EQ(registrations(kVK_ANSI_Equal, optionCommand), 1);
  EXPECT_EQ(registrations(kVK_ANSI_KeypadPlus, optionCommand), 1);
  EXPECT_EQ(registrations(kVK_ANSI_Minus, optionCommand), 1);
  EXPECT_EQ(registrations(kVK_ANSI_KeypadMinus, optionCommand), 1);
  // Eight Navigator keys and four expansion keys; the total would reveal a registration not listed
  // above.
  EXPECT_EQ(sim->registeredHotKeys().size(), 12u);
}

TEST_F(GlobalHotkeysTest, EachRefusedNavigatorKeyIsLoggedAndNoneAreClaimedRegistered) {
  const std::string registered = "[Tessellon] Navigator hotkeys registered for Shift + Option.\n";
  // Builds the exact log line, newline included, so that the failures cut from the output can be
  // compared whole.
  const auto refused = [](const std::string& key, int32_t status) {
    return "[Tessellon] Failed to register Carbon hotkey for Navigator key '" + key +
           "' (status: " + std::to_string(status) + ")\n";
  };
  const std::vector<std::string> allKeys{"Up",  "Down",   "Left",   "Right",
                                         "Tab", "Escape", "Return", "Keypad Enter"};
  struct Case {
    const char* name;
    std::string preset;                  // stored preset; empty: the default, Shift + Option
    std::vector<uint16_t> heldByOthers;  // with the default chord
    std::vector<std::string> failures;   // the lines expected, in order
    size_t registeredNavigatorKeys;
  };
  // Follows the order of allKeys, because the failures are compared as a sequence and have to come
  // in registration order.
  std::vector<std::string> allInvalid;
  for (const std::string& key : allKeys)
    allInvalid.push_back(refused("Function + Option + " + key, kHotKeyInvalidErr));
  const std::vector<Case> cases{
      {"every key free", "", {}, {}, 8},
      {"two keys held by another client",
       "",
       {kVK_UpArrow, kVK_Tab},
       {refused("Shift + Option + Up", kHotKeyExistsErr),
        refused("Shift + Option + Tab", kHotKeyExistsErr)},
       6},
      {"a chord with the function key, which hot keys cannot carry",
       "functionOption",
       {},
       allInvalid,
       0},
  };
  // In this order: what one case reserves stays reserved.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.preset.empty()) suite->set("navigatorShortcutPreset", c.preset);
    // These reservations outlast their case. The last case isn't disturbed by them, as it uses
    // another chord, and it expects the invalid status rather than the one for a key already
    // taken.
    for (uint16_t key : c.heldByOthers) sim->reserveHotKey(key, kChordMask);
    ::testing::internal::CaptureStdout();
    // Called again for each case without clearing up in between. The counts of 8, 6 and 0
    // therefore also show that a new registration drops the keys of the one before.
    shell().registerNavigatorHotkeys();
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> failures;
    // Each failure is cut from its prefix through the end of its line; searching on from at + 1
    // finds the next.
    for (size_t at = out.find("[Tessellon] Failed"); at != std::string::npos;
         at = out.find("[Tessellon] Failed", at + 1))
      failures.push_back(out.substr(at, out.find('\n', at) + 1 - at));
    EXPECT_EQ(failures, c.failures) << out;
    // The success line must be missing after even one failure: six of eight keys registered
    // doesn't count as registered.
    EXPECT_EQ(out.find("Navigator hotkeys registered") != std::string::npos, c.failures.empty())
        << out;
    if (c.failures.empty()) {
      EXPECT_NE(out.find(registered), std::string::npos) << out;
    }
    // The expansion keys were not set up in this test, so the total is the Navigator's alone.
    EXPECT_EQ(sim->registeredHotKeys().size(), c.registeredNavigatorKeys);
  }
}

TEST_F(GlobalHotkeysTest, TheNavigatorSwitchRegistersAndUnregistersItsKeys) {
  shell().setupGlobalHotkeys();
  // The plain keys are registered as well, to show that the switch removes both sets: the arrow
  // with the chord and the arrow without modifiers.
  shell().registerHUDActivePlainHotkeys();
  EXPECT_EQ(registrations(kVK_UpArrow, 0), 1);
  shell().setLayoutNavigatorEnabled(false);
  EXPECT_FALSE(shell().isLayoutNavigatorEnabled());
  EXPECT_EQ(registrations(kVK_UpArrow, kChordMask), 0);
  EXPECT_EQ(registrations(kVK_UpArrow, 0), 0);
  EXPECT_EQ(sim->registeredHotKeys().size(), 4u);  // the expansion keys stay
  shell().setLayoutNavigatorEnabled(true);
  EXPECT_TRUE(shell().isLayoutNavigatorEnabled());
  EXPECT_EQ(registrations(kVK_UpArrow, kChordMask), 1);
  // Twelve, not twenty: switching on brings back the chord keys, while the plain ones stay
  // unregistered.
  EXPECT_EQ(sim->registeredHotKeys().size(), 12u);
}

TEST_F(GlobalHotkeysTest, ANonBooleanNavigatorSettingReadsAsOn) {
  // The text "NO" is not read as false; a stored value of the wrong type falls back to the
  // default, which is on.
  suite->set("enableLayoutNavigator", DefaultsValue(std::string("NO")));
  EXPECT_TRUE(shell().isLayoutNavigatorEnabled());
  suite->set("enableLayoutNavigator", false);
  EXPECT_FALSE(shell().isLayoutNavigatorEnabled());
}

TEST_F(GlobalHotkeysTest, TheChordWithUpOrDownStepsThroughTheSavedLayouts) {
  storeThreeLayouts();
  struct Case {
    std::string active;
    uint16_t key;
    std::string expected;
  };
  // Steps wrap at both ends. When the active ID is not in the list, whether it means no layout or
  // is unknown, down starts at the first layout and up at the last.
  const Case cases[] = {
      {"b", kVK_DownArrow, "c"},
      {"c", kVK_DownArrow, "a"},
      {"a", kVK_UpArrow, "c"},
      {"b", kVK_UpArrow, "a"},
      {tessellonNoLayoutID, kVK_UpArrow, "c"},
      {tessellonNoLayoutID, kVK_DownArrow, "a"},
      {"gone", kVK_DownArrow, "a"},
  };
  shell().setupGlobalHotkeys();
  for (const auto& c : cases) {
    manager->layouts().setActiveLayoutId(c.active);
    // The key goes through the simulated system rather than straight to the dispatcher, so
    // registration and delivery are tested too. Pending work runs inside the lambda so that its
    // effects are recorded.
    const Applied a = applied([&] {
      sim->pressKey(c.key, kOption | kShift);
      queue->runPending();
    });
    EXPECT_EQ(a.layouts, std::vector<std::string>{c.expected}) << c.active;
  }
}

TEST_F(GlobalHotkeysTest, WithNoSavedLayoutsTheChordStepOnlyCancelsThePendingOpen) {
  manager->layouts().storeSavedLayouts({});
  shell().setupGlobalHotkeys();
  shell().installModifierHUDMonitor();
  // Holding the chord schedules the Navigator's delayed opening. The assertion below makes sure
  // that it is pending, or its cancelling would prove nothing.
  sim->setModifierFlags(kOption | kShift);
  queue->runPending();
  ASSERT_TRUE(shell().chord().modifierHUDWorkItem);
  shell().handleGlobalHotkey(kHotKeyNavigatorDown);
  EXPECT_FALSE(shell().chord().modifierHUDWorkItem);
  // Set although there was nothing to step to: the chord has been used, so holding it on must not
  // open the Navigator.
  EXPECT_TRUE(shell().chord().navigationChordHandledQuickly);
  EXPECT_TRUE(expandedSlots().empty());
  EXPECT_TRUE(noSwitchPending());
}

TEST_F(GlobalHotkeysTest, ChordKeysWhileTheNavigatorIsHiddenActOnTheWindows) {
  struct Case {
    uint32_t id;
    int snaps;  // applications of the layout started
  };
  const Case cases[] = {
      {kHotKeyNavigatorReturn, 1},
      {kHotKeyNavigatorEnter, 1},
      // Stepping the focused group's window is the window layout's (no group here).
      {kHotKeyNavigatorLeft, 0},
      {kHotKeyNavigatorRight, 0},
      {kHotKeyNavigatorTab, 0},
      {kHotKeyNavigatorEscape, 0},
  };
  for (const auto& c : cases) {
    // The dispatcher is called directly with the key's ID, so nothing needs to be registered here.
    const Applied a = applied([&] { shell().handleGlobalHotkey(c.id); });
    // Return and Enter apply the current layout to the windows once; no case switches to another
    // layout.
    EXPECT_EQ(a.snaps, c.snaps) << c.id;
    EXPECT_TRUE(a.layouts.empty()) << c.id;
    EXPECT_TRUE(navigator().calls().empty()) << c.id;
    EXPECT_TRUE(shell().chord().navigationChordHandledQuickly) << c.id;
  }
}

TEST_F(GlobalHotkeysTest, KeysWhileTheNavigatorShowsDriveIt) {
  struct Case {
    std::vector<uint32_t> ids;
    std::string call;
  };
  // Chord and plain IDs of the same key must lead to the same call, so they share a row.
  const Case cases[] = {
      {{kHotKeyNavigatorUp, kHotKeyPlainUp}, "cycleLayout(-1, wrap)"},
      {{kHotKeyNavigatorDown, kHotKeyPlainDown}, "cycleLayout(1, wrap)"},
      {{kHotKeyNavigatorLeft, kHotKeyPlainLeft}, "cycleWindow(-1)"},
      {{kHotKeyNavigatorRight, kHotKeyPlainRight}, "cycleWindow(1)"},
      {{kHotKeyNavigatorTab, kHotKeyPlainTab}, "cycleAppGroup"},
      {{kHotKeyNavigatorEscape, kHotKeyPlainEscape}, "cancelAndHide"},
      {{kHotKeyNavigatorReturn, kHotKeyNavigatorEnter, kHotKeyPlainReturn, kHotKeyPlainEnter},
       "commitAndHide"},
  };
  for (const auto& c : cases) {
    for (uint32_t id : c.ids) {
      // Shown anew for each ID, because cancelling or committing hides the Navigator and the next
      // key would then act on the windows.
      navigator().present(true);
      // Counted after presenting, so that calls made by presenting itself don't matter.
      const size_t before = navigator().calls().size();
      shell().handleGlobalHotkey(id);
      // Exactly two calls, with the note that a hot key was handled coming before the action. This
      // has to be an ASSERT, since the next lines index into the list.
      ASSERT_EQ(navigator().calls().size(), before + 2) << id;
      EXPECT_EQ(navigator().calls()[before], "noteCarbonHUDKeyHandled") << id;
      EXPECT_EQ(navigator().calls()[before + 1], c.call) << id;
    }
  }
  EXPECT_TRUE(expandedSlots().empty());
  // Escape also keeps the chord's hold from opening the Navigator again.
  EXPECT_TRUE(shell().chord().navigationChordHandledQuickly);
}

TEST_F(GlobalHotkeysTest, APlainKeyWhileTheNavigatorIsHiddenUnregistersThePlainKeys) {
  shell().setupGlobalHotkeys();
  shell().registerHUDActivePlainHotkeys();
  // The twelve usual keys and eight plain ones.
  EXPECT_EQ(sim->registeredHotKeys().size(), 20u);
  // A plain key that arrives while the Navigator is hidden means that the plain set was left
  // registered. The dispatcher removes all eight, so that Tab and the others reach applications
  // again, and does nothing else with the key.
  shell().handleGlobalHotkey(kHotKeyPlainTab);
  EXPECT_EQ(sim->registeredHotKeys().size(), 12u);
  EXPECT_EQ(registrations(kVK_Tab, 0), 0);
  EXPECT_TRUE(navigator().calls().empty());
  EXPECT_TRUE(expandedSlots().empty());
}

TEST_F(GlobalHotkeysTest, ExpansionKeysActOnlyWhileExpansionIsOn) {
  const uint32_t editor = openExpandableEditor();
  const Rect rest = *sim->windowFrame(editor);
  // Half of the 1440-point display, so a width of 1440 later means expanded.
  ASSERT_EQ(rest.width(), 720);
  const std::map<std::string, SlotID> leftExpanded{{"UUID-MAIN", 0}};
  // The main keys and their keypad twins go through the same round, each starting from the resting
  // frame.
  for (auto [expand, contract] : {std::pair{kHotKeyExpand, kHotKeyContract},
                                  std::pair{kHotKeyExpandTwin, kHotKeyContractTwin}}) {
    shell().handleGlobalHotkey(expand);
    EXPECT_EQ(expandedSlots(), leftExpanded) << expand;
    EXPECT_EQ(sim->windowFrame(editor)->width(), 1440) << expand;
    shell().handleGlobalHotkey(contract);
    // The clock is moved on before the frame is compared, to let the contraction finish.
    queue->advance(1);
    EXPECT_TRUE(expandedSlots().empty()) << contract;
    EXPECT_EQ(sim->windowFrame(editor), rest) << contract;
  }
  // With the setting off the keys are ignored: an expansion left from before stays.
  shell().handleGlobalHotkey(kHotKeyExpand);
  // Switched off while the window is expanded, so that ignoring the contract keys shows as a
  // window that stays wide.
  suite->set("enableWindowExpandToFullLayout", false);
  for (uint32_t id : {kHotKeyContract, kHotKeyContractTwin}) shell().handleGlobalHotkey(id);
  EXPECT_EQ(expandedSlots(), leftExpanded);
  EXPECT_EQ(sim->windowFrame(editor)->width(), 1440);
  // The keys can't contract it now, so the window is put back directly; the expand keys can then
  // be tested from rest.
  manager->windows().restoreAllExpandedWindows();
  queue->advance(1);
  for (uint32_t id : {kHotKeyExpand, kHotKeyExpandTwin}) shell().handleGlobalHotkey(id);
  EXPECT_TRUE(expandedSlots().empty());
  EXPECT_EQ(sim->windowFrame(editor), rest);
}

TEST_F(GlobalHotkeysTest, ALayoutHotKeyCommitsAShownNavigatorThenSwitches) {
  storeSavedLayouts({NamedLayout("layout-codex", "Codex", gridNaming({"Codex"}))});
  shell().saveLayoutShortcuts({{"layout-codex", LayoutShortcut{kVK_ANSI_1, kOption, "1"}}});
  shell().setupGlobalHotkeys();
  navigator().present(false);
  const Applied a = applied([&] { shell().handleGlobalHotkey(kHotKeyFirstLayout); });
  // rfind with position 0 compares at the start alone, so this line has to be the first output,
  // ahead of any that the switch prints.
  EXPECT_EQ(a.out.rfind("[Tessellon] Carbon hotkey triggered switch to layout: layout-codex\n", 0),
            0u)
      << a.out;
  // A shown Navigator is closed by committing, not by cancelling, and the single entry below shows
  // that just the hot key's layout was then switched to.
  EXPECT_EQ(navigator().calls().back(), "commitAndHide");
  EXPECT_EQ(a.layouts, std::vector<std::string>{"layout-codex"});
}

TEST_F(GlobalHotkeysTest, AnEventWithoutAReadableIdentityIsIgnored) {
  shell().setupGlobalHotkeys();
  // A default event carries no identity. The keys are registered and the queue is run, so an event
  // wrongly taken for one of them would have shown its effect.
  sim->deliverHotKeyEvent(HotKeyEvent{});
  queue->runPending();
  EXPECT_TRUE(expandedSlots().empty());
  EXPECT_TRUE(navigator().calls().empty());
}

}  // namespace
}  // namespace tessellon::testing
