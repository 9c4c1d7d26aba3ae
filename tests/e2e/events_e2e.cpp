// Global input, the pointer and idle time on a real X server, driven by XTest (xdotool).
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include "e2e_fixture.h"
#include "platform/keys.h"
#include "platform/x11/x11_events.h"
#include "platform/x11/x11_hotkeys.h"
#include "platform/x11/x11_properties.h"
#include "platform/x11/x11_screens.h"
#include "support/scoped_environment.h"

namespace tessellon::testing::e2e {
namespace {

class EventsE2E : public E2ETest {
 protected:
  void SetUp() override {
    options.windowManager = false;  // input needs no window manager
    E2ETest::SetUp();
    if (HasFatalFailure()) return;
    screens = std::make_shared<X11Screens>(x);
    desktop = std::make_shared<X11Desktop>(x, screens);
    input = std::make_shared<X11Events>(desktop);
  }
  void TearDown() override {
    input.reset();
    desktop.reset();
    screens.reset();
    E2ETest::TearDown();
  }
  bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return session->run(args) == 0;
  }
  // Types `typed` with `heard` emptied first; true once an event was heard.
  bool typeAndHear(const std::vector<std::string>& typed, std::vector<InputEvent>& heard) {
    heard.clear();
    return xdotool(typed) && waitFor([&] { return !heard.empty(); });
  }
  std::shared_ptr<X11Screens> screens;
  std::shared_ptr<X11Desktop> desktop;
  std::shared_ptr<X11Events> input;
};

TEST_F(EventsE2E, GlobalMonitorsSeeKeysAndButtonsOfTheirMask) {
  std::vector<InputEvent> keys, mouse;
  auto keyMonitor = input->addGlobalMonitor(
      eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::flagsChanged),
      [&](const InputEvent& e) { keys.push_back(e); });
  auto mouseMonitor = input->addGlobalMonitor(
      eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::leftMouseUp),
      [&](const InputEvent& e) { mouse.push_back(e); });
  ASSERT_TRUE(keyMonitor && mouseMonitor);

  ASSERT_TRUE(xdotool({"key", "a"}));
  ASSERT_TRUE(waitFor([&] { return !keys.empty(); }));
  EXPECT_EQ(keys[0].type, EventType::keyDown);
  EXPECT_EQ(keys[0].keyCode, 0x00);  // the A key
  ASSERT_TRUE(xdotool({"key", "shift+Return"}));
  ASSERT_TRUE(waitFor([&] { return keys.size() >= 3; }));
  EXPECT_EQ(keys[1].type, EventType::flagsChanged);
  EXPECT_EQ(keys[2].keyCode, 0x24);  // Return
  EXPECT_TRUE(mouse.empty());        // key presses are not in the mouse monitor's mask

  ASSERT_TRUE(session->clickAt(100, 200));
  ASSERT_TRUE(waitFor([&] { return mouse.size() == 2; }));
  EXPECT_EQ(mouse[0].type, EventType::leftMouseDown);
  EXPECT_EQ(mouse[1].type, EventType::leftMouseUp);
  EXPECT_EQ(mouse[0].location, (Point{100, 880}));        // bottom-left coordinates
  EXPECT_EQ(mouse[0].globalLocation, (Point{100, 200}));  // top-left coordinates

  input->removeMonitor(keyMonitor);
  size_t before = keys.size();
  ASSERT_TRUE(xdotool({"key", "b"}));
  ASSERT_TRUE(xdotool({"click", "1"}));
  ASSERT_TRUE(waitFor([&] { return mouse.size() == 4; }));
  EXPECT_EQ(keys.size(), before);
}

// Each event carries the modifiers held when it happened, though it is
// handled after the keys were let go (xdotool has finished before the events
// are read): a shortcut typed quickly, or read while the program is busy, is
// not its bare key.
TEST_F(EventsE2E, AnEventCarriesTheModifiersHeldWhenItHappened) {
  std::vector<InputEvent> heard;
  auto monitor = input->addGlobalMonitor(
      eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::leftMouseDown),
      [&](const InputEvent& e) { heard.push_back(e); });
  ASSERT_TRUE(monitor);
  const uint64_t option = keys::kModifierOption, command = keys::kModifierCommand,
                 shift = keys::kModifierShift, control = keys::kModifierControl;
  const struct {
    std::vector<std::string> xdotool;
    EventType type;
    uint64_t flags;
  } cases[] = {
      {{"key", "alt+super+minus"}, EventType::keyDown, option | command},
      {{"key", "shift+Return"}, EventType::keyDown, shift},
      {{"key", "ctrl+a"}, EventType::keyDown, control},
      {{"key", "a"}, EventType::keyDown, 0},
      {{"keydown", "alt", "click", "1", "keyup", "alt"}, EventType::leftMouseDown, option},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdotool[1]);
    ASSERT_TRUE(typeAndHear(c.xdotool, heard));
    EXPECT_EQ(heard[0].type, c.type);
    EXPECT_EQ(heard[0].modifierFlags & keys::kShortcutModifierMask, c.flags);
    // All let go by now.
    EXPECT_EQ(input->modifierFlags() & keys::kShortcutModifierMask, 0u);
  }
}

