// System-wide hot keys on X11: a passive grab of the key on the root window,
// once for each combination of NumLock and CapsLock so that neither stops it.
// A grab that another client holds fails the registration as "taken". After a
// new keyboard or modifier mapping (MappingNotify) a hot key is grabbed on the
// key that now gives its keysym, with the lock NumLock now sets.
#pragma once

#include <map>
#include <memory>

#include "platform/hotkeys.h"
#include "platform/x11/x11_connection.h"

namespace tessellon {

class X11HotKeys : public HotKeys {
 public:
  explicit X11HotKeys(std::shared_ptr<X11Connection> connection);
  ~X11HotKeys() override;

  void installHandler(HotKeyHandler handler) override;
  HotKeyRegistration registerHotKey(uint16_t keyCode, uint32_t carbonModifiers,
                                    HotKeyID id) override;
  int32_t unregisterHotKey(HotKeyRef ref) override;

 private:
  struct Grab {
    uint32_t keysym;
    // 0 while no key gives the keysym or the grab is taken (no key press has 0).
    xcb_keycode_t keycode;
    uint16_t modifiers;
    HotKeyID id;
  };
  void onEvent(const xcb_generic_event_t* event);
  std::vector<uint16_t> lockVariants() const;
  void ungrab(const Grab& grab, const std::vector<uint16_t>& variants);
  // Grabs every lock variant; false (and nothing held) if another client has one.
  bool grabAll(const Grab& grab);
  void readNumLockMask();
  void regrab();

  std::shared_ptr<X11Connection> x_;
  int listener_ = 0;
  HotKeyHandler handler_;
  std::map<uint64_t, Grab> grabs_;
  uint64_t nextRef_ = 1;
  std::map<xcb_keycode_t, xcb_timestamp_t> lastRelease_;
  static constexpr uint16_t kDefaultNumLockMask = 1 << 4;  // Mod2
  uint16_t numLockMask_ = kDefaultNumLockMask;
  bool regrabPending_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessellon
