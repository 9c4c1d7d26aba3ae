// Layout and window-expansion shortcuts: the two switches, the stored
// shortcuts with their built-in defaults, their hot keys, and the key-down
// monitors and event-tap check that recognise the same presses. A press seen
// by several paths asks for its layout on each; the layout switch applies it
// once, and the contract key contracts once.
#include "app/shell.h"
#include "base/json.h"
#include "base/log.h"
#include "core/settings_catalog.h"
#include "core/tessellon_manager.h"
#include "designer/designer.h"
#include "navigator/navigator.h"
#include "overlay/overlay_bars.h"
#include "platform/dispatch.h"
#include "platform/hotkeys.h"
#include "platform/keys.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

// Takes the user's shortcuts from storage to their action on windows and layouts. They are stored
// as JSON in the defaults and read again for each registration and each key-down match, so there
// is no cached copy to keep in step; the savers write, then register the hot keys anew. Key-down
// events take their own path: matchShortcut picks one match and scheduleShortcut queues its
// action. Layout keys are registered last, and ownKeyOf refuses them a key the program already
// uses. While a shortcut is being recorded, nothing here is registered or matched.
constexpr const char* kExpandWindowShortcut = "expandWindowShortcut";
// Needed beside the shortcut itself: with nothing stored the built-in default applies, so a
// removed shortcut would come back without this flag.
constexpr const char* kExpandWindowShortcutCleared = "expandWindowShortcutCleared";
constexpr const char* kContractWindowShortcut = "contractWindowShortcut";
constexpr const char* kContractWindowShortcutCleared = "contractWindowShortcutCleared";
constexpr const char* kLayoutShortcuts = "layoutShortcuts";
// One press reaches the shell by up to three paths within moments of each
// other; a contract request this soon after a contraction is that press again.
constexpr double kContractPressInterval = 0.08;

// Cleared gives none, a readable stored shortcut gives itself, and anything else, a missing or
// undecodable value included, gives the built-in one.
std::optional<LayoutShortcut> loadWindowShortcut(const UserDefaults& d, const char* key,
                                                 const char* clearedKey,
                                                 const LayoutShortcut& builtIn) {
  if (d.boolForKey(clearedKey)) return std::nullopt;
  if (auto stored = d.object(key)) {
    if (auto text = stored->dataText()) {
      if (auto shortcut = json::decodeText<LayoutShortcut>(*text)) return shortcut;
    }
  }
  return builtIn;
}

void saveWindowShortcut(UserDefaults& d, const char* key, const char* clearedKey,
                        const std::optional<LayoutShortcut>& shortcut) {
  if (shortcut) {
    try {
      d.set(key, DefaultsValue::data(json::dumpStrict(shortcut->toJson())));
    } catch (const json::EncodeError&) {
      // The previous shortcut stays; the cleared flag is still reset.
    }
    d.set(clearedKey, false);
  } else {
    d.removeObject(key);
    d.set(clearedKey, true);
  }
}

// The key's twin on the keypad or the main keyboard, when it has one.
std::optional<uint16_t> twinKey(uint16_t keyCode, uint16_t main, uint16_t keypad) {
  // With the expand pair, the = key gives keypad plus and keypad plus gives =; a shortcut on a
  // letter has no twin.
  if (keyCode == main) return keypad;
  if (keyCode == keypad) return main;
  return std::nullopt;
}

HotKeyRef registerWindowKey(uint16_t keyCode, uint32_t mask, uint32_t id) {
  return hotKeys().registerHotKey(keyCode, mask, HotKeyID{kHotKeySignature, id}).ref;
}

}  // namespace

LayoutShortcut defaultExpandWindowShortcut() {
  return LayoutShortcut{keys::kVK_ANSI_Equal, keys::kModifierOption | keys::kModifierCommand, "+"};
}

LayoutShortcut defaultContractWindowShortcut() {
  return LayoutShortcut{keys::kVK_ANSI_Minus, keys::kModifierOption | keys::kModifierCommand, "-"};
}

// Keys are left unregistered and unmatched while this is true, so the presses can reach the
// recorder.
bool Shell::isRecordingShortcut() const { return manager_.designer().isRecordingAnyShortcut(); }

bool Shell::isWindowExpandEnabled() const {
  return settings::enableWindowExpandToFullLayout.read(*defaults);
}

