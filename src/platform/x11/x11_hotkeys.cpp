// Hot keys as passive key grabs on the root window.
#include "platform/x11/x11_hotkeys.h"

#include <algorithm>
#include <vector>

#include "base/log.h"
#include "platform/dispatch.h"
#include "platform/x11/x11_keymap.h"

namespace tessellon {
namespace {

constexpr uint32_t kNumLockKeysym = 0xff7f;

}  // namespace

X11HotKeys::X11HotKeys(std::shared_ptr<X11Connection> connection) : x_(std::move(connection)) {
  listener_ = x_->addListener([this](const xcb_generic_event_t* e) { onEvent(e); });
  readNumLockMask();
}

void X11HotKeys::readNumLockMask() {
  // Which modifier NumLock sets on this server.
  numLockMask_ = kDefaultNumLockMask;
  xcb_keycode_t numLock = xKeyForKeysym(*x_, kNumLockKeysym);
  auto map =
      x_->reply<xcb_get_modifier_mapping_reply_t>(xcb_get_modifier_mapping(x_->xcb()).sequence);
  if (map && numLock) {
    xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    int perModifier = map->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod)
      for (int k = 0; k < perModifier; ++k)
        if (codes[mod * perModifier + k] == numLock) numLockMask_ = static_cast<uint16_t>(1 << mod);
  }
}

X11HotKeys::~X11HotKeys() {
  *alive_ = false;
  x_->removeListener(listener_);
  for (const auto& [ref, grab] : grabs_)
    if (grab.keycode) ungrab(grab, lockVariants());
  x_->flush();
}

void X11HotKeys::installHandler(HotKeyHandler handler) { handler_ = std::move(handler); }

std::vector<uint16_t> X11HotKeys::lockVariants() const {
  return {0, kXLockMask, numLockMask_, static_cast<uint16_t>(kXLockMask | numLockMask_)};
}

bool X11HotKeys::grabAll(const Grab& grab) {
  // Every variant goes out before the first answer is awaited.
  std::vector<xcb_void_cookie_t> cookies;
  for (uint16_t variant : lockVariants())
    cookies.push_back(xcb_grab_key_checked(x_->xcb(), 0, x_->root(),
                                           static_cast<uint16_t>(grab.modifiers | variant),
                                           grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  bool refused = false;
  for (auto cookie : cookies)
    if (x_->check(cookie)) refused = true;  // BadAccess: another client holds this combination
  if (refused) {
    ungrab(grab, lockVariants());
    x_->flush();
  }
  return !refused;
}

void X11HotKeys::regrab() {
  regrabPending_ = false;
  // A keyboard notice names every key even when none changed: a grab still
  // right is left alone, and a moved one is taken anew before the old one
  // goes, so that no press finds the hot key without a grab.
  const std::vector<uint16_t> oldVariants = lockVariants();
  readNumLockMask();
  const std::vector<uint16_t> newVariants = lockVariants();
  for (auto& [ref, grab] : grabs_) {
    const Grab old = grab;
    grab.keycode = xKeyForKeysym(*x_, grab.keysym);
    if (grab.keycode == old.keycode && newVariants == oldVariants) continue;
    if (grab.keycode && !grabAll(grab)) grab.keycode = 0;
    if (old.keycode) {
      std::vector<uint16_t> gone;
      for (uint16_t variant : oldVariants)
        if (grab.keycode != old.keycode ||
            std::find(newVariants.begin(), newVariants.end(), variant) == newVariants.end())
          gone.push_back(variant);
      ungrab(old, gone);
      if (!grab.keycode)
        logLine(
            "A hot key cannot be grabbed on the new keyboard mapping; it is off until the "
            "mapping changes again.");
    }
  }
  x_->flush();
}

void X11HotKeys::ungrab(const Grab& grab, const std::vector<uint16_t>& variants) {
  for (uint16_t variant : variants)
    xcb_ungrab_key(x_->xcb(), grab.keycode, x_->root(),
                   static_cast<uint16_t>(grab.modifiers | variant));
}

HotKeyRegistration X11HotKeys::registerHotKey(uint16_t keyCode, uint32_t carbonModifiers,
                                              HotKeyID id) {
  HotKeyRegistration result;
  auto keysym = keysymForKeyCode(keyCode);
  auto modifiers = xModifiersForCarbon(carbonModifiers);
  xcb_keycode_t keycode = keysym ? xKeyForKeysym(*x_, *keysym) : 0;
  if (!keysym || !modifiers || !keycode) {
    result.status = kHotKeyInvalidErr;
    return result;
  }
  for (const auto& [ref, grab] : grabs_) {
    if (grab.keycode == keycode && grab.modifiers == *modifiers) {
      result.status = kHotKeyExistsErr;
      return result;
    }
  }
  Grab grab{*keysym, keycode, *modifiers, id};
  if (!grabAll(grab)) {
    result.status = kHotKeyExistsErr;
    return result;
  }
  uint64_t ref = nextRef_++;
  grabs_[ref] = grab;
  result.status = kHotKeyNoErr;
  result.ref = HotKeyRef{ref};
  return result;
}

int32_t X11HotKeys::unregisterHotKey(HotKeyRef ref) {
  auto it = grabs_.find(ref.value);
  if (it == grabs_.end()) return kHotKeyParamErr;
  // (Key code 0 would be any key: a hot key that is off holds nothing.)
  if (it->second.keycode) ungrab(it->second, lockVariants());
  x_->flush();
  grabs_.erase(it);
  return kHotKeyNoErr;
}

void X11HotKeys::onEvent(const xcb_generic_event_t* event) {
  uint8_t type = event->response_type & 0x7f;
  if (type == XCB_KEY_RELEASE) {
    auto* e = reinterpret_cast<const xcb_key_release_event_t*>(event);
    lastRelease_[e->detail] = e->time;
    return;
  }
  if (type == XCB_MAPPING_NOTIFY) {
    // A new keyboard or modifier mapping moves keys and NumLock: grab again
    // once the burst of notices (one for each change) has been taken.
    auto* e = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
    // (Also with no hot key yet: the next one needs NumLock's new modifier.)
    if (e->request == XCB_MAPPING_POINTER || regrabPending_) return;
    regrabPending_ = true;
    mainQueue().async([this, alive = alive_] {
      if (*alive) regrab();
    });
    return;
  }
  if (type != XCB_KEY_PRESS) return;
  auto* e = reinterpret_cast<const xcb_key_press_event_t*>(event);
  // Auto-repeat sends a release and a press with one timestamp: one hot-key
  // press per press of the key.
  auto released = lastRelease_.find(e->detail);
  if (released != lastRelease_.end() && released->second == e->time) return;
  uint16_t state = e->state & static_cast<uint16_t>(~(kXLockMask | numLockMask_)) &
                   (kXShiftMask | kXControlMask | kXMod1Mask | kXMod4Mask);
  for (const auto& [ref, grab] : grabs_) {
    if (grab.keycode != e->detail || grab.modifiers != state) continue;
    HotKeyEvent pressed{grab.id};
    mainQueue().async([this, alive = alive_, pressed] {
      if (*alive && handler_) handler_(pressed);
    });
    return;
  }
}

}  // namespace tessellon