// While a hot key of ours holds the keyboard (from its press to its key's
// release) the server sends us no raw key events; the keys pressed and let go
// meanwhile still count: the modifier of a hot key let go during it is not
// held for every later key, and a digit typed afterwards is a plain digit.
TEST_F(EventsE2E, KeysLetGoWhileOurHotKeyHoldsTheKeyboardAreLetGo) {
  X11HotKeys hotKeys(x);
  int hotKeyPresses = 0;
  hotKeys.installHandler([&](const HotKeyEvent&) {
    ++hotKeyPresses;
    return 0;
  });
  ASSERT_TRUE(
      hotKeys.registerHotKey(keys::kVK_ANSI_1, keys::kCarbonOptionKey, HotKeyID{0x54455353, 1})
          .ref);
  std::vector<InputEvent> heard;
  auto monitor = input->addGlobalMonitor(eventMaskBit(EventType::keyDown),
                                         [&](const InputEvent& e) { heard.push_back(e); });
  ASSERT_TRUE(monitor);
  const std::vector<std::vector<std::string>> hotKeyPressesAsTyped{
      {"key", "alt+1"},
      {"keydown", "alt", "keydown", "1", "keyup", "alt", "keyup", "1"},
      {"keydown", "alt", "key", "1", "keyup", "alt"},
      {"keydown", "shift", "keydown", "alt", "key", "1", "keyup", "shift", "keyup", "alt"},
  };
  for (const auto& typed : hotKeyPressesAsTyped) {
    SCOPED_TRACE(typed[1]);
    const int before = hotKeyPresses;
    heard.clear();
    ASSERT_TRUE(xdotool(typed));
    ASSERT_TRUE(xdotool({"key", "2"}));
    ASSERT_TRUE(waitFor([&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard[0].keyCode, keys::kVK_ANSI_1);
    EXPECT_EQ(heard[1].keyCode, keys::kVK_ANSI_2);
    EXPECT_EQ(heard[1].modifierFlags & keys::kShortcutModifierMask, 0u);
    // (Shift with Alt is no hot key of ours.)
    if (typed[1] != "shift") {
      EXPECT_TRUE(waitFor([&] { return hotKeyPresses == before + 1; }));
    }
  }
}

// A modifier key that goes down after an event, before the event is read, is
// not the event's: a digit typed just before Alt goes down is a plain digit,
// not Option and the digit. A modifier held at the event still counts.
TEST_F(EventsE2E, AModifierPressedAfterAnEventIsNotThatEvents) {
  std::vector<InputEvent> heard;
  auto monitor = input->addGlobalMonitor(
      eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::leftMouseDown),
      [&](const InputEvent& e) { heard.push_back(e); });
  ASSERT_TRUE(monitor);
  const uint64_t option = keys::kModifierOption, shift = keys::kModifierShift;
  const struct {
    std::vector<std::string> xdotool;
    std::vector<std::string> release;  // the modifier keys still down afterwards
    EventType type;
    uint64_t flags;
  } cases[] = {
      {{"key", "1", "keydown", "alt"}, {"alt"}, EventType::keyDown, 0},
      {{"key", "2", "keydown", "ctrl", "keydown", "super"},
       {"ctrl", "super"},
       EventType::keyDown,
       0},
      {{"click", "1", "keydown", "alt"}, {"alt"}, EventType::leftMouseDown, 0},
      {{"keydown", "shift", "key", "3", "keydown", "alt"},
       {"alt", "shift"},
       EventType::keyDown,
       shift},
      {{"keydown", "alt", "key", "4", "keydown", "shift"},
       {"shift", "alt"},
       EventType::keyDown,
       option},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdotool[1]);
    // xdotool has finished, the modifier keys down, before the events are read.
    ASSERT_TRUE(typeAndHear(c.xdotool, heard));
    EXPECT_EQ(heard[0].type, c.type);
    EXPECT_EQ(heard[0].modifierFlags & keys::kShortcutModifierMask, c.flags);
    std::vector<std::string> keyup{"keyup"};
    keyup.insert(keyup.end(), c.release.begin(), c.release.end());
    ASSERT_TRUE(xdotool(keyup));
    ASSERT_TRUE(
        waitFor([&] { return (input->modifierFlags() & keys::kShortcutModifierMask) == 0; }));
  }
}

