// The assistant's panel: the behaviour's window properties on our own panel,
// and the slide between frames on the shared animation clock.
#include "app/permission_assistant_panel.h"

#include "app/permission_card.h"
#include "platform/qt/ui_animations.h"

namespace tessellon {

namespace {
constexpr double kSlideDuration = 0.16;
const char* const kSlideKey = "frame";

double between(double from, double to, double t) { return from + (to - from) * t; }
}  // namespace

TessellonPermissionAssistantPanel::TessellonPermissionAssistantPanel(
    TessellonPermissionAssistantContentView* content)
    : ui::Panel(Rect(0, 0, content->width(), content->height())), content_(content) {
  setOpaque(false);
  setBackgroundColor(QColor(0, 0, 0, 0));
  setLevel(ui::kFloatingLevel);
  setHasShadow(true);
  setHidesOnDeactivate(false);
  setCollectionBehavior(ui::Collection::canJoinAllSpaces | ui::Collection::fullScreenAuxiliary |
                        ui::Collection::stationary | ui::Collection::ignoresCycle);
  setCanBecomeKey(false);
  setCanBecomeMain(false);
  setWindowTitle(QStringLiteral("Tessellon Accessibility Assistant"));
  // The card's rounded layer also gives the panel its shape where nothing
  // draws translucency.
  setContentView(content_);
  frame_ = ui::Panel::frame();
}

TessellonPermissionAssistantPanel::~TessellonPermissionAssistantPanel() {
  ui::AnimationRegistry::shared().removeAll(this);
}

void TessellonPermissionAssistantPanel::setFrame(const Rect& frame, bool animate) {
  frame_ = frame;
  lastAnimated_ = animate;
  auto& animations = ui::AnimationRegistry::shared();
  if (!animate) {
    animations.remove(this, kSlideKey);
    ui::Panel::setFrame(frame);
    return;
  }
  const Rect from = ui::Panel::frame();
  ui::Animation slide;
  slide.duration = kSlideDuration;
  slide.apply = [this, from, frame](double t) {
    ui::Panel::setFrame(
        Rect(between(from.minX(), frame.minX(), t), between(from.minY(), frame.minY(), t),
             between(from.width(), frame.width(), t), between(from.height(), frame.height(), t)));
  };
  animations.add(this, kSlideKey, std::move(slide));
}

}  // namespace tessellon