void Shell::setWindowExpandEnabled(bool enabled) {
  defaults->set(settings::enableWindowExpandToFullLayout.key, enabled);
  // Windows already expanded are put back, as the contract key stops working with the switch.
  if (!enabled) manager_.windows().restoreAllExpandedWindows(false);
  // Layouts are registered anew too: one whose shortcut is the expand key gets it when this switch
  // goes off and loses it when it comes on.
  registerWindowExpandThenLayoutHotkeys();
  // The bars' expand buttons follow the switch.
  manager_.bars().refreshOverlayPanels(std::nullopt, false);
  manager_.bars().refreshOverlayVisibility(std::nullopt);
  buildMenu();
}

bool Shell::isLayoutShortcutsEnabled() const {
  return settings::enableLayoutShortcuts.read(*defaults);
}

void Shell::setLayoutShortcutsEnabled(bool enabled) {
  defaults->set(settings::enableLayoutShortcuts.key, enabled);
  // Serves both directions, as it unregisters first and stops there when the switch is off.
  registerLayoutHotkeys();
  buildMenu();
}

std::optional<LayoutShortcut> Shell::loadExpandWindowShortcut() const {
  return loadWindowShortcut(*defaults, kExpandWindowShortcut, kExpandWindowShortcutCleared,
                            defaultExpandWindowShortcut());
}

std::optional<LayoutShortcut> Shell::loadContractWindowShortcut() const {
  return loadWindowShortcut(*defaults, kContractWindowShortcut, kContractWindowShortcutCleared,
                            defaultContractWindowShortcut());
}

void Shell::saveExpandWindowShortcut(const std::optional<LayoutShortcut>& shortcut) {
  saveWindowShortcut(*defaults, kExpandWindowShortcut, kExpandWindowShortcutCleared, shortcut);
  registerWindowExpandThenLayoutHotkeys();
}

void Shell::saveContractWindowShortcut(const std::optional<LayoutShortcut>& shortcut) {
  saveWindowShortcut(*defaults, kContractWindowShortcut, kContractWindowShortcutCleared, shortcut);
  registerWindowExpandThenLayoutHotkeys();
}

// All or nothing: one entry that does not decode discards the whole map, as does text that is not
// a JSON object. The map is ordered by layout id, which fixes the order of hot key ids and of
// matching.
std::map<std::string, LayoutShortcut> Shell::loadLayoutShortcuts() const {
  auto stored = defaults->object(kLayoutShortcuts);
  if (!stored) return {};
  auto text = stored->dataText();
  if (!text) return {};
  auto parsed = json::parse(*text);
  if (!parsed || !parsed->is_object()) return {};
  std::map<std::string, LayoutShortcut> shortcuts;
  try {
    for (const auto& [layoutId, value] : parsed->items())
      shortcuts[layoutId] = json::decode<LayoutShortcut>(value);
  } catch (const json::DecodeError&) {
    return {};
  }
  return shortcuts;
}

void Shell::saveLayoutShortcuts(const std::map<std::string, LayoutShortcut>& shortcuts) {
  json::Json object = json::Json::object();
  try {
    // The whole object is built and encoded before anything is stored, and it replaces the
    // previous map, so a layout missing from shortcuts loses its key.
    for (const auto& [layoutId, shortcut] : shortcuts) object[layoutId] = shortcut.toJson();
    defaults->set(kLayoutShortcuts, DefaultsValue::data(json::dumpStrict(object)));
  } catch (const json::EncodeError&) {
    // Nothing is stored; the previous map stays.
  }
  // Runs after a failed save too; it reads the stored map, so the keys agree with what is kept.
  registerLayoutHotkeys();
  buildMenu();
}

void Shell::unregisterWindowExpandHotkeys() {
  HotKeyState& h = hotKeyRefs_;
  for (CarbonHotKeyRef* ref : {&h.expandWindowHotKeyRef, &h.expandWindowKeypadHotKeyRef,
                               &h.contractWindowHotKeyRef, &h.contractWindowKeypadHotKeyRef}) {
    if (*ref) hotKeys().unregisterHotKey(*ref);
    *ref = {};
  }
}

