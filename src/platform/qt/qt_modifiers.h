// Qt's keyboard modifiers in the program's modifier bits: the Super key
// (Qt's Meta) is Command, Alt is Option.
#pragma once

#include <Qt>
#include <cstdint>

#include "platform/keys.h"

namespace tessellon {

inline uint64_t modifierFlagsForQt(Qt::KeyboardModifiers modifiers) {
  uint64_t flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= keys::kModifierShift;
  if (modifiers & Qt::ControlModifier) flags |= keys::kModifierControl;
  if (modifiers & Qt::AltModifier) flags |= keys::kModifierOption;
  if (modifiers & Qt::MetaModifier) flags |= keys::kModifierCommand;
  return flags;
}

}  // namespace tessellon
