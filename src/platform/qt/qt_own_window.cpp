#include "platform/qt/qt_own_window.h"

namespace tessellon {

Qt::WindowFlags ownWindowFlags(const OwnWindowTraits& traits) {
  Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
  if (traits.neverFocused) flags |= Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint;
  if (traits.clickThrough) flags |= Qt::WindowTransparentForInput;
  return flags;
}

bool applyOwnWindowTraits(QWidget& window, const OwnWindowTraits& traits) {
  return applyOwnWindowTraits(window, traits, ownWindows());
}

bool applyOwnWindowTraits(QWidget& window, const OwnWindowTraits& traits, OwnWindows& platform) {
  window.setWindowFlags(ownWindowFlags(traits));
  window.setAttribute(Qt::WA_ShowWithoutActivating, traits.neverFocused);
  return platform.setTraits(nativeWindowId(window), traits);
}

}  // namespace tessellon
