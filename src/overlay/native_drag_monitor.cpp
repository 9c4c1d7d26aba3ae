// The session event tap. Key presses and modifier changes seen here reach the
// shell's shortcut and chord handling whichever application has the focus.
#include "app/shell.h"
#include "core/tessellon_manager.h"
#include "overlay/overlay_bars.h"
#include "platform/keys.h"

namespace tessellon {

void OverlayBars::installNativeDragMonitor() {
  // A stored tap or fallback monitor counts as installed, so calling this again does not register
  // a second handler for the same events.
  if (state_.nativeDragEventTap || !state_.nativeDragEventMonitors.empty()) return;
  const EventMask mask = eventMaskBit(EventType::leftMouseDown) |
                         eventMaskBit(EventType::leftMouseDragged) |
                         eventMaskBit(EventType::leftMouseUp) |
                         eventMaskBit(EventType::flagsChanged) | eventMaskBit(EventType::keyDown);
  // The callback holds a bare this pointer, so these bars must outlive the tap.
  auto callback = [this](const InputEvent& event) { return nativeDragEventTapCallback(event); };
  EventHandlerRef tap = events().createEventTap(mask, EventTapOption::filtering, callback);
  // Under a listen-only tap a shortcut still runs, but its key press also reaches the focused
  // application.
  if (!tap) tap = events().createEventTap(mask, EventTapOption::listenOnly, callback);
  if (tap) {
    state_.nativeDragEventTap = tap;
    state_.nativeDragEventTapSource = tap;
    events().setEventTapEnabled(tap, true);
    return;
  }
  // The fallback mask has no flagsChanged or keyDown, so without a tap no shortcut or chord
  // reaches the shell from here.
  const EventMask mouse = eventMaskBit(EventType::leftMouseDown) |
                          eventMaskBit(EventType::leftMouseDragged) |
                          eventMaskBit(EventType::leftMouseUp);
  auto forward = [this](const InputEvent& event) {
    handleNativeDragEvent(event.type, events().mouseLocation());
  };
  if (auto global = events().addGlobalMonitor(mouse, forward))
    state_.nativeDragEventMonitors.push_back(global);
  // Hands the event back unchanged, because a local monitor that returns nothing swallows it.
  auto local = events().addLocalMonitor(mouse, [forward](const InputEvent& event) {
    forward(event);
    return std::optional<InputEvent>(event);
  });
  if (local) state_.nativeDragEventMonitors.push_back(local);
}

bool OverlayBars::nativeDragEventTapCallback(const InputEvent& event) {
  switch (event.type) {
    case EventType::flagsChanged: {
      // Only the four chord modifiers travel on; never caps lock or function.
      manager_.shell().handleNavigationModifierFlags(event.modifierFlags &
                                                     keys::kShortcutModifierMask);
      return true;
    }
    case EventType::keyDown:
      // Negated because the two results run opposite ways: a key the shell handled gives true, and
      // the tap needs false to remove it.
      return !manager_.shell().handleGlobalKeyDown(event);
    default:
      handleNativeDragEvent(event.type, event.location);
      return true;
  }
}

void OverlayBars::handleNativeDragEvent(EventType type, Point /*mouseLocation*/) {
  // These notices mean the system has switched the tap off, and key presses stop until it is
  // enabled again. They arrive through the callback's default branch.
  if (type == EventType::tapDisabledByTimeout || type == EventType::tapDisabledByUserInput) {
    if (state_.nativeDragEventTap) events().setEventTapEnabled(state_.nativeDragEventTap, true);
    return;
  }
}

}  // namespace tessellon
