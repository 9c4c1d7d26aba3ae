// The accessibility permission assistant: while the process is not trusted it
// opens the settings pane, floats a small instruction panel over the settings
// window (following it every 0.18 s) and, once trust holds, closes itself and
// runs the completion it was given. Where the desktop names what is missing
// instead (X11 without an EWMH window manager), the panel says so in plain
// words and stays up until that is fixed. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "base/geometry.h"
#include "platform/dispatch.h"

namespace tessellon {

class TessellonPermissionAssistantPanel;

// The Privacy & Security, Accessibility pane.
inline constexpr const char* tessellonAccessibilitySettingsURL =
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility";

class TessellonAccessibilityAssistant {
 public:
  static constexpr Size panelSize{560, 118};
  // The seconds between two tracking steps.
  static constexpr double trackingInterval = 0.18;

  TessellonAccessibilityAssistant();
  ~TessellonAccessibilityAssistant();
  TessellonAccessibilityAssistant(const TessellonAccessibilityAssistant&) = delete;
  TessellonAccessibilityAssistant& operator=(const TessellonAccessibilityAssistant&) = delete;

  // Runs `onGranted` at once when trusted and not forced; else shows the
  // panel and tracks until trust holds or the user closes it. A presentation
  // without a completion keeps the stored one.
  void present(bool forceVisible = false, std::function<void()> onGranted = nullptr);
  // Stops tracking, closes the panel and forgets the completion.
  void dismiss();
  // One tracking step.
  void refresh();

  // The panel's frame over the settings window `settingsFrame` inside
  // `visibleFrame` (bottom-left coordinates): centred over the window's part
  // from 190 points right of its left edge, its top 72 points below the
  // window's top, kept 10 points inside the visible frame; a point is
  // `pixelRatio` pixels (see ui::pixelRatioAt), as in the panel's content.
  static Rect panelFrame(const Rect& settingsFrame, const Rect& visibleFrame, Size size = panelSize,
                         double pixelRatio = 1);

  // The panel while one is built.
  TessellonPermissionAssistantPanel* window() const { return panel_.get(); }
  bool isTracking() const { return trackingTimer_ != nullptr; }
  bool hasCompletion() const { return static_cast<bool>(onGranted_); }
  bool forceVisible() const { return forceVisible_; }

 private:
  void startTracking();
  void makePanel();

  // The panel goes through Qt's deferred deletion: its close button may be
  // what dismissed it.
  struct PanelDeleter {
    void operator()(TessellonPermissionAssistantPanel* panel) const;
  };
  std::unique_ptr<TessellonPermissionAssistantPanel, PanelDeleter> panel_;
  RepeatingTimerPtr trackingTimer_;
  std::function<void()> onGranted_;
  bool forceVisible_ = false;
  // Held weakly by the timer and the panel's close button.
  std::shared_ptr<TessellonAccessibilityAssistant*> self_;
};

}  // namespace tessellon
