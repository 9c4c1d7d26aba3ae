// Raising without focus, per what the window manager honours.
#include "platform/x11/x11_raise.h"

#include <algorithm>
#include <cstdlib>

#include "platform/x11/x11_properties.h"

namespace tessellon {
namespace {}  // namespace

RaiseMethods::RaiseMethods(bool restackAdvertised, bool aboveAdvertised) {
  if (restackAdvertised) methods_.push_back(RaiseMethod::restack);
  methods_.push_back(RaiseMethod::configureFrame);
  if (aboveAdvertised) methods_.push_back(RaiseMethod::toggleAbove);
}

std::optional<RaiseMethod> RaiseMethods::current() const {
  if (methods_.empty()) return std::nullopt;
  return methods_.front();
}

void RaiseMethods::ignored(RaiseMethod method) { std::erase(methods_, method); }

RaiseOutcome raiseOutcome(const std::vector<uint32_t>& stack, uint32_t frame,
                          const std::vector<uint32_t>& wereAbove) {
  auto at = std::find(stack.begin(), stack.end(), frame);
  if (at == stack.end()) return RaiseOutcome::unknown;
  bool compared = false;
  for (uint32_t other : wereAbove) {
    auto there = std::find(stack.begin(), stack.end(), other);
    if (there == stack.end()) continue;
    // Half a raise (xfwm4 keeps the active window in front of a restacked
    // one) is no raise.
    if (there > at) return RaiseOutcome::ignored;
    compared = true;
  }
  return compared ? RaiseOutcome::honoured : RaiseOutcome::unknown;
}

void sendRaise(X11Connection& x, RaiseMethod method, xcb_window_t window, xcb_window_t frame,
               bool keepAbove) {
  switch (method) {
    case RaiseMethod::restack:
      sendToRoot(x, window, x.atom("_NET_RESTACK_WINDOW"), kSourcePager, XCB_WINDOW_NONE,
                 XCB_STACK_MODE_ABOVE, 0);
      break;
    case RaiseMethod::configureFrame: {
      // The frame is the window manager's; the request reaches it redirected.
      uint32_t mode = XCB_STACK_MODE_ABOVE;
      xcb_configure_window(x.xcb(), frame ? frame : window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
      break;
    }
    case RaiseMethod::toggleAbove: {
      xcb_atom_t state = x.atom("_NET_WM_STATE"), above = x.atom("_NET_WM_STATE_ABOVE");
      // Entering the layer above puts the window on top; leaving it keeps it there.
      sendToRoot(x, window, state, kStateAdd, above, 0, kSourcePager);
      if (!keepAbove) sendToRoot(x, window, state, kStateRemove, above, 0, kSourcePager);
      break;
    }
  }
  x.flush();
}

}  // namespace tessellon
