// Virtual key codes and modifiers to X11 keysyms and masks. The key table
// itself lives in platform/keys; this file adds only the X modifier bits.
#include "platform/x11/x11_keymap.h"

#include "platform/keys.h"

namespace tessellon {

std::optional<uint32_t> keysymForKeyCode(uint16_t keyCode) {
  if (const keys::KeyInfo* key = keys::keyForCode(keyCode); key && key->keysym != 0)
    return key->keysym;
  return std::nullopt;
}

std::optional<uint16_t> keyCodeForKeysym(uint32_t keysym) {
  if (const keys::KeyInfo* key = keys::keyForKeysym(keysym)) return key->keyCode;
  return std::nullopt;
}

std::optional<uint16_t> xModifiersForCarbon(uint32_t carbon) {
  if (carbon & ~keys::kCarbonHotKeyModifierMask) return std::nullopt;
  uint16_t x = 0;
  if (carbon & keys::kCarbonCmdKey) x |= kXMod4Mask;
  if (carbon & keys::kCarbonShiftKey) x |= kXShiftMask;
  if (carbon & keys::kCarbonOptionKey) x |= kXMod1Mask;
  if (carbon & keys::kCarbonControlKey) x |= kXControlMask;
  return x;
}

uint64_t eventFlagsForXState(uint16_t state) {
  uint64_t flags = 0;
  if (state & kXShiftMask) flags |= keys::kModifierShift;
  if (state & kXLockMask) flags |= keys::kModifierCapsLock;
  if (state & kXControlMask) flags |= keys::kModifierControl;
  if (state & kXMod1Mask) flags |= keys::kModifierOption;
  if (state & kXMod4Mask) flags |= keys::kModifierCommand;
  return flags;
}

}  // namespace tessellon
