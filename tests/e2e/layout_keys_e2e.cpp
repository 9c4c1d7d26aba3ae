// The real program arranging real windows: a saved layout's shortcut pressed
// through XTest moves the clients of two applications into the layout's slots
// on both monitors, a second layout's shortcut re-arranges them, and windows
// opened afterwards join their slots. The expansion keys grow the focused
// window over its monitor and one press of the contract key puts back only
// the focused monitor's. A layout given the expand key or a Navigator key
// leaves the press to that key. Under a window manager whose focus follows the
// pointer, a window the contraction bares under a still pointer takes the
// focus without switching the layout.
#include <chrono>

#include "frames.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "program_fixture.h"

namespace tessellon::testing::e2e {
namespace {

class LayoutKeysE2E : public ProgramE2E {
 protected:
  bool press(const std::string& combination) {
    return session->run({"xdotool", "key", combination}) == 0;
  }
  // Gives the window the focus before a key that acts on the application in
  // front: the program reads it from the window manager's naming after it
  // hears of it, and a user presses once it has had the time to.
  bool bringForward(uint32_t window) { return focusWindow(window) && waitForQuiet(1.0); }
  // Reads the program's output until `line` (kept in `output`), at most 15 s.
  bool printsLine(const std::string& line) {
    while (auto next = program->readLine(15)) {
      output.push_back(*next);
      if (*next == line) return true;
    }
    return false;
  }
};

TEST_F(LayoutKeysE2E, ALayoutKeyArrangesTheWindowsOnBothMonitorsAndAnotherReArrangesThem) {
  TESSELLON_E2E_SKIP_WHERE_RIGHT_IS_UNSEEN();
  // The editor's second window ("Draft") is mapped only after the layout is in place.
  auto editor = session->launch(
      {"--window", "--class", "editor,Editor", "--title", "Notes",         "--size",  "300x200",
       "--pos",    "40,40",   "--window",      "--class", "editor,Editor", "--title", "Draft",
       "--size",   "320x220", "--pos",         "60,60",   "--unmapped",    "1"});
  ASSERT_TRUE(editor);
  auto mail = session->launch({"--window", "--class", "mail,Mail", "--title", "Inbox", "--size",
                               "350x250", "--pos", "120,120"});
  ASSERT_TRUE(mail);

  X11Screens screens(x);
  const std::vector<ScreenInfo> list = screens.screens();
  ASSERT_EQ(list.size(), 2u);
  const TessellonDisplayDescriptor left = screenDisplayDescriptor(list[0]);
  const TessellonDisplayDescriptor right = screenDisplayDescriptor(list[1]);

  // "Apart": Editor fills LEFT, Mail fills RIGHT.
  GridConfig apartLeft{1, 1, {WindowSlot(0, "Editor", 0, 1, 0, 1)}};
  GridConfig apartRight{1, 1, {WindowSlot(1, "Mail", 0, 1, 0, 1)}};
  // "Swapped": Mail in LEFT's left half, Editor in RIGHT's right half, and
  // Terminal, not running yet, in RIGHT's left half.
  GridConfig swappedLeft{
      2, 1, {WindowSlot(0, "Mail", 0, 1, 0, 1), WindowSlot(1, "None", 1, 1, 0, 1)}};
  GridConfig swappedRight{
      2, 1, {WindowSlot(2, "Terminal", 0, 1, 0, 1), WindowSlot(3, "Editor", 1, 1, 0, 1)}};
  const std::vector<NamedLayout> layouts{
      NamedLayout("apart", "Apart", apartLeft, std::nullopt, std::nullopt,
                  std::vector<DisplayLayout>{DisplayLayout(left, apartLeft),
                                             DisplayLayout(right, apartRight)}),
      NamedLayout("swapped", "Swapped", swappedLeft, std::nullopt, std::nullopt,
                  std::vector<DisplayLayout>{DisplayLayout(left, swappedLeft),
                                             DisplayLayout(right, swappedRight)})};
  // Option+1 and Option+2; bars off, so a window's frame is its slot's whole rectangle.
  writeLayoutsWithOptionKeys(layouts, {"apart", "swapped"});
  start();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(printed(
      "[Tessellon] Registered Carbon hotkey ID 2000 for layout 'apart' (keyCode: 18, carbonMods: "
      "2048)"));
  ASSERT_TRUE(
      printed("[Tessellon] Registered Carbon hotkey ID 2001 for layout 'swapped' (keyCode: 19, "
              "carbonMods: 2048)"));

  // The visible frames as the program sees them now (a window manager's panel is up by now).
  const std::vector<ScreenInfo> now = X11Screens(x).screens();
  ASSERT_EQ(now.size(), 2u);
  const double primaryTop = now[0].frame.maxY();
  const Rect leftVisible = now[0].visibleFrame, rightVisible = now[1].visibleFrame;
  const ExpectedFrames apart{{editor->window(0), rootRect(leftVisible, primaryTop)},
                             {mail->window(0), rootRect(rightVisible, primaryTop)}};
  const ExpectedFrames swapped{
      {mail->window(0), rootRect(column(leftVisible, 0, 2), primaryTop)},
      {editor->window(0), rootRect(column(rightVisible, 1, 2), primaryTop)}};
  const XRect terminalSlot = rootRect(column(rightVisible, 0, 2), primaryTop);
  // Under openbox, exactly the monitors and their halves.
  if (windowManagerName() == "openbox") {
    EXPECT_EQ(apart[0].second, (XRect{0, 0, 1920, 1080}));
    EXPECT_EQ(apart[1].second, (XRect{1920, 0, 1280, 1024}));
    EXPECT_EQ(swapped[0].second, (XRect{0, 0, 960, 1080}));
    EXPECT_EQ(swapped[1].second, (XRect{2560, 0, 640, 1024}));
    EXPECT_EQ(terminalSlot, (XRect{1920, 0, 640, 1024}));
  }
  ASSERT_FALSE(framesAre(*session, apart)) << describeFrames(*session, apart);

  ASSERT_TRUE(press("alt+1"));
  EXPECT_TRUE(waitFor([&] { return framesAre(*session, apart); }))
      << describeFrames(*session, apart) << program->drainOutput();

  ASSERT_TRUE(press("alt+2"));
  ASSERT_TRUE(waitFor([&] { return framesAre(*session, swapped); }))
      << describeFrames(*session, swapped) << program->drainOutput();

  // A second window of a slot's application joins that slot's stack, also
  // once the switch's last pass has resolved the windows (that pass would
  // place it anyway).
  for (const char* line : {"[Tessellon] Executing debounced layout transition for: swapped",
                           "[Tessellon] Executing transition safety pass...",
                           "[Tessellon] Resolved 1 window(s) for Editor in slot 4"})
    ASSERT_TRUE(printsLine(line)) << line << "\n" << program->drainOutput();
  ASSERT_TRUE(editor->command("map 1"));
  ExpectedFrames joined = swapped;
  joined.emplace_back(editor->window(1), swapped[1].second);
  EXPECT_TRUE(waitFor([&] { return framesAre(*session, joined); }))
      << describeFrames(*session, joined) << program->drainOutput();

  // The application an empty slot names, started now, takes that slot.
  auto terminal = session->launch({"--window", "--class", "terminal,Terminal", "--title", "Shell",
                                   "--size", "280x180", "--pos", "200,300"});
  ASSERT_TRUE(terminal);
  joined.emplace_back(terminal->window(0), terminalSlot);
  EXPECT_TRUE(waitFor([&] { return framesAre(*session, joined); }))
      << describeFrames(*session, joined) << program->drainOutput();

  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_TRUE(stopsCleanly());
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3));
}

