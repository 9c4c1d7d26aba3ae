// Handles of platform objects that features create and keep in their state.
#pragma once

#include "platform/events.h"
#include "platform/hotkeys.h"

namespace tessellon {

using MonitorToken = EventHandlerRef;  // an event monitor or the event tap (0 is none)
using ObserverToken = int;             // a workspace or screen notification observer
using CarbonHotKeyRef = HotKeyRef;     // one global hot-key registration (0 is none)

}  // namespace tessellon
