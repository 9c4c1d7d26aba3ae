// The accessibility interface over the simulated desktop: elements that name
// the system, an application, a window or a part of a window and read the
// model afresh on every call, and observers whose notifications the desktop
// delivers through the main queue.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ax.h"
#include "platform/sim/sim_desktop.h"

namespace tessellon {

class SimAXElement : public AXElement {
 public:
  SimAXElement(std::weak_ptr<SimDesktop> desktop, SimDesktop::ElementId id)
      : desktop_(std::move(desktop)), id_(std::move(id)) {}

  AXError copyAttributeValue(const std::string& attribute, AXValue& out) const override;
  AXError setAttributeValue(const std::string& attribute, const AXValue& value) const override;
  AXError performAction(const std::string& action) const override;
  AXError getPid(int32_t& pid) const override;
  std::optional<uint32_t> windowNumber() const override;
  bool isEqual(const AXElement& other) const override;
  size_t hashValue() const override;
  AXElementKind kind() const override { return id_.kind; }
  std::string debugDescription() const override;

  const SimDesktop::ElementId& id() const { return id_; }
  // True when it names an element of that desktop.
  bool belongsTo(const SimDesktop* desktop) const { return desktop_.lock().get() == desktop; }

 private:
  AXError readWindow(SimDesktop& d, const std::string& attribute, AXValue& out) const;
  AXError readPart(SimDesktop& d, const std::string& attribute, AXValue& out) const;
  AXError readApplication(SimDesktop& d, const std::string& attribute, AXValue& out) const;
  AXError writeWindow(SimDesktop& d, const std::string& attribute, const AXValue& value) const;
  AXError writeApplication(SimDesktop& d, const std::string& attribute, const AXValue& value) const;

  std::weak_ptr<SimDesktop> desktop_;
  SimDesktop::ElementId id_;
};

class SimAXObserver : public AXObserver, public std::enable_shared_from_this<SimAXObserver> {
 public:
  SimAXObserver(std::weak_ptr<SimDesktop> desktop, int32_t pid, AXObserverCallback callback)
      : desktop_(std::move(desktop)), pid_(pid), callback_(std::move(callback)) {}

  int32_t pid() const override { return pid_; }
  AXError addNotification(const AXElementRef& element, const std::string& notification) override;
  AXError removeNotification(const AXElementRef& element, const std::string& notification) override;
  void scheduleOnMainLoop() override;
  void unscheduleFromMainLoop() override;
  bool isScheduled() const override { return scheduled_; }

  // Takes one notification when it is scheduled and registered for
  // `receiver` (true), and calls back with it in a later turn of the main
  // queue if it has not been unscheduled by then.
  bool deliver(const SimDesktop::ElementId& receiver, const AXElementRef& subject,
               const std::string& notification);
  size_t registrationCount() const { return registrations_.size(); }

 private:
  std::weak_ptr<SimDesktop> desktop_;
  int32_t pid_;
  AXObserverCallback callback_;
  bool scheduled_ = false;
  uint64_t generation_ = 0;  // one more at each unscheduling: drops calls not yet made
  std::vector<std::pair<SimDesktop::ElementId, std::string>> registrations_;
};

class SimAccessibility : public Accessibility {
 public:
  explicit SimAccessibility(std::shared_ptr<SimDesktop> desktop) : desktop_(std::move(desktop)) {}
  bool isProcessTrusted() const override;
  std::string missingTrustReason() const override;
  AXElementRef systemWideElement() const override;
  AXElementRef applicationElement(int32_t pid) const override;
  AXResult<AXObserverRef> createObserver(int32_t pid, AXObserverCallback callback) override;

  // An element of the desktop: a window or sheet by number (none when it does not exist).
  AXElementRef windowElement(uint32_t window) const;

 private:
  std::shared_ptr<SimDesktop> desktop_;
};

}  // namespace tessellon