TEST_F(LayoutKeysE2E, OnePressOfTheContractKeyPutsBackOnlyTheFocusedMonitorsWindow) {
  TESSELLON_E2E_SKIP_WHERE_RIGHT_IS_UNSEEN();
  auto editor = session->launch({"--window", "--class", "editor,Editor", "--title", "Notes",
                                 "--size", "300x200", "--pos", "40,40"});
  ASSERT_TRUE(editor);
  auto mail = session->launch({"--window", "--class", "mail,Mail", "--title", "Inbox", "--size",
                               "350x250", "--pos", "2000,120"});
  ASSERT_TRUE(mail);
  X11Screens screens(x);
  const std::vector<ScreenInfo> list = screens.screens();
  ASSERT_EQ(list.size(), 2u);
  // Editor in LEFT's left half, Mail in RIGHT's left half.
  GridConfig leftHalves{
      2, 1, {WindowSlot(0, "Editor", 0, 1, 0, 1), WindowSlot(1, "None", 1, 1, 0, 1)}};
  GridConfig rightHalves{
      2, 1, {WindowSlot(2, "Mail", 0, 1, 0, 1), WindowSlot(3, "None", 1, 1, 0, 1)}};
  const std::vector<NamedLayout> layouts{NamedLayout(
      "halves", "Halves", leftHalves, std::nullopt, std::nullopt,
      std::vector<DisplayLayout>{DisplayLayout(screenDisplayDescriptor(list[0]), leftHalves),
                                 DisplayLayout(screenDisplayDescriptor(list[1]), rightHalves)})};
  writeLayoutsWithOptionKeys(layouts, {"halves"});
  start();
  ASSERT_FALSE(HasFatalFailure());

  const std::vector<ScreenInfo> now = X11Screens(x).screens();
  ASSERT_EQ(now.size(), 2u);
  const double primaryTop = now[0].frame.maxY();
  const Rect leftVisible = now[0].visibleFrame, rightVisible = now[1].visibleFrame;
  const XRect editorRest = rootRect(column(leftVisible, 0, 2), primaryTop);
  const XRect editorExpanded = rootRect(leftVisible, primaryTop);
  const XRect mailRest = rootRect(column(rightVisible, 0, 2), primaryTop);
  const XRect mailExpanded = rootRect(rightVisible, primaryTop);
  const auto framesBecome = [&](const XRect& editorFrame, const XRect& mailFrame) {
    const ExpectedFrames expected{{editor->window(0), editorFrame}, {mail->window(0), mailFrame}};
    const bool reached = waitFor([&] { return framesAre(*session, expected); });
    EXPECT_TRUE(reached) << describeFrames(*session, expected) << program->drainOutput();
    return reached;
  };

  ASSERT_TRUE(press("alt+1"));
  ASSERT_TRUE(framesBecome(editorRest, mailRest));
  // The layout's safety pass, 0.25 s on, raises the application it brought
  // forward with the focus: the focus the test gives comes after it.
  ASSERT_TRUE(printsLine("[Tessellon] Executing transition safety pass..."))
      << program->drainOutput();
  // Mail's window expanded, then Editor's: one expanded slot on each monitor.
  ASSERT_TRUE(bringForward(mail->window(0)));
  ASSERT_TRUE(press("alt+super+equal"));
  ASSERT_TRUE(framesBecome(editorRest, mailExpanded));
  ASSERT_TRUE(bringForward(editor->window(0)));
  ASSERT_TRUE(press("alt+super+equal"));
  ASSERT_TRUE(framesBecome(editorExpanded, mailExpanded));

  // One press, heard by the tap, the key-down monitor and the hot key.
  ASSERT_TRUE(press("alt+super+minus"));
  ASSERT_TRUE(framesBecome(editorRest, mailExpanded));
  // Mail's window stays expanded once the transitions have had their time.
  const ExpectedFrames after{{editor->window(0), editorRest}, {mail->window(0), mailExpanded}};
  EXPECT_FALSE(waitFor([&] { return !framesAre(*session, after); }, 1.5))
      << describeFrames(*session, after) << program->drainOutput();

  // A second press puts back the other monitor's.
  ASSERT_TRUE(press("alt+super+minus"));
  EXPECT_TRUE(framesBecome(editorRest, mailRest));
  EXPECT_TRUE(stopsCleanly());
}

