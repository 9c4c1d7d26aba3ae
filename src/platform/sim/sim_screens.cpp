// Simulated displays.
#include "platform/sim/sim_screens.h"

#include <algorithm>

#include "platform/dispatch.h"

namespace tessellon {

SimScreens::SimScreens(std::shared_ptr<MainQueue> queue) : queue_(std::move(queue)) {}

SimScreens::~SimScreens() { *alive_ = false; }

namespace {

// `screen`'s visible frame less the struts of the panels on it. A strut
// counts on every screen its panel's frame lies on. As X11 takes them, a side
// that would leave nothing of the screen is a mistake and ignored, and sides
// that together leave nothing leave the visible frame whole.
Rect visibleFrameLessStruts(const ScreenInfo& screen, double primaryTop,
                            const std::vector<SimReservation>& reservations) {
  const Rect& visible = screen.visibleFrame;
  const Rect& whole = screen.frame;
  const double width = whole.size.width, height = whole.size.height;
  const Rect wholeTopLeft{whole.minX(), primaryTop - whole.maxY(), width, height};
  double x0 = visible.minX(), x1 = visible.maxX(), y0 = visible.minY(), y1 = visible.maxY();
  for (const SimReservation& r : reservations) {
    if (!r.topLeftFrame.intersects(wholeTopLeft)) continue;
    const SimStrut& s = r.strut;
    if (s.left > 0 && s.left < width) x0 = std::max(x0, whole.minX() + s.left);
    if (s.right > 0 && s.right < width) x1 = std::min(x1, whole.maxX() - s.right);
    if (s.bottom > 0 && s.bottom < height) y0 = std::max(y0, whole.minY() + s.bottom);
    if (s.top > 0 && s.top < height) y1 = std::min(y1, whole.maxY() - s.top);
  }
  if (x1 <= x0 || y1 <= y0) return visible;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

std::vector<ScreenInfo> SimScreens::screens() const {
  std::vector<ScreenInfo> list = screens_;
  if (list.empty()) return list;
  const double primaryTop = list.front().frame.maxY();
  for (ScreenInfo& s : list) s.visibleFrame = visibleFrameLessStruts(s, primaryTop, reservations_);
  return list;
}

std::optional<ScreenInfo> SimScreens::mainScreen() const {
  const std::vector<ScreenInfo> list = screens();
  if (list.empty()) return std::nullopt;
  if (mainId_) {
    for (const auto& s : list)
      if (s.displayId == *mainId_) return s;
  }
  // As on X11: the screen holding most of the active window.
  if (auto window = activeWindowFrame_ ? activeWindowFrame_() : std::nullopt) {
    if (const ScreenInfo* best = screenHoldingMostOf(list, *window)) return *best;
  }
  return list.front();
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

void SimScreens::setReservations(std::vector<SimReservation> reservations) {
  if (reservations == reservations_) return;
  const std::vector<ScreenInfo> before = screens();
  reservations_ = std::move(reservations);
  if (screens() != before) announce();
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
