// Vocabulary that several features share: points in time, process, window
// and slot numbers, and the id that stands for "No Layout".
#pragma once

#include <cstdint>

namespace tessellon {

// Wall-clock seconds since 1970 (MainQueue::wallTime()).
using TimePoint = double;
// The earliest representable date: 0001-01-01, as seconds since 1970.
inline constexpr TimePoint kDistantPast = -62135596800.0;

using Pid = int32_t;
using WindowID = uint32_t;
using SlotID = int64_t;

// The no-layout id: "No Layout" wherever a layout id is stored or compared.
inline constexpr const char* tessellonNoLayoutID = "__tessellon_no_layout__";

}  // namespace tessellon
