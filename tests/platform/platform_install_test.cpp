// The process-wide platform slot: installing a bundle reaches every accessor,
// a partial bundle leaves the other interfaces as they were, and a slot that
// nothing was installed into stops the program instead of answering.
#include <gtest/gtest.h>

#include "platform/dispatch_manual.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_screens.h"

namespace tessellon {
namespace {

// Swaps the process-wide bundle under a fixture that copies the current one before each test and
// installs that copy again afterwards, so a test can install or clear slots and later tests still
// find the interfaces the copy held. The bundles come from simulated desktops, and accessors are
// mostly compared by address with the bundle's own pointers, which shows that the installed object
// itself is handed out. The death test stands outside the fixture, because its resets happen in
// child processes.
class PlatformInstallTest : public ::testing::Test {
 protected:
  void SetUp() override { saved = currentPlatform(); }
  void TearDown() override { installPlatform(saved); }
  Platform saved;
};

TEST_F(PlatformInstallTest, InstalledBundleReachesEveryAccessor) {
  auto queue = std::make_shared<ManualMainQueue>();
  auto desktop = SimDesktop::create(queue);
  desktop->addScreen(SimScreens::standardScreen());
  int32_t pid = desktop->launchApplication(
      SimAppSpec{"Notes", "com.apple.Notes", {}, ActivationPolicy::regular, {}, 0, false});
  desktop->openWindow(pid, SimWindowSpec{});  // in front, its application frontmost
  Platform sim = makeSimPlatform(desktop);
  ASSERT_TRUE(sim.isComplete());
  installPlatform(sim);

  // The workspace is checked by its answer: the pid belongs to the application launched above, so
  // a match shows that the accessor reaches this very desktop.
  EXPECT_EQ(workspace().frontmostApplication()->processIdentifier, pid);
  EXPECT_EQ(&accessibility(), sim.accessibility.get());
  EXPECT_EQ(&windowServer(), sim.windowServer.get());
  EXPECT_EQ(&hotKeys(), sim.hotKeys.get());
  EXPECT_EQ(&events(), sim.events.get());
  EXPECT_EQ(&screens(), sim.screens.get());
  EXPECT_EQ(&ownWindows(), sim.ownWindows.get());
  EXPECT_EQ(screens().screens().size(), 1u);
}

TEST_F(PlatformInstallTest, PartialBundleKeepsTheOtherInterfaces) {
  auto desktop = SimDesktop::create(std::make_shared<ManualMainQueue>());
  Platform full = makeSimPlatform(desktop);
  installPlatform(full);
  // A second desktop supplies a hot-key object at another address, so the checks can tell the two
  // bundles apart.
  auto other = makeSimPlatform(SimDesktop::create(std::make_shared<ManualMainQueue>()));
  Platform partial;
  // The pointers left null mean "keep what is there". If an install copied them too, the
  // workspace() and screens() calls below would meet empty slots and end the program.
  partial.hotKeys = other.hotKeys;
  installPlatform(partial);
  EXPECT_EQ(&hotKeys(), other.hotKeys.get());
  EXPECT_EQ(&workspace(), full.workspace.get());
  EXPECT_EQ(&screens(), full.screens.get());
  EXPECT_TRUE(currentPlatform().isComplete());
}

TEST(PlatformSlotDeathTest, EveryUnsetSlotStopsTheProgramWithAMessage) {
  struct Case {
    const char* interface;
    void (*use)();
  };
  const Case cases[] = {
      {"accessibility", [] { accessibility(); }}, {"workspace", [] { workspace(); }},
      {"window server", [] { windowServer(); }},  {"hot keys", [] { hotKeys(); }},
      {"input events", [] { events(); }},         {"screens", [] { screens(); }},
      {"own windows", [] { ownWindows(); }},
  };
  for (const auto& c : cases) {
    // The statement runs in a child process, so the slots of the test process are untouched. Each
    // child starts from the parent's slots, hence the reset inside every case.
    EXPECT_DEATH(
        {
          resetPlatformForTesting();
          c.use();
        },
        std::string("No desktop backend is installed: the ") + c.interface + " interface")
        << c.interface;
  }
}

TEST_F(PlatformInstallTest, ResetLeavesEverySlotEmpty) {
  resetPlatformForTesting();
  Platform empty = currentPlatform();
  EXPECT_FALSE(empty.accessibility || empty.workspace || empty.windowServer || empty.hotKeys ||
               empty.events || empty.screens || empty.ownWindows);
  // An empty slot gives a false value here, whereas screens() would end the program.
  EXPECT_FALSE(sharedScreens());
}

}  // namespace
}  // namespace tessellon