TEST_F(EventsE2E, PointerButtonsModifiersAndIdleTime) {
  ASSERT_TRUE(xdotool({"mousemove", "2500", "100"}));
  ASSERT_TRUE(waitFor([&] { return input->mouseLocation() == Point{2500, 980}; }));
  ASSERT_TRUE(xdotool({"mousedown", "1"}));
  ASSERT_TRUE(waitFor([&] { return input->pressedMouseButtons() == kLeftMouseButton; }));
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(waitFor([&] { return input->pressedMouseButtons() == 0; }));
  ASSERT_TRUE(xdotool({"keydown", "ctrl"}));
  ASSERT_TRUE(waitFor([&] { return input->modifierFlags() == (1u << 18); }));
  ASSERT_TRUE(xdotool({"keyup", "ctrl"}));
  ASSERT_TRUE(waitFor([&] { return input->modifierFlags() == 0; }));
  // Input just happened.
  EXPECT_LT(input->secondsSinceLastEvent(std::nullopt), 5.0);
}

// The time since the last input of one type counts input of that type alone:
// a key press is no click, and a click no key press. The two times are
// compared with each other: these tests' clock moves only while they pump,
// so an event read after the xdotool runs that made it is stamped with the
// time of the pump before them, however long they took.
TEST_F(EventsE2E, TheTimeSinceTheLastInputOfOneTypeCountsThatTypeAlone) {
  auto since = [&](EventType type) { return input->secondsSinceLastEvent(type); };
  since(EventType::keyDown);  // raw input watched from here on
  pumpFor(0.8);
  // Neither seen: both count from the start.
  ASSERT_GE(since(EventType::keyDown), 0.7);
  ASSERT_GE(since(EventType::leftMouseDown), 0.7);

  ASSERT_TRUE(xdotool({"key", "a"}));
  ASSERT_TRUE(waitFor([&] {
    return since(EventType::keyDown) < since(EventType::leftMouseDown) - 0.5;
  })) << since(EventType::keyDown)
      << " " << since(EventType::leftMouseDown);

  pumpFor(0.8);
  ASSERT_TRUE(xdotool({"mousemove", "2500", "100"}));
  ASSERT_TRUE(xdotool({"click", "1"}));
  ASSERT_TRUE(waitFor([&] {
    return since(EventType::leftMouseDown) < since(EventType::keyDown) - 0.5;
  })) << since(EventType::leftMouseDown)
      << " " << since(EventType::keyDown);
}

// Raw events carry the device's buttons; every client gets them through the
// pointer's mapping, and so do our taps and monitors.
TEST_F(EventsE2E, ButtonsAreNamedAsThePointersMappingGivesThemToEveryClient) {
  std::vector<InputEvent> heard;
  const EventMask mask =
      eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::rightMouseDown) |
      eventMaskBit(EventType::otherMouseDown) | eventMaskBit(EventType::scrollWheel) |
      eventMaskBit(EventType::rightMouseDragged) | eventMaskBit(EventType::leftMouseDragged);
  ASSERT_TRUE(input->addGlobalMonitor(mask, [&](const InputEvent& e) { heard.push_back(e); }));
  ASSERT_TRUE(xdotool({"mousemove", "300", "300"}));
  // Each case presses its button, then the middle one (mapped to itself in
  // every case) to tell when all of it has been heard.
  const struct {
    const char* mapping;  // as xmodmap takes it
    const char* button;   // the device's button, as xdotool presses it
    std::optional<EventType> type;
    double deltaY;  // for the wheel
  } cases[] = {
      {"default", "1", EventType::leftMouseDown, 0}, {"3 2 1", "1", EventType::rightMouseDown, 0},
      {"3 2 1", "3", EventType::leftMouseDown, 0},   {"1 2 3 5 4", "4", EventType::scrollWheel, -1},
      {"1 2 3 5 4", "5", EventType::scrollWheel, 1}, {"0 2 3", "1", std::nullopt, 0},
      {"default", "4", EventType::scrollWheel, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mapping) + ", button " + c.button);
    ASSERT_EQ(session->run({"xmodmap", "-e", std::string("pointer = ") + c.mapping}), 0);
    const size_t before = heard.size();
    ASSERT_TRUE(xdotool({"click", c.button, "click", "2"}));
    ASSERT_TRUE(waitFor(
        [&] { return heard.size() > before && heard.back().type == EventType::otherMouseDown; }));
    ASSERT_EQ(heard.size() - before, c.type ? 2u : 1u);
    if (!c.type) continue;
    EXPECT_EQ(heard[before].type, *c.type);
    EXPECT_EQ(heard[before].deltaY, c.deltaY);
  }
  // A held button is the mapped one whichever way it is asked about.
  ASSERT_EQ(session->run({"xmodmap", "-e", "pointer = 3 2 1"}), 0);
  ASSERT_TRUE(xdotool({"mousedown", "1", "mousemove_relative", "20", "30"}));
  auto dragged = [](const InputEvent& e) {
    return e.type == EventType::leftMouseDragged || e.type == EventType::rightMouseDragged;
  };
  ASSERT_TRUE(waitFor([&] { return !heard.empty() && dragged(heard.back()); }));
  EXPECT_EQ(heard.back().type, EventType::rightMouseDragged);
  EXPECT_EQ(input->pressedMouseButtons(), kRightMouseButton);
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
}

