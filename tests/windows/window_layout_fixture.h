// A manager over a simulated desktop on the test's manual queue: one
// 1440x900 display (visible 1440x875, primary top 900) that a second can be
// added to, an application with windows, helpers to read the frame writes
// the simulated desktop recorded, and the activation log kept in the test's
// temporary folder.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "support/manager_test_support.h"

namespace tessellon::testing {

class WindowLayoutTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    savedPlatform_ = currentPlatform();
    sim = SimDesktop::create(queue);
    sim->addScreen(simDisplay(1, "UUID-MAIN", "Main Display", 0));
    platform = makeSimPlatform(sim);
    installPlatform(platform);
    ax = std::static_pointer_cast<SimAccessibility>(platform.accessibility);
    queue->runPending();
    savedLogPath_ = activationLogPath();
    setActivationLogPathForTesting(tempDir + "/activation.log");
  }
  void TearDown() override {
    setActivationLogPathForTesting(savedLogPath_);
    ManagerTest::TearDown();
    installPlatform(savedPlatform_);
  }

  // The activation log's messages so far, without their time stamps.
  std::vector<std::string> activationLogMessages() const {
    std::vector<std::string> out;
    std::ifstream in(tempDir + "/activation.log");
    std::string line;
    while (std::getline(in, line)) {
      auto end = line.find("] ");
      out.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return out;
  }

  int32_t launch(const std::string& name) {
    SimAppSpec spec;
    spec.name = name;
    return sim->launchApplication(spec);
  }
  uint32_t open(int32_t pid, Rect frame, Size minimumSize = {0, 0}) {
    SimWindowSpec spec;
    spec.frame = frame;
    spec.minimumSize = minimumSize;
    return sim->openWindow(pid, spec);
  }
  AXElementRef window(uint32_t id) const { return ax->windowElement(id); }

  // The position and size writes to one window, as "AXPosition (x, y)" / "AXSize (w, h)".
  std::vector<std::string> frameWrites(uint32_t id) const {
    std::vector<std::string> out;
    const std::string tag = " window " + std::to_string(id) + " = ";
    for (const auto& call : sim->callsNamed("ax", "set")) {
      auto at = call.detail.find(tag);
      if (at == std::string::npos) continue;
      std::string attribute = call.detail.substr(0, at);
      if (attribute != ax::kPosition && attribute != ax::kSize) continue;
      out.push_back(attribute + " " + call.detail.substr(at + tag.size()));
    }
    return out;
  }

  std::shared_ptr<SimDesktop> sim;
  Platform platform;
  std::shared_ptr<SimAccessibility> ax;

 private:
  Platform savedPlatform_;
  std::string savedLogPath_;
};

// Two applications, Editor and Mail, with a window each on the main display,
// and the overlay strip off, so windows fill their slots.
class EditorAndMailTest : public WindowLayoutTest {
 protected:
  void SetUp() override {
    WindowLayoutTest::SetUp();
    suite->set("enableOverlays", false);
    editor = launch("Editor");
    mail = launch("Mail");
    editorWindow = open(editor, Rect{100, 100, 500, 400});
    mailWindow = open(mail, Rect{200, 150, 500, 400});
  }
  WindowLayout& windows() { return manager->windows(); }
  // The left and right halves of the main display's effective visible frame.
  Rect left() const { return Rect{0, 0, 720, 876}; }
  Rect right() const { return Rect{720, 0, 720, 876}; }

  int32_t editor = 0, mail = 0;
  uint32_t editorWindow = 0, mailWindow = 0;
};

}  // namespace tessellon::testing
