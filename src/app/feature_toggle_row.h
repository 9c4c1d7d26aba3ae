// The switch row of the status menu's three feature switches: its state, its
// mouse handling, its 0.18 s knob animation (in the shared animation registry,
// owned by the row under `kAnimationKey`) and what it draws, as data. The
// row never changes a setting itself: at the end of the animation it flips its
// own state, sends its menu item's action and closes the menu. The popup
// window forwards mouse events here and paints `appearance()`. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/geometry.h"
#include "core/rgba_color.h"

namespace tessellon {

class StatusMenuItem;

// Everything one frame of the row draws, in the row's own coordinates
// (origin at its bottom-left, y up).
struct FeatureToggleAppearance {
  bool highlighted = false;
  bool iconLit = false;
  RGBAColor iconColor;   // brand yellow when lit
  Rect iconRect;         // 16 x 16 at x 14
  RGBAColor titleColor;  // white when highlighted, else by appearance
  Rect trackRect;        // 28 x 16, 14 points from the right edge
  RGBAColor trackColor;
  Rect knobRect;
  double knobGrey = 0;
  // The knob's shadow: black at this alpha, offset (0, -0.5), blur 1; 0 for none.
  double knobShadowAlpha = 0;
  bool operator==(const FeatureToggleAppearance&) const = default;
};

// Colours that the drawing takes from the system.
struct FeatureToggleSystemColors {
  RGBAColor grey{0.5, 0.5, 0.5, 1};          // the system grey
  RGBAColor label{0, 0, 0, 0.85};            // the label colour in light appearance
  RGBAColor selection{0.04, 0.39, 0.88, 1};  // the selected-content background
};

// The row's state as far as drawing goes.
struct FeatureToggleDrawState {
  double width = 260;
  double height = 26;
  bool isOn = false;
  bool highlighted = false;
  std::optional<double> animProgress;  // linear, 0 to 1; none at rest
  bool isMovingRight = false;
};

// What a row in that state draws, for a dark or light appearance.
FeatureToggleAppearance featureToggleAppearance(
    const FeatureToggleDrawState& state, bool dark,
    const FeatureToggleSystemColors& colors = FeatureToggleSystemColors{});

class FeatureToggleMenuItemView : public std::enable_shared_from_this<FeatureToggleMenuItemView> {
 public:
  static constexpr double kMinimumWidth = 260;
  static constexpr double kHeight = 26;
  static constexpr double kAnimationDuration = 0.18;
  // The knob animation's key in the animation registry; the row is its owner.
  static constexpr const char* kAnimationKey = "switchKnob";

  FeatureToggleMenuItemView(std::string title, std::string iconName, bool isOn,
                            const std::shared_ptr<StatusMenuItem>& menuItem,
                            double initialWidth = kMinimumWidth);
  ~FeatureToggleMenuItemView();
  FeatureToggleMenuItemView(const FeatureToggleMenuItemView&) = delete;
  FeatureToggleMenuItemView& operator=(const FeatureToggleMenuItemView&) = delete;

  const std::string itemTitle;
  const std::string iconName;

  bool isOn() const { return isOn_; }
  void setOn(bool on);
  bool isHighlightedByMenu() const { return isHighlightedByMenu_; }
  void setHighlightedByMenu(bool highlighted);
  // What the row's host in the menu says of itself; false when it says nothing.
  void setHostHighlighted(bool highlighted);
  bool isHighlightedRow() const;

  std::shared_ptr<StatusMenuItem> menuItem() const { return menuItem_.lock(); }

  // The frame in the menu; only its width follows the menu.
  const Rect& frame() const { return frame_; }
  void setFrameWidth(double width) { frame_.size.width = width; }
  // Before each drawing: the row takes max(260, the menu's width), changed
  // only when it differs by more than 1 point.
  void viewWillDraw();

  // Mouse events; `pointInView` is in the row's own coordinates.
  void mouseEntered();
  void mouseExited();
  void mouseDown();
  void mouseUp(Point pointInView);
  // The row joins a window (true) or leaves it (false: the menu closed or the
  // row was removed), which abandons a running animation without its action.
  void viewWillMove(bool toWindow);

  bool isAnimating() const { return animProgress_.has_value(); }
  std::optional<double> animProgress() const { return animProgress_; }
  bool isMovingRight() const { return isMovingRight_; }

  // What to draw now, for a dark or light appearance.
  FeatureToggleAppearance appearance(
      bool dark, const FeatureToggleSystemColors& colors = FeatureToggleSystemColors{}) const;

  // Called whenever the row needs drawing again.
  void setNeedsDisplayHandler(std::function<void()> handler) { needsDisplay_ = std::move(handler); }

 private:
  void setNeedsDisplay() const {
    if (needsDisplay_) needsDisplay_();
  }
  void startAnimation();
  void finishAnimation();

  bool isOn_;
  std::weak_ptr<StatusMenuItem> menuItem_;
  Rect frame_;
  bool isHovered_ = false;
  bool isPressed_ = false;
  bool isHighlightedByMenu_ = false;
  bool hostHighlighted_ = false;
  std::optional<double> animProgress_;
  bool isMovingRight_ = false;
  std::function<void()> needsDisplay_;
};

// The ease-in-out cubic the knob travels along.
double easeInOutCubic(double t);

}  // namespace tessellon
