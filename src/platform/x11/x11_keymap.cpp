// Virtual key codes and modifiers to X11 keysyms and masks. The key table
// itself lives in platform/keys; this file adds the X modifier bits and the
// naming of X keys by the server's keyboard mapping.
#include "platform/x11/x11_keymap.h"

#include <xcb/xcb_keysyms.h>

#include <vector>

#include "platform/keys.h"
#include "platform/x11/x11_connection.h"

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

std::optional<uint16_t> keyCodeForXKey(uint8_t xKey, std::span<const uint32_t> symbols,
                                       const std::function<uint8_t(uint32_t)>& grabbedKey) {
  std::optional<uint16_t> first;
  for (uint32_t sym : symbols) {
    const keys::KeyInfo* key = sym ? keys::keyForKeysym(sym) : nullptr;
    if (!key) continue;
    if (grabbedKey(key->keysym) == xKey) return key->keyCode;
    if (!first) first = key->keyCode;
  }
  return first;
}

uint8_t xKeyForKeysym(X11Connection& x, uint32_t keysym) {
  xcb_key_symbols_t* symbols = x.keySymbols();
  if (!symbols) return 0;
  const xcb_setup_t* setup = xcb_get_setup(x.xcb());
  // The first group's two levels (columns 0 and 1) rank alike: the stock
  // keymap gives KP_Decimal unshifted to a keypad comma few keyboards have,
  // and shifted (NumLock on) to the keypad's own "." key, which comes first.
  // Past the mapping's width (at least 4 columns) every column reads 0.
  constexpr int kMaxColumns = 256;
  for (int column = 0; column < kMaxColumns; ++column) {
    bool any = false;
    for (int key = setup->min_keycode; key <= setup->max_keycode; ++key) {
      const auto code = static_cast<xcb_keycode_t>(key);
      const uint32_t sym = xcb_key_symbols_get_keysym(symbols, code, column);
      any = any || sym != XCB_NO_SYMBOL;
      if (sym == keysym) return code;
      if (column == 0 && xcb_key_symbols_get_keysym(symbols, code, 1) == keysym) return code;
    }
    if (column == 0) ++column;  // column 1 was looked at with column 0
    if (!any && column >= 4) break;
  }
  return 0;
}

std::optional<uint16_t> keyCodeForXKey(X11Connection& x, uint8_t xKey) {
  xcb_key_symbols_t* symbols = x.keySymbols();
  if (!symbols) return std::nullopt;
  // The mapping does not tell its width here; past it every column reads 0.
  constexpr int kMaxColumns = 256;
  std::vector<uint32_t> columns;
  columns.reserve(kMaxColumns);
  for (int column = 0; column < kMaxColumns; ++column)
    columns.push_back(xcb_key_symbols_get_keysym(symbols, xKey, column));
  return keyCodeForXKey(xKey, columns, [&](uint32_t sym) { return xKeyForKeysym(x, sym); });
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
