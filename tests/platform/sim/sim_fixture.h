// A simulated desktop on a manual clock with one standard 1440x900 screen
// (primary top 900), and the platform interfaces over it, for tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch_manual.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_screens.h"

namespace tessellon::testing {

class SimDesktopTest : public ::testing::Test {
 protected:
  SimDesktopTest() {
    queue = std::make_shared<ManualMainQueue>();
    desktop = SimDesktop::create(queue);
    desktop->addScreen(SimScreens::standardScreen());
    platform = makeSimPlatform(desktop);
    ax = std::static_pointer_cast<SimAccessibility>(platform.accessibility);
    queue->runPending();
  }

  int32_t launch(const std::string& name, std::optional<std::string> bundle = std::nullopt) {
    SimAppSpec spec;
    spec.name = name;
    spec.bundleIdentifier = std::move(bundle);
    return desktop->launchApplication(spec);
  }

  uint32_t open(int32_t pid, Rect frame, std::optional<std::string> title = std::nullopt) {
    SimWindowSpec spec;
    spec.frame = frame;
    spec.title = std::move(title);
    return desktop->openWindow(pid, spec);
  }

  AXElementRef window(uint32_t id) const { return ax->windowElement(id); }

  // Records every notification an observer of `pid` delivers, as "name window".
  AXObserverRef observe(int32_t pid, std::vector<std::string>& log) {
    auto created = ax->createObserver(pid, [&log](const AXElementRef& e, const std::string& n) {
      auto number = e->windowNumber();
      log.push_back(n + " " + (number ? std::to_string(*number) : e->debugDescription()));
    });
    EXPECT_TRUE(created.ok());
    created.value.value()->scheduleOnMainLoop();
    return *created.value;
  }

  std::shared_ptr<ManualMainQueue> queue;
  std::shared_ptr<SimDesktop> desktop;
  Platform platform;
  std::shared_ptr<SimAccessibility> ax;
};

}  // namespace tessellon::testing
