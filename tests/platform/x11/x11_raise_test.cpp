// Raising without focus: which method a window manager is trusted with, and
// how the stacking afterwards tells whether it honoured the request.
#include "platform/x11/x11_raise.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

TEST(X11Raise, MethodsFollowWhatIsAdvertisedAndAnIgnoredOneIsDropped) {
  RaiseMethods all(true, true);
  EXPECT_EQ(all.current(), RaiseMethod::restack);
  all.ignored(RaiseMethod::restack);  // fluxbox: advertised, ignored
  EXPECT_EQ(all.current(), RaiseMethod::configureFrame);
  all.ignored(RaiseMethod::restack);  // a late verdict on a dropped method changes nothing
  EXPECT_EQ(all.current(), RaiseMethod::configureFrame);
  all.ignored(RaiseMethod::configureFrame);
  EXPECT_EQ(all.current(), RaiseMethod::toggleAbove);
  all.ignored(RaiseMethod::toggleAbove);
  EXPECT_EQ(all.current(), std::nullopt);  // only activation raises

  EXPECT_EQ(RaiseMethods(false, true).current(), RaiseMethod::configureFrame);
  RaiseMethods bare(false, false);
  bare.ignored(RaiseMethod::configureFrame);
  EXPECT_EQ(bare.current(), std::nullopt);  // the state toggle was never advertised
}

TEST(X11Raise, TheStackingAfterwardsTellsWhetherTheRequestWasHonoured) {
  struct Case {
    const char* name;
    std::vector<uint32_t> stack;  // bottom to top, after the request
    std::vector<uint32_t> wereAbove;
    RaiseOutcome outcome;
  };
  const uint32_t frame = 5;
  const Case cases[] = {
      {"on top of all", {1, 2, 3, 5}, {2, 3}, RaiseOutcome::honoured},
      {"in front of those that are left", {1, 3, 5}, {3, 4}, RaiseOutcome::honoured},
      {"past one, not the other", {1, 3, 5, 9}, {3, 9}, RaiseOutcome::ignored},
      {"where it was", {1, 5, 2, 3}, {2, 3}, RaiseOutcome::ignored},
      {"lowered", {5, 1, 2, 3}, {2, 3}, RaiseOutcome::ignored},
      {"those above are gone", {1, 5}, {2, 3}, RaiseOutcome::unknown},
      {"one gone, the other still above", {1, 5, 3}, {2, 3}, RaiseOutcome::ignored},
      {"the frame itself is gone", {1, 2, 3}, {2, 3}, RaiseOutcome::unknown},
      {"nothing was above", {1, 2, 5}, {}, RaiseOutcome::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(raiseOutcome(c.stack, frame, c.wereAbove), c.outcome);
  }
}

}  // namespace
}  // namespace tessellon
