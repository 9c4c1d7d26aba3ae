// Simulated displays that tests and the self-test add, change and remove at
// run time. Changes are announced asynchronously through the main queue.
#pragma once

#include <functional>
#include <map>
#include <optional>

#include "platform/screens.h"

namespace tessellon {

class MainQueue;

// What a panel keeps for itself along the edges of the screens its frame lies
// on (X11's strut), measured in points from each screen's edge: the screens'
// visible frames leave it out while the panel is open. Zero keeps nothing.
struct SimStrut {
  double left = 0, right = 0, top = 0, bottom = 0;
  bool isEmpty() const { return left <= 0 && right <= 0 && top <= 0 && bottom <= 0; }
  bool operator==(const SimStrut&) const = default;
};

// A panel's strut with where the panel is, in the window server's top-left
// coordinates (as the desktop keeps frames, from the primary screen's top):
// a change of the screens leaves it where it is on the desktop, as on X11.
struct SimReservation {
  Rect topLeftFrame;
  SimStrut strut;
  bool operator==(const SimReservation&) const = default;
};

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
  // The screens as given, visible frames included; what the open panels'
  // struts keep comes off them in `screens()`.
  void updateScreen(const ScreenInfo& screen);  // matched by displayId
  // The struts of the open panels (the desktop keeps them current): a change
  // that changes a visible frame is announced.
  void setReservations(std::vector<SimReservation> reservations);
  // The main screen a test names; none (the default) makes it follow the
  // active window as on X11.
  void setMainScreen(std::optional<uint32_t> displayId);
  // Where the active window is (program's coordinates), for the main screen:
  // the desktop installs it; none, or none returned, means the primary screen.
  void setActiveWindowFrameSource(std::function<std::optional<Rect>()> source);

  // One 1440x900 display with a 25-point menu bar: the self-test's standard screen.
  static ScreenInfo standardScreen();

 private:
  void announce();
  std::shared_ptr<MainQueue> queue_;
  std::vector<ScreenInfo> screens_;  // as given, before the struts
  std::vector<SimReservation> reservations_;
  std::optional<uint32_t> mainId_;
  std::function<std::optional<Rect>()> activeWindowFrame_;
  std::map<int, std::function<void()>> observers_;
  int nextToken_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessellon
