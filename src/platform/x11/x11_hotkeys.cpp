// Hot keys as passive key grabs on the root window.
#include "platform/x11/x11_hotkeys.h"

#include <algorithm>
#include <iterator>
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
  release(needed());
  x_->flush();
}

void X11HotKeys::installHandler(HotKeyHandler handler) { handler_ = std::move(handler); }

std::vector<uint16_t> X11HotKeys::lockVariants() const {
  return {0, kXLockMask, numLockMask_, static_cast<uint16_t>(kXLockMask | numLockMask_)};
}

std::set<X11HotKeys::KeyGrab> X11HotKeys::keyGrabs(const Grab& grab) const {
  std::set<KeyGrab> out;
  // (Key code 0 would be any key: a hot key that is off holds nothing.)
  if (grab.keycode)
    for (uint16_t variant : lockVariants())
      out.emplace(grab.keycode, static_cast<uint16_t>(grab.modifiers | variant));
  return out;
}

std::set<X11HotKeys::KeyGrab> X11HotKeys::needed(uint64_t except) const {
  std::set<KeyGrab> out;
  for (const auto& [ref, grab] : grabs_)
    if (ref != except) out.merge(keyGrabs(grab));
  return out;
}

bool X11HotKeys::take(const Grab& grab, const std::set<KeyGrab>& held) {
  // A grab of ours taken again would replace it without a refusal, so only
  // the missing ones are asked for, all before the first answer is awaited.
  std::set<KeyGrab> missing;
  std::vector<xcb_void_cookie_t> cookies;
  for (const KeyGrab& key : keyGrabs(grab)) {
    if (held.count(key)) continue;
    missing.insert(key);
    cookies.push_back(xcb_grab_key_checked(x_->xcb(), 0, x_->root(), key.second, key.first,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  bool refused = false;
  for (auto cookie : cookies)
    if (x_->check(cookie)) refused = true;  // BadAccess: another client holds this combination
  if (refused) {
    release(missing);  // (lets go only of ours)
    x_->flush();
  }
  return !refused;
}

void X11HotKeys::release(const std::set<KeyGrab>& going) {
  for (const auto& [keycode, modifiers] : going)
    xcb_ungrab_key(x_->xcb(), keycode, x_->root(), modifiers);
}

void X11HotKeys::regrab() {
  regrabPending_ = false;
  // A release lets a key and modifiers go for every hot key on it, and hot
  // keys may trade keys or come to share one. So the grabs the hot keys need
  // now are taken first and only then the ones none needs any more go: no
  // press finds a hot key without a grab meanwhile, and a grab still right
  // is left alone (a keyboard notice names every key even when none moved).
  const std::set<KeyGrab> before = needed();
  readNumLockMask();
  std::set<KeyGrab> held = before;
  for (auto& [ref, grab] : grabs_) {
    const bool wasOn = grab.keycode != 0;
    grab.keycode = xKeyForKeysym(*x_, grab.keysym);
    if (grab.keycode && take(grab, held))
      held.merge(keyGrabs(grab));
    else
      grab.keycode = 0;
    if (wasOn && !grab.keycode)
      logLine(
          "A hot key cannot be grabbed on the new keyboard mapping; it is off until the "
          "mapping changes again.");
  }
  const std::set<KeyGrab> now = needed();
  std::set<KeyGrab> gone;
  std::set_difference(before.begin(), before.end(), now.begin(), now.end(),
                      std::inserter(gone, gone.end()));
  release(gone);
  x_->flush();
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
  if (!take(grab, needed())) {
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
  // Another hot key that came to share the key keeps its grab.
  const std::set<KeyGrab> others = needed(ref.value);
  std::set<KeyGrab> gone;
  for (const KeyGrab& key : keyGrabs(it->second))
    if (!others.count(key)) gone.insert(key);
  release(gone);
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
