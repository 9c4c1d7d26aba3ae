// Global hot keys: one handler for every registered key, the Navigator's
// chord and plain keys, and the dispatcher that sends each press to its action.
#include <array>
#include <utility>

#include "app/entry.h"
#include "app/shell.h"
#include "base/log.h"
#include "core/layout_store.h"
#include "core/settings_catalog.h"
#include "core/tessellon_manager.h"
#include "model/navigator_shortcut_preset.h"
#include "navigator/navigator.h"
#include "platform/hotkeys.h"
#include "platform/keys.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

using namespace keys;

// Keeps the program's global keys registered and turns a press into its action. Registered keys
// are held in hotKeyRefs_, and one installed handler passes a press's id to handleGlobalHotkey.
// That tries the expand and contract keys first, then the layouts' ids, then the Navigator's keys
// while it is shown, and last the chord keys as quick steps while it is closed. Navigator keys
// must be registered before the layouts' keys, because a layout is refused a key that the
// Navigator holds at that moment. The plain keys are registered apart from the chord and are meant
// only for an open Navigator.
HotKeyRef registerKey(uint16_t keyCode, uint32_t carbonModifiers, uint32_t id) {
  return hotKeys().registerHotKey(keyCode, carbonModifiers, HotKeyID{kHotKeySignature, id}).ref;
}

// Clearing the reference makes a second call do nothing and marks the key as not held.
void unregister(CarbonHotKeyRef& ref) {
  if (ref) hotKeys().unregisterHotKey(ref);
  ref = {};
}

// The Navigator's chord keys: where each one's hot key is kept, its key, id and name.
struct NavigatorKey {
  // A pointer to member, so one table serves to register, look up and unregister the chord keys.
  CarbonHotKeyRef HotKeyState::*ref;
  uint16_t keyCode;
  uint32_t id;
  const char* name;
};
// A new key needs a row here, a case in handleGlobalHotkey and an id inside the range checked
// there.
constexpr NavigatorKey kNavigatorKeys[] = {
    {&HotKeyState::upHotKeyRef, kVK_UpArrow, kHotKeyNavigatorUp, "Up"},
    {&HotKeyState::downHotKeyRef, kVK_DownArrow, kHotKeyNavigatorDown, "Down"},
    {&HotKeyState::leftHotKeyRef, kVK_LeftArrow, kHotKeyNavigatorLeft, "Left"},
    {&HotKeyState::rightHotKeyRef, kVK_RightArrow, kHotKeyNavigatorRight, "Right"},
    {&HotKeyState::tabHotKeyRef, kVK_Tab, kHotKeyNavigatorTab, "Tab"},
    {&HotKeyState::escapeHotKeyRef, kVK_Escape, kHotKeyNavigatorEscape, "Escape"},
    {&HotKeyState::refreshHotKeyRef, kVK_Return, kHotKeyNavigatorReturn, "Return"},
    {&HotKeyState::refreshKeypadHotKeyRef, kVK_ANSI_KeypadEnter, kHotKeyNavigatorEnter,
     "Keypad Enter"},
};

}  // namespace

bool Shell::isLayoutNavigatorEnabled() const {
  return settings::enableLayoutNavigator.read(*defaults);
}

void Shell::setLayoutNavigatorEnabled(bool enabled) {
  // Stored first, as registerNavigatorHotkeys reads the switch back and registers nothing while it
  // is off.
  defaults->set(settings::enableLayoutNavigator.key, enabled);
  updateNotchTriggerMonitoring();
  // The layouts' keys follow: a layout given a Navigator key gets it back
  // while the Navigator is off, and gives it up when the Navigator comes on.
  unregisterLayoutHotkeys();
  if (enabled) {
    registerNavigatorHotkeys();
  } else {
    unregisterNavigatorHotkeys();
    // A hold in progress ends here: its pending open goes, and its release,
    // which is not heard while the switch is off, is not waited for.
    endNavigationChordHold();
  }
  // Comes last: ownKeyOf judges by the Navigator keys held at this moment.
  registerLayoutHotkeys();
  buildMenu();
}

void Shell::setupGlobalHotkeys() {
  // Always reported handled; a press whose identity cannot be read is ignored.
  hotKeys().installHandler([this, alive = std::weak_ptr<bool>(alive_)](const HotKeyEvent& event) {
    // The weak flag is tested before the shell is touched, since the handler may outlive it.
    if (!alive.expired() && event.id) handleGlobalHotkey(event.id->id);
    return kHotKeyNoErr;
  });
  registerNavigatorHotkeys();
  registerWindowExpandThenLayoutHotkeys();
}

