// Self-test checks of the accessibility permission assistant: the pane its
// onboarding opens and where its panel goes over a settings window of
// (100, 80, 1000, 700) on a visible frame of (0, 0, 1200, 800). Frames are
// computed only: no window shows and no pane opens.
#include <string>

#include "app/permission_assistant.h"
#include "selftest/self_test_checks.h"

namespace tessellon {

void runPermissionAssistantChecks(SelfTestRun& run) {
  const Rect settingsFrame{100, 80, 1000, 700};
  const Rect visibleFrame{0, 0, 1200, 800};
  const Rect panel = TessellonAccessibilityAssistant::panelFrame(settingsFrame, visibleFrame);

  run.check(
      [] {
        return std::string(tessellonAccessibilitySettingsURL).find("Privacy_Accessibility") !=
               std::string::npos;
      },
      "Accessibility onboarding must open the correct System Settings privacy pane");
  run.check([&] { return panel.minX() >= 10; },
            "Accessibility helper must remain inside the visible screen horizontally");
  run.check([&] { return panel.minY() >= 10; },
            "Accessibility helper must remain inside the visible screen vertically");
  run.check([&] { return panel.maxX() <= 1190; },
            "Accessibility helper must clamp to the screen's right edge");
  run.check([&] { return panel.maxY() <= 790; },
            "Accessibility helper must clamp to the screen's top edge");
  run.check([&] { return panel.midY() > 430; },
            "Accessibility helper must leave the lower app list visible for stale-entry removal");
}

}  // namespace tessellon
