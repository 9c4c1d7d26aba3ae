// The X11 input conversions that need no server: the server clock across its
// wrap, scroll valuators to line and precise deltas, held buttons and
// modifier keys, and the raw times of our own windows' pointer events.
#include "platform/x11/x11_events.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tessellon {
namespace {

// Checks how X11 input reports become the program's own events, with literal values in place of a
// server. The helpers for times, scrolling and button numbers take what they need as arguments, so
// a table of inputs and results is enough for them. The trackers of held buttons, held modifier
// keys and raw stamps keep state: their tables build a new tracker for each case and replay its
// steps in order, so an expected value rests on the steps before it.
TEST(X11Events, ServerTimesExtendAcrossTheClocksWrap) {
  // Event times are 32 bits wide, so an extended time is a count of wraps times 2^32 plus the
  // event's own value.
  constexpr uint64_t kWrap = uint64_t{1} << 32;
  struct Case {
    const char* what;
    // The extended time reached so far. Each case expects the candidate nearest to it, even when
    // that lies earlier: with 2^32 + 20 here, 0xFFFFFFF0 stands for 2^32 - 16, 36 back in the
    // epoch before, and not for a time almost a whole wrap ahead.
    uint64_t latest;
    uint32_t time;
    uint64_t expected;
  };
  const Case cases[] = {
      {"first event", 0, 5000, 5000},
      {"later", 5000, 6000, 6000},
      {"a little earlier (another path)", 6000, 5990, 5990},
      {"after the wrap", kWrap - 10, 20, kWrap + 20},
      {"before the wrap, seen after it", kWrap + 20, 0xFFFFFFF0u, kWrap - 16},
      {"second epoch", 2 * kWrap + 100, 50, 2 * kWrap + 50},
  };
  for (const auto& c : cases) EXPECT_EQ(extendServerTime(c.latest, c.time), c.expected) << c.what;
}

// The lines are the valuator's change divided by its increment, with the sign turned: a wheel's
// change of 1 over -1 gives 1 line up, a touchpad's 3 over 15 gives -0.2, which is down.
TEST(X11Events, ScrollValuatorsGiveLinesPositiveUpAndLeft) {
  // A wheel device (evdev counts notches downwards: increment -1) and a
  // touchpad's smooth axes (one notch every 15 units).
  const std::vector<X11ScrollAxis> wheel{{2, true, -1}, {3, false, -1}};
  // Number 2 is horizontal here and vertical on the wheel, so the flag in the axis has to choose
  // the direction, not the number.
  const std::vector<X11ScrollAxis> touchpad{{2, false, 15}, {3, true, 15}};
  struct Case {
    const char* what;
    const std::vector<X11ScrollAxis>& axes;
    std::map<uint16_t, double> changes;
    // Horizontal lines first, then vertical. Empty when no scroll axis changed, so plain motion is
    // told apart from a scroll of zero lines.
    std::optional<std::pair<double, double>> lines;
  };
  const Case cases[] = {
      {"wheel notch up", wheel, {{2, 1}}, std::make_pair(0.0, 1.0)},
      {"wheel notch right", wheel, {{3, -1}}, std::make_pair(-1.0, 0.0)},
      {"touchpad down a fifth", touchpad, {{3, 3}}, std::make_pair(0.0, -0.2)},
      {"touchpad up and left", touchpad, {{2, -7.5}, {3, -30}}, std::make_pair(0.5, 2.0)},
      {"pointer motion only", touchpad, {{0, 12}, {1, 4}}, std::nullopt},
      {"no valuators", wheel, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto lines = scrollLines(c.axes, c.changes);
    // An assertion that ends the test, because the lines below dereference both optionals.
    ASSERT_EQ(lines.has_value(), c.lines.has_value()) << c.what;
    if (!lines) continue;
    EXPECT_DOUBLE_EQ(lines->first, c.lines->first) << c.what;
    EXPECT_DOUBLE_EQ(lines->second, c.lines->second) << c.what;
  }
}

// Valuator numbers are the producing device's own: only its scroll valuators
// scroll. The master (2) carries a copy of the wheel's (10), as it does after
// the wheel moved it last.
TEST(X11Events, OnlyTheSourceDevicesScrollValuatorsScroll) {
  // The flag after the axes marks a touchpad; the result is expected to carry it along with the
  // lines.
  const X11ScrollDevice wheel{{{2, true, -1}, {3, false, -1}}, false};
  const X11ScrollDevice touchpad{{{2, false, 15}, {3, true, 15}}, true};
  const std::map<uint16_t, X11ScrollDevice> devices{{2, wheel}, {10, wheel}, {11, touchpad}};
  // The pen has no entry in the map. Its numbers 2 and 3 also belong to the wheel's and the
  // master's scroll axes, so falling back to either of those would turn pressure into scrolling.
  constexpr uint16_t kWheel = 10, kTouchpad = 11, kPen = 12;
  struct Case {
    const char* what;
    uint16_t source;
    std::map<uint16_t, double> changes;
    // Set for a notch the server made from a button. The same change of valuator 2 that scrolls
    // one line without the flag must then give no lines, and no motion either.
    bool emulated;
    // True when a valuator that does not scroll changed, and also when none is listed. A wheel
    // reporting {0: 5, 2: -1} both moves and scrolls, while {2: 1} alone only scrolls.
    bool moved;
    std::optional<std::pair<double, double>> lines;
  };
  const Case cases[] = {
      {"a wheel notch", kWheel, {{2, 1}}, false, false, std::make_pair(0.0, 1.0)},
      {"a wheel moved and scrolled",
       kWheel,
       {{0, 5}, {2, -1}},
       false,
       true,
       std::make_pair(0.0, -1.0)},
      {"a notch the server made from a wheel button", kWheel, {{2, 1}}, true, false, std::nullopt},
      {"a touchpad's two-finger scroll",
       kTouchpad,
       {{3, 30}},
       false,
       false,
       std::make_pair(0.0, -2.0)},
      {"a pen's pressure and tilt on the wheel's numbers",
       kPen,
       {{0, 4}, {1, 4}, {2, 0.5}, {3, 9}},
       false,
       true,
       std::nullopt},
      {"a pen's pressure alone", kPen, {{2, 0.7}}, false, true, std::nullopt},
      {"no valuators", kWheel, {}, false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    X11RawMotion motion = splitRawMotion(devices, c.source, c.changes, c.emulated);
    EXPECT_EQ(motion.moved, c.moved);
    EXPECT_EQ(motion.lines.has_value(), c.lines.has_value());
    // The expectations above do not stop the test on a mismatch, so both sides are tested before
    // they are dereferenced.
    if (motion.lines && c.lines) {
      EXPECT_DOUBLE_EQ(motion.lines->first, c.lines->first);
      EXPECT_DOUBLE_EQ(motion.lines->second, c.lines->second);
      EXPECT_EQ(motion.touchpad, c.source == kTouchpad);
    }
  }
}

// Each held button counts on its own: the middle one, the side ones (8, 9)
// and any above share the "other" kind of events but not their state.
TEST(X11Events, HeldButtonsAreTrackedEachOnItsOwn) {
  using T = EventType;
  // The steps of a case share one tracker. After 12, 3 and 1 go down, releasing 1 falls back to
  // rightMouseDragged because 3 is still held, and releasing 3 then falls back to
  // otherMouseDragged for 12.
  struct Step {
    bool press;
    uint32_t button;
    // A press answers true if nothing was held before it, a release if nothing is held after it.
    // Releasing a button that was never recorded therefore answers true as well.
    bool startsOrEnds;  // the first press or the last release
    T motion;           // motion after the step
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a left drag", {{true, 1, true, T::leftMouseDragged}, {false, 1, true, T::mouseMoved}}},
      {"a side button pressed and released while the middle one is held",
       {{true, 2, true, T::otherMouseDragged},
        {true, 8, false, T::otherMouseDragged},
        {false, 8, false, T::otherMouseDragged},
        {false, 2, true, T::mouseMoved}}},
      {"both side buttons, released in the order pressed",
       {{true, 8, true, T::otherMouseDragged},
        {true, 9, false, T::otherMouseDragged},
        {false, 8, false, T::otherMouseDragged},
        {false, 9, true, T::mouseMoved}}},
      {"left wins over right, right over the others",
       {{true, 12, true, T::otherMouseDragged},
        {true, 3, false, T::rightMouseDragged},
        {true, 1, false, T::leftMouseDragged},
        {false, 1, false, T::rightMouseDragged},
        {false, 3, false, T::otherMouseDragged},
        {false, 12, true, T::mouseMoved}}},
      {"a release of a button pressed before we watched", {{false, 2, true, T::mouseMoved}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    X11HeldButtons held;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      // Just one of the two calls runs in a step, and it has to come before motionType, which
      // reads the state it leaves.
      EXPECT_EQ(s.press ? held.press(s.button) : held.release(s.button), s.startsOrEnds) << i;
      EXPECT_EQ(held.motionType(), s.motion) << i;
    }
  }
}

// The mapping is eight rows, one for each modifier in the order of the state's bits. Super's 133
// is at index 12 with two keycodes a row, so it is in row 6 and sets 1 << 6, or 0x40; with Alt's
// 0x08 the state is 0x48.
TEST(X11Events, HeldModifierKeysGiveTheStateAtEachEvent) {
  // A mapping as a stock server has it, two keycodes a modifier: Shift 50/62,
  // Lock 66, Control 37/105, Mod1 64/108 (Alt), Mod2 77 (Num Lock), Mod4
  // 133/134 (Super).
  const uint8_t mapping[] = {50, 62, 66, 0, 37, 105, 64, 108, 77, 0, 0, 0, 133, 134, 0, 0};
  struct Step {
    bool press;
    uint8_t keycode;
    uint16_t state;  // after the step
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // A zero in the mapping is an empty place and not a keycode, so pressing keycode 0 must not set
  // Lock, Mod2 or another modifier with a place to spare.
  const Case cases[] = {
      {"Alt and Super held over a plain key, then let go",
       {{true, 64, 0x08},
        {true, 133, 0x48},
        {true, 20, 0x48},
        {false, 20, 0x48},
        {false, 133, 0x08},
        {false, 64, 0}}},
      {"both Shift keys: one let go leaves the other",
       {{true, 50, 0x01}, {true, 62, 0x01}, {false, 50, 0x01}, {false, 62, 0}}},
      {"Control on the right, Alt on the right",
       {{true, 105, 0x04}, {true, 108, 0x0c}, {false, 105, 0x08}}},
      {"a release of a key pressed before we watched", {{false, 37, 0}}},
      {"keys that set no modifier", {{true, 20, 0}, {true, 0, 0}, {true, 255, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    X11HeldModifiers held;
    // The second argument is the length of a row, so the array has to hold eight times as many
    // bytes, 16 here. A wrong length would put keycodes under the wrong modifiers.
    held.setMapping(mapping, 2);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (s.press)
        held.press(s.keycode);
      else
        held.release(s.keycode);
      EXPECT_EQ(held.state(), s.state) << i;
    }
  }
}

TEST(X11Events, HeldModifierKeysStartFromTheServersKeymapAndFollowANewMapping) {
  // A keycode a modifier: Shift 50, Control 37, Mod1 64.
  const uint8_t mapping[] = {50, 0, 37, 64, 0, 0, 0, 0};
  // One bit for each of the 256 keycodes: keycode 50 is bit 2 of byte 6, since 50 = 6 * 8 + 2.
  uint8_t keymap[32] = {};
  keymap[50 / 8] |= 1 << (50 % 8);  // Shift held when we start
  keymap[20 / 8] |= 1 << (20 % 8);  // and a plain key
  X11HeldModifiers held;
  held.setMapping(mapping, 1);
  // Hands over the whole keymap, plain keys included. Keycode 20 is in no row of the mapping and
  // must add nothing to the state.
  held.setHeld(keymap);
  EXPECT_EQ(held.state(), 0x01);
  held.press(64);
  EXPECT_EQ(held.state(), 0x09);
  // Shift moved to Mod4 (xmodmap): a key held keeps counting, as its new modifier.
  const uint8_t moved[] = {0, 0, 37, 64, 0, 0, 50, 0};
  // The state has to be worked out from the keycodes held and the mapping in force. Keycode 50
  // moves from row 0 to row 6, so its 0x01 becomes 0x40 and joins Alt's 0x08 as 0x48.
  held.setMapping(moved, 1);
  EXPECT_EQ(held.state(), 0x48);
  held.release(50);
  held.release(64);
  // Keycode 20 from the keymap was not released, yet the state is empty because no modifier has
  // it.
  EXPECT_EQ(held.state(), 0);
}

TEST(X11Events, AnEventTakesFromTheServersStateOnlyWhatNoKeyDownNowSets) {
  // Shift 50, Lock 66, Control 37, Mod1 64 (Alt), Mod4 133 (Super).
  const uint8_t mapping[] = {50, 66, 37, 64, 0, 0, 133, 0};
  const auto keymapOf = [](const std::vector<uint8_t>& down) {
    // Returned by value, so each case starts from a keymap with no key down.
    std::array<uint8_t, 32> keymap{};
    for (uint8_t code : down) keymap[code / 8] |= static_cast<uint8_t>(1 << (code % 8));
    return keymap;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> heldAtEvent;  // modifier keys whose presses were handled
    uint16_t serverState;              // the server's state when the event is read
    std::vector<uint8_t> downNow;      // the keys down at the server then
    // The modifiers of the held keys, joined with those bits of the server's state that no key
    // down now explains. With Shift held, 0x45 from the server and Shift, Control and Super down,
    // all three bits are explained and just the held key's 0x01 remains.
    uint16_t expected;
  } cases[] = {
      {"Alt held at the event and still", {64}, 0x08, {64}, 0x08},
      {"Alt held at the event, let go since", {64}, 0x00, {}, 0x08},
      {"Alt pressed after the event, not handled yet", {}, 0x08, {64}, 0x00},
      {"Control and Super pressed after, Shift held", {50}, 0x45, {50, 37, 133}, 0x01},
      {"Shift latched by sticky keys, no key down", {}, 0x01, {}, 0x01},
      {"Caps Lock and Num Lock on", {}, 0x12, {}, 0x12},
      {"Caps Lock pressed after the event", {}, 0x02, {66}, 0x00},
      {"buttons held stay", {}, 0x108, {64}, 0x100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    X11HeldModifiers held;
    held.setMapping(mapping, 1);
    for (uint8_t code : c.heldAtEvent) held.press(code);
    const auto keymap = keymapOf(c.downNow);
    EXPECT_EQ(held.stateAt(c.serverState, keymap.data()), c.expected);
  }
  // Without the keys down now, the server's state is taken whole.
  X11HeldModifiers held;
  held.setMapping(mapping, 1);
  held.press(50);
  // With no keymap nothing can be explained away, so the server's 0x08 joins Shift's 0x01.
  EXPECT_EQ(held.stateAt(0x08, nullptr), 0x09);
  // The keys down now are worth reading only when the server holds a
  // shortcut modifier beyond the keys held at the event.
  EXPECT_FALSE(held.needsKeysDownNow(0x01));
  EXPECT_FALSE(held.needsKeysDownNow(0x13));  // Shift held, Caps Lock and Num Lock on
  // Alt's 0x08 goes beyond the held Shift, so it may come from a key pressed after the event, and
  // only the keymap can tell.
  EXPECT_TRUE(held.needsKeysDownNow(0x09));
  EXPECT_TRUE(held.needsKeysDownNow(0x41));
}

TEST(X11Events, ARawButtonGoesThroughThePointersMapping) {
  // Entry i tells what button i + 1 is seen as, so raw button 1 reads leftHanded[0], which is 3.
  // Button 0 has no entry and must not be used as an index.
  const std::vector<uint8_t> leftHanded = {3, 2, 1, 4, 5, 6, 7}, natural = {1, 2, 3, 5, 4},
                             firstOff = {0, 2, 3};
  const struct {
    const char* what;
    // A reference, so the table copies no mapping. The empty one in the first case is a temporary
    // whose life the brace initialization extends to that of the table.
    const std::vector<uint8_t>& mapping;
    uint32_t raw, seen;
  } cases[] = {
      {"none read yet: as it is", {}, 1, 1},
      {"left-handed: the left button is the right one", leftHanded, 1, 3},
      {"left-handed: the right button is the left one", leftHanded, 3, 1},
      {"left-handed: the middle stays", leftHanded, 2, 2},
      {"natural scrolling: a notch up scrolls down", natural, 4, 5},
      {"natural scrolling: a notch down scrolls up", natural, 5, 4},
      {"past the mapping's end: as it is", natural, 8, 8},
      {"turned off", firstOff, 1, 0},
      {"no button 0 to map", leftHanded, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(mappedButton(c.mapping, c.raw), c.seen) << c.what;
}

TEST(X11Events, AnXInputButtonMaskGivesTheProgramsButtonBits) {
  struct Case {
    const char* what;
    std::vector<uint32_t> mask;  // bit n: X button n
    // Button n from 8 on takes bit n - 5: 8 and 9 give bits 3 and 4, and 36, which is bit 4 of the
    // second word, gives bit 31. Button 37 would need bit 32, which a uint32_t lacks, so it is
    // dropped.
    uint32_t bits;
  };
  const Case cases[] = {
      {"none", {}, 0},
      {"left, middle, right", {(1u << 1) | (1u << 2) | (1u << 3)}, 0b111},
      {"right alone", {1u << 3}, kRightMouseButton},
      {"the wheel's 4-7 are not held buttons", {0xf0}, 0},
      {"the side buttons 8 and 9 after the middle one", {(1u << 8) | (1u << 9)}, 0b11000},
      {"a button in the second word", {0, 1u << 4}, 1u << (36 - 5)},
      {"past the last bit the program has", {0, 1u << 5}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(pressedButtonBits(c.mask), c.bits) << c.what;
}

TEST(X11Events, TouchpadDeltasArePreciseWheelDeltasAreLines) {
  InputEvent wheel;
  setScrollDeltas(wheel, 0, -1, false);
  EXPECT_FALSE(wheel.hasPreciseScrollingDeltas);
  EXPECT_DOUBLE_EQ(wheel.deltaY, -1);
  EXPECT_DOUBLE_EQ(wheel.scrollingDeltaY, -1);
  EXPECT_EQ(wheel.phase, kEventPhaseNone);

  InputEvent pad;
  setScrollDeltas(pad, 0.5, -0.2, true);
  EXPECT_TRUE(pad.hasPreciseScrollingDeltas);
  EXPECT_DOUBLE_EQ(pad.deltaX, 0.5);
  // Precise deltas are ten times the lines: 0.5 becomes 5 and -0.2 becomes -2, while deltaX above
  // keeps the lines.
  EXPECT_DOUBLE_EQ(pad.scrollingDeltaX, 5);
  EXPECT_DOUBLE_EQ(pad.scrollingDeltaY, -2);
  EXPECT_EQ(pad.phase, kEventPhaseChanged);
  EXPECT_EQ(pad.momentumPhase, kEventPhaseNone);
}

// Qt's copy of a pointer event of our window takes the raw event's time.
TEST(X11Events, OurWindowsPointerEventsTakeTheRawEventsTime) {
  using T = EventType;
  struct Take {
    T type;
    uint64_t delivered;
    // The stamp expected back, empty when none fits. Of several button stamps the oldest goes
    // first, so presses at 100 and 101 delivered at 102 and 103 keep their order; for motion the
    // newest one not later than the delivery is taken. A stamp later than the delivery stays for a
    // later call.
    std::optional<uint64_t> raw;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<T, uint64_t>> raw;
    std::vector<Take> takes;
  };
  const Case cases[] = {
      {"a click replayed by the window manager",
       {{T::leftMouseDown, 100}, {T::leftMouseUp, 100}},
       {{T::leftMouseDown, 102, 100}, {T::leftMouseUp, 103, 100}}},
      {"two clicks in one millisecond, in order",
       {{T::leftMouseDown, 100},
        {T::leftMouseUp, 100},
        {T::leftMouseDown, 101},
        {T::leftMouseUp, 101}},
       {{T::leftMouseDown, 102, 100},
        {T::leftMouseUp, 102, 100},
        {T::leftMouseDown, 103, 101},
        {T::leftMouseUp, 103, 101}}},
      {"a click another client's grab kept from Qt, then one Qt gets unreplayed",
       {{T::leftMouseDown, 100},
        {T::leftMouseUp, 110},
        {T::leftMouseDown, 500},
        {T::leftMouseUp, 510}},
       {{T::leftMouseDown, 500, 500},
        {T::leftMouseUp, 510, 510},
        {T::leftMouseDown, 600, std::nullopt},
        {T::leftMouseUp, 610, std::nullopt}}},
      {"two clicks in one millisecond, unreplayed",
       {{T::leftMouseDown, 100},
        {T::leftMouseUp, 100},
        {T::leftMouseDown, 100},
        {T::leftMouseUp, 100}},
       {{T::leftMouseDown, 100, 100},
        {T::leftMouseUp, 100, 100},
        {T::leftMouseDown, 100, 100},
        {T::leftMouseUp, 100, 100},
        {T::leftMouseDown, 100, std::nullopt}}},
      {"a wheel notch Qt turns into a scroll on its release",
       {{T::scrollWheel, 200}},
       {{T::leftMouseDown, 201, std::nullopt}, {T::scrollWheel, 201, 200}}},
      {"no raw event stamped that early",
       {{T::rightMouseDown, 105}},
       {{T::rightMouseDown, 102, std::nullopt}, {T::rightMouseDown, 106, 105}}},
      {"motion compressed by Qt: the newest one, the older dropped",
       {{T::mouseMoved, 100}, {T::mouseMoved, 101}, {T::mouseMoved, 103}},
       {{T::mouseMoved, 102, 101}, {T::mouseMoved, 104, 103}, {T::mouseMoved, 105, std::nullopt}}},
      {"a raw event Qt never delivered goes stale",
       {{T::leftMouseDown, 100}},
       {{T::leftMouseDown, 100 + OwnPointerStamps::kStaleAfter + 1, std::nullopt}}},
      {"each raw event is taken once",
       {{T::otherMouseDown, 50}},
       {{T::otherMouseDown, 51, 50}, {T::otherMouseDown, 52, std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnPointerStamps stamps;
    // Raw events go in before the first take, and a take uses its stamp up, so the order of the
    // takes is part of each case.
    for (const auto& [type, time] : c.raw) stamps.add(type, time);
    for (const auto& t : c.takes) EXPECT_EQ(stamps.take(t.type, t.delivered), t.raw) << t.delivered;
  }
}

TEST(X11Events, OnlySoManyRawStampsAreKept) {
  OwnPointerStamps stamps;
  // Runs to kMaxKept inclusive and so adds one stamp too many, which pushes out the first, 1000.
  for (uint64_t i = 0; i <= OwnPointerStamps::kMaxKept; ++i)
    stamps.add(EventType::leftMouseDown, 1000 + i);
  // The time asked for has to be later than the newest stamp, 1000 + kMaxKept, and still close
  // enough to 1001 that this one has not gone stale. A change of either limit may call for another
  // time here.
  EXPECT_EQ(stamps.take(EventType::leftMouseDown, 1300), 1001u) << "the oldest was dropped";
}

}  // namespace
}  // namespace tessellon