// A layout given the combination of one of the program's own keys (the
// expand key, a Navigator chord key) does not take that key: one press does
// what the program's own key does, by every path that carries it, and the
// layout is not chosen as well.
class OwnKeyLayoutE2E : public LayoutKeysE2E {
 protected:
  // "pair" (Editor left, Mail right) in force, "swap" (the other way round)
  // and "trio" (Editor, Mail and an empty third), `keyed` given `shortcut`
  // (the stored JSON); the bars off; `settings` goes before the layouts.
  void startWithKeyedLayout(const std::string& keyed, const std::string& shortcut,
                            const std::string& settings = "") {
    const std::vector<NamedLayout> layouts{
        twoColumns("pair", "Pair", "Editor", "Mail"), twoColumns("swap", "Swap", "Mail", "Editor"),
        NamedLayout(
            "trio", "Trio",
            GridConfig{3,
                       1,
                       {WindowSlot(0, "Editor", 0, 1, 0, 1), WindowSlot(1, "Mail", 1, 1, 0, 1),
                        WindowSlot(2, "None", 2, 1, 0, 1)}})};
    writeDefaults(R"({"enableOverlays": false, "activeLayoutId": "pair", )" + settings +
                  R"("savedLayouts": {"$json": )" + json::dumpStrict(json::encode(layouts)) +
                  R"(}, "layoutShortcuts": {"$json": {)" + json::dumpStrict(keyed) + ": " +
                  shortcut + "}}}");
    launchEditorAndMail(editor, mail);
    ASSERT_FALSE(HasFatalFailure());
    // Editor is frontmost as the program starts. The start's safety pass
    // raises the layout with the focus last, and the last of its activations
    // can reach the window manager after the line that announces the pass:
    // it goes to Editor too, never to another window behind the test's back.
    ASSERT_TRUE(focusWindow(editor->window(0)));
    start();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<ScreenInfo> now = X11Screens(x).screens();
    ASSERT_FALSE(now.empty());
    primaryTop = now[0].frame.maxY();
    visible = now[0].visibleFrame;
    ASSERT_TRUE(waitFor([&] {
      return framesAre(*session, columns({0, 1}, 2));
    })) << describeFrames(*session, columns({0, 1}, 2))
        << program->drainOutput();
    ASSERT_TRUE(printsLine("[Tessellon] Executing transition safety pass..."))
        << program->drainOutput();
  }
  // Editor and Mail in these columns of `count` on the primary monitor.
  ExpectedFrames columns(std::pair<int, int> at, int count) {
    return {{editor->window(0), rootRect(column(visible, at.first, count), primaryTop)},
            {mail->window(0), rootRect(column(visible, at.second, count), primaryTop)}};
  }
  // The frames reached, then kept once every pending step has had its time.
  void expectFramesSettleAt(const ExpectedFrames& expected) {
    EXPECT_TRUE(waitFor([&] { return framesAre(*session, expected); }))
        << describeFrames(*session, expected) << program->drainOutput();
    EXPECT_FALSE(waitFor([&] { return !framesAre(*session, expected); }, 1.5))
        << describeFrames(*session, expected) << program->drainOutput();
  }
  std::unique_ptr<TestClient> editor, mail;
  double primaryTop = 0;
  Rect visible;
};

