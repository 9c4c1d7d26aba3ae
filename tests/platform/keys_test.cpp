// The key table: one entry per key code, consistent lookups both ways, and the
// modifier bit values that stored shortcuts rely on.
#include "platform/keys.h"

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

#include <set>

namespace tessellon::keys {
namespace {

// Pins the key table and the lookups that go from a key code, an X11 keysym or a Qt key to its
// entry. Lookups return pointers to entries, with null for an unknown key, so results can be
// compared by address. The last test fixes the modifier bits and their conversion to the Carbon
// mask.
TEST(Keys, TableHasOneEntryPerCode) {
  auto table = keyTable();
  ASSERT_FALSE(table.empty());
  std::set<uint16_t> codes;
  for (const auto& key : table) {
    EXPECT_TRUE(codes.insert(key.keyCode).second) << key.keyCode;
    // Address equality means the lookup points into the very table that keyTable() exposes, not at
    // a copy of the entry.
    EXPECT_EQ(keyForCode(key.keyCode), &key);
    EXPECT_NE(key.keysym, 0u) << key.keyCode;
  }
  EXPECT_EQ(keyForCode(kVK_Function), nullptr);  // no X11 counterpart
}

TEST(Keys, MapsToKeysymsAndQtKeys) {
  struct Case {
    uint16_t code;
    uint32_t keysym;
    int qtKey;
    bool keypad;
  };
  // Letters are listed by their lower-case keysyms. kVK_Delete is the key that erases backwards,
  // hence Backspace, while kVK_ForwardDelete is what X11 and Qt call Delete.
  const Case cases[] = {
      {kVK_ANSI_A, 0x61, Qt::Key_A, false},
      {kVK_ANSI_Z, 0x7a, Qt::Key_Z, false},
      {kVK_ANSI_1, 0x31, Qt::Key_1, false},
      {kVK_ANSI_0, 0x30, Qt::Key_0, false},
      {kVK_ANSI_Equal, 0x3d, Qt::Key_Equal, false},
      {kVK_Return, 0xff0d, Qt::Key_Return, false},
      {kVK_Delete, 0xff08, Qt::Key_Backspace, false},
      {kVK_ForwardDelete, 0xffff, Qt::Key_Delete, false},
      {kVK_Command, 0xffeb, Qt::Key_Meta, false},
      {kVK_Option, 0xffe9, Qt::Key_Alt, false},
      {kVK_F1, 0xffbe, Qt::Key_F1, false},
      {kVK_F12, 0xffc9, Qt::Key_F12, false},
      {kVK_F20, 0xffd1, Qt::Key_F20, false},
      {kVK_ANSI_Keypad7, 0xffb7, Qt::Key_7, true},
      {kVK_ANSI_KeypadPlus, 0xffab, Qt::Key_Plus, true},
      {kVK_UpArrow, 0xff52, Qt::Key_Up, false},
  };
  for (const auto& c : cases) {
    const KeyInfo* key = keyForCode(c.code);
    ASSERT_NE(key, nullptr) << c.code;
    EXPECT_EQ(key->keysym, c.keysym) << c.code;
    EXPECT_EQ(key->qtKey, c.qtKey) << c.code;
    EXPECT_EQ(key->keypad, c.keypad) << c.code;
    // The way back needs the keypad flag, because Qt uses Key_7 for both the digit row and the
    // keypad.
    EXPECT_EQ(keyForQtKey(c.qtKey, c.keypad), key) << c.code;
  }
  // Adding 0x20 to an ASCII capital gives its small letter: 0x51 becomes 0x71, the keysym in the
  // table.
  EXPECT_EQ(keyForKeysym(0x51)->keyCode, kVK_ANSI_Q);     // capital Q folds to q
  EXPECT_EQ(keyForKeysym(0x41), keyForCode(kVK_ANSI_A));  // so do the first and last capitals
  EXPECT_EQ(keyForKeysym(0x5A), keyForCode(kVK_ANSI_Z));
  EXPECT_EQ(keyForKeysym(0xffb0)->keyCode, kVK_ANSI_Keypad0);
  EXPECT_EQ(keyForKeysym(0x12345), nullptr);
  EXPECT_EQ(keyForQtKey(Qt::Key_Minus, true)->keyCode, kVK_ANSI_KeypadMinus);
  EXPECT_EQ(keyForQtKey(Qt::Key_Minus, false)->keyCode, kVK_ANSI_Minus);
  // The right-hand modifiers are keys of their own, found by their keysyms.
  const std::pair<uint32_t, uint16_t> rightHand[] = {{0xffe2, kVK_RightShift},
                                                     {0xffea, kVK_RightOption},
                                                     {0xffe4, kVK_RightControl},
                                                     {0xffec, kVK_RightCommand}};
  for (const auto& [keysym, code] : rightHand) {
    const KeyInfo* key = keyForKeysym(keysym);
    ASSERT_NE(key, nullptr) << keysym;
    EXPECT_EQ(key->keyCode, code) << keysym;
  }
  // Qt has one Key_Shift for both sides, so this lookup has to settle on the left key; the right
  // one is told apart only by keysym.
  EXPECT_EQ(keyForQtKey(Qt::Key_Shift, false)->keyCode, kVK_Shift);
}

TEST(Keys, ModifierBitsAndCarbonMask) {
  // The expected values are written as literals so that renumbering a constant fails here instead
  // of silently changing the meaning of saved shortcuts.
  EXPECT_EQ(kModifierShift, 0x20000u);
  EXPECT_EQ(kModifierControl, 0x40000u);
  EXPECT_EQ(kModifierOption, 0x80000u);
  EXPECT_EQ(kModifierCommand, 0x100000u);
  EXPECT_EQ(kModifierFunction, 0x800000u);
  EXPECT_EQ(carbonModifiersFromFlags(kModifierOption), 2048u);
  EXPECT_EQ(carbonModifiersFromFlags(kModifierControl), 4096u);
  // Carbon uses 256 for Command and 512 for Shift, which add up to 768.
  EXPECT_EQ(carbonModifiersFromFlags(kModifierCommand | kModifierShift), 768u);
  // Flags outside Shift, Control, Option and Command must drop out, including the low byte, so the
  // mask is 0.
  EXPECT_EQ(
      carbonModifiersFromFlags(kModifierFunction | kModifierCapsLock | kModifierNumericPad | 0xff),
      0u);
}

}  // namespace
}  // namespace tessellon::keys