void Shell::registerWindowExpandHotkeys() {
  unregisterWindowExpandHotkeys();
  if (!isWindowExpandEnabled() || isRecordingShortcut()) return;
  HotKeyState& h = hotKeyRefs_;
  if (auto expand = loadExpandWindowShortcut()) {
    const uint32_t mask = expand->carbonModifiers();
    h.expandWindowHotKeyRef = registerWindowKey(expand->keyCode, mask, kHotKeyExpand);
    // The twin has its own id but the same modifiers, so the default also answers to Option,
    // Command and keypad plus.
    if (auto twin = twinKey(expand->keyCode, keys::kVK_ANSI_Equal, keys::kVK_ANSI_KeypadPlus))
      h.expandWindowKeypadHotKeyRef = registerWindowKey(*twin, mask, kHotKeyExpandTwin);
  }
  if (auto contract = loadContractWindowShortcut()) {
    const uint32_t mask = contract->carbonModifiers();
    h.contractWindowHotKeyRef = registerWindowKey(contract->keyCode, mask, kHotKeyContract);
    if (auto twin = twinKey(contract->keyCode, keys::kVK_ANSI_Minus, keys::kVK_ANSI_KeypadMinus))
      h.contractWindowKeypadHotKeyRef = registerWindowKey(*twin, mask, kHotKeyContractTwin);
  }
}

void Shell::registerWindowExpandThenLayoutHotkeys() {
  // Layout keys are released first, since one of them may hold the very key that expand or
  // contract is about to take.
  unregisterLayoutHotkeys();
  registerWindowExpandHotkeys();
  registerLayoutHotkeys();
}

// Names the program's own key that a layout's shortcut would collide with, or none.
// registerLayoutHotkeys puts the name in the log; matchShortcut only asks whether there is one.
std::optional<std::string> Shell::ownKeyOf(const LayoutShortcut& shortcut) const {
  if (isWindowExpandEnabled()) {
    // As matchShortcut tries a press: the layout's key and characters taken as one.
    auto expand = loadExpandWindowShortcut();
    if (expand && expand->matches(shortcut.keyCode, shortcut.characters, shortcut.modifierFlags()))
      return "the expand key";
    auto contract = loadContractWindowShortcut();
    if (contract &&
        contract->matches(shortcut.keyCode, shortcut.characters, shortcut.modifierFlags()))
      return "the contract key";
  }
  if (navigatorHotKeyHolds(shortcut.keyCode, shortcut.carbonModifiers())) return "a Navigator key";
  return std::nullopt;
}

void Shell::unregisterLayoutHotkeys() {
  for (const auto& ref : hotKeyRefs_.layoutHotKeyRefs) hotKeys().unregisterHotKey(ref);
  hotKeyRefs_.layoutHotKeyRefs.clear();
  // Cleared with the keys, so a late press with an old id finds no layout.
  hotKeyRefs_.layoutHotKeyLayoutIDs.clear();
}

void Shell::registerLayoutHotkeys() {
  unregisterLayoutHotkeys();
  if (!isLayoutShortcutsEnabled() || isRecordingShortcut()) return;
  uint32_t id = kHotKeyFirstLayout;
  for (const auto& [layoutId, shortcut] : loadLayoutShortcuts()) {
    if (const auto own = ownKeyOf(shortcut)) {
      logLine("Layout '" + layoutId + "' gets no hotkey: its shortcut is " + *own + ".");
      // A refused or failed layout still uses up its number: with the second of three refused, the
      // others get the first id and the first plus 2.
      ++id;
      continue;
    }
    const uint32_t mask = shortcut.carbonModifiers();
    if (const CarbonHotKeyRef ref =
            registerHotKeyOrLog(shortcut.keyCode, mask, id, "layout '" + layoutId + "'")) {
      hotKeyRefs_.layoutHotKeyRefs.push_back(ref);
      hotKeyRefs_.layoutHotKeyLayoutIDs[id] = layoutId;
      logLine("Registered Carbon hotkey ID " + std::to_string(id) + " for layout '" + layoutId +
              "' (keyCode: " + std::to_string(shortcut.keyCode) +
              ", carbonMods: " + std::to_string(mask) + ")");
    }
    ++id;
  }
}

void Shell::installLayoutShortcutsMonitor() {
  // A second set of monitors would handle each press twice.
  if (!hotKeyRefs_.layoutShortcutMonitors.empty()) return;
  const EventMask mask = eventMaskBit(EventType::keyDown);
  std::weak_ptr<bool> alive = alive_;
  // This callback returns nothing, so it can act on a press but not consume it; the local one
  // below can.
  auto global = events().addGlobalMonitor(mask, [this, alive](const InputEvent& event) {
    if (!alive.expired()) handleShortcutKeyDownMonitorEvent(event);
  });
  if (global) hotKeyRefs_.layoutShortcutMonitors.push_back(global);
  auto local = events().addLocalMonitor(
      mask, [this, alive](const InputEvent& event) -> std::optional<InputEvent> {
        // A press that scheduled an action is consumed here.
        if (!alive.expired() && handleShortcutKeyDownMonitorEvent(event)) return std::nullopt;
        return event;
      });
  if (local) hotKeyRefs_.layoutShortcutMonitors.push_back(local);
}

