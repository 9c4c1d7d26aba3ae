// Hot keys grabbed on a real X server and pressed through XTest (xdotool).
#include "e2e_fixture.h"
#include "platform/keys.h"
#include "platform/x11/x11_hotkeys.h"
#include "platform/x11/x11_keymap.h"

namespace tessellon::testing::e2e {
namespace {

constexpr uint32_t kSignature = 0x54455353;  // "TESS"
constexpr uint32_t kCmd = keys::kCarbonCmdKey, kShift = keys::kCarbonShiftKey,
                   kOption = keys::kCarbonOptionKey, kControl = keys::kCarbonControlKey;

class HotKeysE2E : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    if (HasFatalFailure()) return;
    keys = std::make_unique<X11HotKeys>(x);
    keys->installHandler([this](const HotKeyEvent& e) {
      pressed.push_back(e.id ? e.id->id : 0);
      return 0;
    });
  }
  void TearDown() override {
    keys.reset();
    E2ETest::TearDown();
  }
  bool press(const std::string& combination) {
    return session->run({"xdotool", "key", combination}) == 0;
  }
  // Whether another client is refused `modifiers` on `key`: a grab of ours holds them.
  bool heldByUs(xcb_keycode_t key, uint16_t modifiers) {
    xcb_connection_t* other = session->connection();
    xcb_generic_error_t* error =
        xcb_request_check(other, xcb_grab_key_checked(other, 0, session->root(), modifiers, key,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (!error) {
      xcb_ungrab_key(other, key, session->root(), modifiers);
      xcb_flush(other);
      return false;
    }
    free(error);
    return true;
  }
  // The K and J keys change places in the keyboard mapping; the key codes
  // that gave K and J before.
  std::pair<xcb_keycode_t, xcb_keycode_t> swapKAndJ() {
    const xcb_keycode_t kKey = session->keycodeOf('k'), jKey = session->keycodeOf('j');
    EXPECT_TRUE(kKey && jKey);
    EXPECT_EQ(session->run({"xmodmap", "-e", "keycode " + std::to_string(kKey) + " = j J", "-e",
                            "keycode " + std::to_string(jKey) + " = k K"}),
              0);
    EXPECT_EQ(session->keycodeOf('k'), jKey);
    return {kKey, jKey};
  }
  // Presses `combination` until the hot key `id` has arrived. A press made
  // before the first of them was read arrives too: all are taken before it
  // returns, so none arrives after.
  bool pressUntilArrived(const std::string& combination, uint32_t id) {
    const bool arrived = waitFor([&] {
      if (std::find(pressed.begin(), pressed.end(), id) != pressed.end()) return true;
      press(combination);
      return false;
    });
    syncConnection(x->xcb());
    pump();
    return arrived;
  }

  std::unique_ptr<X11HotKeys> keys;
  std::vector<uint32_t> pressed;
};

TEST_F(HotKeysE2E, AGrabbedKeyPressReachesItsHandlerWhateverTheLocks) {
  auto k = keys->registerHotKey(0x28 /* K */, kCmd | kOption, HotKeyID{kSignature, 7});
  ASSERT_EQ(k.status, kHotKeyNoErr);
  auto f5 = keys->registerHotKey(0x60 /* F5 */, kControl | kShift, HotKeyID{kSignature, 9});
  ASSERT_EQ(f5.status, kHotKeyNoErr);

  ASSERT_TRUE(press("super+alt+k"));
  ASSERT_TRUE(waitFor([&] { return pressed == std::vector<uint32_t>{7}; }));
  ASSERT_TRUE(press("ctrl+shift+F5"));
  ASSERT_TRUE(waitFor([&] { return pressed == std::vector<uint32_t>{7, 9}; }));

  // With NumLock and CapsLock on, the same combination still arrives.
  ASSERT_TRUE(press("Num_Lock"));
  ASSERT_TRUE(press("Caps_Lock"));
  ASSERT_TRUE(press("super+alt+k"));
  ASSERT_TRUE(waitFor([&] { return pressed.size() == 3 && pressed.back() == 7; }));
  ASSERT_TRUE(press("Num_Lock"));
  ASSERT_TRUE(press("Caps_Lock"));

  // Other modifiers are another combination; after unregistering nothing arrives.
  EXPECT_EQ(keys->unregisterHotKey(k.ref), kHotKeyNoErr);
  EXPECT_EQ(keys->unregisterHotKey(k.ref), kHotKeyParamErr);
  ASSERT_TRUE(press("super+alt+k"));
  ASSERT_TRUE(press("ctrl+shift+F5"));  // a marker that the earlier press was handled
  ASSERT_TRUE(waitFor([&] { return pressed.size() == 4; }));
  EXPECT_EQ(pressed, (std::vector<uint32_t>{7, 9, 7, 9}));
}

TEST_F(HotKeysE2E, AHeldKeyIsOnePress) {
  auto k = keys->registerHotKey(0x28 /* K */, kCmd | kOption, HotKeyID{kSignature, 7});
  ASSERT_EQ(k.status, kHotKeyNoErr);
  // Held for a second: the server repeats the key, the hot key fires once.
  ASSERT_EQ(
      session->run({"xdotool", "keydown", "super+alt+k", "sleep", "1.2", "keyup", "super+alt+k"}),
      0);
  auto marker = keys->registerHotKey(0x60 /* F5 */, kControl | kShift, HotKeyID{kSignature, 9});
  ASSERT_EQ(marker.status, kHotKeyNoErr);
  ASSERT_TRUE(press("ctrl+shift+F5"));
  ASSERT_TRUE(waitFor([&] { return !pressed.empty() && pressed.back() == 9; }));
  EXPECT_EQ(pressed, (std::vector<uint32_t>{7, 9}));
}

TEST_F(HotKeysE2E, ACombinationHeldByAnotherClientIsReportedTaken) {
  // The harness's own connection takes Control+Alt+J first, as another program would.
  xcb_connection_t* other = session->connection();
  const xcb_keycode_t j = session->keycodeOf('j');
  ASSERT_NE(j, 0);
  ASSERT_FALSE(xcb_request_check(
      other, xcb_grab_key_checked(other, 0, session->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                  j, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));

  EXPECT_EQ(keys->registerHotKey(0x26 /* J */, kControl | kOption, HotKeyID{kSignature, 1}).status,
            kHotKeyExistsErr);
  // Registering the same combination twice in this process is refused too.
  auto mine = keys->registerHotKey(0x26, kCmd | kOption, HotKeyID{kSignature, 2});
  EXPECT_EQ(mine.status, kHotKeyNoErr);
  EXPECT_EQ(keys->registerHotKey(0x26, kCmd | kOption, HotKeyID{kSignature, 3}).status,
            kHotKeyExistsErr);
  // Keys without a keysym and modifier masks with other bits are invalid.
  EXPECT_EQ(keys->registerHotKey(0x0A, kCmd, HotKeyID{kSignature, 4}).status, kHotKeyInvalidErr);
  EXPECT_EQ(keys->registerHotKey(0x26, 1u << 2, HotKeyID{kSignature, 5}).status, kHotKeyInvalidErr);

  // The refused registration left no partial grab behind: our own other combination works.
  ASSERT_TRUE(press("super+alt+j"));
  ASSERT_TRUE(waitFor([&] { return pressed == std::vector<uint32_t>{2}; }));
}

// The stock keymap also gives KP_Decimal, unshifted, to a key most keyboards
// lack (the keypad comma of Brazilian keypads); the keypad's own "." key gives
// it with NumLock on. The hot key is on the key people press, which its events
// also name keypad decimal.
TEST_F(HotKeysE2E, AKeypadDecimalHotKeyIsOnTheKeypadsDecimalKey) {
  const xcb_keycode_t keypadDecimal = session->keycodeOf(0xff9f /* KP_Delete */);
  const xcb_keycode_t super = session->keycodeOf(0xffeb /* Super_L */),
                      alt = session->keycodeOf(0xffe9);
  ASSERT_TRUE(keypadDecimal && super && alt);
  EXPECT_EQ(keyCodeForXKey(*x, keypadDecimal), keys::kVK_ANSI_KeypadDecimal);
  ASSERT_EQ(
      keys->registerHotKey(keys::kVK_ANSI_KeypadDecimal, kCmd | kOption, HotKeyID{kSignature, 11})
          .status,
      kHotKeyNoErr);
  EXPECT_TRUE(heldByUs(keypadDecimal, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
  session->fakeKeys({super, alt, keypadDecimal});
  EXPECT_TRUE(waitFor([&] { return pressed == std::vector<uint32_t>{11}; }));
}

// Two layouts, US first and German second: a letter's key is the one giving
// it in the first group, not a key with a lower X key code giving it in the
// second (there German's Z sits on US's Y key, and its = on the 0 key).
TEST_F(HotKeysE2E, WithTwoLayoutsAHotKeyIsOnItsKeyInTheFirstLayout) {
  ASSERT_EQ(session->run({"setxkbmap", "-layout", "us,de"}), 0);
  ASSERT_TRUE(waitForQuiet(0.5));  // the mapping notices have been taken
  const xcb_keycode_t super = session->keycodeOf(0xffeb), alt = session->keycodeOf(0xffe9);
  ASSERT_TRUE(super && alt);
  struct Case {
    uint16_t keyCode;
    uint32_t keysym;
  };
  const Case cases[] = {{keys::kVK_ANSI_Y, 'y'},
                        {keys::kVK_ANSI_Z, 'z'},
                        {keys::kVK_ANSI_0, '0'},
                        {keys::kVK_ANSI_Equal, '='}};
  uint32_t id = 20;
  for (const Case& c : cases) {
    const xcb_keycode_t key = session->keycodeOf(c.keysym, true);
    ASSERT_TRUE(key) << c.keysym;
    EXPECT_EQ(keys->registerHotKey(c.keyCode, kCmd | kOption, HotKeyID{kSignature, id}).status,
              kHotKeyNoErr)
        << c.keysym;
    EXPECT_EQ(keyCodeForXKey(*x, key), c.keyCode) << c.keysym;
    pressed.clear();
    session->fakeKeys({super, alt, key});
    EXPECT_TRUE(waitFor([&] { return pressed == std::vector<uint32_t>{id}; })) << c.keysym;
    ++id;
  }
}

// A new keyboard mapping moves a hot key with its keysym, and a new modifier
// mapping moves NumLock: the grabs follow both.
TEST_F(HotKeysE2E, GrabsFollowANewKeyboardAndModifierMapping) {
  ASSERT_EQ(keys->registerHotKey(0x28 /* K */, kCmd | kOption, HotKeyID{kSignature, 7}).status,
            kHotKeyNoErr);
  ASSERT_EQ(keys->registerHotKey(0x60 /* F5 */, kControl | kShift, HotKeyID{kSignature, 9}).status,
            kHotKeyNoErr);
  // K and J change places: the key that now gives K is the hot key.
  const auto [kKey, jKey] = swapKAndJ();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(pressUntilArrived("super+alt+k", 7));
  // The key that gave K before is no hot key any more (F5 marks the end),
  // and its grab is let go: other clients get Super+Alt+J again.
  pressed.clear();
  ASSERT_TRUE(press("super+alt+j"));
  ASSERT_TRUE(press("ctrl+shift+F5"));
  ASSERT_TRUE(waitFor([&] { return !pressed.empty() && pressed.back() == 9; }));
  EXPECT_EQ(pressed, std::vector<uint32_t>{9});
  EXPECT_FALSE(heldByUs(kKey, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));

  // NumLock moves from Mod2 to Mod3; with it on, the hot key still arrives.
  ASSERT_EQ(session->run({"xmodmap", "-e", "clear mod2", "-e", "add mod3 = Num_Lock"}), 0);
  pressed.clear();
  ASSERT_TRUE(press("Num_Lock"));
  ASSERT_TRUE(pressUntilArrived("super+alt+k", 7));
  ASSERT_TRUE(press("Num_Lock"));
  // The grabs with the modifier NumLock no longer sets are let go.
  EXPECT_TRUE(heldByUs(jKey, XCB_MOD_MASK_4 | XCB_MOD_MASK_1 | XCB_MOD_MASK_3));
  EXPECT_FALSE(heldByUs(jKey, XCB_MOD_MASK_4 | XCB_MOD_MASK_1 | XCB_MOD_MASK_2));
}

// Two new keyboard mappings in a row, the second arriving after the server
// answered the fetch of the mapping that the first one asked for but before
// anything looked a key up (a listener waiting for a reply in the same pass
// of the pump, or the hot keys' turn on the main queue still to come): the
// grab follows the second.
TEST_F(HotKeysE2E, TheGrabFollowsTheLastOfTwoMappingsInARow) {
  const xcb_keycode_t super = session->keycodeOf(0xffeb), alt = session->keycodeOf(0xffe9),
                      kKey = session->keycodeOf('k'), jKey = session->keycodeOf('j');
  ASSERT_TRUE(super && alt && kKey && jKey);
  ASSERT_EQ(keys->registerHotKey(keys::kVK_ANSI_K, kCmd | kOption, HotKeyID{kSignature, 7}).status,
            kHotKeyNoErr);
  auto remap = [&](xcb_keycode_t key, const std::string& symbols) {
    ASSERT_EQ(session->run({"xmodmap", "-e", "keycode " + std::to_string(key) + " = " + symbols}),
              0);
    x->sync();             // the notice has arrived,
    x->dispatchPending();  // is taken (the main queue not run yet),
    x->sync();             // and the server has answered what that asked for
  };
  // The J key gives K for a moment, then J again: K is on its own key.
  remap(jKey, "k K");
  remap(jKey, "j J");
  ASSERT_FALSE(HasFailure());
  queue->runPending();
  EXPECT_EQ(xKeyForKeysym(*x, 'j'), jKey);
  EXPECT_TRUE(heldByUs(kKey, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
  EXPECT_FALSE(heldByUs(jKey, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
  session->fakeKeys({super, alt, kKey});
  EXPECT_TRUE(waitFor([&] { return pressed == std::vector<uint32_t>{7}; }, 3));
}

// Two hot keys whose keys change places: each takes the other's old key, and
// neither loses its grab when the other's old grab goes.
TEST_F(HotKeysE2E, HotKeysWhoseKeysTradePlacesBothKeepTheirGrabs) {
  ASSERT_EQ(keys->registerHotKey(keys::kVK_ANSI_K, kCmd | kOption, HotKeyID{kSignature, 7}).status,
            kHotKeyNoErr);
  ASSERT_EQ(keys->registerHotKey(keys::kVK_ANSI_J, kCmd | kOption, HotKeyID{kSignature, 8}).status,
            kHotKeyNoErr);
  const auto [kKey, jKey] = swapKAndJ();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(pressUntilArrived("super+alt+k", 7));
  pressed.clear();  // (J's hot key was on that key until the new mapping was taken)
  ASSERT_TRUE(pressUntilArrived("super+alt+j", 8));
  EXPECT_TRUE(heldByUs(kKey, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
  EXPECT_TRUE(heldByUs(jKey, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
}

// Two hot keys whose symbols come onto one key (the 6 key of a French layout
// gives minus and 6) share its grab: neither a new mapping that moves one away
// nor unregistering one takes the grab from the other.
TEST_F(HotKeysE2E, HotKeysThatComeToShareAKeyKeepItsGrabForEachOther) {
  const xcb_keycode_t super = session->keycodeOf(0xffeb), alt = session->keycodeOf(0xffe9),
                      six = session->keycodeOf('6'), minus = session->keycodeOf('-');
  ASSERT_TRUE(super && alt && six && minus);
  auto dash = keys->registerHotKey(keys::kVK_ANSI_Minus, kCmd | kOption, HotKeyID{kSignature, 10});
  ASSERT_EQ(dash.status, kHotKeyNoErr);
  ASSERT_EQ(keys->registerHotKey(keys::kVK_ANSI_6, kCmd | kOption, HotKeyID{kSignature, 11}).status,
            kHotKeyNoErr);
  const std::string sixIsMinus = "keycode " + std::to_string(six) + " = minus 6";
  const std::string sixIsSix = "keycode " + std::to_string(six) + " = 6 asciicircum";

  // Minus moves onto the 6 key and back. While both are on it, a press is
  // the hot key registered first's alone.
  ASSERT_EQ(session->run({"xmodmap", "-e", sixIsMinus}), 0);
  ASSERT_EQ(session->keycodeOf('-'), six);
  ASSERT_TRUE(waitForQuiet(0.5));  // the mapping notices have been taken
  session->fakeKeys({super, alt, six});
  EXPECT_TRUE(waitFor([&] { return !pressed.empty(); }));
  ASSERT_TRUE(waitForQuiet(0.3));
  EXPECT_EQ(pressed, std::vector<uint32_t>{10});
  pressed.clear();
  ASSERT_EQ(session->run({"xmodmap", "-e", sixIsSix}), 0);
  ASSERT_EQ(session->keycodeOf('-'), minus);
  ASSERT_TRUE(pressUntilArrived("super+alt+6", 11));
  ASSERT_TRUE(pressUntilArrived("super+alt+minus", 10));
  EXPECT_TRUE(heldByUs(six, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
  EXPECT_TRUE(heldByUs(minus, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));

  // Onto the 6 key again; unregistered there, the 6 hot key keeps the key.
  ASSERT_EQ(session->run({"xmodmap", "-e", sixIsMinus}), 0);
  ASSERT_TRUE(waitForQuiet(0.5));
  ASSERT_EQ(keys->unregisterHotKey(dash.ref), kHotKeyNoErr);
  pressed.clear();
  session->fakeKeys({super, alt, six});
  EXPECT_TRUE(waitFor([&] { return pressed == std::vector<uint32_t>{11}; }));
  EXPECT_TRUE(heldByUs(six, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
}

// NumLock moved while no hot key is registered: the next one still takes it.
TEST_F(HotKeysE2E, AHotKeyRegisteredAfterNumLockMovedArrivesWithNumLockOn) {
  const xcb_keycode_t super = session->keycodeOf(0xffeb), alt = session->keycodeOf(0xffe9),
                      k = session->keycodeOf('k'), numLock = session->keycodeOf(0xff7f);
  ASSERT_TRUE(super && alt && k && numLock);
  ASSERT_EQ(session->run({"xmodmap", "-e", "clear mod2", "-e", "add mod3 = Num_Lock"}), 0);
  ASSERT_TRUE(waitForQuiet(0.5));  // the mapping notices have been taken
  ASSERT_EQ(keys->registerHotKey(0x28 /* K */, kCmd | kOption, HotKeyID{kSignature, 7}).status,
            kHotKeyNoErr);
  session->fakeKeys({numLock});
  session->fakeKeys({super, alt, k});
  EXPECT_TRUE(waitFor([&] { return pressed == std::vector<uint32_t>{7}; }));
  session->fakeKeys({numLock});
}

}  // namespace
}  // namespace tessellon::testing::e2e
