// Input in quick succession, as users give it: layout keys flipped faster
// than a switch settles, the expand key straight after the contract key, a
// digit typed after a layout key or just before Alt goes down, and "No
// Layout" chosen just after a layout window opened or closed. Once the burst is
// over the screen shows what the last input asked for and the program idles.
#include <chrono>
#include <thread>

#include "base/json.h"
#include "frames.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "program_fixture.h"
#include "support/window_layout_e2e_fixture.h"

namespace tessellon::testing::e2e {
namespace {

class InputBurstsE2E : public ProgramE2E {
 protected:
  bool keys(const std::vector<std::string>& combinations, int delayMs) {
    std::vector<std::string> command{"xdotool", "key", "--delay", std::to_string(delayMs)};
    command.insert(command.end(), combinations.begin(), combinations.end());
    return session->run(command) == 0;
  }
  // Editor and Mail side by side on the left monitor ("forward" on Alt+1,
  // "backward" on Alt+2, the other way round), with the bars off; starts the
  // program and returns the two arrangements.
  std::pair<ExpectedFrames, ExpectedFrames> startWithTwoLayouts() {
    editor = session->launch({"--window", "--class", "editor,Editor", "--title", "Notes", "--size",
                              "300x200", "--pos", "40,40"});
    mail = session->launch({"--window", "--class", "mail,Mail", "--title", "Inbox", "--size",
                            "350x250", "--pos", "120,120"});
    EXPECT_TRUE(editor && mail);
    if (!editor || !mail) return {};
    const std::vector<ScreenInfo> list = X11Screens(x).screens();
    const TessellonDisplayDescriptor left = screenDisplayDescriptor(list[0]);
    GridConfig forward{
        2, 1, {WindowSlot(0, "Editor", 0, 1, 0, 1), WindowSlot(1, "Mail", 1, 1, 0, 1)}};
    GridConfig backward{
        2, 1, {WindowSlot(0, "Mail", 0, 1, 0, 1), WindowSlot(1, "Editor", 1, 1, 0, 1)}};
    const std::vector<NamedLayout> layouts{
        NamedLayout("forward", "Forward", forward, std::nullopt, std::nullopt,
                    std::vector<DisplayLayout>{DisplayLayout(left, forward)}),
        NamedLayout("backward", "Backward", backward, std::nullopt, std::nullopt,
                    std::vector<DisplayLayout>{DisplayLayout(left, backward)})};
    writeLayoutsWithOptionKeys(layouts, {"forward", "backward"});
    start();
    if (HasFatalFailure()) return {};
    const std::vector<ScreenInfo> now = X11Screens(x).screens();
    const double top = now[0].frame.maxY();
    const XRect a = rootRect(column(now[0].visibleFrame, 0, 2), top);
    const XRect b = rootRect(column(now[0].visibleFrame, 1, 2), top);
    restLeft = a;
    expandedLeft = rootRect(now[0].visibleFrame, top);
    return {{{editor->window(0), a}, {mail->window(0), b}},
            {{mail->window(0), a}, {editor->window(0), b}}};
  }
  // Nothing the program wrote over half a second switched to "backward".
  void expectNoSwitchToBackward() {
    for (const auto& line : linesOf(*program, 0.5))
      EXPECT_EQ(line.find("switch to layout: backward"), std::string::npos) << line;
  }
  // A real Alt+2 still switches to "backward"; then the program idles and
  // stops cleanly.
  void expectAlt2StillSwitchesToBackward(const ExpectedFrames& backward) {
    ASSERT_TRUE(keys({"alt+2"}, 0));
    EXPECT_TRUE(settlesAt(backward));
    expectQuietAndIdle();
    EXPECT_TRUE(stopsCleanly());
  }
  // The program's output so far has no error or warning line, and it uses
  // (almost) no processor time over two idle seconds.
  void expectQuietAndIdle() {
    const std::string out = program->drainOutput();
    for (const char* word : {"rror", "arning", "ailed", "xception"})
      EXPECT_EQ(out.find(word), std::string::npos) << word << "\n" << out;
    const long before = cpuTicks(program->pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long after = cpuTicks(program->pid());
    ASSERT_GE(before, 0);
    EXPECT_LE(after - before, 10) << "ticks used while idle";  // 0.1 s of 2 s
  }

  // Once the window manager has caught up with the burst, the windows are at
  // `wanted` and stay there while every pass the burst scheduled runs.
  bool settlesAt(const ExpectedFrames& wanted) {
    waitForQuiet(1.0);
    const bool reached = waitFor([&] { return framesAre(*session, wanted); }, 5);
    EXPECT_TRUE(reached) << describeFrames(*session, wanted) << program->drainOutput();
    if (!reached) return false;
    const bool left = waitFor([&] { return !framesAre(*session, wanted); }, 1.0);
    EXPECT_FALSE(left) << describeFrames(*session, wanted) << program->drainOutput();
    return !left;
  }

  std::unique_ptr<TestClient> editor, mail;
  XRect restLeft, expandedLeft;
};

TEST_F(InputBurstsE2E, FlippingBetweenTwoLayoutKeysEndsInTheLastOne) {
  auto [forward, backward] = startWithTwoLayouts();
  ASSERT_FALSE(HasFatalFailure());
  // Held down (auto-repeat every 30 ms), then flipped at about the switch's
  // own pace, ending on Alt+2 and then on Alt+1.
  for (const auto& [burst, wanted] :
       std::vector<std::pair<std::vector<std::string>, ExpectedFrames*>>{
           {{"alt+1", "alt+1", "alt+1", "alt+1", "alt+1", "alt+2", "alt+2", "alt+2"}, &backward},
           {{"alt+2", "alt+1", "alt+2", "alt+1", "alt+2", "alt+1"}, &forward}}) {
    for (int delay : {30, 90, 160}) {
      SCOPED_TRACE(delay);
      ASSERT_TRUE(keys(burst, delay));
      EXPECT_TRUE(settlesAt(*wanted));
      const std::optional<json::Json> stored = json::parse(readDefaults());
      ASSERT_TRUE(stored && stored->is_object());
      EXPECT_EQ(stored->value("lastActiveLayoutId", ""),
                wanted == &forward ? "forward" : "backward");
    }
  }
  expectQuietAndIdle();
  EXPECT_TRUE(stopsCleanly());
}

TEST_F(InputBurstsE2E, ExpandAndContractInQuickSuccessionEndWithTheLastKey) {
  auto [forward, backward] = startWithTwoLayouts();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(keys({"alt+1"}, 0));
  ASSERT_TRUE(waitFor([&] { return framesAre(*session, forward); }));
  ASSERT_TRUE(waitFor([&] {
    return program->readLine(0.2).value_or("") == "[Tessellon] Executing transition safety pass...";
  }));
  // The pass logs before it raises the windows and activates Mail again; the
  // focus is given to Editor only once that has reached the window manager.
  ASSERT_TRUE(settlesAt(forward));
  ASSERT_TRUE(focusWindow(editor->window(0)));
  const ExpectedFrames expanded{{editor->window(0), expandedLeft},
                                {mail->window(0), forward[1].second}};
  for (int delay : {30, 100}) {
    SCOPED_TRACE(delay);
    ASSERT_TRUE(keys({"alt+super+equal", "alt+super+minus"}, delay));
    ASSERT_TRUE(settlesAt(forward));
    ASSERT_TRUE(keys({"alt+super+equal", "alt+super+minus", "alt+super+equal"}, delay));
    ASSERT_TRUE(settlesAt(expanded));
    ASSERT_TRUE(keys({"alt+super+minus"}, 0));
    ASSERT_TRUE(settlesAt(forward));
  }
  expectQuietAndIdle();
  EXPECT_TRUE(stopsCleanly());
}

// The expand key straight after a layout key, before the switch applies: the
// switch forgets the expansion and leaves every window in its new slot. Both
// leave in one batch: typed by xdotool, the second could come after the
// switch on a busy machine, and then it rightly expands the window.
TEST_F(InputBurstsE2E, ALayoutKeyThenTheExpandKeyEndsInTheNewLayout) {
  auto [forward, backward] = startWithTwoLayouts();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(keys({"alt+1"}, 0));
  ASSERT_TRUE(settlesAt(forward));
  ASSERT_TRUE(focusWindow(editor->window(0)));
  const xcb_keycode_t alt = session->keycodeOf(0xffe9 /* Alt_L */),
                      super = session->keycodeOf(0xffeb /* Super_L */),
                      two = session->keycodeOf('2'), equal = session->keycodeOf('=');
  ASSERT_TRUE(alt && super && two && equal);
  session->fakeCombinations({{alt, two}, {alt, super, equal}});
  EXPECT_TRUE(settlesAt(backward));
  expectQuietAndIdle();
  EXPECT_TRUE(stopsCleanly());
}

// A digit typed after a layout key, Alt let go by then, is a plain digit:
// the layout key's Alt, let go while its hot key held the keyboard, is not
// taken as held still, whichever key comes up first.
TEST_F(InputBurstsE2E, ADigitTypedAfterALayoutKeyIsAPlainDigit) {
  auto [forward, backward] = startWithTwoLayouts();
  ASSERT_FALSE(HasFatalFailure());
  for (const std::vector<std::string>& layoutKey :
       {std::vector<std::string>{"xdotool", "key", "alt+1"},
        std::vector<std::string>{"xdotool", "keydown", "alt", "keydown", "1", "keyup", "alt",
                                 "keyup", "1"}}) {
    SCOPED_TRACE(layoutKey[1]);
    ASSERT_EQ(session->run(layoutKey), 0);
    ASSERT_TRUE(settlesAt(forward));
    ASSERT_EQ(session->run({"xdotool", "key", "2"}), 0);
    EXPECT_TRUE(settlesAt(forward));
    expectNoSwitchToBackward();
  }
  expectAlt2StillSwitchesToBackward(backward);
}

// A digit typed just before Alt goes down (Alt+Tab, say), read by a busy
// program once Alt is down: no layout key, so no switch. A real Alt+2 still is.
TEST_F(InputBurstsE2E, ADigitTypedJustBeforeAltGoesDownSwitchesNothing) {
  auto [forward, backward] = startWithTwoLayouts();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(keys({"alt+1"}, 0));
  ASSERT_TRUE(settlesAt(forward));
  program->pause(true);
  const bool typed = session->run({"xdotool", "key", "2", "keydown", "alt"}) == 0;
  program->pause(false);
  ASSERT_TRUE(typed);
  EXPECT_TRUE(settlesAt(forward));
  ASSERT_EQ(session->run({"xdotool", "keyup", "alt"}), 0);
  expectNoSwitchToBackward();
  expectAlt2StillSwitchesToBackward(backward);
}

// In the program itself the window layout acts on "No Layout" from the menu;
// here it is asked directly, right after one of the layout's windows closed.
class NoLayoutBurstE2E : public WindowLayoutE2ETest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoLayoutBurstE2E, NoLayoutJustAfterAWindowOpenedOrClosedLeavesTheWindowsToTheUser) {
  const bool opens = GetParam();
  suite->set("enableOverlays", false);
  auto editor = launchTracked(
      *desktop, {"--window", "--class",       "editor,Editor", "--title",    "One",
                 "--size",   "400x300",       "--pos",         "30,40",      "--window",
                 "--class",  "editor,Editor", "--title",       "Two",        "--size",
                 "400x300",  "--pos",         "50,60",         "--unmapped", opens ? "1" : "0"});
  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,Mail", "--size", "400x300", "--pos", "60,80"});
  ASSERT_TRUE(editor && mail);
  const std::vector<ScreenInfo> list = screens->screens();
  storeEditorAndMailPair(list[0]);
  WindowLayout& windows = manager->windows();
  ASSERT_TRUE(chooseLayoutAndSettle("pair", mail->window(0)));

