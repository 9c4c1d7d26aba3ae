// The top-of-screen hot zone: resting the pointer a moment at the top centre
// of a screen opens the Navigator pinned, once per stay in the zone.
#include <algorithm>

#include "app/shell.h"
#include "core/settings_catalog.h"
#include "core/tessellon_manager.h"
#include "navigator/navigator.h"
#include "platform/dispatch.h"

namespace tessellon {
namespace {

// Both times are in seconds. The dwell's slack is the wider one, so a pointer still counted as
// hovering at 6 also passes the test when the dwell ends.
constexpr double kDwellDelay = 0.15;
constexpr double kZoneCacheLifetime = 30;
constexpr double kHoverSlack = 6;
constexpr double kDwellSlack = 8;

Rect grown(const Rect& r, double by) {
  return Rect{r.origin.x - by, r.origin.y - by, r.size.width + 2 * by, r.size.height + 2 * by};
}

}  // namespace

// Spans the gap between the two top areas less 4. With the left area ending at 640 and the right
// one starting at 860, the gap is 220, the width 216, and the zone runs from 642 to 858. A gap of
// 100 counts as 160 and gives a width of 156.
Rect notchHotZone(const ScreenInfo& screen) {
  const Rect& frame = screen.frame;
  const auto& left = screen.auxiliaryTopLeftArea;
  const auto& right = screen.auxiliaryTopRightArea;
  if (left && right && left->size.width > 0 && right->size.width > 0) {
    const double l = left->maxX();
    const double r = right->minX();
    const double gap = std::max(160.0, r - l);
    const double centre = (l + r) / 2;
    const double width = std::max(150.0, gap - 4);
    return Rect{centre - width / 2, frame.maxY() - 38, width, 38};
  }
  // Without both areas the zone sits at the top centre: on a 1440 by 900 screen at the origin, x
  // 640 to 800 and y 866 to 900.
  return Rect{frame.midX() - 80, frame.maxY() - 34, 160, 34};
}

bool Shell::isNotchTriggerEnabled() const { return settings::enableNotchTrigger.read(*defaults); }

void Shell::setNotchTriggerEnabled(bool enabled) {
  // Stored first, since the update below reads the setting back.
  defaults->set(settings::enableNotchTrigger.key, enabled);
  updateNotchTriggerMonitoring();
}

bool Shell::isNotchTriggerActive() const {
  return isNotchTriggerEnabled() && isLayoutNavigatorEnabled();
}

void Shell::refreshNotchZonesCache() {
  notch_.cachedNotchZones.clear();
  for (const ScreenInfo& screen : screens().screens())
    notch_.cachedNotchZones.push_back(notchHotZone(screen));
  notch_.cachedNotchZonesTimestamp = mainQueue().now();
}

void Shell::updateNotchTriggerMonitoring() {
  if (isNotchTriggerActive())
    installNotchTriggerMonitor();
  else
    removeNotchTriggerMonitor();
}

void Shell::installNotchTriggerMonitor() {
  // Either monitor marks the install: without global monitors (an X server
  // without XInput 2.2) only the local one is there.
  if (notch_.notchMouseMonitor || notch_.notchMouseLocalMonitor) return;
  refreshNotchZonesCache();
  // The callbacks hold a bare this, so each tests the token before touching the Shell.
  std::weak_ptr<bool> alive = alive_;
  // Tested apart from the monitors: when neither could be added, the next call gets this far again
  // and must not add a second observer.
  if (!notch_.notchScreenObserver) {
    notch_.notchScreenObserver = screens().addChangeObserver([this, alive] {
      if (!alive.expired()) refreshNotchZonesCache();
    });
  }
  const EventMask mask =
      eventMaskBit(EventType::mouseMoved) | eventMaskBit(EventType::leftMouseDragged);
  // The pointer's own location, not the event's, as for every pointer test here.
  notch_.notchMouseMonitor = events().addGlobalMonitor(mask, [this, alive](const InputEvent&) {
    if (!alive.expired()) evaluateNotchTrigger(events().mouseLocation());
  });
  notch_.notchMouseLocalMonitor = events().addLocalMonitor(
      mask, [this, alive](const InputEvent& event) -> std::optional<InputEvent> {
        if (!alive.expired()) evaluateNotchTrigger(events().mouseLocation());
        return event;
      });
}

void Shell::removeNotchTriggerMonitor() {
  if (notch_.notchMouseMonitor) events().removeMonitor(notch_.notchMouseMonitor);
  notch_.notchMouseMonitor = {};
  if (notch_.notchMouseLocalMonitor) events().removeMonitor(notch_.notchMouseLocalMonitor);
  notch_.notchMouseLocalMonitor = {};
  if (notch_.notchScreenObserver) screens().removeChangeObserver(*notch_.notchScreenObserver);
  notch_.notchScreenObserver.reset();
  if (notch_.notchDwellWorkItem) notch_.notchDwellWorkItem->cancel();
  notch_.notchDwellWorkItem.reset();
  notch_.notchHoverStartTime.reset();
  // A later install starts with a fresh stay, even if the pointer never left the zone.
  notch_.hasTriggeredForCurrentNotchEntry = false;
  notch_.cachedNotchZones.clear();
}

bool Shell::pointInNotchZone(Point point, double grownBy) const {
  return std::any_of(notch_.cachedNotchZones.begin(), notch_.cachedNotchZones.end(),
                     [&](const Rect& zone) { return grown(zone, grownBy).holdsPointer(point); });
}

// One step per pointer event: entering the zone starts the dwell, moving inside it changes
// nothing, and leaving cancels the dwell and allows the next opening.
void Shell::evaluateNotchTrigger(Point point) {
  // Leaves hasTriggeredForCurrentNotchEntry alone; the paths that end the stay clear it
  // themselves.
  auto cancelDwell = [this] {
    if (notch_.notchDwellWorkItem) notch_.notchDwellWorkItem->cancel();
    notch_.notchDwellWorkItem.reset();
    notch_.notchHoverStartTime.reset();
  };
  if (!isNotchTriggerActive()) {
    cancelDwell();
    notch_.hasTriggeredForCurrentNotchEntry = false;
    return;
  }
  // The flag stays as it is while the Navigator is up, so closing it with the pointer still in the
  // zone does not open it again.
  if (manager_.navigator().isPresented()) return;
  // A held button (a window dragged to the top) never opens the Navigator.
  if (events().pressedMouseButtons() != 0) {
    cancelDwell();
    return;
  }
  if (notch_.cachedNotchZones.empty() ||
      mainQueue().now() - notch_.cachedNotchZonesTimestamp > kZoneCacheLifetime)
    refreshNotchZonesCache();
  const bool hovering = notch_.notchHoverStartTime.has_value();
  // Entry needs the exact zone, but a running dwell survives up to 6 outside it, so a tremor at
  // the edge does not restart the wait. With a zone ending at 800, a pointer at 804 starts nothing
  // yet keeps a dwell going.
  if (pointInNotchZone(point, hovering ? kHoverSlack : 0)) {
    if (notch_.hasTriggeredForCurrentNotchEntry || hovering) return;
    notch_.notchHoverStartTime = mainQueue().wallTime();
    if (notch_.notchDwellWorkItem) notch_.notchDwellWorkItem->cancel();
    std::weak_ptr<bool> alive = alive_;
    notch_.notchDwellWorkItem = mainQueue().asyncAfter(kDwellDelay, [this, alive] {
      if (!alive.expired()) runNotchDwell();
    });
    return;
  }
  cancelDwell();
  notch_.hasTriggeredForCurrentNotchEntry = false;
}

void Shell::runNotchDwell() {
  if (!isNotchTriggerActive() || notch_.hasTriggeredForCurrentNotchEntry ||
      manager_.navigator().isPresented())
    return;
  if (!pointInNotchZone(events().mouseLocation(), kDwellSlack)) return;
  // Set before the queued opening runs, so a move arriving in between cannot start a second dwell.
  notch_.hasTriggeredForCurrentNotchEntry = true;
  notch_.notchHoverStartTime.reset();
  std::weak_ptr<bool> alive = alive_;
  mainQueue().async([this, alive] {
    if (!alive.expired()) manager_.navigator().present(true);
  });
}

}  // namespace tessellon
