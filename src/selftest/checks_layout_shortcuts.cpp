// Self-test checks of layout shortcuts: their menu text, key matching, Carbon
// mask and JSON coding, the Navigator and layout-shortcut switches, and the
// stored shortcut table. Every setting changed is put back.
#include <map>
#include <string>

#include "app/shell.h"
#include "base/json.h"
#include "core/tessellon_manager.h"
#include "platform/keys.h"
#include "selftest/self_test_checks.h"

namespace tessellon {

// Checks fixed shortcut values first, then two shell switches, then a save and reload of a
// two-entry table. Each condition is evaluated inside `check` before it returns, so capturing
// locals by reference is sound. The switches and the table belong to the shared manager's shell,
// so each part reads the present value, overwrites it, checks, and writes the old value back last.
// The run calls this while the shared fixture is set up, which sends settings to the scratch
// suite.
void runLayoutShortcutChecks(SelfTestRun& run) {
  Shell& shell = TessellonManager::shared().shell();
  const LayoutShortcut option1{18, 0x80000, "1"};
  const LayoutShortcut option2{19, 0x80000, "2"};
  const LayoutShortcut control1{18, 0x40000, "1"};
  const LayoutShortcut commandShift1{18, 0x120000, "1"};
  const std::map<std::string, LayoutShortcut> table{{"layout-codex", option1},
                                                    {"layout-brave", option2}};

  run.check([&] { return option1.displayString() == "⌥ 1"; },
            "LayoutShortcut displayString must format as '⌥ 1'");
  run.check([&] { return option1.matches(18, "1", keys::kModifierOption); },
            "LayoutShortcut must match Option+1");
  run.check([&] { return !option1.matches(19, "2", keys::kModifierOption); },
            "LayoutShortcut must not match Option+2");
  // Key code and character equal the stored ones here, so only the modifier can cause the refusal.
  run.check([&] { return !option1.matches(18, "1", keys::kModifierCommand); },
            "LayoutShortcut must not match Command+1");
  run.check([&] { return option2.displayString() == "⌥ 2"; },
            "LayoutShortcut displayString must format as '⌥ 2'");
  run.check([&] { return option2.matches(19, "2", keys::kModifierOption); },
            "LayoutShortcut must match Option+2");
  run.check([&] { return option1.carbonModifiers() == 2048; },
            "carbonModifiers for Option must be 2048");
  run.check([&] { return control1.carbonModifiers() == 4096; },
            "carbonModifiers for Control must be 4096");
  // Two modifiers at once show that bits are combined: 0x120000 is 0x100000 plus 0x20000, and 768
  // is Carbon's 256 for Command plus 512 for Shift.
  run.check([&] { return commandShift1.carbonModifiers() == 768; },
            "carbonModifiers for Command+Shift must be 768");

  // Stays empty after an EncodeError, which then becomes a named failed check below.
  std::optional<LayoutShortcut> decoded;
  try {
    decoded = json::decodeText<LayoutShortcut>(json::dumpStrict(option1.toJson()));
  } catch (const json::EncodeError&) {
    decoded.reset();
  }
  // Either branch records exactly one check, so the count in the report does not depend on the
  // outcome.
  if (decoded) {
    run.check([&] { return *decoded == option1; },
              "LayoutShortcut must encode and decode identically via Codable");
  } else {
    run.check([] { return false; }, "LayoutShortcut encoding/decoding failed");
  }

  const bool navigatorWas = shell.isLayoutNavigatorEnabled();
  // Forcing off and then on tests both directions whatever the starting value was.
  shell.setLayoutNavigatorEnabled(false);
  run.check([&] { return !shell.isLayoutNavigatorEnabled(); },
            "isLayoutNavigatorEnabled must toggle off");
  shell.setLayoutNavigatorEnabled(true);
  run.check([&] { return shell.isLayoutNavigatorEnabled(); },
            "isLayoutNavigatorEnabled must toggle on");
  shell.setLayoutNavigatorEnabled(navigatorWas);

  const bool shortcutsWere = shell.isLayoutShortcutsEnabled();
  shell.setLayoutShortcutsEnabled(false);
  run.check([&] { return !shell.isLayoutShortcutsEnabled(); },
            "isLayoutShortcutsEnabled must toggle off");
  shell.setLayoutShortcutsEnabled(true);
  run.check([&] { return shell.isLayoutShortcutsEnabled(); },
            "isLayoutShortcutsEnabled must toggle on");
  shell.setLayoutShortcutsEnabled(shortcutsWere);

  // Must be read before the save below, since this copy is what the last line writes back.
  const auto keptTable = shell.loadLayoutShortcuts();
  shell.saveLayoutShortcuts(table);
  const auto reloaded = shell.loadLayoutShortcuts();
  // A missing id gives false through `find`, so it fails the check without dereferencing the end
  // iterator.
  auto entryIs = [&](const std::string& id, const LayoutShortcut& expected) {
    auto it = reloaded.find(id);
    return it != reloaded.end() && it->second == expected;
  };
  run.check([&] { return entryIs("layout-codex", option1); },
            "saveLayoutShortcuts and loadLayoutShortcuts must persist layout shortcuts");
  run.check([&] { return entryIs("layout-brave", option2); },
            "saveLayoutShortcuts and loadLayoutShortcuts must persist multiple shortcuts");
  shell.saveLayoutShortcuts(keptTable);
  // The shortcut recorder's two checks come with the designer.
}

}  // namespace tessellon