CarbonHotKeyRef Shell::registerHotKeyOrLog(uint16_t keyCode, uint32_t carbonModifiers, uint32_t id,
                                           const std::string& what) {
  const HotKeyRegistration registration =
      hotKeys().registerHotKey(keyCode, carbonModifiers, HotKeyID{kHotKeySignature, id});
  if (registration.status == kHotKeyNoErr && registration.ref) return registration.ref;
  logLine("Failed to register Carbon hotkey for " + what +
          " (status: " + std::to_string(registration.status) + ")");
  return {};
}

void Shell::registerNavigatorHotkeys() {
  // Drops the keys of the previous chord, whose references would otherwise be overwritten and
  // could no longer be unregistered.
  unregisterNavigatorHotkeys();
  if (!isLayoutNavigatorEnabled()) return;
  const NavigatorShortcutPreset preset = currentNavigatorShortcutPreset();
  const uint32_t mask = carbonModifiers(preset);
  const std::string chord(title(preset));
  // A key another client holds, or a chord X11 cannot grab (the function
  // key), is named in the log; the others still work.
  bool allRegistered = true;
  for (const NavigatorKey& key : kNavigatorKeys) {
    CarbonHotKeyRef& ref = hotKeyRefs_.*key.ref;
    ref = registerHotKeyOrLog(key.keyCode, mask, key.id,
                              "Navigator key '" + chord + " + " + key.name + "'");
    allRegistered = allRegistered && ref;
  }
  if (allRegistered) logLine("Navigator hotkeys registered for " + chord + ".");
}

// Goes by what is registered, not by the table: a chord key whose registration failed has an empty
// reference and stays free for a layout. The mask must be equal, so an extra modifier makes
// another key.
bool Shell::navigatorHotKeyHolds(uint16_t keyCode, uint32_t carbonModifiers) const {
  if (carbonModifiers != tessellon::carbonModifiers(currentNavigatorShortcutPreset())) return false;
  for (const NavigatorKey& key : kNavigatorKeys)
    if (key.keyCode == keyCode && hotKeyRefs_.*key.ref) return true;
  return false;
}

// Plain keys go too, so nothing of the Navigator stays registered.
void Shell::unregisterNavigatorHotkeys() {
  unregisterHUDActivePlainHotkeys();
  for (const NavigatorKey& key : kNavigatorKeys) unregister(hotKeyRefs_.*key.ref);
}

void Shell::registerHUDActivePlainHotkeys() {
  unregisterHUDActivePlainHotkeys();
  // The old ones are already gone here, so with the Navigator off or in a self-test run no bare
  // key is held.
  if (!isLayoutNavigatorEnabled() || wantsSelfTest(processArguments())) return;
  HotKeyState& h = hotKeyRefs_;
  h.hudPlainUpHotKeyRef = registerKey(kVK_UpArrow, 0, kHotKeyPlainUp);
  h.hudPlainDownHotKeyRef = registerKey(kVK_DownArrow, 0, kHotKeyPlainDown);
  h.hudPlainReturnHotKeyRef = registerKey(kVK_Return, 0, kHotKeyPlainReturn);
  h.hudPlainEnterHotKeyRef = registerKey(kVK_ANSI_KeypadEnter, 0, kHotKeyPlainEnter);
  h.hudPlainLeftHotKeyRef = registerKey(kVK_LeftArrow, 0, kHotKeyPlainLeft);
  h.hudPlainRightHotKeyRef = registerKey(kVK_RightArrow, 0, kHotKeyPlainRight);
  h.hudPlainTabHotKeyRef = registerKey(kVK_Tab, 0, kHotKeyPlainTab);
  h.hudPlainEscapeHotKeyRef = registerKey(kVK_Escape, 0, kHotKeyPlainEscape);
}

// The list must name every field that registerHUDActivePlainHotkeys fills; one left out would keep
// its bare key from other programs.
void Shell::unregisterHUDActivePlainHotkeys() {
  HotKeyState& h = hotKeyRefs_;
  for (CarbonHotKeyRef* ref :
       {&h.hudPlainUpHotKeyRef, &h.hudPlainDownHotKeyRef, &h.hudPlainLeftHotKeyRef,
        &h.hudPlainRightHotKeyRef, &h.hudPlainTabHotKeyRef, &h.hudPlainEscapeHotKeyRef,
        &h.hudPlainReturnHotKeyRef, &h.hudPlainEnterHotKeyRef})
    unregister(*ref);
}

