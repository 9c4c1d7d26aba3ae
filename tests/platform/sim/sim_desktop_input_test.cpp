// The simulated desktop's input: hot keys and their registration statuses,
// the path of an event through taps, hot keys and monitors to the frontmost
// application, modifier chords, the pointer with title-bar drags, and the
// time since the last input.
#include "platform/keys.h"
#include "sim_fixture.h"

namespace tessellon {
namespace {

using testing::SimDesktopTest;

// A chord is written two ways in these tests. The 64-bit flags go to pressKey and setModifierFlags
// and come back in events, while the 32-bit Carbon masks go to registerHotKey and reserveHotKey.
// Both are plain integers, so the compiler does not catch one passed where the other belongs.
constexpr uint64_t kCommand = keys::kModifierCommand;
constexpr uint64_t kOption = keys::kModifierOption;
constexpr uint32_t kCarbonCmd = keys::kCarbonCmdKey;
constexpr uint32_t kCarbonOption = keys::kCarbonOptionKey;
// This is key code 126, which is why the expected strings below spell it out as ":126" and
// "key=126".
constexpr uint16_t kUpArrow = keys::kVK_UpArrow;

// Follows one hot key through its life: registered, fired, missed by a different chord,
// unregistered. The counts of fired events and of keys the application received are checked side
// by side, so a press that reached both, or neither, would show.
TEST_F(SimDesktopTest, HotKeysTakeTheirChordAndNothingElse) {
  int32_t notes = launch("Notes");
  open(notes, Rect{100, 100, 400, 300});  // in front, its application frontmost
  std::vector<uint32_t> fired;
  auto& keys = *platform.hotKeys;
  keys.installHandler([&](const HotKeyEvent& e) {
    // The identity is optional in the event. Recording 0 when it is absent lets the last
    // expectation tell an event without an identity from one that was not delivered at all.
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

  // Command alone shares the key with the registered Command and Option, but the modifiers must
  // match as a whole. The press therefore goes to the frontmost application, logged as its pid, a
  // colon and the key code.
  desktop->pressKey(kUpArrow, kCommand);  // another chord: the application gets it
  queue->runPending();
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_EQ(desktop->keysReceivedByApplications(),
            (std::vector<std::string>{std::to_string(notes) + ":126"}));

  // Once unregistered, the same chord that fired before is an ordinary key press. The two keys
  // then on record are the earlier Command press and this one.
  EXPECT_EQ(keys.unregisterHotKey(reg.ref), kHotKeyNoErr);
  desktop->pressKey(kUpArrow, kCommand | kOption);
  queue->runPending();
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_EQ(desktop->keysReceivedByApplications().size(), 2u);

  // A default-constructed event has no id, so the handler records 0. Like a real press it waits
  // for the main queue, hence the unchanged count just below and the new entry only after
  // runPending.
  desktop->deliverHotKeyEvent(HotKeyEvent{});  // an event without a readable identity
  EXPECT_EQ(fired.size(), 1u);
  queue->runPending();
  EXPECT_EQ(fired, (std::vector<uint32_t>{101, 0}));
}

TEST_F(SimDesktopTest, HotKeyRegistrationStatuses) {
  auto& keys = *platform.hotKeys;
  // Takes key 36 with Command on behalf of another application, so that the second case in the
  // table meets a combination this program did not register itself.
  desktop->reserveHotKey(36, kCarbonCmd);
  auto first = keys.registerHotKey(kUpArrow, kCarbonCmd, HotKeyID{1, 101});
  ASSERT_EQ(first.status, kHotKeyNoErr);
  struct Case {
    const char* what;
    uint16_t key;
    uint32_t mods;
    int32_t status;
  };
  // The cases run in order against one registry that keeps growing. Only the last two are
  // accepted, and they stay registered, which is what the count of 2 after the loop relies on once
  // the first hot key is gone. A new accepted case would raise that count.
  const Case cases[] = {
      {"same combination again", kUpArrow, kCarbonCmd, kHotKeyExistsErr},
      {"held by another application", 36, kCarbonCmd, kHotKeyExistsErr},
      {"no such key", 200, kCarbonCmd, kHotKeyInvalidErr},
      {"not a Carbon modifier", kUpArrow, 1u << 3, kHotKeyInvalidErr},
      {"the function key, which X11 cannot grab", kUpArrow, keys::kCarbonFunctionKey | kCarbonCmd,
       kHotKeyInvalidErr},
      {"same key, other modifiers", kUpArrow, kCarbonCmd | kCarbonOption, kHotKeyNoErr},
      {"no modifiers", kUpArrow, 0, kHotKeyNoErr},
  };
  for (const auto& c : cases) {
    // Both accepted cases use the same HotKeyID, so a repeated identity is no ground for refusal;
    // what must be unique is the pair of key and modifiers.
    auto r = keys.registerHotKey(c.key, c.mods, HotKeyID{1, 2000});
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(static_cast<bool>(r.ref), c.status == kHotKeyNoErr) << c.what;
  }
  EXPECT_EQ(keys.unregisterHotKey(first.ref), kHotKeyNoErr);
  // A reference is good for one unregistration. The second attempt must report a parameter error
  // rather than succeed quietly.
  EXPECT_EQ(keys.unregisterHotKey(first.ref), kHotKeyParamErr);
  EXPECT_EQ(desktop->registeredHotKeys().size(), 2u);
  // The call log also holds the attempts made in the loop, so front() picks out the first
  // registration: key 126, Carbon Command as 256, and id 101.
  EXPECT_EQ(desktop->callsNamed("hotKeys", "registerHotKey").front().detail,
            "key=126 mods=256 id=101");
}

TEST_F(SimDesktopTest, FilteringTapRemovesKeyPressesListenOnlyCannot) {
  desktop->setEventTapsAvailable(true, true);  // X11 has none: the sim's own switch
  int32_t notes = launch("Notes");
  open(notes, Rect{100, 100, 400, 300});  // in front, its application frontmost
  auto& events = *platform.events;
  std::vector<std::string> seen;
  auto filtering = events.createEventTap(eventMaskBit(EventType::keyDown),
                                         EventTapOption::filtering, [&](const InputEvent& e) {
                                           seen.push_back("tap " + std::to_string(e.keyCode));
                                           // A filtering tap's return value decides the event's
                                           // fate: false removes it, true lets it pass on.
                                           return e.keyCode != 12;  // consumes Q
                                         });
  ASSERT_TRUE(filtering);
  // Returns false on purpose for every key. If a listen-only tap's answer counted, the A press
  // would be lost as well and both expectations at the end would fail.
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
  // Q stops at the filtering tap, so neither the global monitor nor Notes gets it; A passes the
  // tap and reaches both. The local monitor stays silent because the focused window belongs to
  // Notes, not to this program.
  EXPECT_EQ(seen, (std::vector<std::string>{"tap 12", "tap 0", "global 0"}));
  EXPECT_EQ(desktop->keysReceivedByApplications(),
            (std::vector<std::string>{std::to_string(notes) + ":0"}));
}

TEST_F(SimDesktopTest, LocalMonitorsSeeEventsWhileOurWindowHasTheFocusAndMayConsumeThem) {
  int32_t own = desktop->launchOwnProcess();
  open(own, Rect{100, 100, 300, 200});
  // Puts the focus in our own window, which is what sends the keys to the local monitor and keeps
  // the global count at 0.
  desktop->activateAsUser(own);
  auto& events = *platform.events;
  int global = 0;
  std::vector<uint64_t> flagsSeen;
  events.addGlobalMonitor(eventMaskBit(EventType::keyDown), [&](const InputEvent&) { ++global; });
  events.addLocalMonitor(eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::flagsChanged),
                         [&](const InputEvent& e) -> std::optional<InputEvent> {
                           if (e.type == EventType::flagsChanged)
                             flagsSeen.push_back(e.modifierFlags);
                           // Returning nullopt from a local monitor consumes the event, which
                           // keeps the key press out of the applications' record; returning the
                           // event lets it go on.
                           if (e.type == EventType::keyDown) return std::nullopt;
                           return e;
                         });
  desktop->setModifierFlags(kCommand | kOption);
  // The flags given to pressKey belong to that press alone. The held modifiers still read Command
  // and Option afterwards, and no second flagsChanged event appears in flagsSeen. Those held
  // modifiers can be read at once, before the queue delivers anything.
  desktop->pressKey(0, kCommand, "a");
  EXPECT_EQ(events.modifierFlags(), kCommand | kOption);
  queue->runPending();
  EXPECT_EQ(global, 0);
  EXPECT_EQ(flagsSeen, (std::vector<uint64_t>{kCommand | kOption}));
  EXPECT_TRUE(desktop->keysReceivedByApplications().empty());
}

TEST_F(SimDesktopTest, TheFunctionKeyIsNeverAmongTheReportedModifiersAsOnX11) {
  int32_t notes = launch("Notes");
  open(notes, Rect{100, 100, 400, 300});  // in front, its application frontmost
  auto& events = *platform.events;
  std::vector<uint64_t> seen;
  events.addGlobalMonitor(eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::flagsChanged),
                          [&](const InputEvent& e) { seen.push_back(e.modifierFlags); });
  // The function flag is dropped in both places where it could surface: from the state read back
  // directly, and from the flags carried by events. Option with function reads as Option, and the
  // press with Command and function carries Command only.
  desktop->setModifierFlags(kOption | keys::kModifierFunction);
  EXPECT_EQ(events.modifierFlags(), kOption);
  desktop->pressKey(kUpArrow, kCommand | keys::kModifierFunction);
  queue->runPending();
  EXPECT_EQ(seen, (std::vector<uint64_t>{kOption, kCommand}));
}

TEST_F(SimDesktopTest, DisabledTapHearsTheNoticeAndCanBeEnabledAgain) {
  auto& events = *platform.events;
  std::vector<EventType> types;
  auto tap = events.createEventTap(eventMaskBit(EventType::leftMouseDown),
                                   EventTapOption::listenOnly, [&](const InputEvent& e) {
                                     types.push_back(e.type);
                                     return true;
                                   });
  // The tap's mask asks for left presses only, yet it still receives the notice that it was
  // disabled. The press made while it is off is not kept for later: after re-enabling, only a new
  // press is heard.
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

  // Filtering taps are refused unless the test grants them, as on X11.
  EXPECT_FALSE(
      events.createEventTap(1, EventTapOption::filtering, [](const InputEvent&) { return true; }));
  // The first argument grants filtering taps and the second listen-only ones, independently. With
  // true and false the filtering tap is created and the listen-only tap is refused.
  desktop->setEventTapsAvailable(true, false);
  EXPECT_TRUE(
      events.createEventTap(1, EventTapOption::filtering, [](const InputEvent&) { return true; }));
  EXPECT_FALSE(
      events.createEventTap(1, EventTapOption::listenOnly, [](const InputEvent&) { return true; }));
}

// As on X11, who hears an event is decided when it happens, not when the
// queue delivers it: a tap disabled or removed after it, or a monitor added
// after it, changes nothing for it.
TEST_F(SimDesktopTest, TheTapsAndGlobalMonitorsOfAnEventAreThoseThereWhenItHappened) {
  auto& events = *platform.events;
  const EventMask down = eventMaskBit(EventType::leftMouseDown);
  std::vector<std::string> heard;
  // Builds a callback that logs a name. The name is captured by value because the parameter ends
  // when record returns, while the callback runs later from the queue; heard is captured by
  // reference because it outlives the deliveries.
  auto record = [&](const char* who) {
    return [&heard, who](const InputEvent&) {
      heard.push_back(who);
      return true;
    };
  };
  auto disabled = events.createEventTap(down, EventTapOption::listenOnly, record("disabled tap"));
  auto removed = events.createEventTap(down, EventTapOption::listenOnly, record("removed tap"));
  auto global =
      events.addGlobalMonitor(down, [&](const InputEvent&) { heard.push_back("global"); });
  desktop->mouseDown(Point{10, 10});
  // All four changes come between the press and its delivery. The tap only disabled still hears
  // the press, since it was enabled when the button went down. The removed tap does not, as
  // removal ends its callbacks even for an event already queued. The monitor and tap added here
  // hear nothing until the next press.
  events.setEventTapEnabled(disabled, false);
  events.removeEventTap(removed);
  events.addGlobalMonitor(down, [&](const InputEvent&) { heard.push_back("added later"); });
  events.createEventTap(down, EventTapOption::listenOnly, record("tap added later"));
  queue->runPending();
  EXPECT_EQ(heard, (std::vector<std::string>{"disabled tap", "global"}));

  heard.clear();
  events.setEventTapEnabled(disabled, true);
  events.removeMonitor(global);
  desktop->mouseDown(Point{10, 10});
  queue->runPending();
  // The later tap was added after the later monitor but is heard before it: taps as a group come
  // ahead of global monitors, whatever the order of registration.
  EXPECT_EQ(heard, (std::vector<std::string>{"disabled tap", "tap added later", "added later"}));
}

TEST_F(SimDesktopTest, DraggingByTheTitleBarMovesTheWindowWithThePointer) {
  int32_t notes = launch("Notes");
  int32_t safari = launch("Safari");
  uint32_t id = open(notes, Rect{100, 100, 400, 300});  // top edge at y 400
  open(safari, Rect{600, 100, 400, 300});
  // Safari has to be frontmost first, or the click on Notes could not show that it brings an
  // application forward.
  desktop->activateAsUser(safari);
  queue->runPending();
  auto& events = *platform.events;
  std::vector<std::string> seen;
  events.createEventTap(eventMaskBit(EventType::leftMouseDown) |
                            eventMaskBit(EventType::leftMouseDragged) |
                            eventMaskBit(EventType::leftMouseUp),
                        EventTapOption::listenOnly, [&](const InputEvent& e) {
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
  // Points count upwards from the bottom left. The pointer went from (200,390) to (240,375), 40
  // right and 15 down, so the origin goes from (100,100) to (140,85). The frame changes at once;
  // only the notification waits for the queue.
  EXPECT_EQ(desktop->windowFrame(id), (Rect{140, 85, 400, 300}));
  queue->runPending();
  desktop->mouseUp(Point{240, 375});
  EXPECT_EQ(events.pressedMouseButtons(), 0u);
  EXPECT_EQ(events.mouseLocation(), (Point{240, 375}));
  queue->runPending();
  // Each entry is the event type, then y measured from the bottom and from the top. On this
  // screen, 900 points high, the two add up to 900: 390 gives 510, and 375 gives 525. Types 1, 6
  // and 2 are press, drag and release.
  EXPECT_EQ(seen, (std::vector<std::string>{"1 (390,510)", "6 (375,525)", "2 (375,525)"}));
  EXPECT_EQ(moves, (std::vector<std::string>{"AXWindowMoved " + std::to_string(id)}));

  // A press lower in the window does not drag it.
  desktop->mouseDown(Point{240, 200});
  // After the first drag the window's top edge is at 85 + 300 = 385, so the press at y 200 is 185
  // points below it, far outside the title bar.
  desktop->mouseDrag(Point{300, 150});
  desktop->mouseUp(Point{300, 150});
  EXPECT_EQ(desktop->windowFrame(id), (Rect{140, 85, 400, 300}));
}

// A left press up to 28 points below the top edge drags; the left, right and
// middle buttons activate the window pressed, as openbox binds them, a side
// button does not.
TEST_F(SimDesktopTest, WhichPressesActivateAndWhichDrag) {
  int32_t notes = launch("Notes");
  int32_t safari = launch("Safari");
  uint32_t note = open(notes, Rect{100, 100, 400, 300});  // top edge at y 400
  uint32_t page = open(safari, Rect{600, 100, 400, 300});
  struct Case {
    const char* what;
    uint32_t button;
    double belowTop;
    bool activates;
    bool drags;
  };
  const Case cases[] = {
      {"left, at the title bar's bottom edge", kLeftMouseButton, 28, true, true},
      {"left, just below the title bar", kLeftMouseButton, 29, true, false},
      {"right, in the title bar", kRightMouseButton, 10, true, false},
      {"middle", kOtherMouseButton, 100, true, false},
      {"side", 1u << 3, 100, false, false},
  };
  for (const auto& c : cases) {
    // Each case starts from the same scene: Safari focused and the note back at (100,100). Without
    // the reset, the first case would leave Notes in front and the window at x 110, and the later
    // cases would be judged against that.
    desktop->focusWindow(page);
    desktop->moveWindowAsUser(note, Point{100, 100});
    // The title bar's limit is inclusive: 28 points below the top is y 372 and drags, 29 is y 371
    // and does not. The drag is purely horizontal, 10 points, so a window that follows ends at x
    // 110.
    const double y = 400 - c.belowTop;
    desktop->mouseDown(Point{200, y}, c.button);
    desktop->mouseDrag(Point{210, y});
    desktop->mouseUp(Point{210, y}, c.button);
    queue->runPending();
    EXPECT_EQ(desktop->frontmostPid(), c.activates ? notes : safari) << c.what;
    EXPECT_EQ(desktop->windowFrame(note), (Rect{c.drags ? 110.0 : 100.0, 100, 400, 300})) << c.what;
  }
}

TEST_F(SimDesktopTest, SecondsSinceTheLastInputPerType) {
  auto& events = *platform.events;
  // An event type that has not occurred yet reads as a very long time, more than a million
  // seconds, so callers need no separate value for "never".
  EXPECT_GT(events.secondsSinceLastEvent(std::nullopt), 1e6);
  queue->advance(5);
  desktop->pressKey(0);
  queue->advance(2);
  desktop->moveMouse(Point{1, 1});
  queue->advance(1.5);
  // The key was pressed 2 + 1.5 = 3.5 seconds ago, while the latest input of any type is the
  // pointer's move, 1.5 seconds ago.
  EXPECT_DOUBLE_EQ(events.secondsSinceLastEvent(EventType::keyDown), 3.5);
  EXPECT_DOUBLE_EQ(events.secondsSinceLastEvent(std::nullopt), 1.5);
  EXPECT_GT(events.secondsSinceLastEvent(EventType::leftMouseDown), 1e6);

  // Without global monitors (an X server without XInput 2) the time since
  // input of any kind stands in for presses, and no motion is known.
  desktop->setGlobalMonitorsAvailable(false);
  // No button was ever pressed, yet the answer is 1.5, the time since the move. The key press
  // likewise reads 1.5 instead of its true 3.5, and the move itself now reads as never having
  // happened.
  EXPECT_DOUBLE_EQ(events.secondsSinceLastEvent(EventType::leftMouseDown), 1.5);
  EXPECT_DOUBLE_EQ(events.secondsSinceLastEvent(EventType::keyDown), 1.5);
  EXPECT_GT(events.secondsSinceLastEvent(EventType::mouseMoved), 1e6);
}

// The pointer stays on the screens, as the X server keeps it on the root
// window, and reads as X11 reads pixel rows: the top row at the top edge, the
// bottom row one above the bottom edge.
TEST_F(SimDesktopTest, ThePointerStaysOnTheScreensAsOnX11) {
  // The screen is 1440 by 900, so x is kept within 0 to 1439 and y within 1 to 900. The two ranges
  // differ because y is 900 minus the pixel row: row 0 reads 900 and the last row, 899, reads 1.
  struct Case {
    Point to;
    Point at;
  };
  const Case cases[] = {
      {{720, 450}, {720, 450}},  // on the screen: as it is
      {{720, 900}, {720, 900}},  // the top row
      {{700, 960}, {700, 900}},  // pushed past the top edge
      {{-30, 450}, {0, 450}},    // past the left edge
      {{1500, -5}, {1439, 1}},   // past the bottom right corner: its pixel
  };
  auto& events = *platform.events;
  for (const auto& c : cases) {
    desktop->moveMouse(c.to);
    EXPECT_EQ(events.mouseLocation(), c.at) << c.to.x << "," << c.to.y;
  }
  // A press and a drag are kept on the screens alike.
  std::vector<InputEvent> seen;
  events.addGlobalMonitor(eventMaskBit(EventType::leftMouseDragged),
                          [&](const InputEvent& e) { seen.push_back(e); });
  desktop->mouseDown({720, 2000});
  EXPECT_EQ(events.mouseLocation(), (Point{720, 900}));
  desktop->mouseDrag({2000, 950});
  desktop->mouseUp({2000, 950});
  queue->runPending();
  ASSERT_EQ(seen.size(), 1u);
  // Both coordinates were out of range: x 2000 becomes 1439 and y 950 becomes 900. Measured from
  // the top, that y is 900 - 900 = 0.
  EXPECT_EQ(seen[0].location, (Point{1439, 900}));
  EXPECT_EQ(seen[0].globalLocation, (Point{1439, 0}));
}

// Who hears an event: taps always; local monitors when it is sent to one of
// our windows (the focus for keys, the window under the pointer for the
// pointer), global monitors otherwise.
TEST_F(SimDesktopTest, EventsToOurWindowsReachLocalMonitorsOnlyOthersGlobalOnly) {
  int32_t own = desktop->launchOwnProcess();
  int32_t notes = launch("Notes");
  // The two windows leave a gap and the space above them free: (100,100) is in the panel,
  // (600,100) in the note, and (1000,800) in neither, which is reported as window 0.
  uint32_t panel = open(own, Rect{0, 0, 300, 300});
  uint32_t note = open(notes, Rect{500, 0, 300, 300});
  auto& events = *platform.events;
  EventMask mask = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::leftMouseDown) |
                   eventMaskBit(EventType::scrollWheel) | eventMaskBit(EventType::flagsChanged);
  std::vector<InputEvent> tapped, global, local;
  events.createEventTap(mask, EventTapOption::listenOnly, [&](const InputEvent& e) {
    tapped.push_back(e);
    return true;
  });
  events.addGlobalMonitor(mask, [&](const InputEvent& e) { global.push_back(e); });
  events.addLocalMonitor(mask, [&](const InputEvent& e) -> std::optional<InputEvent> {
    local.push_back(e);
    return e;
  });
  struct Case {
    const char* what;
    std::function<void()> act;
    EventType type;
    uint32_t window;
    bool ours;
  };
  // The order of the cases matters, as each inherits the focus and pointer from the one before.
  // The modifiers case relies on the panel still being focused, and the first scroll on the
  // pointer still resting at (100,100) after the click. That scroll gives the note the focus
  // first, to show that the pointer's window wins.
  const Case cases[] = {
      {"key, our window focused",
       [&] {
         desktop->focusWindow(panel);
         desktop->pressKey(0, 0, "a");
       },
       EventType::keyDown, panel, true},
      {"modifiers, our window focused", [&] { desktop->setModifierFlags(kCommand); },
       EventType::flagsChanged, panel, true},
      {"key, client focused",
       [&] {
         desktop->focusWindow(note);
         desktop->pressKey(0, 0, "a");
       },
       EventType::keyDown, note, false},
      // The pointer decides for the pointer, whoever has the focus.
      {"click in our window",
       [&] {
         desktop->mouseDown(Point{100, 100});
         desktop->mouseUp(Point{100, 100});
       },
       EventType::leftMouseDown, panel, true},
      {"scroll over our window",
       [&] {
         desktop->focusWindow(note);
         desktop->scroll(0, 1);
       },
       EventType::scrollWheel, panel, true},
      {"scroll over the client",
       [&] {
         desktop->moveMouse(Point{600, 100});
         desktop->scroll(0, 1);
       },
       EventType::scrollWheel, note, false},
      {"scroll over the desktop",
       [&] {
         desktop->moveMouse(Point{1000, 800});
         desktop->scroll(0, 1);
       },
       EventType::scrollWheel, 0, false},
  };
  for (const auto& c : cases) {
    tapped.clear(), global.clear(), local.clear();
    c.act();
    queue->runPending();
    // Keeps only the type under test, so that other input an action happens to produce does not
    // disturb the counts.
    auto of = [&](const std::vector<InputEvent>& list) {
      std::vector<InputEvent> found;
      for (const auto& e : list)
        if (e.type == c.type) found.push_back(e);
      return found;
    };
    // Must stop the test on failure, since the lines after it index the first element.
    ASSERT_EQ(of(tapped).size(), 1u) << c.what;
    EXPECT_EQ(of(tapped)[0].windowNumber, c.window) << c.what;
    EXPECT_EQ(of(tapped)[0].isOwnWindow, c.ours) << c.what;
    EXPECT_EQ(of(local).size(), c.ours ? 1u : 0u) << c.what;
    EXPECT_EQ(of(global).size(), c.ours ? 0u : 1u) << c.what;
    auto& heard = c.ours ? local : global;
    if (!of(heard).empty()) {
      // The tap and the monitor receive the same physical event by different paths; equal
      // timestamps are how a listener on both can tell it is one event.
      EXPECT_EQ(of(heard)[0].timestamp, of(tapped)[0].timestamp) << c.what;
    }
  }
}

TEST_F(SimDesktopTest, ADragStartedInOurWindowStaysOursOutsideIt) {
  int32_t own = desktop->launchOwnProcess();
  open(own, Rect{0, 0, 300, 300});
  auto& events = *platform.events;
  std::vector<std::string> seen;
  EventMask mask = eventMaskBit(EventType::leftMouseDown) |
                   eventMaskBit(EventType::leftMouseDragged) |
                   eventMaskBit(EventType::leftMouseUp) | eventMaskBit(EventType::mouseMoved);
  events.addGlobalMonitor(mask, [&](const InputEvent& e) {
    seen.push_back("global " + std::to_string(static_cast<int>(e.type)));
  });
  events.addLocalMonitor(mask, [&](const InputEvent& e) -> std::optional<InputEvent> {
    seen.push_back("local " + std::to_string(static_cast<int>(e.type)));
    return e;
  });
  // The press is 200 points below the window's top edge, well past the title bar, so the window
  // stays where it is and the pointer really leaves it at x 700. Local monitors keep the drag and
  // the release all the same. Only the move after the release goes by what is under the pointer,
  // and so to the global monitor.
  desktop->mouseDown(Point{100, 100});
  desktop->mouseDrag(Point{700, 100});
  desktop->mouseUp(Point{700, 100});
  desktop->moveMouse(Point{710, 100});
  queue->runPending();
  EXPECT_EQ(seen, (std::vector<std::string>{"local 1", "local 6", "local 2", "global 5"}));
}

// Every physical event has its own timestamp, also while the clock stands
// still; the paths that deliver one event carry the same one.
TEST_F(SimDesktopTest, EachEventHasOneTimestampOnEveryPath) {
  int32_t own = desktop->launchOwnProcess();
  desktop->focusWindow(open(own, Rect{0, 0, 300, 300}));
  auto& events = *platform.events;
  std::vector<double> tapped, local;
  events.createEventTap(eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp),
                        EventTapOption::listenOnly, [&](const InputEvent& e) {
                          tapped.push_back(e.timestamp);
                          return true;
                        });
  events.addLocalMonitor(eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp),
                         [&](const InputEvent& e) -> std::optional<InputEvent> {
                           local.push_back(e.timestamp);
                           return e;
                         });
  queue->advance(2);
  desktop->pressKey(0);
  desktop->pressKey(1);
  queue->runPending();
  // Two key presses make four events, a down and an up for each.
  ASSERT_EQ(tapped.size(), 4u);
  EXPECT_EQ(local, tapped);
  EXPECT_DOUBLE_EQ(tapped[0], queue->now());
  // The clock does not advance between these events, so each is stamped at least a millisecond
  // after the one before. The tiny allowance absorbs rounding when the doubles are subtracted.
  for (size_t i = 1; i < tapped.size(); ++i) EXPECT_GE(tapped[i] - tapped[i - 1], 0.001 - 1e-9);
  queue->advance(1);
  desktop->pressKey(2);
  queue->runPending();
  // The fifth event is the new press's key down. One second has passed, more than the few
  // milliseconds added above, so the stamp equals the clock again.
  EXPECT_DOUBLE_EQ(tapped[4], queue->now()) << "the clock again once it has moved on";
}

// As on X11: a grabbed key reaches taps and global monitors first, then the
// hot key; neither the application nor our own windows get it.
TEST_F(SimDesktopTest, AHotKeyPressReachesTapsAndGlobalMonitorsBeforeTheHotKey) {
  int32_t own = desktop->launchOwnProcess();
  int32_t notes = launch("Notes");
  uint32_t panel = open(own, Rect{0, 0, 300, 300});
  uint32_t note = open(notes, Rect{500, 0, 300, 300});
  std::vector<std::string> order;
  platform.hotKeys->installHandler([&](const HotKeyEvent& e) {
    order.push_back("hot key " + std::to_string(e.id->id));
    return kHotKeyNoErr;
  });
  ASSERT_EQ(platform.hotKeys->registerHotKey(kUpArrow, kCarbonCmd, HotKeyID{1, 7}).status,
            kHotKeyNoErr);
  auto& events = *platform.events;
  EventMask keys = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp);
  auto name = [](const char* who, const InputEvent& e) {
    return std::string(who) + (e.type == EventType::keyDown ? " down" : " up");
  };
  // Global monitor, local monitor and tap are registered in the reverse of the order expected for
  // the tap, so the sequence checked below comes from the event's path and not from registration.
  events.addGlobalMonitor(keys, [&](const InputEvent& e) { order.push_back(name("global", e)); });
  events.addLocalMonitor(keys, [&](const InputEvent& e) -> std::optional<InputEvent> {
    order.push_back(name("local", e));
    return e;
  });
  events.createEventTap(keys, EventTapOption::listenOnly, [&](const InputEvent& e) {
    order.push_back(name("tap", e));
    return true;
  });