TEST_F(OwnKeyLayoutE2E, ALayoutGivenTheExpandKeyLeavesThePressToTheExpansion) {
  // Option + Command + =.
  startWithKeyedLayout("swap",
                       R"({"keyCode": 24, "modifierFlagsRaw": 1572864, "characters": "="})");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(bringForward(editor->window(0)));  // and has kept it
  ASSERT_TRUE(press("alt+super+equal"));
  expectFramesSettleAt({{editor->window(0), rootRect(visible, primaryTop)}, columns({0, 1}, 2)[1]});
  for (const auto& line : linesOf(*program, 0.5))
    EXPECT_EQ(line.find("transition for: swap"), std::string::npos) << line;
}

TEST_F(OwnKeyLayoutE2E, ALayoutGivenANavigatorKeyLeavesThePressToTheNavigator) {
  // Control + Shift + Down: with that chord (window managers keep Shift +
  // Option's arrows for themselves) the Navigator's step to the next saved
  // layout, "swap".
  startWithKeyedLayout("trio", R"({"keyCode": 125, "modifierFlagsRaw": 393216, "characters": ""})",
                       R"("navigatorShortcutPreset": "controlShift", )");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(printed("[Tessellon] Navigator hotkeys registered for Control + Shift."));
  // In one batch: a chord held a quarter second before its arrow opens the
  // Navigator instead of stepping, which xdotool's keys, scheduled late on a
  // busy machine, can be.
  const xcb_keycode_t control = session->keycodeOf(0xffe3 /* Control_L */),
                      shift = session->keycodeOf(0xffe1 /* Shift_L */),
                      down = session->keycodeOf(0xff54 /* Down */);
  ASSERT_TRUE(control && shift && down);
  session->fakeKeys({control, shift, down});
  expectFramesSettleAt(columns({1, 0}, 2));
  for (const auto& line : linesOf(*program, 0.5))
    EXPECT_EQ(line.find("transition for: trio"), std::string::npos) << line;
}

