// Layout shortcuts: coding, modifier masks, display text and matching.
#include "model/layout_shortcut.h"

#include <tuple>

#include "base/text.h"
#include "platform/keys.h"

namespace tessellon {
namespace {

// The raw modifier value is what gets stored; masking happens only when it is read through
// modifierFlags().
constexpr auto kShortcutFields = std::tuple{
    json::field("keyCode", &LayoutShortcut::keyCode),
    json::field("modifierFlagsRaw", &LayoutShortcut::modifierFlagsRaw),
    json::field("characters", &LayoutShortcut::characters),
};

// The main-keyboard key and its keypad twin, shifted or not.
bool inPlusFamily(uint16_t keyCode, std::string_view characters) {
  return keyCode == keys::kVK_ANSI_Equal || keyCode == keys::kVK_ANSI_KeypadPlus ||
         characters == "+" || characters == "=";
}

// Key code or character alone is enough, so a minus typed from a key with another code still
// belongs.
bool inMinusFamily(uint16_t keyCode, std::string_view characters) {
  return keyCode == keys::kVK_ANSI_Minus || keyCode == keys::kVK_ANSI_KeypadMinus ||
         characters == "-" || characters == "_";
}

}  // namespace

// Drops bits outside the device-independent mask without touching the stored value, which
// therefore survives a load and save unchanged.
uint64_t LayoutShortcut::modifierFlags() const {
  return modifierFlagsRaw & keys::kDeviceIndependentModifierMask;
}

std::string LayoutShortcut::keyEquivalent() const { return lowercased(characters); }

uint32_t LayoutShortcut::carbonModifiers() const {
  return keys::carbonModifiersFromFlags(modifierFlags());
}

// Symbols appear in this fixed order whatever order the keys were pressed in, each followed by a
// space: Control and Command with a key named K give "⌃ ⌘ K".
std::string LayoutShortcut::displayString() const {
  const uint64_t flags = modifierFlags();
  std::string text;
  if (flags & keys::kModifierControl) text += "⌃ ";
  if (flags & keys::kModifierOption) text += "⌥ ";
  if (flags & keys::kModifierShift) text += "⇧ ";
  if (flags & keys::kModifierCommand) text += "⌘ ";
  return text + displayKeyName(keyCode, characters);
}

bool LayoutShortcut::matches(uint16_t eventKeyCode, std::string_view eventCharacters,
                             uint64_t eventModifiers) const {
  // The masked modifiers must be equal, not merely included: one extra modifier within the mask
  // rejects the event, while bits outside it are ignored. Every test below relies on this having
  // passed.
  if ((modifierFlags() & keys::kShortcutModifierMask) !=
      (eventModifiers & keys::kShortcutModifierMask))
    return false;
  // The same key code is enough, even if the event's characters differ from the recorded ones.
  if (eventKeyCode == keyCode) return true;
  // Lets a shortcut recorded on the main "=" key also fire from the keypad plus, whose key code
  // differs. Both sides must belong to the same family.
  if (inPlusFamily(keyCode, characters) && inPlusFamily(eventKeyCode, eventCharacters)) return true;
  if (inMinusFamily(keyCode, characters) && inMinusFamily(eventKeyCode, eventCharacters))
    return true;
  // Without the emptiness tests, two different keys that both carry no characters would compare
  // equal and match.
  return !characters.empty() && !eventCharacters.empty() &&
         lowercased(characters) == lowercased(eventCharacters);
}

LayoutShortcut LayoutShortcut::fromJson(const Json& j) {
  return json::decodeFields<LayoutShortcut>(j, kShortcutFields);
}
Json LayoutShortcut::toJson() const { return json::encodeFields(*this, kShortcutFields); }

// A name known for the key code wins over the recorded characters. Otherwise " a " becomes "A",
// and blank characters fall back to "Key", so the result is never empty.
std::string displayKeyName(uint16_t keyCode, std::string_view characters) {
  std::string_view name = keys::keyName(keyCode);
  if (!name.empty()) return std::string(name);
  std::string text = uppercased(trimmed(characters));
  return text.empty() ? "Key" : text;
}

}  // namespace tessellon
