// Window fingerprints and an application's window descriptors.
#include "windows/window_identity.h"

#include "base/text.h"
#include "windows/app_lookup.h"
#include "windows/window_classification.h"
#include "windows/window_titles.h"

namespace tessellon {

std::string windowFingerprint(const AXElementRef& window) {
  // Each attribute is read separately, and a missing one leaves its separators in place, so a
  // field keeps its position. The title is among them: a window whose title changes gets another
  // fingerprint.
  auto field = [&](const char* attribute) {
    auto value = stringAttribute(attribute, window);
    return value ? normalizedName(*value) : std::string();
  };
  return field(ax::kIdentifier) + "|" + field(ax::kTitle) + "|" + field(ax::kRole) + "|" +
         field(ax::kSubrole);
}

std::vector<AppWindowDescriptor> windowDescriptors(const std::string& appName,
                                                   const Accessibility& accessibility,
                                                   const AppLookup& lookup,
                                                   const WindowServer& windowServer,
                                                   bool inspectTitleBar) {
  auto app = lookup.runningApplication(appName);
  auto pid = lookup.effectivePID(app, appName);
  if (!pid) return {};
  AXElementList windows = eligibleWindowsForApp(accessibility, *pid);
  // Titles are matched to windows by index, so the window list must not be filtered or reordered
  // between this call and the loop.
  std::vector<std::string> titles =
      disambiguatedWindowTitles(windows, appName, windowServer, inspectTitleBar);
  std::vector<AppWindowDescriptor> descriptors;
  for (size_t i = 0; i < windows.size(); ++i) {
    auto number = windowID(windows[i]);
    // Skipping here rather than before the titles are made keeps the indexes aligned.
    if (!number) continue;
    descriptors.push_back(AppWindowDescriptor{*number, titles[i], windowFingerprint(windows[i])});
  }
  return descriptors;
}

}  // namespace tessellon
