// The simulated desktop's input: hot keys and their registration statuses,
// the path of an event through taps, hot keys and monitors to the frontmost
// application, modifier chords, the pointer with title-bar drags, and the
// time since the last input.
#include "platform/keys.h"
#include "sim_fixture.h"

namespace tessellon {
namespace {

using testing::SimDesktopTest;

constexpr uint64_t kCommand = keys::kModifierCommand;
constexpr uint64_t kOption = keys::kModifierOption;
constexpr uint32_t kCarbonCmd = keys::kCarbonCmdKey;
constexpr uint32_t kCarbonOption = keys::kCarbonOptionKey;
constexpr uint16_t kUpArrow = keys::kVK_UpArrow;

TEST_F(SimDesktopTest, HotKeysTakeTheirChordAndNothingElse) {
  int32_t notes = launch("Notes");
  desktop->activateAsUser(notes);
  std::vector<uint32_t> fired;
  auto& keys = *platform.hotKeys;
  keys.installHandler([&](const HotKeyEvent& e) {
    fired.push_back(e.id ? e.id->id : 0);
    return kHotKeyNoErr;
  });
  auto reg = keys.registerHotKey(kUpArrow, kCarbonCmd | kCarbonOption, HotKeyID{0x464F5047, 101});
  ASSERT_EQ(reg.status, kHotKeyNoErr);
  ASSERT_TRUE(reg.ref);

  desktop->pressKey(kUpArrow, kCommand | kOption);
  EXPECT_TRUE(fired.empty()) << "delivered through the main queue";
  queue->runPending();
  EXPECT_EQ(fired, (std::vector<uint32_t>{101}));
  EXPECT_TRUE(desktop->keysReceivedByApplications().empty()) << "the hot key took the press";

  desktop->pressKey(kUpArrow, kCommand);  // another chord: the application gets it
  queue->runPending();
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_EQ(desktop->keysReceivedByApplications(),
            (std::vector<std::string>{std::to_string(notes) + ":126"}));

  EXPECT_EQ(keys.unregisterHotKey(reg.ref), kHotKeyNoErr);
  desktop->pressKey(kUpArrow, kCommand | kOption);
  queue->runPending();
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_EQ(desktop->keysReceivedByApplications().size(), 2u);

  desktop->deliverHotKeyEvent(HotKeyEvent{});  // an event without a readable identity
  EXPECT_EQ(fired.size(), 1u);
  queue->runPending();
  EXPECT_EQ(fired, (std::vector<uint32_t>{101, 0}));
}

TEST_F(SimDesktopTest, HotKeyRegistrationStatuses) {
  auto& keys = *platform.hotKeys;
  desktop->reserveHotKey(36, kCarbonCmd);
  auto first = keys.registerHotKey(kUpArrow, kCarbonCmd, HotKeyID{1, 101});
  ASSERT_EQ(first.status, kHotKeyNoErr);
  struct Case {
    const char* what;
    uint16_t key;
    uint32_t mods;
    int32_t status;
  };
  const Case cases[] = {
      {"same combination again", kUpArrow, kCarbonCmd, kHotKeyExistsErr},
      {"held by another application", 36, kCarbonCmd, kHotKeyExistsErr},
      {"no such key", 200, kCarbonCmd, kHotKeyInvalidErr},
      {"not a Carbon modifier", kUpArrow, 1u << 3, kHotKeyInvalidErr},
      {"same key, other modifiers", kUpArrow, kCarbonCmd | kCarbonOption, kHotKeyNoErr},
      {"no modifiers", kUpArrow, 0, kHotKeyNoErr},
  };
  for (const auto& c : cases) {
    auto r = keys.registerHotKey(c.key, c.mods, HotKeyID{1, 2000});
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(static_cast<bool>(r.ref), c.status == kHotKeyNoErr) << c.what;
  }
  EXPECT_EQ(keys.unregisterHotKey(first.ref), kHotKeyNoErr);
  EXPECT_EQ(keys.unregisterHotKey(first.ref), kHotKeyParamErr);
  EXPECT_EQ(desktop->registeredHotKeys().size(), 2u);
  EXPECT_EQ(desktop->callsNamed("hotKeys", "registerHotKey").front().detail,
            "key=126 mods=256 id=101");
}

TEST_F(SimDesktopTest, FilteringTapRemovesKeyPressesListenOnlyCannot) {
  int32_t notes = launch("Notes");
  desktop->activateAsUser(notes);
  auto& events = *platform.events;
  std::vector<std::string> seen;
  auto filtering = events.createEventTap(eventMaskBit(EventType::keyDown),
                                         EventTapOption::filtering, [&](const InputEvent& e) {
                                           seen.push_back("tap " + std::to_string(e.keyCode));
                                           return e.keyCode != 12;  // consumes Q
                                         });
  ASSERT_TRUE(filtering);
  auto listen = events.createEventTap(eventMaskBit(EventType::keyDown), EventTapOption::listenOnly,
                                      [&](const InputEvent&) { return false; });
  ASSERT_TRUE(listen);
  events.addGlobalMonitor(eventMaskBit(EventType::keyDown), [&](const InputEvent& e) {
    seen.push_back("global " + std::to_string(e.keyCode));
  });
  events.addLocalMonitor(eventMaskBit(EventType::keyDown), [&](const InputEvent& e) {
    seen.push_back("local " + std::to_string(e.keyCode));
    return std::optional<InputEvent>(e);
  });

  desktop->pressKey(12, kCommand, "q");
  desktop->pressKey(0, kCommand, "a");
  queue->runPending();
  EXPECT_EQ(seen, (std::vector<std::string>{"tap 12", "tap 0", "global 0"}));
  EXPECT_EQ(desktop->keysReceivedByApplications(),
            (std::vector<std::string>{std::to_string(notes) + ":0"}));
}

TEST_F(SimDesktopTest, LocalMonitorsSeeEventsWhileThisProgramIsFrontmostAndMayConsumeThem) {
  int32_t own = desktop->launchOwnProcess();
  desktop->activateAsUser(own);
  auto& events = *platform.events;
  int global = 0;
  std::vector<uint64_t> flagsSeen;
  events.addGlobalMonitor(eventMaskBit(EventType::keyDown), [&](const InputEvent&) { ++global; });
  events.addLocalMonitor(eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::flagsChanged),
                         [&](const InputEvent& e) -> std::optional<InputEvent> {
                           if (e.type == EventType::flagsChanged)
                             flagsSeen.push_back(e.modifierFlags);
                           if (e.type == EventType::keyDown) return std::nullopt;
                           return e;
                         });
  desktop->setModifierFlags(kCommand | kOption);
  desktop->pressKey(0, kCommand, "a");
  EXPECT_EQ(events.modifierFlags(), kCommand | kOption);
  queue->runPending();
  EXPECT_EQ(global, 0);
  EXPECT_EQ(flagsSeen, (std::vector<uint64_t>{kCommand | kOption}));
  EXPECT_TRUE(desktop->keysReceivedByApplications().empty());
}

TEST_F(SimDesktopTest, DisabledTapHearsTheNoticeAndCanBeEnabledAgain) {
  auto& events = *platform.events;
  std::vector<EventType> types;
  auto tap = events.createEventTap(eventMaskBit(EventType::leftMouseDown),
                                   EventTapOption::filtering, [&](const InputEvent& e) {
                                     types.push_back(e.type);
                                     return true;
                                   });
  desktop->disableEventTaps(EventType::tapDisabledByTimeout);
  EXPECT_FALSE(events.isEventTapEnabled(tap));
  desktop->mouseDown(Point{10, 10});
  desktop->mouseUp(Point{10, 10});
  queue->runPending();
  EXPECT_EQ(types, (std::vector<EventType>{EventType::tapDisabledByTimeout}));
  events.setEventTapEnabled(tap, true);
  desktop->mouseDown(Point{10, 10});
  queue->runPending();
  EXPECT_EQ(types.back(), EventType::leftMouseDown);

  desktop->setEventTapsAvailable(false, true);
  EXPECT_FALSE(
      events.createEventTap(1, EventTapOption::filtering, [](const InputEvent&) { return true; }));
  EXPECT_TRUE(
      events.createEventTap(1, EventTapOption::listenOnly, [](const InputEvent&) { return true; }));
}

TEST_F(SimDesktopTest, DraggingByTheTitleBarMovesTheWindowWithThePointer) {
  int32_t notes = launch("Notes");
  int32_t safari = launch("Safari");
  uint32_t id = open(notes, Rect{100, 100, 400, 300});  // top edge at y 400
  open(safari, Rect{600, 100, 400, 300});
  desktop->activateAsUser(safari);
  queue->runPending();
  auto& events = *platform.events;
  std::vector<std::string> seen;
  events.createEventTap(eventMaskBit(EventType::leftMouseDown) |
                            eventMaskBit(EventType::leftMouseDragged) |
                            eventMaskBit(EventType::leftMouseUp),
                        EventTapOption::filtering, [&](const InputEvent& e) {
                          seen.push_back(std::to_string(static_cast<int>(e.type)) + " (" +
                                         std::to_string(int(e.location.y)) + "," +
                                         std::to_string(int(e.globalLocation.y)) + ")");
                          return true;
                        });
  std::vector<std::string> moves;
  auto observer = observe(notes, moves);
  observer->addNotification(window(id), ax::kWindowMoved);

  desktop->mouseDown(Point{200, 390});  // 10 points below the top
  EXPECT_EQ(events.pressedMouseButtons(), kLeftMouseButton);
  EXPECT_EQ(desktop->frontmostPid(), notes) << "the click brings the window's application forward";
  desktop->mouseDrag(Point{240, 375});
  EXPECT_EQ(desktop->windowFrame(id), (Rect{140, 85, 400, 300}));
  queue->runPending();
  desktop->mouseUp(Point{240, 375});
  EXPECT_EQ(events.pressedMouseButtons(), 0u);
  EXPECT_EQ(events.mouseLocation(), (Point{240, 375}));
  queue->runPending();
  EXPECT_EQ(seen, (std::vector<std::string>{"1 (390,510)", "6 (375,525)", "2 (375,525)"}));
  EXPECT_EQ(moves, (std::vector<std::string>{"AXWindowMoved " + std::to_string(id)}));

  // A press lower in the window does not drag it.
  desktop->mouseDown(Point{240, 200});
  desktop->mouseDrag(Point{300, 150});
  desktop->mouseUp(Point{300, 150});
  EXPECT_EQ(desktop->windowFrame(id), (Rect{140, 85, 400, 300}));
}

TEST_F(SimDesktopTest, SecondsSinceTheLastInputPerType) {
  auto& events = *platform.events;
  EXPECT_GT(events.secondsSinceLastEvent(std::nullopt), 1e6);
  queue->advance(5);
  desktop->pressKey(0);
  queue->advance(2);
  desktop->moveMouse(Point{1, 1});
  queue->advance(1.5);
  EXPECT_DOUBLE_EQ(events.secondsSinceLastEvent(EventType::keyDown), 3.5);
  EXPECT_DOUBLE_EQ(events.secondsSinceLastEvent(std::nullopt), 1.5);
  EXPECT_GT(events.secondsSinceLastEvent(EventType::leftMouseDown), 1e6);
}

}  // namespace
}  // namespace tessellon
