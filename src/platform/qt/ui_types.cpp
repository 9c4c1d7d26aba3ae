/*
 * Turns a set of collection flags into one line of text by walking a fixed name table, so the
 * names come out in table order and bits without an entry leave no trace.
 */
#include "platform/qt/ui_types.h"

#include <utility>

namespace tessellon::ui {

std::string CollectionBehavior::text() const {
  static const std::pair<Collection, const char*> kNames[] = {
      {Collection::canJoinAllSpaces, "canJoinAllSpaces"},
      {Collection::moveToActiveSpace, "moveToActiveSpace"},
      {Collection::managed, "managed"},
      {Collection::transient, "transient"},
      {Collection::stationary, "stationary"},
      {Collection::participatesInCycle, "participatesInCycle"},
      {Collection::ignoresCycle, "ignoresCycle"},
      {Collection::fullScreenPrimary, "fullScreenPrimary"},
      {Collection::fullScreenAuxiliary, "fullScreenAuxiliary"},
  };
  std::string out;
  for (const auto& [flag, name] : kNames) {
    if (!contains(flag)) continue;
    // The space goes before every name but the first, so an empty set gives an empty string.
    if (!out.empty()) out += ' ';
    out += name;
  }
  return out;
}

}  // namespace tessellon::ui
