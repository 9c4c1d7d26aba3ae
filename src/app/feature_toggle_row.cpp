// The switch row's state, animation and drawing maths.
#include "app/feature_toggle_row.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/status_menu.h"
#include "platform/qt/ui_animations.h"

namespace tessellon {

// Carries a click on the row to one flip of the switch. mouseUp starts a linear progress from 0 to
// 1 in the animation registry; each step stores animProgress_ and asks for a redraw, and the
// completion either flips isOn_ and sends the item's action or, when abandoned, only clears the
// progress. Until then isOn_ keeps its old value while isMovingRight_ holds the new one. Drawing
// is separate: appearance passes a snapshot of the state to featureToggleAppearance, a pure
// function, where this easing is applied to the knob's position alone.
double easeInOutCubic(double t) {
  // The halves meet at 0.5: t 0.25 gives 4 * 0.015625 = 0.0625 and, mirrored, t 0.75 gives 1 -
  // 0.125 / 2 = 0.9375.
  if (t < 0.5) return 4 * t * t * t;
  return 1 - std::pow(-2 * t + 2, 3) / 2;
}

FeatureToggleMenuItemView::FeatureToggleMenuItemView(
    std::string title, std::string icon, bool isOn, const std::shared_ptr<StatusMenuItem>& menuItem,
    double initialWidth)
    : itemTitle(std::move(title)),
      iconName(std::move(icon)),
      isOn_(isOn),
      menuItem_(menuItem),
      frame_(0, 0, initialWidth, kHeight) {}

// The registry knows the row by its raw address, so its entries must go before that address can be
// reused.
FeatureToggleMenuItemView::~FeatureToggleMenuItemView() {
  ui::AnimationRegistry::shared().removeAll(this);
}

void FeatureToggleMenuItemView::setOn(bool on) {
  if (isOn_ == on) return;
  isOn_ = on;
  setNeedsDisplay();
}

void FeatureToggleMenuItemView::setHighlightedByMenu(bool highlighted) {
  if (isHighlightedByMenu_ == highlighted) return;
  isHighlightedByMenu_ = highlighted;
  setNeedsDisplay();
}

void FeatureToggleMenuItemView::setHostHighlighted(bool highlighted) {
  hostHighlighted_ = highlighted;
}

bool FeatureToggleMenuItemView::isHighlightedRow() const {
  return isHovered_ || isPressed_ || isHighlightedByMenu_ || hostHighlighted_;
}

// With a frame of 300, a menu width of 300.6 changes nothing and 302 is taken over; without a menu
// the width stays.
void FeatureToggleMenuItemView::viewWillDraw() {
  auto item = menuItem();
  auto menu = item ? item->menu.lock() : nullptr;
  if (!menu) return;
  const double target = std::max(kMinimumWidth, menu->width());
  if (std::abs(frame_.size.width - target) > 1) frame_.size.width = target;
}

namespace {
// The delegate's highlight call for the row's item (none when leaving).
void tellHighlight(const std::shared_ptr<StatusMenuItem>& item, bool entering) {
  if (!item) return;
  auto menu = item->menu.lock();
  if (!menu || !menu->delegate()) return;
  menu->delegate()->menuWillHighlight(*menu, entering ? item : nullptr);
}
}  // namespace

void FeatureToggleMenuItemView::mouseEntered() {
  isHovered_ = true;
  setNeedsDisplay();
  tellHighlight(menuItem(), true);
}

void FeatureToggleMenuItemView::mouseExited() {
  isHovered_ = false;
  // Forgets the press, so dragging out and back in before the release does not toggle.
  isPressed_ = false;
  setNeedsDisplay();
  tellHighlight(menuItem(), false);
}

void FeatureToggleMenuItemView::mouseDown() {
  isPressed_ = true;
  setNeedsDisplay();
}

void FeatureToggleMenuItemView::mouseUp(Point p) {
  const bool wasPressed = isPressed_;
  isPressed_ = false;
  setNeedsDisplay();
  const Rect bounds(0, 0, frame_.size.width, frame_.size.height);
  const bool inside =
      p.x >= bounds.minX() && p.x <= bounds.maxX() && p.y >= bounds.minY() && p.y <= bounds.maxY();
  if (!inside || !wasPressed) return;
  // A click during the animation is dropped, so each run ends in at most one action.
  if (ui::AnimationRegistry::shared().hasAnimation(this, kAnimationKey)) return;
  startAnimation();
}

void FeatureToggleMenuItemView::startAnimation() {
  isMovingRight_ = !isOn_;
  animProgress_ = 0.0;
  // The progress is linear; the knob's own easing is applied when drawing.
  ui::Animation animation;
  animation.duration = kAnimationDuration;
  animation.fromValue = 0;
  animation.toValue = 1;
  animation.timing = ui::TimingFunction::linear();
  // Weak, so the registry's callbacks neither keep the row alive nor touch it once it is gone. The
  // row must be owned by a shared_ptr, or the lock fails and nothing moves.
  std::weak_ptr<FeatureToggleMenuItemView> weak = weak_from_this();
  animation.apply = [weak](double progress) {
    auto self = weak.lock();
    if (!self) return;
    self->animProgress_ = progress;
    self->setNeedsDisplay();
  };
  animation.completion = [weak](bool finished) {
    auto self = weak.lock();
    if (!self) return;
    if (finished)
      self->finishAnimation();
    else
      self->animProgress_.reset();  // abandoned: no flip, no action
  };
  ui::AnimationRegistry::shared().add(this, kAnimationKey, std::move(animation));
}

// The state is at rest and flipped before the action goes out, so whatever the action reads from
// the row is the new value.
void FeatureToggleMenuItemView::finishAnimation() {
  animProgress_.reset();
  isOn_ = isMovingRight_;
  setNeedsDisplay();
  // Keep the view alive through the action, which rebuilds the menu.
  auto self = shared_from_this();
  auto item = menuItem();
  if (!item) return;
  // The strong pointer keeps this menu alive through the action, so it can still be closed
  // afterwards. It is closed even when the item has no action.
  auto menu = item->menu.lock();
  if (!item->action.empty() && menu && menu->delegate()) menu->delegate()->sendAction(item);
  if (menu) menu->cancelTracking();
}

void FeatureToggleMenuItemView::viewWillMove(bool toWindow) {
  if (!toWindow) ui::AnimationRegistry::shared().remove(this, kAnimationKey);
}

FeatureToggleAppearance FeatureToggleMenuItemView::appearance(
    bool dark, const FeatureToggleSystemColors& colors) const {
  return featureToggleAppearance({frame_.size.width, frame_.size.height, isOn_, isHighlightedRow(),
                                  animProgress_, isMovingRight_},
                                 dark, colors);
}

FeatureToggleAppearance featureToggleAppearance(const FeatureToggleDrawState& state, bool dark,
                                                const FeatureToggleSystemColors& colors) {
  FeatureToggleAppearance a;
  const double h = state.height;
  const double w = state.width;
  const bool animating = state.animProgress.has_value();
  const double t = state.animProgress.value_or(0);
  const bool on = state.isOn;
  const bool movingRight = state.isMovingRight;
  a.highlighted = state.highlighted;

  // Turning on, the icon lights after t 0.45; turning off, it goes out at 0.55, the mirror image
  // in time.
  if (!animating)
    a.iconLit = on;
  else
    a.iconLit = movingRight ? t > 0.45 : t < 0.55;
  if (a.iconLit)
    a.iconColor = tessellonBrandYellow;
  else
    a.iconColor = a.highlighted ? RGBAColor::white(1, 0.85) : colors.grey;
  a.iconRect = Rect(14, (h - 16) / 2, 16, 16);

  if (a.highlighted)
    a.titleColor = RGBAColor::white(1);
  else
    a.titleColor = dark ? RGBAColor::white(1, 0.9) : colors.label;

  a.trackRect = Rect(w - 14 - 28, (h - 16) / 2, 28, 16);
  if (a.highlighted) {
    a.trackColor = dark ? RGBAColor::white(0.18, 0.55) : RGBAColor::white(0.55, 0.5);
  } else if (animating) {
    const double from = movingRight ? 0.28 : 0.34;
    const double to = movingRight ? 0.34 : 0.28;
    const double g = from + (to - from) * t;
    // The dark range 0.28 to 0.34 is mapped onto the light one: g 0.34 gives 0.82 - 0.06 * 1.33 =
    // 0.74, the resting value when on.
    a.trackColor = dark ? RGBAColor::white(g) : RGBAColor::white(0.82 - (g - 0.28) * 1.33);
  } else if (on) {
    a.trackColor = RGBAColor::white(dark ? 0.34 : 0.74);
  } else {
    a.trackColor = RGBAColor::white(dark ? 0.28 : 0.82);
  }

  // Inset 2 plus half of the 12-point knob: in a row 260 wide the track runs from 218 to 246 and
  // the centres are 226 and 238.
  const double left = a.trackRect.minX() + 2 + 6;
  const double right = a.trackRect.maxX() - 2 - 6;
  double centre = 0;
  double knobW = 12;
  double knobH = 12;
  if (!animating) {
    centre = on ? right : left;
    a.knobGrey = on ? 1.0 : (dark ? 0.52 : 0.58);
  } else {
    const double e = easeInOutCubic(t);
    const double from = movingRight ? left : right;
    const double to = movingRight ? right : left;
    centre = from + (to - from) * e;
    // Zero at both ends and 1 halfway, so the knob stretches to 15.6 by 11.1 in mid-travel and
    // lands at 12 by 12.
    const double s = std::sin(std::numbers::pi * t);
    knobW = 12 + 3.6 * s;
    knobH = 12 - 0.9 * s;
    const double greyFrom = movingRight ? 0.52 : 1.0;
    const double greyTo = movingRight ? 1.0 : 0.52;
    a.knobGrey = greyFrom + (greyTo - greyFrom) * t;
  }
  a.knobRect = Rect(centre - knobW / 2, a.trackRect.minY() + (16 - knobH) / 2, knobW, knobH);
  // Grey 1 gives the full 0.35 and 0.8 gives 0.35 * 0.6 = 0.21; at 0.7 or below there is no
  // shadow.
  if (a.knobGrey > 0.7) a.knobShadowAlpha = 0.35 * std::min(1.0, (a.knobGrey - 0.5) / 0.5);
  return a;
}

}  // namespace tessellon
