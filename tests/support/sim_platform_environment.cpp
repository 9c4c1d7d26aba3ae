// The unit tests run on a simulated desktop, installed once before the first
// test the way the program installs its real backend at start. Tests that
// need their own desktop install it over this one and put it back.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

namespace tessellon::testing {
namespace {

class SimPlatformEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { installPlatform(makeSimPlatform(SimDesktop::create(nullptr))); }
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new SimPlatformEnvironment);

}  // namespace
}  // namespace tessellon::testing
