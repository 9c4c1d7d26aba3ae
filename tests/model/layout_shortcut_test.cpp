// Layout shortcuts: display texts, Carbon masks, coding and matching of live
// key events, including the keypad twins and ignored modifier bits.
#include "model/layout_shortcut.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/keys.h"

namespace tessellon {
namespace {

using namespace keys;

constexpr uint64_t kOptCmd = kModifierOption | kModifierCommand;
const LayoutShortcut kOption1{18, kModifierOption, "1"};
// Code 24 is stored with the text "+", although a live press of that key can report "=", as a
// matching case below does. Code and text may therefore disagree for one key.
const LayoutShortcut kExpand{24, kOptCmd, "+"};
const LayoutShortcut kContract{27, kOptCmd, "-"};

TEST(LayoutShortcut, DefaultExpandShortcutStoredForm) {
  // Option is 524288 and Command 1048576, which add up to 1572864. The number is spelled out
  // because it is the stored form, and a changed constant would orphan saved shortcuts.
  EXPECT_EQ(kExpand.modifierFlagsRaw, 1572864u);
  Json j = kExpand.toJson();
  EXPECT_EQ(j, Json::parse(R"({"keyCode":24,"modifierFlagsRaw":1572864,"characters":"+"})"));
  EXPECT_EQ(LayoutShortcut::fromJson(j), kExpand);
}

TEST(LayoutShortcut, RoundTripKeepsUnmaskedBits) {
  // The low bits 0x10b lie outside the four modifier masks. They survive the round trip and count
  // in equality, but modifierFlags() strips them. Two shortcuts can therefore be unequal and still
  // ask for the same modifiers.
  LayoutShortcut s{kVK_ANSI_K, kModifierControl | kModifierShift | 0x10b, "k"};
  auto back = json::decodeText<LayoutShortcut>(json::dumpStrict(s.toJson()));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
  EXPECT_NE(s, (LayoutShortcut{kVK_ANSI_K, kModifierControl | kModifierShift, "k"}));
  EXPECT_EQ(s.modifierFlags(), kModifierControl | kModifierShift);
}

TEST(LayoutShortcut, StrictDecoding) {
  // Each text differs from a valid one in a single field: missing, of the wrong type, or out of
  // range. Nothing is converted, so "24" as text and 24.5 both fail; 70000 exceeds the 65535 that
  // a 16-bit key code can hold, and -1 does not fit an unsigned mask.
  const char* bad[] = {
      R"({"keyCode":24,"modifierFlagsRaw":1572864})",
      R"({"keyCode":24,"characters":"+"})",
      R"({"keyCode":"24","modifierFlagsRaw":1572864,"characters":"+"})",
      R"({"keyCode":24.5,"modifierFlagsRaw":1572864,"characters":"+"})",
      R"({"keyCode":70000,"modifierFlagsRaw":1572864,"characters":"+"})",
      R"({"keyCode":24,"modifierFlagsRaw":-1,"characters":"+"})",
      R"({"keyCode":24,"modifierFlagsRaw":1572864,"characters":1})",
  };
  for (const char* text : bad) EXPECT_FALSE(json::decodeText<LayoutShortcut>(text)) << text;
  // The largest unsigned 64-bit number must still decode without passing through a signed or
  // floating type, and the unknown member "x" is ignored.
  EXPECT_TRUE(json::decodeText<LayoutShortcut>(
      R"({"keyCode":24,"modifierFlagsRaw":18446744073709551615,"characters":"+","x":0})"));
}

TEST(LayoutShortcut, DisplayStrings) {
  struct Case {
    LayoutShortcut shortcut;
    const char* text;
  };
  // Symbols come in the fixed order ⌃ ⌥ ⇧ ⌘, whatever order the flags were combined in, and the
  // key name follows. The function flag adds no symbol, so the left arrow shows alone. An unnamed
  // key shows its text trimmed and upper-cased, " ö\n" giving "Ö", and falls back to "Key" when
  // nothing is left.
  const Case cases[] = {
      {kOption1, "⌥ 1"},
      {{19, kModifierOption, "2"}, "⌥ 2"},
      {kExpand, "⌥ ⌘ +"},
      {kContract, "⌥ ⌘ -"},
      {{kVK_ANSI_K, kModifierCommand | kModifierShift | kModifierControl | kModifierOption, "k"},
       "⌃ ⌥ ⇧ ⌘ K"},
      {{kVK_ANSI_Keypad5, kModifierControl, "5"}, "⌃ 5"},
      {{kVK_F11, 0, ""}, "F11"},
      {{kVK_Escape, 0, "\x1b"}, "Esc"},
      {{kVK_LeftArrow, kModifierFunction, ""}, "←"},
      {{kVK_ANSI_Semicolon, 0, " ö\n"}, "Ö"},
      {{kVK_Help, 0, "  "}, "Key"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shortcut.displayString(), c.text);
  EXPECT_EQ(displayKeyName(kVK_ANSI_Keypad0, "0"), "0");
  EXPECT_EQ(displayKeyName(kVK_ANSI_KeypadPlus, "+"), "+");
  EXPECT_EQ(displayKeyName(kVK_F9, ""), "F9");
}

TEST(DisplayKeyName, NamedKeysIgnoreTheirCharacters) {
  struct Row {
    std::vector<uint16_t> codes;
    std::vector<const char*> names;
  };
  // Codes and names pair up by index. The codes do not follow the digits: 23 is "5" but 22 is "6",
  // and the keypad jumps from 89 for "7" to 91 for "8".
  const Row rows[] = {
      {{18, 19, 20, 21, 23, 22, 26, 28, 25, 29},
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}},
      {{82, 83, 84, 85, 86, 87, 88, 89, 91, 92},
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {{24, 69}, {"+", "+"}},
      {{27, 78}, {"-", "-"}},
      {{48, 49, 36, 51, 53}, {"Tab", "Space", "Return", "Delete", "Esc"}},
      {{123, 124, 125, 126}, {"←", "→", "↓", "↑"}},
      {{122, 120, 99, 118, 96, 97, 98, 100, 101},
       {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"}},
      {{109, 103, 111}, {"F10", "F11", "F12"}},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(row.codes.size(), row.names.size());
    // The text "q" belongs to none of these keys, so a name taken from the characters would show
    // up as "Q".
    for (size_t i = 0; i < row.codes.size(); ++i)
      EXPECT_EQ(displayKeyName(row.codes[i], "q"), row.names[i]) << row.codes[i];
  }
  // Every other code shows its characters, trimmed and upper-cased.
  for (uint16_t code : {0, 50, 65, 76, 81, 105, 115, 117, 0x3F, 200})
    EXPECT_EQ(displayKeyName(code, "\tq\n"), "Q") << code;
}

TEST(LayoutShortcut, CarbonModifiersAndKeyEquivalent) {
  EXPECT_EQ((LayoutShortcut{18, kModifierOption, "1"}).carbonModifiers(), 2048u);
  EXPECT_EQ((LayoutShortcut{18, kModifierControl, "1"}).carbonModifiers(), 4096u);
  // 0x120000 is Shift plus Command, which map to 512 and 256 and so give 768. Function and Caps
  // Lock have no counterpart in this mask and vanish, unlike in the navigator presets, where
  // Function has a bit of its own.
  EXPECT_EQ((LayoutShortcut{18, 0x120000, "1"}).carbonModifiers(), 768u);
  EXPECT_EQ((LayoutShortcut{18, kModifierFunction | kModifierCapsLock, "1"}).carbonModifiers(), 0u);
  EXPECT_EQ((LayoutShortcut{kVK_ANSI_K, 0, "K"}).keyEquivalent(), "k");
}

TEST(LayoutShortcut, Matching) {
  struct Case {
    const char* name;
    LayoutShortcut shortcut;
    // These three fields describe the live key event; the shortcut above them is the stored side.
    uint16_t keyCode;
    const char* characters;
    uint64_t modifiers;
    bool matches;
  };
  // Two conditions must hold. The modifiers must agree exactly once everything but Control,
  // Option, Shift and Command is masked off, on both sides. Then either the key code fits, with 24
  // and 69 as twins and 27 and 78 likewise, or the characters do, ignoring case and treating "="
  // as "+" and "_" as "-". Empty text is excluded from the second way, since otherwise any two
  // keys without text would trigger each other.
  const Case cases[] = {
      {"same key and modifiers", kOption1, 18, "1", kModifierOption, true},
      {"other key", kOption1, 19, "2", kModifierOption, false},
      {"other modifier", kOption1, 18, "1", kModifierCommand, false},
      {"no modifier", kOption1, 18, "1", 0, false},
      {"extra shift", kOption1, 18, "1", kModifierOption | kModifierShift, false},
      {"caps lock and function ignored", kOption1, 18, "1",
       kModifierOption | kModifierCapsLock | kModifierFunction | kModifierNumericPad, true},
      {"device-dependent bits ignored", LayoutShortcut{18, kModifierOption | 0x20, "1"}, 18, "1",
       kModifierOption | 0x40, true},
      {"plain key without modifiers", LayoutShortcut{kVK_F5, 0, ""}, kVK_F5, "", 0, true},
      {"plain key refuses a modifier", LayoutShortcut{kVK_F5, 0, ""}, kVK_F5, "", kModifierControl,
       false},
      {"expand by equals key", kExpand, 24, "=", kOptCmd, true},
      {"expand by keypad plus", kExpand, 69, "+", kOptCmd, true},
      {"expand needs both modifiers", kExpand, 69, "+", kModifierCommand, false},
      {"expand stored as equals by keypad plus", LayoutShortcut{24, kOptCmd, "="}, 69, "+", kOptCmd,
       true},
      {"expand by keypad plus without text", kExpand, 69, "", kOptCmd, true},
      {"contract by minus key", kContract, 27, "-", kOptCmd, true},
      {"contract by keypad minus", kContract, 78, "-", kOptCmd, true},
      {"contract by underscore", kContract, 50, "_", kOptCmd, true},
      {"plus is not minus", kExpand, 27, "-", kOptCmd, false},
      {"same character from another key", LayoutShortcut{kVK_ANSI_Z, kModifierControl, "z"},
       kVK_ANSI_Y, "Z", kModifierControl, true},
      {"empty characters never match by text", LayoutShortcut{kVK_ANSI_Z, kModifierControl, ""},
       kVK_ANSI_Y, "", kModifierControl, false},
      {"characters are not trimmed", LayoutShortcut{kVK_ANSI_Z, 0, "z"}, kVK_ANSI_Y, " z", 0,
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.shortcut.matches(c.keyCode, c.characters, c.modifiers), c.matches) << c.name;
}

}  // namespace
}  // namespace tessellon