void Shell::handleGlobalHotkey(uint32_t id) {
  WindowLayout& windows = manager_.windows();
  Navigator& navigator = manager_.navigator();
  if (id == kHotKeyExpand || id == kHotKeyExpandTwin) {
    if (isWindowExpandEnabled()) windows.expandFocusedOrActiveSlotWindow(true);
    return;
  }
  if (id == kHotKeyContract || id == kHotKeyContractTwin) {
    // Through the time guard, as the same press can also arrive by the key-down monitors.
    if (isWindowExpandEnabled()) contractExpandedWindowOnce();
    return;
  }
  if (auto it = hotKeyRefs_.layoutHotKeyLayoutIDs.find(id);
      it != hotKeyRefs_.layoutHotKeyLayoutIDs.end()) {
    // A copy, because registering the layout keys anew clears the map this iterator points into.
    const std::string layoutId = it->second;
    logLine("Carbon hotkey triggered switch to layout: " + layoutId);
    if (navigator.isPresented()) navigator.commitAndHide();
    windows.selectAndScheduleLayout(layoutId);
    return;
  }
  if (navigator.isPresented()) {
    navigator.noteCarbonHUDKeyHandled();
    switch (id) {
      case kHotKeyNavigatorUp:
      case kHotKeyPlainUp:
        navigator.cycleLayout(-1, true);
        break;
      case kHotKeyNavigatorDown:
      case kHotKeyPlainDown:
        navigator.cycleLayout(1, true);
        break;
      case kHotKeyNavigatorLeft:
      case kHotKeyPlainLeft:
        navigator.cycleWindow(-1);
        break;
      case kHotKeyNavigatorRight:
      case kHotKeyPlainRight:
        navigator.cycleWindow(1);
        break;
      case kHotKeyNavigatorTab:
      case kHotKeyPlainTab:
        navigator.cycleAppGroup();
        break;
      case kHotKeyNavigatorEscape:
      case kHotKeyPlainEscape:
        navigator.cancelAndHide();
        // The modifiers may still be down after Escape; this keeps the hold from opening the
        // Navigator again.
        chord_.navigationChordHandledQuickly = true;
        break;
      case kHotKeyNavigatorReturn:
      case kHotKeyNavigatorEnter:
      case kHotKeyPlainReturn:
      case kHotKeyPlainEnter:
        navigator.commitAndHide();
        break;
      default:
        break;
    }
    return;
  }
  // Reached only while the Navigator is closed. The press is not acted on, and dropping the keys
  // returns them to other programs from the next press on.
  if (id >= kHotKeyPlainUp && id <= kHotKeyPlainEscape) {
    // A plain key left registered after the Navigator closed.
    unregisterHUDActivePlainHotkeys();
    return;
  }
  // Other ids end here, before the chord's state is touched.
  if (id < kHotKeyNavigatorUp || id > kHotKeyNavigatorEscape) return;

  // The chord was used for a quick step: the Navigator stays closed for this hold.
  chord_.navigationChordHandledQuickly = true;
  // An open still waiting to run is called off; there may be none.
  if (chord_.modifierHUDWorkItem) chord_.modifierHUDWorkItem->cancel();
  chord_.modifierHUDWorkItem.reset();
  switch (id) {
    case kHotKeyNavigatorReturn:
    case kHotKeyNavigatorEnter:
      logLine("Hotkey triggered refresh layout");
      windows.triggerSnapGrid();
      break;
    case kHotKeyNavigatorLeft:
      windows.cycleWindowInFocusedGroup(-1);
      break;
    case kHotKeyNavigatorRight:
      windows.cycleWindowInFocusedGroup(1);
      break;
    case kHotKeyNavigatorUp:
    case kHotKeyNavigatorDown:
      stepThroughSavedLayouts(id);
      break;
    default:
      break;
  }
}

void Shell::stepThroughSavedLayouts(uint32_t id) {
  const auto layouts = manager_.layouts().getSavedLayouts();
  if (layouts.empty()) return;
  const auto count = static_cast<int64_t>(layouts.size());
  const std::string active = manager_.layouts().getActiveLayoutId();
  // The start used when the active layout is not in the list: with three layouts Up goes from 0 to
  // 2, the last, and Down from 2 to 0, the first. An active layout at either end wraps the same
  // way, and a single layout is chosen again.
  int64_t index = id == kHotKeyNavigatorUp ? 0 : count - 1;
  for (int64_t i = 0; i < count; ++i) {
    if (layouts[static_cast<size_t>(i)].id == active) {
      index = i;
      break;
    }
  }
  if (id == kHotKeyNavigatorUp)
    index = index == 0 ? count - 1 : index - 1;
  else
    index = index == count - 1 ? 0 : index + 1;
  const NamedLayout& chosen = layouts[static_cast<size_t>(index)];
  logLine("Hotkey triggered switch to layout: " + chosen.name);
  manager_.windows().selectAndScheduleLayout(chosen.id);
}

}  // namespace tessellon
