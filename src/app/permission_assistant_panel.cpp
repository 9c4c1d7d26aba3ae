// The assistant's panel: our own window traits, the frame in the program's
// coordinates mapped to Qt's, and the rounded shape that also holds where no
// compositor draws translucency.
#include "app/permission_assistant_panel.h"

#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRegion>
#include <cmath>

#include "app/permission_card.h"
#include "platform/qt/qt_own_window.h"
#include "platform/screens.h"

namespace tessellon {

TessellonPermissionAssistantPanel::TessellonPermissionAssistantPanel(
    TessellonPermissionAssistantContentView* content)
    : content_(content) {
  traits_.level = kFloatingWindowLevel;
  traits_.onAllDesktops = true;
  traits_.skipsTaskbarAndPager = true;
  traits_.neverFocused = true;
  traits_.clickThrough = false;
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QStringLiteral("Tessellon Accessibility Assistant"));
  content_->setParent(this);
  content_->move(0, 0);
  resize(content_->size());
  // Rounded corners by shape, so that no black corners show without a compositor.
  QPainterPath outline;
  outline.addRoundedRect(QRectF(content_->rect()), 17, 17);
  setMask(QRegion(outline.toFillPolygon().toPolygon()));
  applyOwnWindowTraits(*this, traits_);
}

QRect TessellonPermissionAssistantPanel::qtGeometry(const Rect& frame) const {
  const auto all = screens().screens();
  const double primaryTop = all.empty() ? frame.maxY() : all.front().frame.maxY();
  return QRect(static_cast<int>(std::lround(frame.minX())),
               static_cast<int>(std::lround(primaryTop - frame.maxY())),
               static_cast<int>(std::lround(frame.width())),
               static_cast<int>(std::lround(frame.height())));
}

void TessellonPermissionAssistantPanel::setFrame(const Rect& frame, bool animate) {
  frame_ = frame;
  lastAnimated_ = animate;
  const QRect target = qtGeometry(frame);
  if (!animate) {
    setGeometry(target);
    return;
  }
  auto* slide = new QPropertyAnimation(this, "geometry", this);
  slide->setDuration(160);
  slide->setEndValue(target);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void TessellonPermissionAssistantPanel::orderFront() {
  if (!isVisible()) show();
  raise();
  ownWindows().orderFront(nativeWindowId(*this));
}

void TessellonPermissionAssistantPanel::orderOut() { hide(); }

}  // namespace tessellon
