// Self-test checks of matching applications to slots, the layout an
// activation switches to (with and without the remembered layout per
// application), the shown window of a stacked slot whose remembered window
// is gone, and the activation request for bad and own process ids. The
// remembered-layout switch, its memory and both window maps are put back.
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "core/layout_store.h"
#include "core/settings.h"
#include "core/tessellon_manager.h"
#include "model/grid_config.h"
#include "model/named_layout.h"
#include "platform/ax.h"
#include "platform/sim/sim_desktop.h"
#include "selftest/self_test_checks.h"
#include "windows/app_lookup.h"
#include "windows/window_layout.h"

namespace tessellon {

// Runs the name, layout, window and activation checks against the shared manager, not a private
// one, so state that is altered must be saved first and written back after the last check that
// reads it. The layout checks pass their own made-up layouts in as arguments; the window checks
// plant one target in slot 0; the activation checks read the simulated desktop's call log. Each
// check takes a lambda that returns true for a pass and the message that goes with it.
void runAppMatchingChecks(SelfTestRun& run, SimDesktop& desktop) {
  TessellonManager& manager = TessellonManager::shared();
  WindowLayout& windows = manager.windows();
  Settings& settings = manager.settings();

  run.check([] { return appMatchesSlotName("Antigravity", "Antigravity"); },
            "appMatchesSlotName must match identical app names");
  run.check([] { return appMatchesSlotName("antigravity", "Antigravity"); },
            "appMatchesSlotName must match case-insensitively");
  // The two names share no spelling, so folding case is not enough here; the match has to come
  // from an alias.
  run.check([] { return appMatchesSlotName("ChatGPT", "Codex"); },
            "appMatchesSlotName must match ChatGPT and Codex aliases");
  run.check([] { return !appMatchesSlotName("Antigravity", "None"); },
            "appMatchesSlotName must not match empty 'None' slot");

  // One row of two slots: Codex takes the first, Antigravity the second. Which of them is first
  // decides the results of the slot checks below.
  GridConfig twoSlots = makeEmptyGridConfig(2, 1);
  twoSlots.slots.at(0).appName = "Codex";
  twoSlots.slots.at(1).appName = "Antigravity";
  // Both layouts share the same slots and differ in id and name alone. "Dev Workspace" equals
  // neither application name, so a match on this layout can't come from its name.
  const NamedLayout multiApp("multi-app-anchor-layout", "Dev Workspace", twoSlots);
  const NamedLayout antigravity("antigravity-layout", "Antigravity", twoSlots);
  // Turns "no layout" into an empty string, so that a check can compare ids directly; neither
  // fixture id is empty.
  auto matchedID = [&](const std::string& appName, const std::vector<NamedLayout>& layouts) {
    auto found = windows.matchingSavedLayout(appName, layouts);
    return found ? found->id : std::string();
  };

  // Antigravity sits in the second slot here, so the layout's name has to produce this match.
  run.check([&] { return matchedID("Antigravity", {antigravity}) == "antigravity-layout"; },
            "matchingSavedLayout must match layout with exact name");
  run.check([&] { return matchedID("Codex", {multiApp}) == "multi-app-anchor-layout"; },
            "matchingSavedLayout must match layout when app is in primary slot");
  // The same application and slots as in the name check, but under a name that doesn't match:
  // being in the second slot must not be enough.
  run.check([&] { return matchedID("Antigravity", {multiApp}).empty(); },
            "matchingSavedLayout must not hijack layout auto-switching from secondary slot to "
            "prevent app hiding");

  // Both values must be read before the switch is turned on and the activation recorded below.
  const bool rememberWas = settings.isRememberLastActiveLayoutEnabled();
  const std::map<std::string, std::string> memoryWas = settings.lastActiveLayoutIdByApp();
  settings.setRememberLastActiveLayoutEnabled(true);
  // One recorded activation has to serve both applications of the layout, as the next two checks
  // ask for each in turn.
  manager.layouts().recordLayoutActivation("multi-app-anchor-layout",
                                           std::vector<NamedLayout>{multiApp});
  run.check(
      [&] {
        // The other layout comes first in the list and also has the exact name, so this id shows
        // that memory wins over both name and list order.
        return matchedID("Antigravity", {antigravity, multiApp}) == "multi-app-anchor-layout";
      },
      "matchingSavedLayout must return last activated layout for Antigravity when "
      "rememberLastActiveLayout is enabled");
  run.check(
      [&] {
        // Both layouts have Codex in the first slot and the other one is listed first, so a plain
        // slot match in list order would give "antigravity-layout" instead.
        return matchedID("Codex", {antigravity, multiApp}) == "multi-app-anchor-layout";
      },
      "matchingSavedLayout must return last activated layout for Codex when "
      "rememberLastActiveLayout is enabled");
  settings.setRememberLastActiveLayoutEnabled(false);
  run.check(
      [&] {
        // The same question and list as in the first remembered check, with just the switch
        // changed: the answer must go from "multi-app-anchor-layout" to the exact name.
        return matchedID("Antigravity", {antigravity, multiApp}) == "antigravity-layout";
      },
      "matchingSavedLayout must fallback to exact name layout when rememberLastActiveLayout is "
      "disabled");
  settings.setRememberLastActiveLayoutEnabled(rememberWas);
  settings.setLastActiveLayoutIdByApp(memoryWas);

  // A remembered window that no target of the slot has any more.
  const auto managedWas = windows.managed().managedWindowsBySlot;
  // Plain auto makes copies, so the calls below can't alter the saved maps.
  const auto activeWas = windows.managed().activeWindowIDBySlot;
  ManagedWindowTarget target;
  target.key = OverlayTargetKey{0, 1001};
  target.slotId = 0;
  target.subslotId = 0;
  target.pid = 12345;
  target.appName = "TestApp";
  target.window = accessibility().applicationElement(12345);
  target.windowID = 1001;
  target.title = "Test";
  // Slot 0 now has one target, window 1001, while its active id is 99999, which belongs to no
  // target. The fallback must therefore pick 1001.
  windows.setManagedWindows(0, {target});
  windows.setActiveWindowID(0, 99999);
  // Called once, ahead of both checks: the first looks at the returned list, the second at the
  // active id this call is expected to store.
  const std::vector<ManagedWindowTarget> shown = windows.activeManagedTargets();
  run.check(
      [&] {
        // Looks for the window anywhere in the list, since only slot 0 was set up here and other
        // slots may add targets of their own.
        for (const ManagedWindowTarget& t : shown)
          if (t.windowID == 1001) return true;
        return false;
      },
      "activeManagedTargets must fall back to first window when activeWindowID is stale");
  run.check([&] { return windows.managed().activeWindowIDBySlot.at(0) == 1001; },
            "activeManagedTargets must update activeWindowIDBySlot when falling back");
  // Has to follow the check above, which reads the live map and not a copy.
  windows.replaceWindowMaps(managedWas, activeWas);

  // On X11 the request is a _NET_ACTIVE_WINDOW message for the process's
  // window; ids below 1 name no process and must send nothing.
  const int32_t ownPID = static_cast<int32_t>(::getpid());
  // The log may already hold requests, so the check compares counts: with n before, the ids 0 and
  // -1 must add nothing and the own id one, giving n + 1.
  const size_t requestsBefore = desktop.callsNamed("workspace", "sendActivateRequest").size();
  windows.sendAppleEventActivate(0);
  windows.sendAppleEventActivate(-1);
  windows.sendAppleEventActivate(ownPID);
  const auto requests = desktop.callsNamed("workspace", "sendActivateRequest");
  run.check(
      [&] {
        // The size test comes first because back() on an empty vector is undefined; n + 1 is at
        // least 1, so it is reached only with an entry there.
        return requests.size() == requestsBefore + 1 &&
               requests.back().detail == std::to_string(ownPID);
      },
      "sendAppleEventActivate must safely execute without crashing on current PID or invalid "
      "PIDs");
}

}  // namespace tessellon
