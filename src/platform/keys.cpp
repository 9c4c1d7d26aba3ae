// The key table: macOS virtual key codes to X11 keysyms and Qt keys.
#include "platform/keys.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <array>

namespace tessellon::keys {
namespace {

// X11 keysyms (plain values; no X11 header outside the backend).
constexpr uint32_t kXF1 = 0xffbe;  // F1 .. F35 are consecutive
// The ten keypad digits are consecutive from here, which keypadDigit relies on.
constexpr uint32_t kXKeypad0 = 0xffb0;
// Counts from 1, hence the n - 1: F1 gives 0xffbe and F12 gives 0xffbe + 11 = 0xffc9.
constexpr uint32_t xFunction(int n) { return kXF1 + static_cast<uint32_t>(n - 1); }
constexpr int qtFunction(int n) { return Qt::Key_F1 + (n - 1); }

// Keysyms of Latin letters equal their character codes, while Qt numbers its letter keys by the
// capital. So 'c' gives keysym 0x63 and Qt::Key_A + 2, which is Qt::Key_C. `lower` must be 'a' to
// 'z', or both sums land on some other key.
constexpr KeyInfo letter(uint16_t code, char lower) {
  return {code, static_cast<uint32_t>(lower), Qt::Key_A + (lower - 'a'), false, ""};
}
// Takes the digit as a character, unlike keypadDigit: '7' gives keysym 0x37 and Qt::Key_0 + 7. The
// name is passed in as a literal because a string_view owns no text and needs storage that
// outlives the table.
constexpr KeyInfo digit(uint16_t code, char d, std::string_view name) {
  return {code, static_cast<uint32_t>(d), Qt::Key_0 + (d - '0'), false, name};
}
// Takes the digit as a number: 7 gives keysym 0xffb7. The Qt key is the same as for the digit in
// the main row, so only the keypad flag set here tells the two apart in keyForQtKey.
constexpr KeyInfo keypadDigit(uint16_t code, int d, std::string_view name) {
  return {code, kXKeypad0 + static_cast<uint32_t>(d), Qt::Key_0 + d, true, name};
}
constexpr KeyInfo fkey(uint16_t code, int n, std::string_view name = "") {
  return {code, xFunction(n), qtFunction(n), false, name};
}

// Row order matters, since lookups return the first match. Left and right Shift, Option, Control
// and Command share a Qt key, and the left one is listed first so that it wins; keysyms differ
// between the two sides, so a keysym lookup still finds the right-hand key. The array's size is
// deduced from the rows, so a new key needs only its own row, placed after any row it shares a Qt
// key with and should not override.
constexpr std::array kTable{
    letter(kVK_ANSI_A, 'a'),
    letter(kVK_ANSI_S, 's'),
    letter(kVK_ANSI_D, 'd'),
    letter(kVK_ANSI_F, 'f'),
    letter(kVK_ANSI_H, 'h'),
    letter(kVK_ANSI_G, 'g'),
    letter(kVK_ANSI_Z, 'z'),
    letter(kVK_ANSI_X, 'x'),
    letter(kVK_ANSI_C, 'c'),
    letter(kVK_ANSI_V, 'v'),
    letter(kVK_ANSI_B, 'b'),
    letter(kVK_ANSI_Q, 'q'),
    letter(kVK_ANSI_W, 'w'),
    letter(kVK_ANSI_E, 'e'),
    letter(kVK_ANSI_R, 'r'),
    letter(kVK_ANSI_Y, 'y'),
    letter(kVK_ANSI_T, 't'),
    digit(kVK_ANSI_1, '1', "1"),
    digit(kVK_ANSI_2, '2', "2"),
    digit(kVK_ANSI_3, '3', "3"),
    digit(kVK_ANSI_4, '4', "4"),
    digit(kVK_ANSI_6, '6', "6"),
    digit(kVK_ANSI_5, '5', "5"),
    KeyInfo{kVK_ANSI_Equal, 0x3d, Qt::Key_Equal, false, "+"},
    digit(kVK_ANSI_9, '9', "9"),
    digit(kVK_ANSI_7, '7', "7"),
    KeyInfo{kVK_ANSI_Minus, 0x2d, Qt::Key_Minus, false, "-"},
    digit(kVK_ANSI_8, '8', "8"),
    digit(kVK_ANSI_0, '0', "0"),
    KeyInfo{kVK_ANSI_RightBracket, 0x5d, Qt::Key_BracketRight, false, ""},
    letter(kVK_ANSI_O, 'o'),
    letter(kVK_ANSI_U, 'u'),
    KeyInfo{kVK_ANSI_LeftBracket, 0x5b, Qt::Key_BracketLeft, false, ""},
    letter(kVK_ANSI_I, 'i'),
    letter(kVK_ANSI_P, 'p'),
    KeyInfo{kVK_Return, 0xff0d, Qt::Key_Return, false, "Return"},
    letter(kVK_ANSI_L, 'l'),
    letter(kVK_ANSI_J, 'j'),
    KeyInfo{kVK_ANSI_Quote, 0x27, Qt::Key_Apostrophe, false, ""},
    letter(kVK_ANSI_K, 'k'),
    KeyInfo{kVK_ANSI_Semicolon, 0x3b, Qt::Key_Semicolon, false, ""},
    KeyInfo{kVK_ANSI_Backslash, 0x5c, Qt::Key_Backslash, false, ""},
    KeyInfo{kVK_ANSI_Comma, 0x2c, Qt::Key_Comma, false, ""},
    KeyInfo{kVK_ANSI_Slash, 0x2f, Qt::Key_Slash, false, ""},
    letter(kVK_ANSI_N, 'n'),
    letter(kVK_ANSI_M, 'm'),
    KeyInfo{kVK_ANSI_Period, 0x2e, Qt::Key_Period, false, ""},
    KeyInfo{kVK_Tab, 0xff09, Qt::Key_Tab, false, "Tab"},
    KeyInfo{kVK_Space, 0x20, Qt::Key_Space, false, "Space"},
    KeyInfo{kVK_ANSI_Grave, 0x60, Qt::Key_QuoteLeft, false, ""},
    KeyInfo{kVK_Delete, 0xff08, Qt::Key_Backspace, false, "Delete"},
    KeyInfo{kVK_Escape, 0xff1b, Qt::Key_Escape, false, "Esc"},
    KeyInfo{kVK_Command, 0xffeb, Qt::Key_Meta, false, ""},  // Super_L
    KeyInfo{kVK_Shift, 0xffe1, Qt::Key_Shift, false, ""},
    KeyInfo{kVK_CapsLock, 0xffe5, Qt::Key_CapsLock, false, ""},
    KeyInfo{kVK_Option, 0xffe9, Qt::Key_Alt, false, ""},  // Alt_L
    KeyInfo{kVK_Control, 0xffe3, Qt::Key_Control, false, ""},
    KeyInfo{kVK_RightShift, 0xffe2, Qt::Key_Shift, false, ""},
    KeyInfo{kVK_RightOption, 0xffea, Qt::Key_Alt, false, ""},
    KeyInfo{kVK_RightControl, 0xffe4, Qt::Key_Control, false, ""},
    // After its left twin, like the other right-hand modifiers, so that
    // reverse lookups give the left key.
    KeyInfo{kVK_RightCommand, 0xffec, Qt::Key_Meta, false, ""},  // Super_R
    fkey(kVK_F17, 17),
    KeyInfo{kVK_ANSI_KeypadDecimal, 0xffae, Qt::Key_Period, true, ""},
    KeyInfo{kVK_ANSI_KeypadMultiply, 0xffaa, Qt::Key_Asterisk, true, ""},
    KeyInfo{kVK_ANSI_KeypadPlus, 0xffab, Qt::Key_Plus, true, "+"},
    // Keypad Clear sits where PC keyboards have Num Lock.
    KeyInfo{kVK_ANSI_KeypadClear, 0xff7f, Qt::Key_NumLock, true, ""},
    KeyInfo{kVK_VolumeUp, 0x1008ff13, Qt::Key_VolumeUp, false, ""},
    KeyInfo{kVK_VolumeDown, 0x1008ff11, Qt::Key_VolumeDown, false, ""},
    KeyInfo{kVK_Mute, 0x1008ff12, Qt::Key_VolumeMute, false, ""},
    KeyInfo{kVK_ANSI_KeypadDivide, 0xffaf, Qt::Key_Slash, true, ""},
    KeyInfo{kVK_ANSI_KeypadEnter, 0xff8d, Qt::Key_Enter, true, ""},
    KeyInfo{kVK_ANSI_KeypadMinus, 0xffad, Qt::Key_Minus, true, "-"},
    fkey(kVK_F18, 18),
    fkey(kVK_F19, 19),
    KeyInfo{kVK_ANSI_KeypadEquals, 0xffbd, Qt::Key_Equal, true, ""},
    keypadDigit(kVK_ANSI_Keypad0, 0, "0"),
    keypadDigit(kVK_ANSI_Keypad1, 1, "1"),
    keypadDigit(kVK_ANSI_Keypad2, 2, "2"),
    keypadDigit(kVK_ANSI_Keypad3, 3, "3"),
    keypadDigit(kVK_ANSI_Keypad4, 4, "4"),
    keypadDigit(kVK_ANSI_Keypad5, 5, "5"),
    keypadDigit(kVK_ANSI_Keypad6, 6, "6"),
    keypadDigit(kVK_ANSI_Keypad7, 7, "7"),
    fkey(kVK_F20, 20),
    keypadDigit(kVK_ANSI_Keypad8, 8, "8"),
    keypadDigit(kVK_ANSI_Keypad9, 9, "9"),
    fkey(kVK_F5, 5, "F5"),
    fkey(kVK_F6, 6, "F6"),
    fkey(kVK_F7, 7, "F7"),
    fkey(kVK_F3, 3, "F3"),
    fkey(kVK_F8, 8, "F8"),
    fkey(kVK_F9, 9, "F9"),
    fkey(kVK_F11, 11, "F11"),
    fkey(kVK_F13, 13),
    fkey(kVK_F16, 16),
    fkey(kVK_F14, 14),
    fkey(kVK_F10, 10, "F10"),
    fkey(kVK_F12, 12, "F12"),
    fkey(kVK_F15, 15),
    // Help sits where PC keyboards have Insert.
    KeyInfo{kVK_Help, 0xff63, Qt::Key_Insert, false, ""},
    KeyInfo{kVK_Home, 0xff50, Qt::Key_Home, false, ""},
    KeyInfo{kVK_PageUp, 0xff55, Qt::Key_PageUp, false, ""},
    KeyInfo{kVK_ForwardDelete, 0xffff, Qt::Key_Delete, false, ""},
    fkey(kVK_F4, 4, "F4"),
    KeyInfo{kVK_End, 0xff57, Qt::Key_End, false, ""},
    fkey(kVK_F2, 2, "F2"),
    KeyInfo{kVK_PageDown, 0xff56, Qt::Key_PageDown, false, ""},
    fkey(kVK_F1, 1, "F1"),
    KeyInfo{kVK_LeftArrow, 0xff51, Qt::Key_Left, false, "←"},
    KeyInfo{kVK_RightArrow, 0xff53, Qt::Key_Right, false, "→"},
    KeyInfo{kVK_DownArrow, 0xff54, Qt::Key_Down, false, "↓"},
    KeyInfo{kVK_UpArrow, 0xff52, Qt::Key_Up, false, "↑"},
};

// The shared search behind the three lookups: a linear scan that gives the first row matching
// `pred`, or null when there is none. The pointer refers to the constant table itself, so it stays
// valid for the whole run and must not be freed.
template <typename Pred>
const KeyInfo* findKey(Pred pred) {
  auto it = std::find_if(kTable.begin(), kTable.end(), pred);
  return it == kTable.end() ? nullptr : &*it;
}

}  // namespace

// Translates bit by bit because the two layouts differ in position and order. Command with Shift,
// 1<<20 and 1<<17, becomes 1<<8 and 1<<9, so 0x300. Flags without a Carbon counterpart here, such
// as caps lock, are dropped, so they cannot change which combination gets registered.
uint32_t carbonModifiersFromFlags(uint64_t flags) {
  uint32_t mask = 0;
  if (flags & kModifierCommand) mask |= kCarbonCmdKey;
  if (flags & kModifierShift) mask |= kCarbonShiftKey;
  if (flags & kModifierOption) mask |= kCarbonOptionKey;
  if (flags & kModifierControl) mask |= kCarbonControlKey;
  return mask;
}

std::span<const KeyInfo> keyTable() { return kTable; }

const KeyInfo* keyForCode(uint16_t keyCode) {
  return findKey([&](const KeyInfo& k) { return k.keyCode == keyCode; });
}

const KeyInfo* keyForKeysym(uint32_t keysym) {
  // X11 reports a shifted letter as its capital, but the table holds the small ones: 'A' (0x41)
  // becomes 0x61 and finds the A key. Only letters are folded; a shifted symbol such as '!' (0x21)
  // has no row and gives null.
  if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
  return findKey([&](const KeyInfo& k) { return k.keysym == keysym; });
}

const KeyInfo* keyForQtKey(int qtKey, bool keypad) {
  // Both parts must match. Qt::Key_7 finds the main-row 7 or the keypad 7 depending on `keypad`,
  // and Qt::Key_Enter is found only with it set, since the main key is listed as Qt::Key_Return.
  return findKey([&](const KeyInfo& k) { return k.qtKey == qtKey && k.keypad == keypad; });
}

std::string_view keyName(uint16_t keyCode) {
  const KeyInfo* key = keyForCode(keyCode);
  // A code without a row gives an empty view rather than an error. Names in the table view string
  // literals, so the result stays usable after the call.
  return key ? key->name : std::string_view{};
}

}  // namespace tessellon::keys
