// The activations asked of a window manager that lags behind: which window
// will be active once it has acted on them.
#include "platform/x11/x11_activations.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessellon {
namespace {

constexpr uint32_t kNone = 0, kOld = 1, kA = 2, kB = 3, kC = 4, kOther = 9;

TEST(PendingActivations, TheLastActivationAskedIsTheOneToBeUntilReportedOrGivenUp) {
  struct Case {
    const char* name;
    std::function<void(PendingActivations&)> steps;  // kOld active, asked at time 0 on
    uint32_t reportedActive;                         // what the window manager says now
    double now;
    uint32_t toBe;
    bool empty;
  };
  const Case cases[] = {
      {"nothing asked", [](auto&) {}, kOld, 0, kOld, true},
      {"asked, not yet acted on", [](auto& p) { p.asked(kA, kOld, 0); }, kOld, 0.1, kA, false},
      {"the active window asked again: nothing to wait for",
       [](auto& p) { p.asked(kOld, kOld, 0); }, kOld, 0.1, kOld, true},
      {"several asked, the first reported",
       [](auto& p) {
         p.asked(kA, kOld, 0), p.asked(kB, kOld, 0), p.asked(kC, kOld, 0);
         p.reported(kA);
       },
       kA, 0.1, kC, false},
      {"an older one of ours is reported while the newest is the same window",
       [](auto& p) {
         p.asked(kA, kOld, 0), p.asked(kB, kOld, 0), p.asked(kA, kOld, 0);
         p.reported(kA), p.reported(kB);
       },
       kB, 0.1, kA, false},
      {"the same window asked twice in a row is one change",
       [](auto& p) {
         p.asked(kA, kOld, 0), p.asked(kA, kOld, 0);
         p.reported(kA);
       },
       kA, 0.1, kA, true},
      {"a report past some of ours (the reads merged them)",
       [](auto& p) {
         p.asked(kA, kOld, 0), p.asked(kB, kOld, 0), p.asked(kC, kOld, 0);
         p.reported(kB);
       },
       kB, 0.1, kC, false},
      {"the last one reported", [](auto& p) { p.asked(kA, kOld, 0), p.reported(kA); }, kA, 0.1, kA,
       true},
      {"a window we never asked for: the user's choice ends the wait",
       [](auto& p) {
         p.asked(kA, kOld, 0), p.asked(kB, kOld, 0);
         p.reported(kOther);
       },
       kOther, 0.1, kOther, true},
      {"None between two windows says nothing",
       [](auto& p) { p.asked(kA, kOld, 0), p.reported(kNone); }, kNone, 0.1, kA, false},
      {"never reported: given up after the limit", [](auto& p) { p.asked(kA, kOld, 0); }, kOld,
       PendingActivations::kUnreportedLimit + 0.1, kOld, false},
      {"given up ones are dropped when asked again",
       [](auto& p) {
         p.asked(kA, kOld, 0);
         p.asked(kB, kOld, PendingActivations::kUnreportedLimit + 1);
         p.reported(kB);
       },
       kB, PendingActivations::kUnreportedLimit + 1, kB, true},
      {"a gone window is no longer waited for",
       [](auto& p) {
         p.asked(kA, kOld, 0), p.asked(kB, kOld, 0);
         p.forget(kB);
       },
       kOld, 0.1, kA, false},
      {"forgetting joins the same window on either side into one change",
       [](auto& p) {
         p.asked(kA, kOld, 0), p.asked(kB, kOld, 0), p.asked(kA, kOld, 0);
         p.forget(kB);
         p.reported(kA);
       },
       kA, 0.1, kA, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingActivations pending;
    c.steps(pending);
    EXPECT_EQ(pending.activeToBe(c.reportedActive, c.now), c.toBe);
    EXPECT_EQ(pending.empty(), c.empty);
  }
}

}  // namespace
}  // namespace tessellon
