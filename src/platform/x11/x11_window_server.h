// The window server's view on X11: the managed windows front to back from
// _NET_CLIENT_LIST_STACKING with owners, layers, outer frames and titles; one
// window's bounds; captures read from the window's own pixmap through the
// Composite extension (covered windows keep their pixels; minimized ones have
// none). Screen recording needs no permission on X11.
#pragma once

#include "platform/window_server.h"
#include "platform/x11/x11_desktop.h"

namespace tessellon {

class X11WindowServer : public WindowServer {
 public:
  explicit X11WindowServer(std::shared_ptr<X11Desktop> desktop);

  std::optional<std::vector<WindowInfo>> windowList(uint32_t options,
                                                    uint32_t relativeTo = 0) const override;
  uint32_t mainConnectionID() const override;
  std::optional<Rect> windowBounds(uint32_t windowNumber) const override;
  void disableUpdate() override {}
  void reenableUpdate() override {}
  std::vector<PixelImage> captureWindowList(const std::vector<uint32_t>& windowNumbers) override;
  std::optional<PixelImage> createWindowImage(uint32_t windowNumber) override;
  bool preflightScreenCaptureAccess() const override { return true; }
  bool requestScreenCaptureAccess() override { return true; }
  void whenWindowManagerCaughtUp(std::function<void()> then) override {
    desktop_->whenWindowManagerCaughtUp(std::move(then));
  }

 private:
  WindowInfo describe(xcb_window_t window) const;
  // Redirects every top-level window (once); false when the server cannot.
  bool redirectTopLevels();
  std::shared_ptr<X11Desktop> desktop_;
  std::optional<bool> redirected_;
};

}  // namespace tessellon
