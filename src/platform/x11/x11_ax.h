// The accessibility layer on X11: the system-wide element, applications (the
// client windows sharing a process id) and their windows, with the
// attributes, writes, actions and notifications that EWMH and ICCCM can back.
#pragma once

#include "platform/ax.h"
#include "platform/x11/x11_desktop.h"

namespace tessellon {

class X11Accessibility : public Accessibility {
 public:
  explicit X11Accessibility(std::shared_ptr<X11Desktop> desktop);

  // Trusted means: the window manager moves and resizes windows on request.
  bool isProcessTrusted() const override;
  std::string missingTrustReason() const override;
  AXElementRef systemWideElement() const override;
  AXElementRef applicationElement(int32_t pid) const override;
  AXResult<AXObserverRef> createObserver(int32_t pid, AXObserverCallback callback) override;

  // The element of one client window (tests and the window server use it).
  AXElementRef windowElement(uint32_t window) const;

 private:
  std::shared_ptr<X11Desktop> desktop_;
};

}  // namespace tessellon