TEST_F(EventsE2E, ListenOnlyTapsWorkAndFilteringTapsAreRefused) {
  EXPECT_FALSE(input->createEventTap(eventMaskBit(EventType::keyDown), EventTapOption::filtering,
                                     [](const InputEvent&) { return true; }));
  int seen = 0;
  auto tap = input->createEventTap(eventMaskBit(EventType::keyDown), EventTapOption::listenOnly,
                                   [&](const InputEvent&) { return ++seen, true; });
  ASSERT_TRUE(tap);
  EXPECT_TRUE(input->isEventTapEnabled(tap));
  ASSERT_TRUE(xdotool({"key", "x"}));
  ASSERT_TRUE(waitFor([&] { return seen == 1; }));
  int monitored = 0;  // tells when the next press has been read
  input->addGlobalMonitor(eventMaskBit(EventType::keyDown),
                          [&](const InputEvent&) { ++monitored; });
  input->setEventTapEnabled(tap, false);
  EXPECT_FALSE(input->isEventTapEnabled(tap));
  ASSERT_TRUE(xdotool({"key", "x"}));
  ASSERT_TRUE(waitFor([&] { return monitored == 1; }));
  EXPECT_EQ(seen, 1);
  input->setEventTapEnabled(tap, true);
  ASSERT_TRUE(xdotool({"key", "y"}));
  ASSERT_TRUE(waitFor([&] { return seen == 2; }));
  input->removeEventTap(tap);
  EXPECT_FALSE(input->isEventTapEnabled(tap));
}

}  // namespace
}  // namespace tessellon::testing::e2e

namespace tessellon::testing::e2e {
namespace {

// A window of ours that notes the keys pressed that reach it.
class KeyNotingWindow : public QWindow {
 public:
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
};

// Local monitors see this program's own window events through Qt (offscreen
// here); one a monitor consumes never reaches the window.
TEST_F(EventsE2E, LocalMonitorsSeeAndMayConsumeOurOwnWindowsEvents) {
  int argc = 1;
  char name[] = "tessellon_e2e_tests";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  KeyNotingWindow window;
  window.create();
  std::vector<InputEvent> seen;
  auto monitor = input->addLocalMonitor(eventMaskBit(EventType::keyDown) |
                                            eventMaskBit(EventType::leftMouseDown) |
                                            eventMaskBit(EventType::flagsChanged),
                                        [&](const InputEvent& e) -> std::optional<InputEvent> {
                                          seen.push_back(e);
                                          if (e.keyCode == 0x0C)
                                            return std::nullopt;  // Q is consumed
                                          return e;
                                        });
  ASSERT_TRUE(monitor);

  QKeyEvent q(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, 0, 'q', 0, "q");
  EXPECT_TRUE(QCoreApplication::sendEvent(&window, &q));  // consumed by the monitor
  QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, 0, 'w', 0, "w");
  QCoreApplication::sendEvent(&window, &w);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier, 0, 'w', 0, "w");
  QCoreApplication::sendEvent(&window, &release);  // not in the mask
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(100, 200), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &click);
  // A modifier key alone (XK_Shift_L) is a change of the held modifiers, not a key press.
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 0, 0xffe1, 0);
  QCoreApplication::sendEvent(&window, &shift);

  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].keyCode, 0x0C);
  EXPECT_EQ(seen[0].characters, "q");
  EXPECT_EQ(seen[0].modifierFlags, 1u << 18);  // control
  EXPECT_EQ(seen[1].keyCode, 0x0D);
  EXPECT_EQ(seen[2].type, EventType::leftMouseDown);
  EXPECT_EQ(seen[2].location, (Point{100, 880}));
  EXPECT_EQ(seen[3].type, EventType::flagsChanged);
  EXPECT_EQ(seen[3].characters, "");
  EXPECT_EQ(seen[3].modifierFlags, input->modifierFlags());
  EXPECT_EQ(window.keys, (std::vector<int>{Qt::Key_W, Qt::Key_Shift}));

  input->removeMonitor(monitor);
  QCoreApplication::sendEvent(&window, &w);
  EXPECT_EQ(seen.size(), 4u);
  QCoreApplication::sendEvent(&window, &q);
  EXPECT_EQ(window.keys, (std::vector<int>{Qt::Key_W, Qt::Key_Shift, Qt::Key_W, Qt::Key_Q}));
}

}  // namespace
}  // namespace tessellon::testing::e2e

