// Simulated displays.
#include "platform/sim/sim_screens.h"

#include <algorithm>

#include "platform/dispatch.h"

namespace tessellon {

SimScreens::SimScreens(std::shared_ptr<MainQueue> queue) : queue_(std::move(queue)) {}

SimScreens::~SimScreens() { *alive_ = false; }

std::vector<ScreenInfo> SimScreens::screens() const { return screens_; }

std::optional<ScreenInfo> SimScreens::mainScreen() const {
  if (screens_.empty()) return std::nullopt;
  if (mainId_) {
    for (const auto& s : screens_)
      if (s.displayId == *mainId_) return s;
  }
  // As on X11: the screen holding most of the active window.
  if (auto window = activeWindowFrame_ ? activeWindowFrame_() : std::nullopt) {
    if (const ScreenInfo* best = screenHoldingMostOf(screens_, *window)) return *best;
  }
  return screens_.front();
}

void SimScreens::setActiveWindowFrameSource(std::function<std::optional<Rect>()> source) {
  activeWindowFrame_ = std::move(source);
}

int SimScreens::addChangeObserver(std::function<void()> observer) {
  int token = nextToken_++;
  observers_[token] = std::move(observer);
  return token;
}

void SimScreens::removeChangeObserver(int token) { observers_.erase(token); }

void SimScreens::setScreens(std::vector<ScreenInfo> list) {
  screens_ = std::move(list);
  announce();
}

void SimScreens::addScreen(ScreenInfo screen) {
  screens_.push_back(std::move(screen));
  announce();
}

void SimScreens::removeScreen(uint32_t displayId) {
  std::erase_if(screens_, [&](const ScreenInfo& s) { return s.displayId == displayId; });
  announce();
}

void SimScreens::updateScreen(const ScreenInfo& screen) {
  for (auto& s : screens_)
    if (s.displayId == screen.displayId) s = screen;
  announce();
}

void SimScreens::setMainScreen(std::optional<uint32_t> displayId) { mainId_ = displayId; }

ScreenInfo SimScreens::standardScreen() {
  ScreenInfo s;
  s.displayId = 1;
  s.uuid = "37D8832A-2D66-02CA-B9F7-8F30A301B230";
  s.name = "Built-in Display";
  s.frame = Rect{0, 0, 1440, 900};
  s.visibleFrame = Rect{0, 0, 1440, 875};
  s.hasMenuBarStrip = true;
  s.pixelWidth = 1440;
  s.pixelHeight = 900;
  s.backingScaleFactor = 1.0;
  return s;
}

void SimScreens::announce() {
  MainQueue& q = queue_ ? *queue_ : mainQueue();
  // Observers are looked up when the notification is delivered, so one removed
  // in the meantime is not called.
  q.async([this, alive = alive_] {
    if (!*alive) return;
    auto copy = observers_;
    for (auto& [token, observer] : copy)
      if (observers_.count(token)) observer();
  });
}

}  // namespace tessellon
