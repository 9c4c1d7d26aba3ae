// Application lookup by slot name and slot-name matching.
#include "windows/app_lookup.h"

#include <algorithm>

#include "base/text.h"
#include "model/provider_names.h"
#include "platform/window_server.h"

namespace tessellon {
namespace {

// Ties slot names to running applications and process ids. Finding an application tries the list
// of running ones first and falls back on the window list, where a window's owner name leads to a
// process id. Finding needs the whole name, case aside, whereas matching a slot also accepts a
// name contained in the other. The layout test builds on both: it compares process ids first and
// slot names last.
bool contains(const std::string& text, std::string_view word) {
  return text.find(word) != std::string::npos;
}

bool containsAny(const std::string& text, const std::vector<std::string_view>& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return contains(text, w); });
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return lowercased(a) == lowercased(b);
}

// Applications whose localized name says little about them, matched by what
// their bundle identifier contains.
struct BundleAlias {
  // Words in both lists must be lowercase, because they are searched for in lowercased text.
  std::vector<std::string_view> slotWords;
  std::vector<std::string_view> bundleWords;
};

const std::vector<BundleAlias> kBundleAliases = {
    {{"antigravity"}, {"antigravity"}}, {{"chatgpt", "codex"}, {"openai", "chatgpt", "codex"}},
    {{"chrome"}, {"chrome"}},           {{"brave"}, {"brave"}},
    {{"finder"}, {"finder"}},
};

}  // namespace

bool appMatchesSlotName(std::string_view appName, std::string_view slotAppName) {
  const std::string app = trimmed(appName);
  const std::string slot = trimmed(slotAppName);
  // Empty names have to be turned away before the containment test below, since an empty string is
  // found in every text and would match any application.
  if (slot == "None" || slot.empty() || app.empty()) return false;
  const std::string appLower = lowercased(app);
  const std::string slotLower = lowercased(slot);
  if (appLower == slotLower) return true;
  if (isCodexQuotaAppName(app) && isCodexQuotaAppName(slot)) return true;
  // Containment counts in both directions: slot "Chrome" matches the application "Google Chrome",
  // and slot "Google Chrome" matches an application called "Chrome".
  return contains(appLower, slotLower) || contains(slotLower, appLower);
}

bool appMatchesSlotName(const RunningApplication& app, std::string_view slotAppName) {
  const std::string slot = trimmed(slotAppName);
  if (slot == "None" || slot.empty()) return false;
  if (app.localizedName && appMatchesSlotName(trimmed(*app.localizedName), slot)) return true;
  if (!app.bundleIdentifier) return false;
  const std::string bundle = lowercased(*app.bundleIdentifier);
  const std::string slotLower = lowercased(slot);
  for (const BundleAlias& alias : kBundleAliases) {
    // Both words must come from the same row: slot "Codex" matches a bundle identifier containing
    // "openai", but slot "Brave" does not.
    if (containsAny(slotLower, alias.slotWords) && containsAny(bundle, alias.bundleWords))
      return true;
  }
  return false;
}

std::optional<Pid> AppLookup::recoverPIDFromWindowList(std::string_view name) const {
  auto windows = windowServer_.windowList(kWindowListAll, 0);
  if (!windows) return std::nullopt;
  const std::string wanted = trimmed(name);
  if (wanted.empty()) return std::nullopt;
  auto matches = [&](const WindowInfo& info, bool normalLayerOnly) {
    if (!info.ownerName || !equalIgnoringCase(*info.ownerName, wanted)) return false;
    if (!info.ownerPid || *info.ownerPid <= 0) return false;
    // A window that reports no layer counts as layer 0, a normal window.
    return !normalLayerOnly || info.layer.value_or(0) == 0;
  };
  // The whole list is searched for a normal window before other layers are accepted. With matching
  // windows listed as layer 25 of process 40, then layer 0 of process 50, the result is 50;
  // without the second, it is 40.
  for (bool normalLayerOnly : {true, false}) {
    for (const WindowInfo& info : *windows) {
      if (matches(info, normalLayerOnly)) return *info.ownerPid;
    }
  }
  return std::nullopt;
}

