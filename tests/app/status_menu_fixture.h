// A shell with a status menu and a stand-in status item that records where
// the menu was popped up, over the simulated desktop and the manual queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell_fixture.h"
#include "app/status_menu.h"
#include "base/json.h"

namespace tessellon::testing {

class RecordingStatusItem : public StatusItem {
 public:
  std::optional<Rect> frame = Rect(1200, 875, 24, 25);
  std::vector<Point> popUps;
  std::vector<bool> highlights;

  std::optional<Rect> buttonFrame() const override { return frame; }
  void setButtonHighlighted(bool highlighted) override { highlights.push_back(highlighted); }
  void popUpMenu(const std::shared_ptr<StatusMenu>& menu, Point topLeft) override {
    popUps.push_back(topLeft);
    // Showing the menu opens it, as the popup does.
    if (menu->delegate()) menu->delegate()->menuWillOpen(*menu);
  }
};

class StatusMenuTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    menu = std::make_shared<StatusMenu>("Tessellon");
    statusItem = std::make_shared<RecordingStatusItem>();
    shell().setMainMenu(menu);
    shell().setStatusItem(statusItem);
    menu->setCancelTrackingHandler([this] { ++closes; });
  }

  void saveLayouts(const std::vector<NamedLayout>& layouts) { storeSavedLayouts(layouts); }
  std::shared_ptr<StatusMenuItem> row(const std::string& title) {
    auto item = menu->itemWithTitle(title);
    EXPECT_TRUE(item) << "no row titled " << title;
    return item;
  }
  // Opens the menu as the popup does.
  void openMenu() { shell().menuWillOpen(*menu); }

  std::shared_ptr<StatusMenu> menu;
  std::shared_ptr<RecordingStatusItem> statusItem;
  int closes = 0;
};

}  // namespace tessellon::testing
