// The activations asked of a window manager that lags behind: which window
// will be active once it has acted on them.
#include "platform/x11/x11_activations.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessellon {
namespace {

constexpr uint32_t kNone = 0, kOld = 1, kA = 2, kB = 3, kC = 4, kADialog = 5, kOther = 9;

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

// What goes out to the window manager as the desktop asks for windows and
// hears which one is active: the window it still names active, asked for
// while another activation of ours is on its way, is kept back until that one
// is done, as a window manager may drop it meanwhile (xfwm4 takes it as done).
TEST(PendingActivations, TheWindowStillNamedActiveWaitsWhileAnotherOfOursTakesTheFocus) {
  constexpr double kLater = PendingActivations::kUnreportedLimit + 1;
  struct Step {
    // reportEarly: named before the window manager has handled ours.
    enum { ask, report, reportEarly, gone } kind;
    uint32_t window;
    double at = 0;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;     // kOld named active at first
    std::vector<uint32_t> sent;  // what goes out, in order
  };
  const Case cases[] = {
      {"the active window after another: kept back until the other is named",
       {{Step::ask, kA}, {Step::ask, kOld}, {Step::report, kA, 0.1}},
       {kA, kOld}},
      {"each asked several times over, as raising a window writes its focus",
       {{Step::ask, kOld},
        {Step::ask, kOld},
        {Step::ask, kA},
        {Step::ask, kA},
        {Step::ask, kOld},
        {Step::ask, kOld},
        {Step::report, kA, 0.1}},
       {kOld, kOld, kA, kA, kOld}},
      {"nothing of ours on its way: sent at once",
       {{Step::ask, kA}, {Step::report, kA, 0.1}, {Step::ask, kA}, {Step::ask, kB}},
       {kA, kA, kB}},
      {"another window asked after it: the one kept back is outdated",
       {{Step::ask, kA}, {Step::ask, kOld}, {Step::ask, kB}, {Step::report, kA, 0.1}},
       {kA, kB}},
      {"named active again before the other: it stays, nothing more to send",
       {{Step::ask, kA},
        {Step::ask, kOld},
        {Step::report, kNone, 0.1},
        {Step::report, kOld, 0.2},
        {Step::report, kA, 0.3}},
       {kA}},
      {"what it waited for was refused and the user chose later: not sent then",
       {{Step::ask, kA}, {Step::ask, kOld}, {Step::report, kOther, kLater}},
       {kA}},
      {"what it waited for named only past the limit: it stayed active, not sent",
       {{Step::ask, kA}, {Step::ask, kOld}, {Step::report, kA, kLater}},
       {kA}},
      // (A window that takes no focus is never named: the user's next choice
      // comes while the request still waits.)
      {"the user chose another window while it waited: not sent",
       {{Step::ask, kA}, {Step::ask, kOld}, {Step::report, kOther, 0.5}},
       {kA}},
      {"a window of the awaited one's application named in its stead: sent",
       {{Step::ask, kA}, {Step::ask, kOld}, {Step::report, kADialog, 0.1}},
       {kA, kOld}},
      // (Such as a window mapped just before, which it focuses.)
      {"another window named for what came before ours: still kept back",
       {{Step::ask, kA},
        {Step::ask, kOld},
        {Step::reportEarly, kOther, 0.1},
        {Step::report, kA, 0.2}},
       {kA, kOld}},
      {"the window kept back is gone",
       {{Step::ask, kA}, {Step::ask, kOld}, {Step::gone, kOld}, {Step::report, kA, 0.1}},
       {kA}},
      {"another of ours on its way for longer than the limit does not hold it",
       {{Step::ask, kA}, {Step::ask, kOld, kLater}},
       {kA, kOld}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingActivations pending;
    uint32_t named = kOld;
    double now = 0;
    std::vector<uint32_t> sent;
    for (const Step& step : c.steps) {
      now = step.at;
      if (step.kind == Step::ask && pending.ask(step.window, named, now))
        sent.push_back(step.window);
      if (step.kind == Step::report || step.kind == Step::reportEarly) {
        named = step.window;
        auto answers = [](uint32_t asked, uint32_t window) {
          return asked == kA && window == kADialog;
        };
        const bool handled = step.kind == Step::report;
        if (uint32_t keptBack = pending.report(named, now, answers, handled))
          sent.push_back(keptBack);
        if (!handled) {
          EXPECT_EQ(pending.activeToBe(named, now), kOld);
        }
      }
      if (step.kind == Step::gone) pending.forget(step.window);
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(pending.keptBack(), 0u) << "nothing left kept back";
  }
}

}  // namespace
}  // namespace tessellon
