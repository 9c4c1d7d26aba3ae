// The manual main queue driven on the real clock, as the program's main loop
// drives its own: the end-to-end tests and the benchmarks pump with it.
#pragma once

#include <chrono>

#include "platform/dispatch_manual.h"

namespace tessellon::testing::e2e {

// Runs the queue's due work with its clock following the real one since
// `start`, as the program's main loop would, so that work the backend
// schedules for later (judging whether the window manager honoured a raise or
// an unhide, a grace period running out) happens here too.
inline void runQueueInRealTime(ManualMainQueue& queue,
                               std::chrono::steady_clock::time_point start) {
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (elapsed > queue.now())
    queue.advance(elapsed - queue.now());
  else
    queue.runPending();
}

}  // namespace tessellon::testing::e2e
