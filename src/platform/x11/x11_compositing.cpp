// Whether a compositing manager runs, and the bounding shape of our windows.
// A compositing manager owns the selection _NET_WM_CM_S<screen> (EWMH);
// XFixes tells when that owner changes, also when one starts after us or its
// window is destroyed.
#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <string>

#include "base/listeners.h"
#include "platform/dispatch.h"
#include "platform/x11/x11_own_windows.h"

namespace tessellon {

// Tracks whether a compositing manager owns this screen's selection, tells observers when that
// changes, and sets or clears the bounding shape of our windows. watchCompositing subscribes and
// reads the starting state; onCompositingEvent then updates compositing_ from XFixes notices and
// passes changes on through the main queue.
void X11OwnWindows::watchCompositing() {
  xcb_connection_t* c = x_.xcb();
  compositingSelection_ = x_.atom(x_.compositingSelectionName());
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (xfixes && xfixes->present) {
    // The version must be agreed before any other XFixes request.
    auto version = x_.reply<xcb_xfixes_query_version_reply_t>(
        xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION).sequence);
    if (version) {
      xfixesEventBase_ = xfixes->first_event;
      xcb_xfixes_select_selection_input(
          c, x_.root(), compositingSelection_,
          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
  }
  // Asked after the subscription, so a manager that starts in between shows up in this reply or as
  // an event; the other order would leave a gap. A failed reply counts as no compositing.
  auto owner = x_.reply<xcb_get_selection_owner_reply_t>(
      xcb_get_selection_owner(c, compositingSelection_).sequence);
  compositing_ = owner && owner->owner != XCB_NONE;
  x_.flush();
}

void X11OwnWindows::onCompositingEvent(const xcb_generic_event_t* event) {
  if (xfixesEventBase_ < 0) return;
  // The mask drops the bit that marks events sent by a client. The server assigns extension event
  // numbers, hence the base plus an offset.
  if ((event->response_type & 0x7f) != xfixesEventBase_ + XCB_XFIXES_SELECTION_NOTIFY) return;
  auto* e = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
  if (e->selection != compositingSelection_) return;
  // The other two subtypes report that the owner's window or client is gone, so they mean no
  // manager whatever the owner field says.
  const bool now =
      e->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && e->owner != XCB_NONE;
  // One manager taking over directly from another changes the owner but not the answer, so
  // observers are not called.
  if (now == compositing_) return;
  compositing_ = now;
  std::weak_ptr<bool> alive = alive_;
  // Runs later, when this object may be gone, hence the weak pointer. The value is captured, so
  // two quick changes are reported as two calls.
  mainQueue().async([this, alive, now] {
    if (alive.expired()) return;
    callEach(compositingObservers_, now);
  });
}

// The observer hears later changes only, not the current state.
int X11OwnWindows::addCompositingObserver(std::function<void(bool)> observer) {
  const int token = nextCompositingObserver_++;
  compositingObservers_[token] = std::move(observer);
  return token;
}

void X11OwnWindows::removeCompositingObserver(int token) { compositingObservers_.erase(token); }

bool X11OwnWindows::setShape(NativeWindowId native,
                             const std::optional<std::vector<PixelRect>>& rectangles) {
  auto window = static_cast<xcb_window_t>(native);
  // An id beyond 32 bits is refused: 0x100000005 would narrow to 5 and could name a different
  // window.
  if (native == 0 || native != window || !windows_.count(window)) return false;
  if (!hasShape_) return false;
  settleToolkitRequests(x_);  // the toolkit's own show must not land after the shape
  // No value and an empty list differ: the first restores the default rectangular shape, the
  // second leaves the window with an empty region.
  if (rectangles) {
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(rectangles->size());
    for (const PixelRect& r : *rectangles)
      rects.push_back(xcb_rectangle_t{static_cast<int16_t>(r.x), static_cast<int16_t>(r.y),
                                      static_cast<uint16_t>(r.width),
                                      static_cast<uint16_t>(r.height)});
    xcb_shape_rectangles(x_.xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                         XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
  } else {
    xcb_shape_mask(x_.xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
  }
  x_.flush();
  // True means the request was sent; the server's verdict is not awaited.
  return true;
}

}  // namespace tessellon
