// Simulated displays that tests and the self-test add, change and remove at
// run time. Changes are announced asynchronously through the main queue.
#pragma once

#include <map>

#include "platform/screens.h"

namespace tessellon {

class MainQueue;

class SimScreens : public Screens {
 public:
  // `queue` delivers change notifications; null means the process-wide main queue.
  explicit SimScreens(std::shared_ptr<MainQueue> queue = nullptr);
  ~SimScreens() override;

  std::vector<ScreenInfo> screens() const override;
  std::optional<ScreenInfo> mainScreen() const override;
  int addChangeObserver(std::function<void()> observer) override;
  void removeChangeObserver(int token) override;

  // Scripting. Each change posts one notification.
  void setScreens(std::vector<ScreenInfo> list);
  void addScreen(ScreenInfo screen);
  void removeScreen(uint32_t displayId);
  void updateScreen(const ScreenInfo& screen);  // matched by displayId
  void setMainScreen(std::optional<uint32_t> displayId);

  // One 1440x900 display with a 25-point menu bar: the self-test's standard screen.
  static ScreenInfo standardScreen();

 private:
  void announce();
  std::shared_ptr<MainQueue> queue_;
  std::vector<ScreenInfo> screens_;
  std::optional<uint32_t> mainId_;
  std::map<int, std::function<void()>> observers_;
  int nextToken_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessellon
