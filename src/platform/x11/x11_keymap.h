// The bridge between the program's key vocabulary (macOS virtual key codes,
// Carbon and NSEvent modifier bits) and X11 keysyms and modifier masks.
// Command is Super, Option is Alt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tessellon {

class X11Connection;

// The keysym of a virtual key code; none for codes without one.
std::optional<uint32_t> keysymForKeyCode(uint16_t keyCode);
// The virtual key code of a keysym (letters in either case); none when unmapped.
std::optional<uint16_t> keyCodeForKeysym(uint32_t keysym);

// The virtual key code of the X key `xKey`, whose symbols column by column
// are `symbols` (0 where it has none); `grabbedKey` gives the X key that a
// hot key on a keysym grabs. Of the key's symbols in the key table, the first
// whose hot key grabs this very key names it, so that one key carries one code
// to hot keys, taps and monitors whatever column its symbol sits in (the
// keypad's digits after its navigation symbols, an AZERTY digit after its
// punctuation). A key no hot key grabs (a second key with the same symbol) is
// named by its first symbol in the table. None when no symbol is in it.
std::optional<uint16_t> keyCodeForXKey(uint8_t xKey, std::span<const uint32_t> symbols,
                                       const std::function<uint8_t(uint32_t)>& grabbedKey);

// The same on the server's keyboard mapping. xKeyForKeysym is the X key a hot
// key on `keysym` grabs: the first key giving it in the lowest column, the
// first group's two columns ranking alike, 0 when no key does.
uint8_t xKeyForKeysym(X11Connection& x, uint32_t keysym);
std::optional<uint16_t> keyCodeForXKey(X11Connection& x, uint8_t xKey);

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