namespace tessellon::testing::e2e {
namespace {

// Qt on the test's display at a scale (QT_SCALE_FACTOR): its positions are
// points, each that many of the window system's pixels.
class ScaledEventsE2E : public EventsE2E, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    EventsE2E::SetUp();
    if (HasFatalFailure()) return;
    // As the own-windows scenarios start Qt: xcb, on this test's display.
    environment.set("DISPLAY", session->display());
    environment.set("QT_QPA_PLATFORM", "xcb");
    environment.set("QT_SCALE_FACTOR", GetParam());
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
  void TearDown() override {
    app.reset();
    environment.restore();
    EventsE2E::TearDown();
  }
  bool waitWithQt(const std::function<bool()>& condition) {
    return session->waitUntil(condition, 15, [this] {
      QCoreApplication::processEvents();
      pump();
    });
  }

  ScopedEnvironment environment;
  char name[20] = "tessellon_e2e_tests";
  char* argv[2] = {name, nullptr};
  int argc = 1;
  std::unique_ptr<QGuiApplication> app;
};

// A click on a window of ours has one location on the raw path (taps) and on
// Qt's (local monitors), on either monitor, whatever Qt's scale.
TEST_P(ScaledEventsE2E, AClickOnOurWindowHasOneLocationOnBothPaths) {
  std::vector<InputEvent> tapped, local;
  ASSERT_TRUE(input->createEventTap(eventMaskBit(EventType::leftMouseDown),
                                    EventTapOption::listenOnly, [&](const InputEvent& e) {
                                      tapped.push_back(e);
                                      return true;
                                    }));
  ASSERT_TRUE(input->addLocalMonitor(eventMaskBit(EventType::leftMouseDown),
                                     [&](const InputEvent& e) -> std::optional<InputEvent> {
                                       local.push_back(e);
                                       return e;
                                     }));
  for (int rootX : {300, 2300}) {  // on the primary monitor, and on the one to its right
    SCOPED_TRACE(rootX);
    QScreen* screen = nullptr;
    for (QScreen* s : QGuiApplication::screens()) {
      const QRect g = s->geometry();  // its pixels' corner, its size in points
      if (rootX >= g.x() && rootX < g.x() + g.width() * s->devicePixelRatio()) screen = s;
    }
    ASSERT_TRUE(screen);
    QWindow window;
    window.setFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(QRect(screen->geometry().topLeft() + QPoint(40, 60), QSize(200, 120)));
    window.show();
    const auto id = static_cast<xcb_window_t>(window.winId());
    ASSERT_TRUE(waitWithQt([&] { return isViewable(*x, id) && window.isExposed(); }));
    const std::optional<XRect> placed = rootGeometry(*x, id);
    ASSERT_TRUE(placed);
    const int cx = placed->x + placed->width / 2, cy = placed->y + placed->height / 2;
    const size_t taps = tapped.size(), locals = local.size();
    ASSERT_TRUE(session->clickAt(cx, cy));
    ASSERT_TRUE(
        waitWithQt([&] { return tapped.size() == taps + 1 && local.size() == locals + 1; }));
    // From the primary monitor's bottom-left corner, y up.
    const Point expected{static_cast<double>(cx), static_cast<double>(1080 - cy)};
    EXPECT_EQ(tapped.back().location, expected) << "the taps'";
    EXPECT_EQ(local.back().location, expected) << "the local monitors'";
    EXPECT_EQ(local.back().globalLocation, tapped.back().globalLocation);
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledEventsE2E, ::testing::Values("1", "2"),
                         [](const auto& info) { return std::string("scale") + info.param; });

}  // namespace
}  // namespace tessellon::testing::e2e
