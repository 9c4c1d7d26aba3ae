// Test support for the user-interface layer: one QApplication for the whole
// test program (on Qt's offscreen platform, as ctest runs it), a manual main
// queue, and a simulated desktop with one 1440 x 900 screen whose own-windows
// interface our panels talk to. Everything installed is put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "platform/dispatch_manual.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_screens.h"

namespace tessellon::testing {

// The QApplication in place, or the test program's own, made when there is
// none and kept to the end. The one in place is looked up on every call: a
// test's scoped application may be the first seen and is gone after it.
inline QApplication& qtApplication() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  static int argc = 1;
  static char name[] = "tessellon_tests";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

class UITest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtApplication();
    savedQueue_ = sharedMainQueue();
    savedPlatform_ = currentPlatform();
    queue = std::make_shared<ManualMainQueue>();
    installQueues(queue, std::make_shared<ManualBackgroundQueue>());
    desktop = SimDesktop::create(queue);
    desktop->addScreen(SimScreens::standardScreen());
    installPlatform(makeSimPlatform(desktop));
    queue->runPending();
  }
  void TearDown() override {
    QApplication::processEvents();
    installPlatform(savedPlatform_);
    installQueues(savedQueue_, std::make_shared<ManualBackgroundQueue>());
  }

  std::shared_ptr<ManualMainQueue> queue;
  std::shared_ptr<SimDesktop> desktop;

 private:
  std::shared_ptr<MainQueue> savedQueue_;
  Platform savedPlatform_;
};

}  // namespace tessellon::testing
