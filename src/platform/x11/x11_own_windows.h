// Our own windows on X11. A window that never takes the focus (every panel:
// bars, tooltip, switcher, dropdowns) is made override-redirect: the window
// manager neither reparents nor restacks it, so a ConfigureWindow with the
// client's frame as sibling puts it exactly above or below that frame, and no
// window manager can refuse or approximate the request (a _NET_RESTACK_WINDOW
// leaves the place to the window manager's layers and policy). Levels above
// normal are kept by re-raising those windows, lowest level first, whenever
// a managed window's frame is mapped or restacked (openbox keeps frames below
// its own windows and never covers ours; window managers that raise frames to
// the top of the root would). A window that may take the
// focus stays managed and is ordered through _NET_RESTACK_WINDOW.
//
// The EWMH and ICCCM traits (type, _NET_WM_STATE sticky / skip taskbar / skip
// pager / above, _NET_WM_DESKTOP, WM_HINTS input) are written either way, so
// that they read back as set; the input region is emptied through the SHAPE
// extension for click-through windows, and the bounding region cut to a
// window's rounded outline when no compositing manager runs.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/own_windows.h"
#include "platform/x11/x11_desktop.h"

namespace tessellon {

// The toolkit makes and shows our windows on an X connection of its own, and
// the server takes two connections in no set order: what the toolkit sent for
// a window could land after what we send next (under load, a bounding shape
// set right after a panel was shown was seen undone by the toolkit's earlier
// requests), or we could name a window the server does not have yet. Waits
// until the server has taken everything the toolkit sent; nothing without a
// toolkit on X11.
void settleToolkitRequests(const X11Connection& ours);

class X11OwnWindows : public OwnWindows {
 public:
  explicit X11OwnWindows(std::shared_ptr<X11Desktop> desktop);
  ~X11OwnWindows() override;

  bool setTraits(NativeWindowId window, const OwnWindowTraits& traits) override;
  bool orderRelativeTo(NativeWindowId window, OrderPlace place, uint32_t otherWindow) override;
  bool orderFront(NativeWindowId window) override;
  std::optional<uint32_t> windowNumber(NativeWindowId window) const override;
  bool isCompositing() const override { return compositing_; }
  int addCompositingObserver(std::function<void(bool)> observer) override;
  void removeCompositingObserver(int token) override;
  bool setShape(NativeWindowId window,
                const std::optional<std::vector<PixelRect>>& rectangles) override;

 private:
  struct Own {
    OwnWindowTraits traits;
    bool overrideRedirect = false;
    bool mapped = false;
    uint64_t raisedAt = 0;  // order of the last orderFront, among one level
    // Ordered directly above or below this client's frame; kept there when the
    // window manager restacks other frames, until the client itself comes
    // forward past another frame (as a raised window covers ours on macOS).
    xcb_window_t anchor = 0;
    OrderPlace anchorPlace = OrderPlace::above;
    std::vector<xcb_window_t> framesAboveAnchor;  // as last seen
    uint64_t anchorSequence = 0;                  // of the request that placed it
    int movedByOthers = 0;                        // restacks of it since, not ours
    int stateRewrites = 0;                        // our state written again after others
  };
  // Our _NET_WM_STATE atoms, each set or not.
  static std::vector<std::pair<const char*, bool>> wantedStates(const Own& own);
  void writeState(xcb_window_t window, const Own& own);
  void writeInputHint(xcb_window_t window, bool input);
  void setClickThrough(xcb_window_t window, bool on);
  void onEvent(const xcb_generic_event_t* event);
  // Compositing (x11_compositing.cpp): the owner of _NET_WM_CM_S<screen>,
  // followed through XFixes selection events.
  void watchCompositing();
  void onCompositingEvent(const xcb_generic_event_t* event);
  // Whether the window is a managed client's frame (or a client without one).
  bool isFrame(xcb_window_t window) const;
  // Puts the shown override-redirect windows above normal back on top, by level.
  void keepLevels();
  // Puts anchored windows back beside their client's frame after the window
  // manager restacked its frames around them.
  // `eventSequence`: of the event that showed the restack; `moved`: our
  // window that it moved, if any.
  void keepAnchored(uint64_t eventSequence, xcb_window_t moved);
  // The window manager put `client` into another frame (it quit, crashed,
  // restarted or was replaced) or listed it again: our windows kept beside
  // it go beside that frame.
  void clientFrameChanged(xcb_window_t client);
  // The client frames above `frame` in the root's children, as last seen.
  std::vector<xcb_window_t> framesAbove(xcb_window_t frame) const;
  // Returns the request's sequence number.
  unsigned int placeBeside(xcb_window_t window, xcb_window_t frame, OrderPlace place);

  std::shared_ptr<X11Desktop> desktop_;
  X11Connection& x_;
  std::map<xcb_window_t, Own> windows_;
  uint64_t raises_ = 0;
  int listener_ = 0;
  int desktopToken_ = 0;
  bool hasShape_ = false;
  xcb_atom_t compositingSelection_ = XCB_NONE;
  int xfixesEventBase_ = -1;
  bool compositing_ = false;
  std::map<int, std::function<void(bool)>> compositingObservers_;
  int nextCompositingObserver_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessellon
