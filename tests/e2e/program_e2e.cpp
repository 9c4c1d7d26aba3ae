// The real program's start: the X11 backend when a display opens, a clear
// message when none does; its hot keys grabbed on the server, the stored
// layouts repaired or kept aside at start, and a clean stop on SIGTERM.
#include <sys/wait.h>

#include "platform/keys.h"
#include "platform/x11/x11_hotkeys.h"
#include "program_fixture.h"

namespace tessellon::testing::e2e {
namespace {

constexpr uint32_t kOption = keys::kCarbonOptionKey, kShift = keys::kCarbonShiftKey;

TEST(ProgramStartE2E, WithoutADisplayItSaysItNeedsAnX11Session) {
  struct Case {
    std::vector<std::string> env;
    bool mentionsXWayland;
  };
  const Case cases[] = {
      {{"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=tty"}, false},
      {{"DISPLAY=", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"}, true},
      {{"DISPLAY=:999", "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11"}, false},  // no such server
  };
  for (const auto& c : cases) {
    ChildProcess program({TESSELLON_PROGRAM}, c.env, true);
    auto lines = linesOf(program, 10);
    auto status = program.waitForExit(10);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
    // One line, and nothing of the start-up after it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[Tessellon] Tessellon needs an X11 session", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find("XWayland") != std::string::npos, c.mentionsXWayland) << lines[0];
  }
}

// The start's account of the Navigator's keys: claimed registered only when
// none is named as refused. Window managers bind some Shift+Alt keys
// themselves and so hold them (openbox the arrows and Tab, metacity and icewm
// Tab and Escape, fluxbox Tab), which the program names one line each.
bool navigatorKeysAccountedFor(const std::vector<std::string>& output) {
  const bool claimed =
      std::find(output.begin(), output.end(),
                "[Tessellon] Navigator hotkeys registered for Shift + Option.") != output.end();
  const bool refused = std::any_of(output.begin(), output.end(), [](const std::string& line) {
    return line.rfind("[Tessellon] Failed to register Carbon hotkey for Navigator key '", 0) == 0;
  });
  return claimed != refused;
}

constexpr const char* kLayoutShortcutOption1 =
    R"("layoutShortcuts": {"$json": {"layout-codex": )"
    R"({"keyCode": 18, "modifierFlagsRaw": 524288, "characters": "1"}}})";

TEST_F(ProgramE2E, StartsRegistersItsHotKeysAndStopsOnSignal) {
  writeDefaults(std::string("{") + kLayoutShortcutOption1 + "}");
  start();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(printed("[Tessellon] Initializing standalone statusbar app..."));
  EXPECT_TRUE(printed("[Tessellon] App delegate launched. Setting up manager..."));
  EXPECT_TRUE(
      printed("[Tessellon] Registered Carbon hotkey ID 2000 for layout 'layout-codex' "
              "(keyCode: 18, carbonMods: 2048)"));
  EXPECT_TRUE(navigatorKeysAccountedFor(output));

  // The program's grabs are on the server: another client cannot take the same keys.
  X11HotKeys other(x);
  struct Case {
    uint16_t key;
    uint32_t mask;
  };
  const Case taken[] = {{keys::kVK_ANSI_1, kOption},
                        {keys::kVK_UpArrow, kOption | kShift},
                        {keys::kVK_Escape, kOption | kShift},
                        {keys::kVK_ANSI_Equal, kOption | keys::kCarbonCmdKey}};
  for (const auto& c : taken)
    EXPECT_EQ(other.registerHotKey(c.key, c.mask, HotKeyID{1, 1}).status, kHotKeyExistsErr)
        << c.key;
  EXPECT_EQ(other.registerHotKey(keys::kVK_ANSI_2, kOption, HotKeyID{1, 2}).status, kHotKeyNoErr);

  // The built-in layouts were stored at start.
  EXPECT_NE(readDefaults().find("default-2x2"), std::string::npos);
  EXPECT_TRUE(stopsCleanly());
}

TEST_F(ProgramE2E, AHotKeyHeldByAnotherClientIsLoggedAndTheStartGoesOn) {
  X11HotKeys other(x);
  ASSERT_EQ(other.registerHotKey(keys::kVK_ANSI_1, kOption, HotKeyID{1, 1}).status, kHotKeyNoErr);
  writeDefaults(std::string("{") + kLayoutShortcutOption1 + "}");
  start();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(
      printed("[Tessellon] Failed to register Carbon hotkey for layout 'layout-codex' "
              "(status: -9878)"));
  EXPECT_TRUE(navigatorKeysAccountedFor(output));
  EXPECT_TRUE(program->running());
  EXPECT_TRUE(stopsCleanly());
}

TEST_F(ProgramE2E, ANavigatorKeyHeldByAnotherClientIsNamedAndNotClaimedRegistered) {
  X11HotKeys other(x);
  ASSERT_EQ(other.registerHotKey(keys::kVK_Return, kOption | kShift, HotKeyID{1, 1}).status,
            kHotKeyNoErr);
  start();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(
      printed("[Tessellon] Failed to register Carbon hotkey for Navigator key 'Shift + Option + "
              "Return' (status: -9878)"));
  for (const auto& line : output)
    EXPECT_EQ(line.find("Navigator hotkeys registered"), std::string::npos) << line;
  EXPECT_TRUE(program->running());
  EXPECT_TRUE(stopsCleanly());
}

TEST_F(ProgramE2E, WithoutATrayItSaysSoOnceAndCarriesOn) {
  TESSELLON_E2E_SKIP_UNDER("icewm", "its task bar is a tray");
  TESSELLON_E2E_SKIP_UNDER("fluxbox", "its toolbar is a tray");
  start("xcb");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(std::count_if(output.begin(), output.end(),
                          [](const std::string& line) {
                            return line.find("No system tray found") != std::string::npos;
                          }),
            1);
  EXPECT_TRUE(navigatorKeysAccountedFor(output));
  EXPECT_TRUE(stopsCleanly());
}

TEST_F(ProgramE2E, AskedForWaylandItRunsOnX) {
  // (No Wayland plug-in or compositor here: Qt on Wayland would not start at all.)
  start("wayland");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(printed(
      "[Tessellon] Qt platform \"wayland\" replaced by \"xcb\": windows are placed through X11."));
  EXPECT_TRUE(navigatorKeysAccountedFor(output));
  EXPECT_TRUE(stopsCleanly());
}

TEST_F(ProgramE2E, WithATrayHostTheStatusItemDocksThere) {
  ChildProcess tray({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"},
                    {"DISPLAY=" + session->display()}, false);
  // The tray host owns its selection once its window exists.
  ASSERT_TRUE(waitFor([&] {
    return session->run({"sh", "-c", "xwininfo -root -tree | grep -qi panel"}) == 0;
  }));
  start("xcb");
  ASSERT_FALSE(HasFatalFailure());
  for (const auto& line : output) EXPECT_EQ(line.find("No system tray"), std::string::npos) << line;
  EXPECT_TRUE(stopsCleanly());
}

TEST_F(ProgramE2E, AStoredListInTheOldFormatIsRepairedAtStart) {
  // A slot without window-group settings and no canvases: the form before both existed.
  writeDefaults(
      R"({"savedLayouts": {"$json": [{"id": "old", "name": "Old", "config": {"columns": 1, )"
      R"("rows": 1, "slots": [{"id": 0, "appName": "xterm", "colStart": 0, "colSpan": 1, )"
      R"("rowStart": 0, "rowSpan": 1}]}}]}, "activeLayoutId": "old"})");
  start();
  ASSERT_FALSE(HasFatalFailure());
  const std::string stored = readDefaults();
  EXPECT_NE(stored.find("\"displayLayouts\""), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"mode\": \"stack\""), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"old\""), std::string::npos) << stored;
  EXPECT_TRUE(stopsCleanly());
}

TEST_F(ProgramE2E, AStoredListThatCannotBeReadIsKept) {
  const std::string unreadable =
      R"({"savedLayouts": {"$json": [{"id": "mine", "name": 17, "config": "later"}]}})";
  writeDefaults(unreadable);
  start();
  ASSERT_FALSE(HasFatalFailure());
  const std::string stored = readDefaults();
  EXPECT_NE(stored.find("\"mine\""), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"later\""), std::string::npos) << stored;
  EXPECT_TRUE(stopsCleanly());
  EXPECT_NE(readDefaults().find("\"later\""), std::string::npos);
}

}  // namespace
}  // namespace tessellon::testing::e2e