  // Editor's second window opens or closes; at once the user chooses "No Layout" and
  // moves Mail's window out of its slot.
  if (opens) {
    ASSERT_TRUE(editor->command("map 1"));
    ASSERT_TRUE(waitFor([&] { return session->outerFrame(editor->window(1)).has_value(); }, 5));
  } else {
    ASSERT_TRUE(editor->command("destroy 1"));
    ASSERT_TRUE(waitFor([&] { return !session->outerFrame(editor->window(1)); }, 5));
  }
  // The backend hears of it (the layout's own step for it is 0.15 s or more away).
  pumpFor(0.08);
  windows.selectAndScheduleLayout(tessellonNoLayoutID);
  ASSERT_EQ(session->run({"xdotool", "windowmove", std::to_string(mail->window(0)), "100", "y"}),
            0);
  std::optional<XRect> moved;
  ASSERT_TRUE(waitFor([&] {
    moved = session->outerFrame(mail->window(0));
    return moved && moved->x <= 110;
  }));
  ASSERT_TRUE(waitForQuiet(1.0));
  EXPECT_EQ(session->outerFrame(mail->window(0)), moved);
  EXPECT_TRUE(windows.managed().managedWindowsBySlot.empty());
}

INSTANTIATE_TEST_SUITE_P(OpenedOrClosed, NoLayoutBurstE2E, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Opened" : "Closed"; });

}  // namespace
}  // namespace tessellon::testing::e2e
