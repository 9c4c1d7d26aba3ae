// The key table between virtual key codes and X11 keysyms.
#include "platform/x11/x11_keymap.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace tessellon {
namespace {

// Table-driven checks of the translation between virtual key codes and X11 keysyms, in both
// directions, plus the modifier masks. Single codes are looked up forward and back, then the whole
// code range is scanned for two codes sharing a keysym. The last test goes the harder way, from a
// physical X key with several symbols to one key code, using a callback that says which X key a
// hot key on a given symbol would grab.
TEST(X11Keymap, MapsKeyCodesToKeysymsAndBack) {
  struct Case {
    uint16_t keyCode;
    uint32_t keysym;
  };
  const Case cases[] = {{0x00, 'a'},    {0x28, 'k'},    {0x12, '1'},    {0x1D, '0'},
                        {0x24, 0xff0d}, {0x31, ' '},    {0x35, 0xff1b}, {0x7A, 0xffbe},
                        {0x6F, 0xffc9}, {0x7B, 0xff51}, {0x7E, 0xff52}, {0x52, 0xffb0},
                        {0x2A, '\\'}};
  for (const auto& c : cases) {
    EXPECT_EQ(keysymForKeyCode(c.keyCode), c.keysym) << c.keyCode;
    EXPECT_EQ(keyCodeForKeysym(c.keysym), c.keyCode) << c.keysym;
  }
  EXPECT_EQ(keyCodeForKeysym('K'), 0x28);  // upper case reads as the key
  EXPECT_FALSE(keysymForKeyCode(0x0A));    // the ISO section key has no fixed keysym
  // 0x200 lies beyond the 0x80 codes scanned in the next test, so an out-of-range code must come
  // back empty just as a gap in the table does.
  EXPECT_FALSE(keysymForKeyCode(0x200));
  EXPECT_FALSE(keyCodeForKeysym(0x1234567));
}

TEST(X11Keymap, EveryKeyCodeHasItsOwnKeysym) {
  std::set<uint32_t> seen;
  for (uint16_t code = 0; code < 0x80; ++code) {
    if (auto sym = keysymForKeyCode(code)) {
      // A keysym shared by two codes would leave the reverse lookup with two possible answers, and
      // one of those codes could not survive the round trip.
      EXPECT_TRUE(seen.insert(*sym).second) << code;
    }
  }
  // Codes without a keysym are skipped above, so a lookup that always came back empty would pass
  // the loop; this floor stops that.
  EXPECT_GT(seen.size(), 90u);
}

TEST(X11Keymap, CarbonModifiersBecomeXModifiers) {
  EXPECT_EQ(xModifiersForCarbon(0), 0);
  EXPECT_EQ(xModifiersForCarbon(1u << 8), kXMod4Mask);                               // command
  EXPECT_EQ(xModifiersForCarbon((1u << 11) | (1u << 9)), kXMod1Mask | kXShiftMask);  // option+shift
  EXPECT_EQ(xModifiersForCarbon(1u << 12), kXControlMask);
  EXPECT_FALSE(xModifiersForCarbon(1u << 3));  // not a modifier bit
  // Event flags use other bits than the Carbon masks above: command is bit 8 there and bit 20
  // here, control bit 12 there and bit 18 here. The two functions are therefore not inverses.
  EXPECT_EQ(eventFlagsForXState(kXMod4Mask | kXControlMask), (1u << 20) | (1u << 18));
  EXPECT_EQ(eventFlagsForXState(kXLockMask | kXShiftMask | kXMod1Mask),
            (1u << 16) | (1u << 17) | (1u << 19));
}

TEST(X11Keymap, AnXKeyIsNamedByTheSymbolWhoseHotKeyGrabsIt) {
  // Where a hot key on each keysym grabs: the first key giving it, as on the
  // server's mapping below.
  const std::map<uint32_t, uint8_t> grabbed = {{'a', 38},
                                               {'1', 10},
                                               {'\'', 13},
                                               {'4', 13},
                                               {'x', 53},
                                               {'2', 60},
                                               {0xffb1, 87},
                                               /* KP_1 */ {0xffeb, 133} /* Super_L */};
  // Zero stands for "grabbed nowhere". X key codes start at 8, so it cannot match a real key.
  auto grabbedKey = [&](uint32_t sym) {
    auto it = grabbed.find(sym);
    return it == grabbed.end() ? uint8_t{0} : it->second;
  };
  struct Case {
    const char* what;
    uint8_t xKey;
    std::vector<uint32_t> symbols;
    std::optional<uint16_t> keyCode;
  };
  // For key 60 with 'x' then '2', 'x' is grabbed on key 53 but '2' on 60, so the second column
  // wins and gives 0x13. Super_L is grabbed on 133, not 206, yet key 206 still yields 0x37 because
  // its symbol is in the table.
  const Case cases[] = {
      {"letter", 38, {'a', 'A'}, 0x00},
      {"keypad 1 after KP_End", 87, {0xff9c, 0xffb1}, 0x53},
      {"AZERTY 1 after ampersand", 10, {'&', '1'}, 0x12},
      {"two table keys on one key: the first column", 13, {'\'', '4'}, 0x27},
      {"the symbol grabbed here before an earlier column's", 60, {'x', '2', 0, 0}, 0x13},
      {"a second Super key no hot key grabs", 206, {0, 0xffeb}, 0x37},
      {"no symbol in the table", 92, {0xfe03, 0}, std::nullopt},
      {"no symbols", 8, {}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keyCodeForXKey(c.xKey, c.symbols, grabbedKey), c.keyCode) << c.what;
}

}  // namespace
}  // namespace tessellon
