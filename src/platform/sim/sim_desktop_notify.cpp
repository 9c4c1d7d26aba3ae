// How the simulated desktop tells: accessibility notifications to observers
// and workspace notifications to their observers, each posted through the main
// queue when it happens. As on X11, an accessibility notification is handed
// to the observers scheduled and registered for it when the queue reads it,
// and each gets its call in a later turn of the queue, unless it was
// unscheduled meanwhile (set up again, it does not get it). Workspace
// notifications go to whoever is registered at delivery. What waits for the
// window manager to catch up runs in a later turn, or once it is let go when
// a test holds it back.
#include <utility>

#include "platform/dispatch.h"
#include "platform/sim/sim_ax.h"
#include "platform/sim/sim_desktop.h"
#include "platform/window_server.h"

namespace tessellon {

AXElementRef SimDesktop::makeElement(const ElementId& id) const {
  auto self = std::const_pointer_cast<SimDesktop>(shared_from_this());
  return std::make_shared<SimAXElement>(self, id);
}

void SimDesktop::registerObserver(const std::shared_ptr<SimAXObserver>& observer) {
  std::erase_if(observers_, [](const std::weak_ptr<SimAXObserver>& o) { return o.expired(); });
  observers_.push_back(observer);
}

void SimDesktop::postAX(const ElementId& subject, const std::string& notification,
                        std::vector<ElementId> receivers) {
  std::weak_ptr<SimDesktop> weak = weak_from_this();
  queue_->async([weak, subject, notification, receivers = std::move(receivers)] {
    auto self = weak.lock();
    if (!self) return;
    AXElementRef element = self->makeElement(subject);
    auto observers = self->observers_;
    for (const auto& weakObserver : observers) {
      auto observer = weakObserver.lock();
      if (!observer) continue;
      for (const auto& receiver : receivers) {
        if (observer->deliver(receiver, element, notification)) break;
      }
    }
  });
}

// A window's notification reaches registrations on the window and on its application.
void SimDesktop::postWindowNotification(const Window& w, const std::string& notification) {
  ElementId window{AXElementKind::window, w.pid, w.id, {}};
  postAX(window, notification, {window, appElement(w.pid)});
}

// An application-wide notification about one of its windows.
void SimDesktop::postAppNotification(int32_t pid, uint32_t window,
                                     const std::string& notification) {
  postAX(ElementId{AXElementKind::window, pid, window, {}}, notification, {appElement(pid)});
}

void SimDesktop::holdWindowManager(bool held) {
  windowManagerHeld_ = held;
  if (held) return;
  for (auto& then : std::exchange(waitingForWindowManager_, {})) queue_->async(std::move(then));
}

void SimDesktop::whenWindowManagerCaughtUp(std::function<void()> then) {
  if (!windowManagerHeld_) return queue_->async(std::move(then));
  auto run = onlyOnce(std::move(then));
  waitingForWindowManager_.push_back(run);
  queue_->asyncAfter(WindowServer::kCatchUpLimit, run);
}

void SimDesktop::postWorkspace(WorkspaceEvent event, std::optional<RunningApplication> app) {
  std::weak_ptr<SimDesktop> weak = weak_from_this();
  queue_->async([weak, event, app = std::move(app)] {
    auto self = weak.lock();
    if (!self) return;
    auto observers = self->workspaceObservers_;
    for (auto& [token, entry] : observers) {
      if (entry.first != event || !self->workspaceObservers_.count(token)) continue;
      entry.second(WorkspaceNotification{event, app});
    }
  });
}

}  // namespace tessellon