// The program under a window manager whose focus follows the pointer:
// windows the program moves can put another window under a pointer that
// stays where it is, and the window manager gives that window the focus.
// That focus is the program's own doing, not the user's choice of an
// application, and sets off no automatic layout switch.
// With XInput, or on a server without it (the extension made to read as
// absent in the program alone, which Xvfb cannot leave out itself): there
// the key that asks for the move is no pointer motion either.
class FocusFollowsMouseE2E : public LayoutKeysE2E, public ::testing::WithParamInterface<bool> {
 protected:
  FocusFollowsMouseE2E() { options.focusFollowsMouse = true; }
  bool withXInput() const { return GetParam(); }
  void startProgram() {
    if (withXInput())
      start();
    else
      start("offscreen", {std::string("LD_PRELOAD=") + TESSELLON_E2E_WITHOUT_XINPUT});
  }
  bool pointTo(int px, int py) {
    return session->run({"xdotool", "mousemove", std::to_string(px), std::to_string(py)}) == 0;
  }
  // Reads the program's output for `seconds`; whether a line held `part`.
  bool printsWithin(double seconds, const std::string& part) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
      if (auto line = program->readLine(0.05)) {
        output.push_back(*line);
        if (line->find(part) != std::string::npos) return true;
      }
    }
    return false;
  }
};

