// Run-time window records: the sub-slot a window of a slot is placed in.
#include "model/window_records.h"

#include <algorithm>

namespace tessellon {

int64_t subslotIdForWindow(const WindowGroupConfiguration& effectiveGroup, int64_t position) {
  const auto& subslots = effectiveGroup.subslots;
  if (effectiveGroup.mode != AppWindowMode::custom || subslots.empty()) return position;
  auto index = std::clamp<int64_t>(position, 0, static_cast<int64_t>(subslots.size()) - 1);
  return subslots[static_cast<size_t>(index)].id;
}

}  // namespace tessellon