// The first match wins, and the order matters: expand, contract, then layouts by id, so of two
// layouts with the same shortcut only the one with the smaller id is reached here.
std::optional<Shell::ShortcutMatch> Shell::matchShortcut(const InputEvent& event,
                                                         uint64_t modifiers) const {
  const std::string& characters = event.charactersIgnoringModifiers;
  if (isWindowExpandEnabled()) {
    auto expand = loadExpandWindowShortcut();
    if (expand && expand->matches(event.keyCode, characters, modifiers))
      return ShortcutMatch{ShortcutMatch::expand, {}};
    auto contract = loadContractWindowShortcut();
    if (contract && contract->matches(event.keyCode, characters, modifiers))
      return ShortcutMatch{ShortcutMatch::contract, {}};
  }
  if (isLayoutShortcutsEnabled()) {
    for (const auto& [layoutId, shortcut] : loadLayoutShortcuts()) {
      // A layout on one of the program's own keys is passed over here as in registration;
      // otherwise a Navigator press would switch layouts as well.
      if (shortcut.matches(event.keyCode, characters, modifiers) && !ownKeyOf(shortcut))
        return ShortcutMatch{ShortcutMatch::layout, layoutId};
    }
  }
  return std::nullopt;
}

void Shell::contractExpandedWindowOnce() {
  // Each further contraction would take another display's expanded slot. The
  // interval counts from the end of the last contraction, so its own work
  // does not shorten it.
  const std::optional<double> last = hotKeyRefs_.lastContractTime;
  // After a contraction that ended at 10.00 s, a request at 10.05 is dropped and one at 10.10
  // contracts again. The first request has no earlier time and passes.
  if (last && mainQueue().now() - *last < kContractPressInterval) return;
  manager_.windows().contractActiveExpandedWindow(true);
  hotKeyRefs_.lastContractTime = mainQueue().now();
}

// The task holds its own copy of the match, as the caller's is gone by then, and tests the alive
// flag before it uses the shell or the manager.
void Shell::scheduleShortcut(const ShortcutMatch& match, bool commitNavigator) {
  std::weak_ptr<bool> alive = alive_;
  TessellonManager* manager = &manager_;
  // Deferred, so the key event's callback returns at once.
  mainQueue().async([this, alive, manager, match, commitNavigator] {
    if (alive.expired()) return;
    WindowLayout& windows = manager->windows();
    switch (match.kind) {
      case ShortcutMatch::expand:
        windows.expandFocusedOrActiveSlotWindow(true);
        break;
      case ShortcutMatch::contract:
        contractExpandedWindowOnce();
        break;
      case ShortcutMatch::layout:
        // An open Navigator is closed with its choice before the layout changes; only
        // handleGlobalKeyDown asks for this.
        if (commitNavigator && manager->navigator().isPresented())
          manager->navigator().commitAndHide();
        windows.selectAndScheduleLayout(match.layoutId);
        break;
    }
  });
}

bool Shell::handleShortcutKeyDownMonitorEvent(const InputEvent& event) {
  if (isRecordingShortcut()) return false;
  // Plain keys are never shortcuts here.
  if ((event.modifierFlags & keys::kShortcutModifierMask) == 0) return false;
  auto match = matchShortcut(event, event.modifierFlags);
  if (!match) return false;
  scheduleShortcut(*match, false);
  // True means scheduled, not done; the local monitor consumes the event on it.
  return true;
}

bool Shell::handleGlobalKeyDown(const InputEvent& event) {
  if (isRecordingShortcut()) return false;
  // Reduced to the shortcut modifiers, so other flags neither pass the test below nor take part in
  // the match.
  const uint64_t modifiers = event.modifierFlags & keys::kShortcutModifierMask;
  if (modifiers == 0) return false;
  auto match = matchShortcut(event, modifiers);
  if (!match) return false;
  if (match->kind == ShortcutMatch::layout)
    logLine("Layout shortcut triggered switch to layout: " + match->layoutId);
  scheduleShortcut(*match, true);
  return true;
}

}  // namespace tessellon
