// A layout of three slots (Editor, Mail, Terminal, slot ids 0 to 2 on the
// main display) over the simulated desktop, managed targets built from
// simulated windows, and the activation log redirected to the test's folder.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "core/layout_store.h"
#include "model/named_layout.h"
#include "windows/window_layout.h"
#include "windows/window_layout_fixture.h"

namespace tessellon::testing {

class ActivationTest : public WindowLayoutTest {
 protected:
  void SetUp() override {
    WindowLayoutTest::SetUp();
    suite->set("enableOverlays", false);
    savedLogPath_ = activationLogPath();
    setActivationLogPathForTesting(tempDir + "/activation.log");
  }
  void TearDown() override {
    setActivationLogPathForTesting(savedLogPath_);
    WindowLayoutTest::TearDown();
  }

  // Saves and activates the layout; `grid` defaults to the three named slots.
  void useLayout(GridConfig grid = gridNaming({"Editor", "Mail", "Terminal"})) {
    NamedLayout trio("trio", "Trio", std::move(grid));
    storeSavedLayouts(std::vector<NamedLayout>{trio});
    manager->layouts().activateLayout("trio", "UUID-MAIN");
    windows().prepareRuntimeDisplayContexts();
  }
  WindowLayout& windows() { return manager->windows(); }

  ManagedWindowTarget target(SlotID slot, int32_t pid, uint32_t id) {
    ManagedWindowTarget t;
    t.key = OverlayTargetKey{slot, id};
    t.slotId = slot;
    t.pid = pid;
    t.window = window(id);
    t.windowID = id;
    return t;
  }
  uint32_t openTitled(int32_t pid, const std::string& title, Rect frame = {100, 100, 600, 400}) {
    SimWindowSpec spec;
    spec.title = title;
    spec.frame = frame;
    return sim->openWindow(pid, spec);
  }

  // Editor, Mail and Terminal side by side under a full-screen Browser window
  // that has the focus: an application outside the layout in front of it.
  void openTrioBehindBrowser() {
    browser = launch("Browser");
    browserWindow = openTitled(browser, "web", Rect{0, 0, 1440, 875});
    editor = launch("Editor");
    editorWindow = openTitled(editor, "code", Rect{0, 0, 480, 875});
    mail = launch("Mail");
    mailWindow = openTitled(mail, "inbox", Rect{480, 0, 480, 875});
    terminal = launch("Terminal");
    terminalWindow = openTitled(terminal, "zsh", Rect{960, 0, 480, 875});
    sim->focusWindow(browserWindow);
    queue->runPending();
  }
  int32_t browser = 0, editor = 0, mail = 0, terminal = 0;
  uint32_t browserWindow = 0, editorWindow = 0, mailWindow = 0, terminalWindow = 0;

  // The activation log's messages, without their date stamps.
  std::vector<std::string> activationLogLines() const {
    std::vector<std::string> out;
    std::ifstream in(tempDir + "/activation.log");
    for (std::string line; std::getline(in, line);) {
      auto at = line.find("] ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return out;
  }
  // The workspace activations asked for, as "<pid>" each, in order.
  std::vector<int32_t> activations() const {
    std::vector<int32_t> out;
    for (const auto& call : sim->callsNamed("workspace", "activate")) {
      out.push_back(std::stoi(call.detail));
    }
    return out;
  }

 private:
  std::string savedLogPath_;
};

}  // namespace tessellon::testing
