// One recorded key combination (a layout's shortcut, or expand / contract):
// its stored form, Carbon mask, display text and how a live key event matches it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"

namespace tessellon {

using json::Json;

struct LayoutShortcut {
  uint16_t keyCode = 0;           // macOS virtual key code
  uint64_t modifierFlagsRaw = 0;  // event modifier bits as recorded, unmasked
  std::string characters;         // characters ignoring modifiers, as recorded

  // The device-independent modifier bits.
  uint64_t modifierFlags() const;
  // Menu key equivalent: the characters lower-cased.
  std::string keyEquivalent() const;
  // Command, shift, option and control as a Carbon mask.
  uint32_t carbonModifiers() const;
  // "⌃ ⌥ ⇧ ⌘ " for the held modifiers, then the key's name.
  std::string displayString() const;
  // Whether a key event (key code, characters ignoring modifiers, modifier
  // flags) is this shortcut. Only control, option, command and shift count;
  // a key and its keypad twin match, and so does the same character from
  // another key.
  bool matches(uint16_t eventKeyCode, std::string_view eventCharacters,
               uint64_t eventModifiers) const;

  static LayoutShortcut fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const LayoutShortcut&) const = default;
};

// The name shown for a key: the key table's name, else the characters trimmed
// and upper-cased, else "Key".
std::string displayKeyName(uint16_t keyCode, std::string_view characters);

}  // namespace tessellon
