// The platform interfaces over one simulated desktop: thin adapters that
// answer from the desktop's model and record every call on it, and the
// bundle that installs them together.
#pragma once

#include <memory>

#include "platform/events.h"
#include "platform/hotkeys.h"
#include "platform/platform.h"
#include "platform/sim/sim_ax.h"
#include "platform/sim/sim_desktop.h"
#include "platform/window_server.h"
#include "platform/workspace.h"

namespace tessellon {

// Puts the platform's interfaces on top of one SimDesktop. An adapter holds only a shared pointer
// to it, so state belongs to the desktop: the stacking order SimOwnWindows changes is the one
// SimWindowServer lists, and adapters of one kind over the same desktop see each other's
// registrations. The pointer must not be null, as the methods use it unchecked, and it keeps the
// desktop alive as long as an adapter lives. For our own windows, setTraits comes first, as it
// enters a native window into the model.
class SimWorkspace : public Workspace {
 public:
  explicit SimWorkspace(std::shared_ptr<SimDesktop> desktop) : desktop_(std::move(desktop)) {}
  std::vector<RunningApplication> runningApplications() const override;
  std::optional<RunningApplication> runningApplication(int32_t pid) const override;
  std::optional<RunningApplication> frontmostApplication() const override;
  int32_t currentProcessId() const override;
  bool activate(int32_t pid, uint32_t options) override;
  bool hide(int32_t pid) override;
  bool unhide(int32_t pid) override;
  bool sendActivateRequest(int32_t pid) override;
  void yieldActivation(int32_t pid) override;
  bool openURL(const std::string& url) override;
  std::optional<PixelImage> applicationIcon(int32_t pid) const override;
  std::optional<std::string> fullPathForApplication(const std::string& name) const override;
  std::optional<PixelImage> iconForFile(const std::string& path) const override;
  int addObserver(WorkspaceEvent event, WorkspaceObserver observer) override;
  void removeObserver(int token) override;

 private:
  std::shared_ptr<SimDesktop> desktop_;
};

class SimWindowServer : public WindowServer {
 public:
  explicit SimWindowServer(std::shared_ptr<SimDesktop> desktop) : desktop_(std::move(desktop)) {}
  // With relativeTo 0 no window is named, so the above and below options pick no side; they still
  // limit the list to windows on screen.
  std::optional<std::vector<WindowInfo>> windowList(uint32_t options,
                                                    uint32_t relativeTo = 0) const override;
  uint32_t mainConnectionID() const override;
  std::optional<Rect> windowBounds(uint32_t windowNumber) const override;
  void disableUpdate() override;
  void reenableUpdate() override;
  std::vector<PixelImage> captureWindowList(const std::vector<uint32_t>& windowNumbers) override;
  std::optional<PixelImage> createWindowImage(uint32_t windowNumber) override;
  std::vector<PixelImage> captureWindowListWithOptions(const std::vector<uint32_t>& windowNumbers,
                                                       uint32_t options) override;
  std::optional<PixelImage> createWindowImageWithOptions(uint32_t windowNumber,
                                                         uint32_t listOptions,
                                                         uint32_t imageOptions) override;
  bool preflightScreenCaptureAccess() const override;
  bool requestScreenCaptureAccess() override;
  // The callback does not run inside this call, even when nothing is held back: it is posted to
  // the queue. While the window manager is held, it waits for the release or for kCatchUpLimit,
  // whichever comes first, and is wrapped by onlyOnce because both paths will reach it. The call
  // is not recorded.
  void whenWindowManagerCaughtUp(std::function<void()> then) override {
    desktop_->whenWindowManagerCaughtUp(std::move(then));
  }

 private:
  // Both list captures end here and share one entry name in the record; only the detail tells them
  // apart.
  std::vector<PixelImage> capture(const std::vector<uint32_t>& windowNumbers,
                                  const std::string& detail);
  std::optional<PixelImage> windowImage(uint32_t windowNumber, const std::string& detail);
  std::shared_ptr<SimDesktop> desktop_;
};

// Registrations and the handler outlive this adapter: it has no destructor that removes them, so a
// hot key stays taken until unregisterHotKey gets its ref.
class SimHotKeys : public HotKeys {
 public:
  explicit SimHotKeys(std::shared_ptr<SimDesktop> desktop) : desktop_(std::move(desktop)) {}
  void installHandler(HotKeyHandler handler) override;
  HotKeyRegistration registerHotKey(uint16_t keyCode, uint32_t carbonModifiers,
                                    HotKeyID id) override;
  int32_t unregisterHotKey(HotKeyRef ref) override;

 private:
  std::shared_ptr<SimDesktop> desktop_;
};

class SimEvents : public Events {
 public:
  explicit SimEvents(std::shared_ptr<SimDesktop> desktop) : desktop_(std::move(desktop)) {}
  EventHandlerRef addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler) override;
  EventHandlerRef addLocalMonitor(EventMask mask, LocalMonitorHandler handler) override;
  void removeMonitor(EventHandlerRef monitor) override;
  // Check the returned ref: an empty one means that this kind of tap is switched off on the
  // desktop, and the handler was not kept.
  EventHandlerRef createEventTap(EventMask mask, EventTapOption option,
                                 EventTapHandler handler) override;
  void setEventTapEnabled(EventHandlerRef tap, bool enabled) override;
  bool isEventTapEnabled(EventHandlerRef tap) const override;
  void removeEventTap(EventHandlerRef tap) override;
  Point mouseLocation() const override;
  uint32_t pressedMouseButtons() const override;
  uint64_t modifierFlags() const override;
  // No type asks about input of any kind. Input that has not happened gives a very large number,
  // not a negative one, so comparisons such as "idle for at least 5 seconds" hold.
  double secondsSinceLastEvent(std::optional<EventType> type) const override;

 private:
  std::shared_ptr<SimDesktop> desktop_;
};

// Our own windows as panels of the desktop's own process: they join its
// stacking order once ordered in, keep in front of lower levels, and keep
// their traits for inspection (SimDesktop::ownWindowTraits).
class SimOwnWindows : public OwnWindows {
 public:
  explicit SimOwnWindows(std::shared_ptr<SimDesktop> desktop) : desktop_(std::move(desktop)) {}
  bool setTraits(NativeWindowId window, const OwnWindowTraits& traits) override;
  bool orderRelativeTo(NativeWindowId window, OrderPlace place, uint32_t otherWindow) override;
  bool orderFront(NativeWindowId window) override;
  // Leaves no entry in the record, and neither do the three compositing methods below, so a test
  // cannot count these calls.
  std::optional<uint32_t> windowNumber(NativeWindowId window) const override;
  bool isCompositing() const override;
  int addCompositingObserver(std::function<void(bool)> observer) override;
  void removeCompositingObserver(int token) override;
  // Returns false for a window the desktop does not know as ours; the attempt is recorded all the
  // same.
  bool setShape(NativeWindowId window,
                const std::optional<std::vector<PixelRect>>& rectangles) override;

 private:
  std::shared_ptr<SimDesktop> desktop_;
};

// Every interface over the one desktop (its screens included).
Platform makeSimPlatform(const std::shared_ptr<SimDesktop>& desktop);

}  // namespace tessellon
