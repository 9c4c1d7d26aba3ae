// The vocabulary of the user-interface layer: window levels, collection
// behaviours and layer corners, each with the raw value the behaviour names,
// so that code and checks compare the same numbers the behaviour states.
#pragma once

#include <cstdint>
#include <string>

#include "platform/own_windows.h"

namespace tessellon::ui {

// Window levels (the raw values live with our own windows' traits).
inline constexpr int kNormalLevel = kNormalWindowLevel;            // 0
inline constexpr int kFloatingLevel = kFloatingWindowLevel;        // 3
inline constexpr int kModalPanelLevel = kModalPanelWindowLevel;    // 8
inline constexpr int kStatusLevel = kStatusWindowLevel;            // 25
inline constexpr int kPopUpMenuLevel = kPopUpMenuWindowLevel;      // 101
inline constexpr int kScreenSaverLevel = kScreenSaverWindowLevel;  // 1000

// Collection behaviours: a set of flags with their raw values.
enum class Collection : uint32_t {
  canJoinAllSpaces = 1u << 0,
  moveToActiveSpace = 1u << 1,
  managed = 1u << 2,
  transient = 1u << 3,
  stationary = 1u << 4,
  participatesInCycle = 1u << 5,
  ignoresCycle = 1u << 6,
  fullScreenPrimary = 1u << 7,
  fullScreenAuxiliary = 1u << 8,
};

class CollectionBehavior {
 public:
  constexpr CollectionBehavior() = default;
  constexpr CollectionBehavior(Collection flag) : raw_(static_cast<uint32_t>(flag)) {}  // NOLINT
  static constexpr CollectionBehavior fromRaw(uint32_t raw) {
    CollectionBehavior b;
    b.raw_ = raw;
    return b;
  }
  constexpr uint32_t rawValue() const { return raw_; }
  constexpr bool contains(Collection flag) const {
    return (raw_ & static_cast<uint32_t>(flag)) != 0;
  }
  constexpr bool isEmpty() const { return raw_ == 0; }
  constexpr CollectionBehavior operator|(CollectionBehavior other) const {
    return fromRaw(raw_ | other.raw_);
  }
  constexpr CollectionBehavior& insert(Collection flag) {
    raw_ |= static_cast<uint32_t>(flag);
    return *this;
  }
  constexpr CollectionBehavior& remove(Collection flag) {
    raw_ &= ~static_cast<uint32_t>(flag);
    return *this;
  }
  constexpr bool operator==(const CollectionBehavior&) const = default;
  // "canJoinAllSpaces stationary ignoresCycle", for logs and failure messages.
  std::string text() const;

 private:
  uint32_t raw_ = 0;
};

constexpr CollectionBehavior operator|(Collection a, Collection b) {
  return CollectionBehavior(a) | CollectionBehavior(b);
}

// The corners a layer rounds, with their raw values. Corners are named in the
// view's own coordinates, y up: minY is the bottom edge.
enum class Corner : uint32_t {
  minXMinY = 1u << 0,  // bottom left
  maxXMinY = 1u << 1,  // bottom right
  minXMaxY = 1u << 2,  // top left
  maxXMaxY = 1u << 3,  // top right
};
inline constexpr uint32_t kAllCorners = 0xF;

constexpr uint32_t operator|(Corner a, Corner b) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b);
}
constexpr uint32_t operator|(uint32_t a, Corner b) { return a | static_cast<uint32_t>(b); }
constexpr bool containsCorner(uint32_t mask, Corner corner) {
  return (mask & static_cast<uint32_t>(corner)) != 0;
}

}  // namespace tessellon::ui
