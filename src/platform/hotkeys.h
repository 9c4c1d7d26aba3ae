// System-wide hot keys: a key code (macOS virtual key code) with a Carbon
// modifier mask (cmdKey 1<<8, shiftKey 1<<9, optionKey 1<<11, controlKey
// 1<<12) registered under a signature and an id, delivered to one handler on
// the main queue whichever application is frontmost. Registration returns the
// status that the behaviour logs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace tessellon {

// Registration statuses, as the behaviour logs them.
inline constexpr int32_t kHotKeyNoErr = 0;
inline constexpr int32_t kHotKeyExistsErr = -9878;   // the combination is taken
inline constexpr int32_t kHotKeyInvalidErr = -9879;  // no such key, or a bad mask
inline constexpr int32_t kHotKeyParamErr = -50;      // an unknown reference

// The identity a hot key is registered under. Only `id` is dispatched.
struct HotKeyID {
  uint32_t signature = 0;
  uint32_t id = 0;
  bool operator==(const HotKeyID&) const = default;
};

// A registered hot key; 0 is no hot key.
struct HotKeyRef {
  uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  bool operator==(const HotKeyRef&) const = default;
};

struct HotKeyRegistration {
  int32_t status = kHotKeyInvalidErr;
  HotKeyRef ref;  // set when the status is kHotKeyNoErr
};

// One hot-key press. `id` is none when the event's hot-key identity cannot be read.
struct HotKeyEvent {
  std::optional<HotKeyID> id;
};

// Returns the handler's status; the behaviour's handler always reports it handled.
using HotKeyHandler = std::function<int32_t(const HotKeyEvent&)>;

class HotKeys {
 public:
  virtual ~HotKeys() = default;
  // Installs the handler for hot-key presses (one per process; a second call replaces it).
  virtual void installHandler(HotKeyHandler handler) = 0;
  virtual HotKeyRegistration registerHotKey(uint16_t keyCode, uint32_t carbonModifiers,
                                            HotKeyID id) = 0;
  // Returns kHotKeyNoErr, or kHotKeyParamErr for a reference that is not registered.
  virtual int32_t unregisterHotKey(HotKeyRef ref) = 0;
};

// The process-wide hot keys (installed with the platform, see platform.h).
HotKeys& hotKeys();

}  // namespace tessellon
