// Self-test checks of where the tooltip goes over a hovered icon and of the
// window levels of the bars and the Navigator. Nothing is shown: frames are
// computed only.
#include <cmath>

#include "app/tooltip_window.h"
#include "overlay/window_overlay_panel.h"
#include "platform/qt/ui_types.h"
#include "selftest/self_test_checks.h"

namespace tessellon {

void runTooltipAndLevelChecks(SelfTestRun& run) {
  const Size tooltipSize = CustomTooltipWindow::contentSize(QStringLiteral("Sticky Windows"),
                                                            CustomTooltipWindow::font());
  const Rect hoveredIcon(400, 100, 32, 32);
  const Rect bounds(0, 0, 1000, 800);
  const Rect tooltip = CustomTooltipWindow::frame(tooltipSize, hoveredIcon, bounds);

  run.check([&] { return tooltip.minY() > hoveredIcon.maxY(); },
            "Navigator tooltips must appear above their hovered icon");
  run.check([&] { return std::abs(tooltip.midX() - hoveredIcon.midX()) < 0.5; },
            "Navigator tooltips must center over their hovered icon");

  run.check([] { return WindowOverlayPanel::overlayWindowLevel == 0; },
            "Tesstrips must share the normal window layer with their attached windows");
  run.check([] { return WindowOverlayPanel::overlayWindowLevel < ui::kStatusLevel; },
            "Navigator HUD must remain above Tesstrips");
}

}  // namespace tessellon
