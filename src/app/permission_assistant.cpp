// The permission assistant's presentation, tracking and dismissal.
#include "app/permission_assistant.h"

#include <QApplication>
#include <QIcon>
#include <algorithm>

#include "app/permission_assistant_panel.h"
#include "app/permission_card.h"
#include "app/settings_window_locator.h"
#include "app/shell.h"
#include "app/status_item.h"
#include "base/log.h"
#include "platform/ax.h"
#include "platform/qt/qt_coordinates.h"
#include "platform/workspace.h"

namespace tessellon {

void TessellonAccessibilityAssistant::PanelDeleter::operator()(
    TessellonPermissionAssistantPanel* panel) const {
  // Resetting panel_ empties the pointer at once, while the widget lives on until Qt's event loop
  // handles the deletion.
  panel->deleteLater();
}

// self_ owns only a small cell holding this pointer, not the assistant. Callbacks that lock a weak
// copy learn from it whether the assistant still exists.
TessellonAccessibilityAssistant::TessellonAccessibilityAssistant()
    : self_(std::make_shared<TessellonAccessibilityAssistant*>(this)) {}

TessellonAccessibilityAssistant::~TessellonAccessibilityAssistant() {
  if (trackingTimer_) trackingTimer_->invalidate();
  // Hidden here because the deferred deletion would otherwise leave it on screen for a while.
  if (panel_) panel_->orderOut();
}

// With a settings window at (100, 100) of 900 by 700, a 1440 by 900 visible frame at the origin
// and ratio 1, left is 290 and 710 is available, so x is 290 + 75 = 365 and y is 800 - 118 - 72 =
// 610. Both lie within the limits and stay as they are.
Rect TessellonAccessibilityAssistant::panelFrame(const Rect& settingsFrame,
                                                 const Rect& visibleFrame, Size size,
                                                 double pixelRatio) {
  const Rect& s = settingsFrame;
  const Rect& v = visibleFrame;
  const double sidebar = 190 * pixelRatio, top = 72 * pixelRatio, margin = 10 * pixelRatio;
  // A window narrower than the sidebar leaves no available width; the panel is then centred on its
  // right edge before the limits apply.
  const double left = std::min(s.maxX(), s.minX() + sidebar);
  const double available = std::max(0.0, s.maxX() - left);
  double x = left + (available - size.width) / 2;
  double y = s.maxY() - size.height - top;
  const double lowerX = v.minX() + margin;
  // When the visible frame is too narrow the lower limit wins: at 500 wide the upper one would be
  // -70, so x is 10 and the panel runs over on the right.
  const double upperX = std::max(lowerX, v.maxX() - size.width - margin);
  x = std::min(std::max(x, lowerX), upperX);
  const double lowerY = v.minY() + margin;
  const double upperY = std::max(lowerY, v.maxY() - size.height - margin);
  y = std::min(std::max(y, lowerY), upperY);
  return Rect{x, y, size.width, size.height};
}

void TessellonAccessibilityAssistant::present(bool forceVisible, std::function<void()> onGranted) {
  if (accessibility().isProcessTrusted() && !forceVisible) {
    if (onGranted) onGranted();
    return;
  }
  forceVisible_ = forceVisible;
  if (onGranted) onGranted_ = std::move(onGranted);
  if (!panel_) makePanel();
  const bool opened = workspace().openURL(tessellonAccessibilitySettingsURL);
  // X11 has no such pane; what is missing instead is said on the panel and here.
  if (const std::string missing = accessibility().missingTrustReason(); !opened && !missing.empty())
    logLine(missing);
  // Tracking starts before the first step, because that step may dismiss() and has to find the
  // timer to stop it.
  startTracking();
  refresh();
}

void TessellonAccessibilityAssistant::startTracking() {
  if (trackingTimer_) trackingTimer_->invalidate();
  std::weak_ptr<TessellonAccessibilityAssistant*> weak = self_;
  trackingTimer_ = mainQueue().scheduleRepeating(trackingInterval, 0.03, [weak] {
    if (auto self = weak.lock()) (*self)->refresh();
  });
}

void TessellonAccessibilityAssistant::refresh() {
  const bool trusted = accessibility().isProcessTrusted();
  // A forced panel stays up although trust holds; it goes when dismiss() is called.
  if (trusted && !forceVisible_) {
    // Cleared by dismiss() before it runs, so it can never run twice.
    auto completion = std::move(onGranted_);
    // Dismissed before the completion runs, so a completion that presents the assistant again does
    // not have its new state wiped.
    dismiss();
    if (completion) completion();
    return;
  }
  const std::string missing = trusted ? std::string() : accessibility().missingTrustReason();
  auto snapshot = TessellonSettingsWindowLocator::frontmostWindow();
  if (!snapshot) {
    // Where the desktop names what is missing there is no settings window to
    // wait for: the panel shows at the fallback place, as a forced one does.
    if (!forceVisible_ && missing.empty()) {
      // Only hidden: the timer runs on, and a later step brings the panel back once a settings
      // window is found.
      if (panel_) panel_->orderOut();
      return;
    }
    snapshot = TessellonSettingsWindowLocator::fallbackWindow();
  }
  if (!panel_) return;
  panel_->content()->setMissingRequirement(missing);
  // The panel's layout is in Qt's points; its frame is in pixels.
  const Rect& visible = snapshot->visibleFrame;
  // At a ratio of 2 the 560 by 118 panel takes 1120 by 236 pixels, and the offsets in panelFrame()
  // double with it.
  const double ratio = ui::pixelRatioAt(visible);
  const Rect target = panelFrame(snapshot->frame, visible,
                                 Size{panelSize.width * ratio, panelSize.height * ratio}, ratio);
  // An unchanged target is skipped, so a step does not start a new slide each time. A panel not
  // yet shown is placed directly instead of sliding in.
  if (!(panel_->frame() == target)) panel_->setFrame(target, panel_->isShown());
  panel_->orderFrontRegardless();
}

// Works in any state, with or without a panel or timer. Clearing the timer pointer is also what
// makes isTracking() false.
void TessellonAccessibilityAssistant::dismiss() {
  if (trackingTimer_) trackingTimer_->invalidate();
  trackingTimer_.reset();
  if (panel_) {
    panel_->orderOut();
    panel_->close();
    panel_.reset();
  }
  onGranted_ = nullptr;
  forceVisible_ = false;
}

void TessellonAccessibilityAssistant::makePanel() {
  // Widgets need the application object; without one (tests of other
  // features) the assistant tracks without a panel.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  const QUrl appURL = QUrl::fromLocalFile(QCoreApplication::applicationFilePath());
  const QPixmap icon = tessellonIcon().pixmap(48, 48);
  std::weak_ptr<TessellonAccessibilityAssistant*> weak = self_;
  auto* content = new TessellonPermissionAssistantContentView(
      appURL, icon,
      [weak] {
        // The panel can outlive the assistant through its deferred deletion, so a late click finds
        // the weak pointer expired and does nothing.
        if (auto self = weak.lock()) (*self)->dismiss();
      },
      [] { workspace().openURL(tessellonAccessibilitySettingsURL); });
  panel_.reset(new TessellonPermissionAssistantPanel(content));
}

// ---- The shell's entry ---------------------------------------------------------

TessellonAccessibilityAssistant& Shell::accessibilityAssistant() {
  // Built on first use and then kept, so later presentations share its panel, timer and stored
  // completion.
  if (!assistant_) assistant_ = std::make_shared<TessellonAccessibilityAssistant>();
  return *assistant_;
}

void Shell::presentAccessibilityAssistant(bool forceVisible,
                                          const std::function<void()>& onGranted) {
  accessibilityAssistant().present(forceVisible, onGranted);
}

}  // namespace tessellon
