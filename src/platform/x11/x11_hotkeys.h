// System-wide hot keys on X11: a passive grab of the key on the root window,
// once for each combination of NumLock and CapsLock so that neither stops it.
// A grab that another client holds fails the registration as "taken". After a
// new keyboard or modifier mapping (MappingNotify) a hot key is grabbed on the
// key that now gives its keysym, with the lock NumLock now sets. The server
// holds one grab for a key and modifiers, whichever hot keys need it: the
// grabs held follow the set the hot keys need.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <utility>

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
  // One passive grab on the server: a key and its full modifier mask.
  using KeyGrab = std::pair<xcb_keycode_t, uint16_t>;
  void onEvent(const xcb_generic_event_t* event);
  std::vector<uint16_t> lockVariants() const;
  // The grabs `grab` needs, one for each lock variant.
  std::set<KeyGrab> keyGrabs(const Grab& grab) const;
  // The grabs the hot keys that are on need, leaving out the one of `except`.
  std::set<KeyGrab> needed(uint64_t except = 0) const;
  // Takes the grabs of `grab` that are not `held` already; false (and none of
  // those kept) if another client has one.
  bool take(const Grab& grab, const std::set<KeyGrab>& held);
  void release(const std::set<KeyGrab>& going);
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
