// Self-test checks of the status menu's three switch rows and of the Anchor
// Apps switch, which toggles, persists and toggles back.
#include "app/feature_toggle_row.h"
#include "app/shell.h"
#include "app/status_menu.h"
#include "core/settings.h"
#include "core/tessellon_manager.h"
#include "model/settings_domain.h"
#include "selftest/self_test_checks.h"

namespace tessellon {

// Builds the status menu, finds rows by their titles and compares each row's switch view with the
// setting behind it, then flips Anchor Apps twice. The menu must be built before the lookups, and
// the rows are compared before any flip changes a setting. Settings are shared with the rest of
// the run, so the second flip also serves as the clean-up.
void runStatusMenuSwitchChecks(SelfTestRun& run) {
  TessellonManager& manager = TessellonManager::shared();
  Shell& shell = manager.shell();
  Settings& settings = manager.settings();
  // No status item in a self-test run: the menu is built into a menu of its own.
  if (!shell.menu().mainMenu) shell.setMainMenu(std::make_shared<StatusMenu>("Tessellon"));
  shell.buildMenu();
  const std::shared_ptr<StatusMenu> menu = shell.menu().mainMenu;

  // Passes a missing item on as a null view, so callers need to test only the view.
  auto switchView = [](const std::shared_ptr<StatusMenuItem>& item) {
    return item ? item->view : nullptr;
  };

  const auto anchor = menu->itemWithTitle("Anchor Apps");
  run.check([&] { return anchor != nullptr; }, "Main menu must include 'Anchor Apps' item");
  // Without the item the dependent checks are skipped, as they dereference it; the failed presence
  // check above already records the problem.
  if (anchor) {
    // Tooltips are keyed by the item's address, so the lookup needs the very object held by the
    // menu.
    run.check([&] { return shell.menu().menuItemTooltips.count(anchor.get()) == 1; },
              "Anchor Apps item must have an associated tooltip");
    run.check([&] { return anchor->action == "toggleAnchorApps:"; },
              "Anchor Apps item must target toggleAnchorApps selector");
    run.check([&] { return switchView(anchor) != nullptr; },
              "Anchor Apps item must use FeatureToggleMenuItemView");
    run.check(
        [&] {
          auto view = switchView(anchor);
          return view && view->isOn() == settings.isAnchorAppsEnabled();
        },
        "Anchor Apps toggle view isOn must match isAnchorAppsEnabled");
  }

  // The member-function pointer lets one loop read a different setting for each row.
  struct Row {
    const char* title;
    bool (Settings::*flag)() const;
    const char* flagName;
  };
  for (const Row& r :
       {Row{"Sticky Windows", &Settings::isSyncEnabled, "isSyncEnabled"},
        Row{"Layout Memory", &Settings::isLayoutMemoryEnabled, "isLayoutMemoryEnabled"}}) {
    const auto item = menu->itemWithTitle(r.title);
    const std::string title = r.title;
    run.check([&] { return item != nullptr; }, "Main menu must include '" + title + "' item");
    if (!item) continue;
    run.check([&] { return switchView(item) != nullptr; },
              title + " item must use FeatureToggleMenuItemView");
    run.check(
        [&] {
          auto view = switchView(item);
          // The parentheses are required: a call binds tighter than `.*`, so without them
          // `r.flag()` would be tried first.
          return view && view->isOn() == (settings.*r.flag)();
        },
        title + " toggle view isOn must match " + r.flagName);
  }

  // Taken before the first flip, because the checks below compare with it and assume no fixed
  // default.
  const bool starting = settings.isAnchorAppsEnabled();
  shell.toggleAnchorAppsPreference();
  run.check([&] { return settings.isAnchorAppsEnabled() != starting; },
            "Toggling Anchor Apps must invert isAnchorAppsEnabled");
  run.check(
      [&] {
        // Reads the settings domain directly, past the Settings getter. The key must exist, read
        // as a boolean and hold the flipped value: starting from false, true must be stored.
        auto stored = settingsDomain()->object("isAnchorAppsEnabled");
        return stored && stored->asBool() && *stored->asBool() == !starting;
      },
      "Toggling Anchor Apps must persist new state to UserDefaults");
  shell.toggleAnchorAppsPreference();
  run.check([&] { return settings.isAnchorAppsEnabled() == starting; },
            "Toggling Anchor Apps again must restore original preference");
}

}  // namespace tessellon
