// The check groups of the self-test, in the order the run calls them.
#pragma once

#include "model/window_group.h"
#include "selftest/self_test.h"

namespace tessellon {
class SimDesktop;
}

namespace tessellon {

// The layout data model on its own: value types only, no manager, no domain.
void runLayoutModelChecks(SelfTestRun& run);

// Window geometry on the central manager: screens, minimum sizes, constrained
// slots, browsers, the empty-name process id and custom-group overflow.
void runWindowGeometryChecks(SelfTestRun& run);

// Slot-name matching, the layout chosen on activation, the stacked slot's
// fallback window and the activation request.
void runAppMatchingChecks(SelfTestRun& run, SimDesktop& desktop);

// Tooltip placement over a hovered icon.
void runTooltipPlacementChecks(SelfTestRun& run);
// The window levels of the bars and the Navigator.
void runWindowLevelChecks(SelfTestRun& run);
// The permission assistant: the pane it opens and its panel's place over a
// settings window.
void runPermissionAssistantChecks(SelfTestRun& run);

// Layout shortcuts: menu text, matching, Carbon masks, coding, the Navigator
// and layout-shortcut switches and the stored shortcut table.
void runLayoutShortcutChecks(SelfTestRun& run);

// The status menu's switch rows and the Anchor Apps switch's persistence.
void runStatusMenuSwitchChecks(SelfTestRun& run);

// The custom window group of the layout-model checks (2 x 2, one sub-slot two
// rows high), which the overflow and tiling checks use again.
const WindowGroupConfiguration& selfTestCustomWindowGroup();

}  // namespace tessellon
