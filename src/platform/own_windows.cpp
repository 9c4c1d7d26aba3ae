/*
 * Builds one line from the traits: the level, then a word per set flag, as in "level 0
 * allDesktops".
 */
#include "platform/own_windows.h"

namespace tessellon {

std::string OwnWindowTraits::text() const {
  std::string out = "level " + std::to_string(level);
  if (onAllDesktops) out += " allDesktops";
  if (skipsTaskbarAndPager) out += " skipTaskbar";
  if (neverFocused) out += " neverFocused";
  if (clickThrough) out += " clickThrough";
  return out;
}

}  // namespace tessellon
