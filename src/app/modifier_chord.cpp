// The Navigator's modifier chord: held for a quarter second it opens the
// Navigator unpinned, released it commits what the Navigator shows. A chord
// hot key used meanwhile keeps the Navigator closed for that hold.
#include "app/shell.h"
#include "core/tessellon_manager.h"
#include "model/navigator_shortcut_preset.h"
#include "navigator/navigator.h"
#include "platform/dispatch.h"
#include "platform/keys.h"

namespace tessellon {
namespace {

constexpr double kChordHoldDelay = 0.25;
// Control, option, command, shift and function take part; caps lock never does.
constexpr uint64_t kChordModifierMask = keys::kShortcutModifierMask | keys::kModifierFunction;

}  // namespace

void Shell::installModifierHUDMonitor() {
  if (!chord_.modifierFlagMonitors.empty()) return;
  const EventMask mask = eventMaskBit(EventType::flagsChanged);
  std::weak_ptr<bool> alive = alive_;
  auto global = events().addGlobalMonitor(mask, [this, alive](const InputEvent& event) {
    if (!alive.expired()) handleNavigationModifierFlags(event.modifierFlags);
  });
  if (global) chord_.modifierFlagMonitors.push_back(global);
  auto local = events().addLocalMonitor(
      mask, [this, alive](const InputEvent& event) -> std::optional<InputEvent> {
        if (!alive.expired()) handleNavigationModifierFlags(event.modifierFlags);
        return event;
      });
  if (local) chord_.modifierFlagMonitors.push_back(local);
}

void Shell::endNavigationChordHold() {
  if (chord_.modifierHUDWorkItem) chord_.modifierHUDWorkItem->cancel();
  chord_.modifierHUDWorkItem.reset();
  chord_.isNavigationChordHeld = false;
  Navigator& navigator = manager_.navigator();
  if (navigator.isPresented() && !navigator.isPinned()) navigator.commitAndHide();
  chord_.navigationChordHandledQuickly = false;
}

void Shell::handleNavigationModifierFlags(uint64_t flags) {
  if (!isLayoutNavigatorEnabled()) return;
  // Every monitor and the tap call on the main queue already.
  const uint64_t chord = flags & keys::kDeviceIndependentModifierMask & kChordModifierMask;
  const bool held = chord == modifierFlags(currentNavigatorShortcutPreset());
  if (!held) {
    endNavigationChordHold();
    return;
  }
  // A repeated report of the same hold never restarts the delay.
  if (chord_.isNavigationChordHeld) return;
  chord_.isNavigationChordHeld = true;
  chord_.navigationChordHandledQuickly = false;
  if (chord_.modifierHUDWorkItem) chord_.modifierHUDWorkItem->cancel();
  std::weak_ptr<bool> alive = alive_;
  chord_.modifierHUDWorkItem = mainQueue().asyncAfter(kChordHoldDelay, [this, alive] {
    if (alive.expired()) return;
    if (chord_.isNavigationChordHeld && !chord_.navigationChordHandledQuickly)
      manager_.navigator().present(false);
  });
}

}  // namespace tessellon