TEST_P(FocusFollowsMouseE2E,
       AContractionThatBaresAnotherApplicationUnderThePointerSwitchesNoLayout) {
  TESSELLON_E2E_SKIP_UNDER("openbox",
                           "it moves the focus to no window that comes under a still pointer");
  if (!withXInput())
    TESSELLON_E2E_SKIP_UNDER("icewm", "a key with Super reaches the program only through XInput");
  // Terminal, outside the layout, right of Editor's slot; Editor opened last.
  auto terminal = session->launch({"--window", "--class", "terminal,Terminal", "--title", "Shell",
                                   "--size", "700x500", "--pos", "660,300"});
  ASSERT_TRUE(terminal);
  auto editor = session->launch({"--window", "--class", "editor,Editor", "--title", "Notes",
                                 "--size", "300x200", "--pos", "50,50"});
  ASSERT_TRUE(editor);
  const std::vector<ScreenInfo> list = X11Screens(x).screens();
  ASSERT_FALSE(list.empty());
  const TessellonDisplayDescriptor left = screenDisplayDescriptor(list[0]);
  // "Notes": Editor in LEFT's first third; "Terminal": Terminal alone, the
  // layout automatic switching picks for it.
  GridConfig notes{3,
                   1,
                   {WindowSlot(0, "Editor", 0, 1, 0, 1), WindowSlot(1, "None", 1, 1, 0, 1),
                    WindowSlot(2, "None", 2, 1, 0, 1)}};
  GridConfig alone{1, 1, {WindowSlot(0, "Terminal", 0, 1, 0, 1)}};
  const std::vector<NamedLayout> layouts{
      NamedLayout("notes", "Notes", notes, std::nullopt, std::nullopt,
                  std::vector<DisplayLayout>{DisplayLayout(left, notes)}),
      NamedLayout("terminal", "Terminal", alone, std::nullopt, std::nullopt,
                  std::vector<DisplayLayout>{DisplayLayout(left, alone)})};
  writeLayoutsWithOptionKeys(layouts, {"notes"}, R"("autoSwitchLayoutOnActivation": true, )");
  ASSERT_TRUE(pointTo(300, 500));  // in Editor's slot to be
  // The window manager gives the new window the focus a little after it is
  // mapped: the program starts with Editor in front, or its start would hear
  // Editor's activation and rightly switch to Editor's layout.
  ASSERT_TRUE(waitFor([&] { return session->activeWindow() == editor->window(0); }));
  startProgram();
  ASSERT_FALSE(HasFatalFailure());

  const std::vector<ScreenInfo> now = X11Screens(x).screens();
  const double primaryTop = now[0].frame.maxY();
  const Rect visible = now[0].visibleFrame;
  const XRect slot = rootRect(column(visible, 0, 3), primaryTop);
  const XRect expanded = rootRect(visible, primaryTop);
  const std::optional<XRect> terminalFrame = session->outerFrame(terminal->window(0));
  ASSERT_TRUE(terminalFrame);
  ASSERT_TRUE(press("alt+1"));
  ASSERT_TRUE(waitFor([&] { return session->outerFrame(editor->window(0)) == slot; }))
      << program->drainOutput();
  ASSERT_TRUE(waitFor([&] { return session->activeWindow() == editor->window(0); }));
  ASSERT_TRUE(waitForQuiet(1.0));

  // Editor over the whole monitor; the pointer moves within it to a point
  // over the terminal beneath, and stays there.
  ASSERT_TRUE(press("alt+super+equal"));
  ASSERT_TRUE(waitFor([&] { return session->outerFrame(editor->window(0)) == expanded; }))
      << program->drainOutput();
  ASSERT_TRUE(pointTo(700, 500));
  ASSERT_TRUE(waitForQuiet(1.0));
  ASSERT_EQ(session->activeWindow(), editor->window(0));

  // Back in its slot, Editor bares the terminal under the pointer, and the
  // window manager gives it the focus; the layout stays. The keys leave in
  // one batch, all let go before the program moves the window: without
  // XInput the server's idle time is all it knows of input, and that counts
  // a key let go after the move (as xdotool's can be, late on a busy
  // machine) as input after it.
  const xcb_keycode_t alt = session->keycodeOf(0xffe9 /* Alt_L */),
                      super = session->keycodeOf(0xffeb /* Super_L */),
                      minus = session->keycodeOf('-');
  ASSERT_TRUE(alt && super && minus);
  session->fakeKeys({alt, super, minus});
  ASSERT_TRUE(waitFor([&] { return session->outerFrame(editor->window(0)) == slot; }))
      << program->drainOutput();
  ASSERT_TRUE(waitFor([&] { return session->activeWindow() == terminal->window(0); }))
      << "active " << session->activeWindow() << ", terminal " << terminal->window(0) << ", editor "
      << editor->window(0) << "\n"
      << program->drainOutput();
  EXPECT_FALSE(printsWithin(2.0, "Auto-switching layout")) << output.back();
  ASSERT_TRUE(waitForQuiet(1.0));
  EXPECT_EQ(session->outerFrame(terminal->window(0)), terminalFrame)
      << describeRect(session->outerFrame(terminal->window(0)).value_or(XRect{}));
  EXPECT_EQ(session->outerFrame(editor->window(0)), slot);

  // The user's own way back onto the terminal is a choice: that switches
  // (once the staging the editor's activation set off is over: its group
  // lock drops every activation meanwhile).
  ASSERT_TRUE(pointTo(300, 500));
  ASSERT_TRUE(waitFor([&] { return session->activeWindow() == editor->window(0); }));
  ASSERT_TRUE(waitForQuiet(1.0));
  ASSERT_TRUE(pointTo(1000, 500));
  EXPECT_TRUE(printsWithin(5.0, "Auto-switching layout")) << program->drainOutput();
}

INSTANTIATE_TEST_SUITE_P(XInput, FocusFollowsMouseE2E, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithIt" : "WithoutIt"; });

}  // namespace
}  // namespace tessellon::testing::e2e