  desktop->focusWindow(note);
  desktop->pressKey(kUpArrow, kCommand);
  queue->runPending();
  // The hot key fires on the press only. The release still reaches the tap and the global monitor,
  // but like the press it is withheld from Notes.
  EXPECT_EQ(order, (std::vector<std::string>{"tap down", "global down", "hot key 7", "tap up",
                                             "global up"}));
  EXPECT_TRUE(desktop->keysReceivedByApplications().empty());

  order.clear();
  desktop->focusWindow(panel);
  desktop->pressKey(kUpArrow, kCommand);
  queue->runPending();
  // With our panel focused the global monitor is silent because the event is headed for our own
  // window, and the local one because the grab takes the key before it gets there. Only the tap
  // hears it in both rounds.
  EXPECT_EQ(order, (std::vector<std::string>{"tap down", "hot key 7", "tap up"}));
  EXPECT_TRUE(desktop->keysReceivedByApplications().empty());
}

TEST_F(SimDesktopTest, ScrollEventsCarryLineOrPreciseDeltasAndPhases) {
  auto& events = *platform.events;
  std::vector<InputEvent> seen;
  events.addGlobalMonitor(eventMaskBit(EventType::scrollWheel),
                          [&](const InputEvent& e) { seen.push_back(e); });
  desktop->scroll(0, -2);
  desktop->scroll(1, 0);
  // With no phases given, a precise scroll counts as changed, without momentum. The next two calls
  // set one phase each, to show that the gesture's phase and the momentum's are carried
  // separately.
  desktop->scrollPrecise(0, 4.5);
  desktop->scrollPrecise(-3, 0, kEventPhaseEnded, kEventPhaseNone);
  desktop->scrollPrecise(0, 2, kEventPhaseNone, kEventPhaseChanged);
  queue->runPending();
  // dx and dy are the line deltas, sx and sy the scrolling deltas. For a wheel the pairs are
  // equal; for a precise scroll the line delta is a tenth of the other, so 4.5 gives 0.45 and -3
  // gives -0.3.
  struct Expected {
    double dx, dy, sx, sy;
    bool precise;
    uint32_t phase, momentum;
  };
  const Expected expected[] = {
      {0, -2, 0, -2, false, kEventPhaseNone, kEventPhaseNone},
      {1, 0, 1, 0, false, kEventPhaseNone, kEventPhaseNone},
      {0, 0.45, 0, 4.5, true, kEventPhaseChanged, kEventPhaseNone},  // as X11 gives a touchpad's
      {-0.3, 0, -3, 0, true, kEventPhaseEnded, kEventPhaseNone},
      {0, 0.2, 0, 2, true, kEventPhaseNone, kEventPhaseChanged},
  };
  // Guards the loop, which runs over seen but indexes expected at the same position: an extra
  // event would read past the end of the table.
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) {
    const auto& e = seen[i];
    const auto& x = expected[i];
    EXPECT_DOUBLE_EQ(e.deltaX, x.dx) << i;
    EXPECT_DOUBLE_EQ(e.deltaY, x.dy) << i;
    EXPECT_DOUBLE_EQ(e.scrollingDeltaX, x.sx) << i;
    EXPECT_DOUBLE_EQ(e.scrollingDeltaY, x.sy) << i;
    EXPECT_EQ(e.hasPreciseScrollingDeltas, x.precise) << i;
    EXPECT_EQ(e.phase, x.phase) << i;
    EXPECT_EQ(e.momentumPhase, x.momentum) << i;
  }
}

}  // namespace
}  // namespace tessellon
