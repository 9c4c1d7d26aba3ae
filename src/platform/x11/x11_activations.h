// The activations we asked the window manager for that it has not yet acted
// on. It takes them one after another and reports each as the active window
// changes; under load it can lag several behind, and the active window it
// reports then is an older one of ours, not the one about to be active.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

namespace tessellon {

class PendingActivations {
 public:
  // How long an activation may go unreported before it counts as refused.
  static constexpr double kUnreportedLimit = 3.0;

  // We asked for `window` at `now`, while `active` was reported active.
  void asked(uint32_t window, uint32_t active, double now);
  // The window manager reports `active` active: that activation of ours and
  // those before it are done. One we never asked for (the user's, the window
  // manager's own) ends the wait for all of ours; None says nothing.
  void reported(uint32_t active);
  // The window is gone: no activation of it is coming.
  void forget(uint32_t window);
  // The window active once the window manager has acted on what we asked:
  // the last activation still on its way, else `active`.
  uint32_t activeToBe(uint32_t active, double now) const;
  bool empty() const { return asked_.empty(); }

 private:
  std::deque<std::pair<uint32_t, double>> asked_;  // oldest first, with when
};

}  // namespace tessellon
