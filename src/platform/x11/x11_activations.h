// The activations we asked the window manager for that it has not yet acted
// on. It takes them one after another and reports each as the active window
// changes; under load it can lag several behind, and the active window it
// reports then is an older one of ours, not the one about to be active.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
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

  // The request to send, with the one kept back below: we ask for `window`
  // while the window manager names `reported` active. True: send it now (a
  // request kept back is then outdated). False: it is kept back, because the
  // window manager still names that window active while an activation of
  // ours of another window is on its way; a window manager may take such a
  // request as done already and drop it (xfwm4 does, until the focus has
  // moved), and the focus would end on the other window.
  bool ask(uint32_t window, uint32_t reported, double now);
  // Whether `named`, named active, answers our activation of `asked`: a
  // window of the same application (the window manager focuses a modal
  // dialog in its stead; a client may pass the focus to another of its own).
  using Answers = std::function<bool(uint32_t asked, uint32_t named)>;
  // The window manager names `active` active, a change: recorded as
  // `reported` does (a window that `answers` one of ours counts as that
  // one); the window kept back to ask for now, else 0. One kept back past
  // the limit is given up (what it waited for was refused, so its window is
  // still active), as is one whose window is named again, and one when a
  // window that answers none of ours is named: the user chose it (what the
  // request waited for may never be named: a window that takes no focus).
  // `oursHandled`: the window manager has handled all we sent (the probe
  // behind the last has moved). Until then a window that answers none of
  // ours was named for something that came before them (a window mapped just
  // before, which it focuses): that says nothing of ours, which still come.
  uint32_t report(uint32_t active, double now, const Answers& answers = {},
                  bool oursHandled = true);
  uint32_t keptBack() const { return held_.first; }

 private:
  bool mustWait(uint32_t window, uint32_t reported, double now) const;

  std::deque<std::pair<uint32_t, double>> asked_;  // oldest first, with when
  std::pair<uint32_t, double> held_{0, 0};         // a request kept back, with when
};

}  // namespace tessellon
