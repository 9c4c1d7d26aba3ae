// Our own Qt top-level windows and their traits: the Qt flags that go with
// the traits, written once here so that feature code sets the traits and
// never Qt's equivalents, and the hand-over of the native window to the
// platform's own-windows interface.
#pragma once

#include <QWidget>

#include "platform/own_windows.h"

namespace tessellon {

// A frameless tool window; one that is never focused neither accepts the
// focus nor goes through the window manager; a click-through one is
// transparent for input.
Qt::WindowFlags ownWindowFlags(const OwnWindowTraits& traits);

// Gives the not yet shown `window` the flags of its traits, creates its native
// window and sets the traits through the platform's own-windows interface
// (the installed one unless another is given). False when the platform does
// not know the window.
bool applyOwnWindowTraits(QWidget& window, const OwnWindowTraits& traits);
bool applyOwnWindowTraits(QWidget& window, const OwnWindowTraits& traits, OwnWindows& platform);

// The native id that the own-windows interface takes.
inline NativeWindowId nativeWindowId(const QWidget& window) {
  return static_cast<NativeWindowId>(window.winId());
}

}  // namespace tessellon
