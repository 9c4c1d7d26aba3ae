// Bringing a window to the front without focusing it. Window managers differ
// in what they honour: _NET_RESTACK_WINDOW (openbox, icewm, metacity; fluxbox
// advertises it and ignores it), a configure request on the frame, or setting
// and clearing _NET_WM_STATE_ABOVE. Each raise is checked afterwards against
// the stacking of the root's children; a method the window manager ignored
// once is not used again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/x11/x11_connection.h"

namespace tessellon {

enum class RaiseMethod { restack, configureFrame, toggleAbove };

// The methods a window manager is trusted with, best first.
class RaiseMethods {
 public:
  RaiseMethods(bool restackAdvertised, bool aboveAdvertised);
  // The method to use now; none once every one was ignored.
  std::optional<RaiseMethod> current() const;
  // The window manager ignored `method`: it is not tried again.
  void ignored(RaiseMethod method);

 private:
  std::vector<RaiseMethod> methods_;
};

enum class RaiseOutcome { honoured, ignored, unknown };

// Whether `frame` came forward: `wereAbove` are the frames that stood above it
// when the request went out, `stack` the root's children now, bottom to top.
// Honoured when it passed all of them that are left, ignored when one is still
// in front, unknown when none of them (or the frame itself) is left.
RaiseOutcome raiseOutcome(const std::vector<uint32_t>& stack, uint32_t frame,
                          const std::vector<uint32_t>& wereAbove);

// Sends the request of `method` for `window`, whose window-manager frame is
// `frame`. `keepAbove`: the window already has _NET_WM_STATE_ABOVE, which the
// toggle must leave set.
void sendRaise(X11Connection& x, RaiseMethod method, xcb_window_t window, xcb_window_t frame,
               bool keepAbove);

}  // namespace tessellon
