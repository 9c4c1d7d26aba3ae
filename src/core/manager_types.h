// Small shared vocabulary of the central state: points in time, process and
// window numbers, and the opaque handles of platform objects that features
// keep in their state (monitors, hot keys, the event tap, the updater).
#pragma once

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

// Platform objects that features create and hold; each is defined where it is made.
class EventMonitor;      // a key, flag or mouse monitor, or a notification observer
class EventTap;          // the session event tap
class EventTapSource;    // its run-loop source
class CarbonHotKey;      // one global hot-key registration
class UpdaterController;  // the software-update framework's controller
class StatusItem;
class StatusMenu;
class StatusMenuItem;
class AXObserver;
struct PixelImage;

using MonitorToken = std::shared_ptr<EventMonitor>;
using CarbonHotKeyRef = std::shared_ptr<CarbonHotKey>;

}  // namespace tessellon