std::optional<Pid> AppLookup::effectivePID(const std::optional<RunningApplication>& app,
                                           const std::optional<std::string>& appName) const {
  if (app && app->processIdentifier > 0) return app->processIdentifier;
  std::optional<std::string> name = appName;
  // The application's own name stands in only when no name was passed. A name passed as an empty
  // string ends the search instead.
  if (!name && app) name = app->localizedName;
  if (!name || name->empty()) return std::nullopt;
  return recoverPIDFromWindowList(*name);
}

std::optional<RunningApplication> AppLookup::runningApplication(
    std::string_view name, const std::optional<std::vector<RunningApplication>>& apps) const {
  // This copy keeps `found`, which points into it, valid until the return.
  const std::vector<RunningApplication> list = apps ? *apps : workspace_.runningApplications();

  const RunningApplication* found = nullptr;
  // An exact match anywhere in the list beats an earlier one that differs in case, hence two
  // passes rather than one.
  for (const auto& app : list) {
    if (app.localizedName && *app.localizedName == name) {
      found = &app;
      break;
    }
  }
  if (!found) {
    for (const auto& app : list) {
      if (app.localizedName && equalIgnoringCase(*app.localizedName, name)) {
        found = &app;
        break;
      }
    }
  }
  if (found) {
    // An entry without a usable process id is swapped for the application that owns a window of
    // that name. If that fails, the entry is returned as it is, so callers can still receive a
    // process id of 0 or below.
    if (found->processIdentifier > 0) return *found;
    if (auto pid = recoverPIDFromWindowList(name)) {
      if (auto byPid = workspace_.runningApplication(*pid)) return byPid;
    }
    return *found;
  }

  // No listed application has this name, but a window's owner may, as the window server's owner
  // name can differ from the localized name.
  auto pid = recoverPIDFromWindowList(name);
  if (!pid) return std::nullopt;
  if (auto byPid = workspace_.runningApplication(*pid)) return byPid;
  // The workspace did not resolve the process id, but the list passed in by the caller may still
  // hold it.
  for (const auto& app : list) {
    if (app.processIdentifier == *pid) return app;
  }
  return std::nullopt;
}

bool AppLookup::isAppInCurrentLayout(const RunningApplication& app,
                                     const std::map<SlotID, Pid>& targetPIDs,
                                     const std::vector<std::string>& runtimeSlotAppNames) const {
  auto isTarget = [&](Pid pid) {
    return std::any_of(targetPIDs.begin(), targetPIDs.end(),
                       [pid](const auto& e) { return e.second == pid; });
  };
  // The effective id covers an application that reports no usable id itself but owns a window
  // under its name.
  if (auto pid = effectivePID(app, std::nullopt); pid && isTarget(*pid)) return true;
  if (isTarget(app.processIdentifier)) return true;
  // A name match is enough, so an application belongs to the layout even before any of its windows
  // is managed.
  return std::any_of(
      runtimeSlotAppNames.begin(), runtimeSlotAppNames.end(),
      [&](const std::string& slotName) { return appMatchesSlotName(app, slotName); });
}

bool isSystemProcessBundleIdentifier(const std::optional<std::string>& bundleIdentifier) {
  static constexpr std::string_view kSystemProcesses[] = {"com.apple.dock", "com.apple.loginwindow",
                                                          "com.apple.ScreenSaver.Engine",
                                                          "com.apple.lockscreen"};
  // An application without an identifier is not taken for a system process, so its activation goes
  // on to be handled.
  if (!bundleIdentifier) return false;
  return std::find(std::begin(kSystemProcesses), std::end(kSystemProcesses), *bundleIdentifier) !=
         std::end(kSystemProcesses);
}

}  // namespace tessellon
