// Small shared vocabulary of the central state: points in time, process and
// window numbers, and the handles of platform objects that features keep in
// their state (monitors, hot keys, the event tap, the updater).
#pragma once

#include "platform/events.h"
#include "platform/hotkeys.h"

#include <cstdint>
#include <memory>

namespace tessellon {

// Wall-clock seconds since 1970 (MainQueue::wallTime()).
using TimePoint = double;
// The earliest representable date: 0001-01-01, as seconds since 1970.
inline constexpr TimePoint kDistantPast = -62135596800.0;

using Pid = int32_t;
using WindowID = uint32_t;
using SlotID = int64_t;

// Handles of platform objects that features create and keep in their state.
using MonitorToken = EventHandlerRef;  // an event monitor or the event tap (0 is none)
using ObserverToken = int;             // a workspace or screen notification observer
using CarbonHotKeyRef = HotKeyRef;     // one global hot-key registration (0 is none)

// Objects that later features define where they make them.
class UpdaterController;  // the software-update framework's controller
class StatusItem;
class StatusMenu;
class StatusMenuItem;

}  // namespace tessellon
