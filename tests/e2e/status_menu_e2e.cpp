// The status item in a real tray: the program's icon docks in trayer, also
// when trayer starts after the program, a click through XTest opens the status
// menu, choosing a layout there arranges the test clients (and a layout
// another process removed while the menu was open changes nothing), and
// "Quit Tessellon" ends the program, chosen by a click or by its key
// equivalent.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/json.h"
#include "frames.h"
#include "model/named_layout.h"
#include "program_fixture.h"

namespace tessellon::testing::e2e {
namespace {

// Where the rows sit in the popup: 5 points of padding, rows 22 high,
// separators 9; the first layout is the fourth entry.
constexpr int kFirstLayoutRowMiddle = 5 + 22 + 9 + 22 + 11;
constexpr int kLastRowMiddleFromBottom = 5 + 11;

class StatusMenuE2E : public ProgramE2E {
 protected:
  // The program's icon inside the tray, and the open menu (the program's only
  // wide window).
  std::optional<FoundWindow> trayIcon() {
    for (const FoundWindow& w : windowsOfClass("tessellon"))
      if (w.rect.width <= 64 && w.rect.height <= 64) return w;
    return std::nullopt;
  }
  // The icon once it stays put: the tray host and the window manager may
  // still move the tray after the icon first shows, and a click at where it
  // was would miss it.
  std::optional<FoundWindow> settledTrayIcon() {
    std::optional<FoundWindow> last;
    int unchanged = 0;
    waitFor([&] {
      std::optional<FoundWindow> now = trayIcon();
      unchanged = now && last && now->rect == last->rect ? unchanged + 1 : 0;
      last = now;
      if (unchanged >= 3) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return false;
    });
    return unchanged >= 3 ? last : std::nullopt;
  }
  // Where the icon is now, for a failure's message.
  std::string iconNow() {
    std::optional<FoundWindow> now = trayIcon();
    if (!now) return "the icon is gone";
    return "the icon is at " + std::to_string(now->rect.x) + "," + std::to_string(now->rect.y) +
           " " + std::to_string(now->rect.width) + "x" + std::to_string(now->rect.height);
  }
  std::optional<FoundWindow> openMenu() {
    for (const FoundWindow& w : windowsOfClass("tessellon"))
      if (w.rect.width >= 260) return w;
    return std::nullopt;
  }
  // What the screen shows in a 16 x 16 square at (x, y) of the root window,
  // as 0xRRGGBB (no compositor runs: the root holds what is on screen).
  std::vector<uint32_t> screenSquare(int x0, int y0) {
    auto reply = x->reply<xcb_get_image_reply_t>(
        xcb_get_image(x->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x->root(), static_cast<int16_t>(x0),
                      static_cast<int16_t>(y0), 16, 16, ~0u)
            .sequence);
    std::vector<uint32_t> out;
    if (!reply || xcb_get_image_data_length(reply.get()) < 16 * 16 * 4) return out;
    const uint8_t* data = xcb_get_image_data(reply.get());
    for (int i = 0; i < 16 * 16; ++i) {
      const uint8_t* p = data + i * 4;  // blue first
      out.push_back((uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]);
    }
    return out;
  }
  // Pixels of the square within `tolerance` of `rgb` in every channel.
  static int pixelsNear(const std::vector<uint32_t>& square, uint32_t rgb, int tolerance) {
    auto channel = [](uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xff); };
    return static_cast<int>(std::count_if(square.begin(), square.end(), [&](uint32_t c) {
      for (int shift : {0, 8, 16})
        if (std::abs(channel(c, shift) - channel(rgb, shift)) > tolerance) return false;
      return true;
    }));
  }
};

TEST_F(StatusMenuE2E, TheIconDocksItsMenuAppliesALayoutAndQuitEndsTheProgram) {
  ASSERT_TRUE(useTrayHost()) << "no tray to dock in";
  std::unique_ptr<TestClient> editor, mail;
  launchEditorAndMail(editor, mail);
  ASSERT_FALSE(HasFatalFailure());
  // "Halves": Editor on the left, Mail on the right of the primary monitor.
  const std::vector<NamedLayout> layouts{twoColumns("halves", "Halves", "Editor", "Mail")};
  // No layout in force at start, so only the menu can arrange the clients.
  writeDefaults(R"({"enableOverlays": false, "activeLayoutId": "__tessellon_no_layout__", )"
                R"("savedLayouts": {"$json": )" +
                json::dumpStrict(json::encode(layouts)) + "}}");
  start("xcb", trayEnvironment());
  ASSERT_FALSE(HasFatalFailure());

  std::optional<FoundWindow> icon = settledTrayIcon();
  ASSERT_TRUE(icon) << "the icon did not dock\n" << program->drainOutput();
  const std::vector<ScreenInfo> now = X11Screens(x).screens();
  ASSERT_FALSE(now.empty());
  const double primaryTop = now[0].frame.maxY();
  const Rect visible = now[0].visibleFrame;
  const double half = visible.width() / 2;
  const ExpectedFrames halves{
      {editor->window(0),
       rootRect(Rect(visible.minX(), visible.minY(), half, visible.height()), primaryTop)},
      {mail->window(0),
       rootRect(Rect(visible.minX() + half, visible.minY(), half, visible.height()), primaryTop)}};
  ASSERT_FALSE(framesAre(*session, halves)) << describeFrames(*session, halves);

  ASSERT_TRUE(session->clickIn(icon->id));
  std::optional<FoundWindow> menu;
  ASSERT_TRUE(waitFor([&] { return (menu = openMenu()).has_value(); }))
      << "no menu opened after a click at " << icon->rect.x << "," << icon->rect.y << "; "
      << iconNow() << "\n"
      << program->drainOutput();

  // The rows' icons are drawn from the icon set: the first row's grid symbol
  // in the text colour, the active "No Layout" row's mark in brand yellow.
  const int iconLeft = menu->rect.x + 14;
  int textPixels = 0;
  int yellowPixels = 0;
  EXPECT_TRUE(waitFor([&] {
    textPixels = pixelsNear(screenSquare(iconLeft, menu->rect.y + 5 + 3), 0xeaeaea, 24);
    yellowPixels = pixelsNear(screenSquare(iconLeft, menu->rect.y + 5 + 22 + 9 + 3), 0xfac229, 24);
    return textPixels > 20 && yellowPixels > 20;
  })) << "icon pixels: "
      << textPixels << " in the text colour, " << yellowPixels << " brand yellow";

  ASSERT_TRUE(session->clickAt(menu->rect.x + 60, menu->rect.y + kFirstLayoutRowMiddle));
  EXPECT_TRUE(waitFor([&] { return framesAre(*session, halves); }))
      << describeFrames(*session, halves) << program->drainOutput();

  // The menu stays open after choosing a layout (it closes and comes back).
  ASSERT_TRUE(waitFor([&] { return (menu = openMenu()).has_value(); }))
      << "the menu did not come back\n"
      << program->drainOutput();
  ASSERT_TRUE(session->clickAt(menu->rect.x + 60,
                               menu->rect.y + menu->rect.height - kLastRowMiddleFromBottom));
  const auto lines = linesOf(*program, 10);
  const auto status = program->waitForExit(10);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[Tessellon] Terminating app."), lines.end());
}

// Started before any tray exists, the program docks its icon in the tray that
// appears later, and a click on it opens the menu.
TEST_F(StatusMenuE2E, TheIconDocksInATrayThatAppearsAfterTheStart) {
  TESSELLON_E2E_SKIP_UNDER("icewm", "its task bar is a tray from the start");
  TESSELLON_E2E_SKIP_UNDER("fluxbox", "its toolbar is a tray from the start");
  ASSERT_FALSE(trayOwned());
  writeDefaults(R"({"enableOverlays": false})");
  start("xcb", trayEnvironment());
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(std::count_if(output.begin(), output.end(),
                          [](const std::string& line) {
                            return line.find("No system tray found") != std::string::npos;
                          }),
            1);
  EXPECT_FALSE(trayIcon());

  ASSERT_TRUE(useTrayHost()) << "no tray to dock in";
  std::optional<FoundWindow> icon = settledTrayIcon();
  ASSERT_TRUE(icon) << "the icon did not dock\n" << program->drainOutput();
  ASSERT_TRUE(session->clickIn(icon->id));
  EXPECT_TRUE(waitFor([&] { return openMenu().has_value(); }))
      << "no menu opened after a click at " << icon->rect.x << "," << icon->rect.y << "; "
      << iconNow() << "\n"
      << program->drainOutput();
  EXPECT_TRUE(stopsCleanly());
}

// The menu shows "Halves" and "Swap"; while it is open another process
// takes "Swap" off the saved list. Choosing its row then leaves "Halves" in
// force, stored as such, and its windows where they are.
TEST_F(StatusMenuE2E, ALayoutRemovedWhileTheMenuIsOpenIsNotChosen) {
  ASSERT_TRUE(useTrayHost()) << "no tray to dock in";
  std::unique_ptr<TestClient> editor, mail;
  launchEditorAndMail(editor, mail);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<NamedLayout> layouts{twoColumns("halves", "Halves", "Editor", "Mail"),
                                         twoColumns("swap", "Swap", "Mail", "Editor")};
  writeDefaults(R"({"enableOverlays": false, "activeLayoutId": "halves", )"
                R"("savedLayouts": {"$json": )" +
                json::dumpStrict(json::encode(layouts)) + "}}");
  start("xcb", trayEnvironment());
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<ScreenInfo> now = X11Screens(x).screens();
  ASSERT_FALSE(now.empty());
  const double primaryTop = now[0].frame.maxY();
  const Rect visible = now[0].visibleFrame;
  const ExpectedFrames halves{{editor->window(0), rootRect(column(visible, 0, 2), primaryTop)},
                              {mail->window(0), rootRect(column(visible, 1, 2), primaryTop)}};
  ASSERT_TRUE(waitFor([&] { return framesAre(*session, halves); }))
      << describeFrames(*session, halves) << program->drainOutput();

  std::optional<FoundWindow> icon = settledTrayIcon();
  ASSERT_TRUE(icon) << "the icon did not dock\n" << program->drainOutput();
  ASSERT_TRUE(session->clickIn(icon->id));
  std::optional<FoundWindow> menu;
  ASSERT_TRUE(waitFor([&] { return (menu = openMenu()).has_value(); }))
      << "no menu opened; " << iconNow() << "\n"
      << program->drainOutput();

  // The other process replaces the file whole, as the program does.
  std::optional<json::Json> stored = json::parse(readDefaults());
  ASSERT_TRUE(stored && stored->is_object() && stored->contains("savedLayouts"));
  json::Json& list = (*stored)["savedLayouts"]["$json"];
  ASSERT_TRUE(list.is_array() && list.size() == 2u) << readDefaults();
  list.erase(1);
  const std::filesystem::path replacement = defaultsFile().string() + ".other";
  std::ofstream(replacement) << json::dumpStrict(*stored);
  std::filesystem::rename(replacement, defaultsFile());

  // "Swap", the second layout row.
  ASSERT_TRUE(session->clickAt(menu->rect.x + 60, menu->rect.y + kFirstLayoutRowMiddle + 22));
  bool refused = false;
  while (auto line = program->readLine(5)) {
    if (*line ==
        "[Tessellon] Layout swap is not among the saved layouts; the layout in force stays.") {
      refused = true;
      break;
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(waitFor([&] { return !framesAre(*session, halves); }, 1.5))
      << describeFrames(*session, halves) << program->drainOutput();
  stored = json::parse(readDefaults());
  ASSERT_TRUE(stored && stored->is_object());
  EXPECT_EQ(stored->value("activeLayoutId", ""), "halves");
  EXPECT_NE(stored->value("lastActiveLayoutId", ""), "swap");
  EXPECT_TRUE(stopsCleanly());
}

// Super is Command: Super+Q typed into the open menu chooses "Quit Tessellon".
TEST_F(StatusMenuE2E, TheQuitRowsKeyEquivalentEndsTheProgram) {
  ASSERT_TRUE(useTrayHost()) << "no tray to dock in";
  writeDefaults(R"({"enableOverlays": false})");
  start("xcb", trayEnvironment());
  ASSERT_FALSE(HasFatalFailure());
  std::optional<FoundWindow> icon = settledTrayIcon();
  ASSERT_TRUE(icon) << "the icon did not dock\n" << program->drainOutput();
  ASSERT_TRUE(session->clickIn(icon->id));
  ASSERT_TRUE(waitFor([&] { return openMenu().has_value(); }))
      << "no menu opened after a click at " << icon->rect.x << "," << icon->rect.y << "; "
      << iconNow() << "\n"
      << program->drainOutput();
  // Without its modifier the letter chooses nothing.
  ASSERT_EQ(session->run({"xdotool", "key", "q"}), 0);
  ASSERT_FALSE(program->waitForExit(1)) << "a plain Q ended the program";
  ASSERT_TRUE(openMenu().has_value());
  ASSERT_EQ(session->run({"xdotool", "key", "super+q"}), 0);
  const auto lines = linesOf(*program, 10);
  const auto status = program->waitForExit(10);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[Tessellon] Terminating app."), lines.end());
}

}  // namespace
}  // namespace tessellon::testing::e2e
