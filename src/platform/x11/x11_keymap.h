// The bridge between the program's key vocabulary (macOS virtual key codes,
// Carbon and NSEvent modifier bits) and X11 keysyms and modifier masks.
// Command is Super, Option is Alt.
#pragma once

#include <cstdint>
#include <optional>

namespace tessellon {

// The keysym of a virtual key code; none for codes without one.
std::optional<uint32_t> keysymForKeyCode(uint16_t keyCode);
// The virtual key code of a keysym (letters in either case); none when unmapped.
std::optional<uint16_t> keyCodeForKeysym(uint32_t keysym);

// X core modifier bits.
inline constexpr uint16_t kXShiftMask = 1 << 0;
inline constexpr uint16_t kXLockMask = 1 << 1;
inline constexpr uint16_t kXControlMask = 1 << 2;
inline constexpr uint16_t kXMod1Mask = 1 << 3;  // Alt
inline constexpr uint16_t kXMod4Mask = 1 << 6;  // Super

// Carbon modifier mask (cmdKey, shiftKey, optionKey, controlKey) to X
// modifiers; none when the mask holds other bits.
std::optional<uint16_t> xModifiersForCarbon(uint32_t carbonModifiers);
// X modifier state to NSEvent modifier flags.
uint64_t eventFlagsForXState(uint16_t state);

}  // namespace tessellon
