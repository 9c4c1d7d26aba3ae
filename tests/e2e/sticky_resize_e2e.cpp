// Sticky resize on a real X server: a two-slot layout is applied to two test
// clients, one of them is made 150 pixels wider through the window manager
// (a _NET_MOVERESIZE_WINDOW request from another connection, as a pager
// sends it), and its neighbour follows to the exact frames once the final
// snap has run.
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/layout_store.h"
#include "core/tessellon_manager.h"
#include "frames.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "platform/workspace.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_properties.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class StickyResizeE2E : public WindowLayoutE2ETest {
 protected:
  // Pumps for `seconds` of real time.
  void settle(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    waitFor([&] { return std::chrono::steady_clock::now() >= until; }, seconds + 5);
  }
  // The two-slot layout, Editor left and Mail right, applied on `screen` and
  // observed; its display.
  TessellonDisplayDescriptor applyPair(const ScreenInfo& screen) {
    const GridConfig grid = editorAndMailColumns();
    applyLayoutOn(screen, "Pair", grid);
    return screenDisplayDescriptor(screen);
  }
  // Editor and Mail placed by the two-slot layout on the first screen, and
  // what the scenarios check against.
  struct Pair {
    std::unique_ptr<TestClient> editor, mail;
    TessellonDisplayDescriptor display;
    Rect visible;
    double primaryTop = 0, middle = 0;
    // The frames of Editor's window left and Mail's right with the column
    // line at `line`.
    ExpectedFrames at(double line) const {
      const Rect left(visible.minX(), visible.minY(), line - visible.minX(), visible.height());
      const Rect right(line, visible.minY(), visible.maxX() - line, visible.height());
      return ExpectedFrames{{editor->window(0), rootRect(left, primaryTop)},
                            {mail->window(0), rootRect(right, primaryTop)}};
    }
  };
  // Starts both clients and applies the layout; none when either could not
  // start or the screens are not known.
  std::optional<Pair> startPair() {
    Pair pair;
    pair.editor = launchEditor();
    pair.mail = launchMail();
    const std::vector<ScreenInfo> list = screens->screens();
    if (!pair.editor || !pair.mail || list.empty()) return std::nullopt;
    pair.display = applyPair(list[0]);
    const std::optional<Rect> visible = manager->windows().runtimeVisibleFrame(0);
    if (!visible) return std::nullopt;
    pair.visible = *visible;
    pair.primaryTop = list[0].frame.maxY();
    pair.middle = visible->minX() + visible->width() / 2;
    return pair;
  }
  // The pair placed in its slots and the editor's application in front
  // (only the frontmost application's windows drive the lines): where most
  // scenarios start; none when it could not be reached.
  std::optional<Pair> startPairWithTheEditorInFront() {
    std::optional<Pair> pair = startPair();
    if (!pair) return std::nullopt;
    const bool placed = waitFor([&] { return framesAre(*session, pair->at(pair->middle)); });
    EXPECT_TRUE(placed) << describeFrames(*session, pair->at(pair->middle));
    if (!placed || !bringForward(*pair->editor)) return std::nullopt;
    return pair;
  }
  // The column lines of `display`; none when it has none.
  std::vector<double> linesOf(const TessellonDisplayDescriptor& display) {
    const auto& lines = manager->windows().runtimeContexts().dividerXByDisplayID;
    auto it = lines.find(display.id);
    return it == lines.end() ? std::vector<double>{} : it->second;
  }
  // A pager asks the window manager to make the editor 150 pixels wider: the
  // line and the mail follow, and both stay so after the final snap (0.12 s
  // after the sync).
  void expectAWiderEditorMovesTheLine(const Pair& pair) {
    askWindowManager(pair.editor->window(0), 150);
    const double moved = pair.middle + 150;
    EXPECT_TRUE(waitFor([&] { return framesAre(*session, pair.at(moved)); }))
        << describeFrames(*session, pair.at(moved));
    EXPECT_EQ(linesOf(pair.display), (std::vector<double>{moved}));
    settle(0.5);
    EXPECT_TRUE(framesAre(*session, pair.at(moved))) << describeFrames(*session, pair.at(moved));
  }
  // Asks the window manager to make the client's window full screen, or to
  // end it, and waits until it has.
  bool setFullScreen(const TestClient& client, bool on) {
    askState(client.window(0), "_NET_WM_STATE_FULLSCREEN", on);
    return waitFor([&] {
             return session->hasState(client.window(0), "_NET_WM_STATE_FULLSCREEN") == on;
           }) &&
           waitForQuiet(0.5);
  }
  // Holds the left button at (x, y), moves it `dx` to the right in `steps`
  // equal steps, pumping `pause` seconds after each, and lets go: a user's
  // drag through the window manager, which holds its grab meanwhile.
  void dragRight(int x, int y, int dx, int steps, double pause) {
    auto xdotool = [&](const std::vector<std::string>& args) {
      std::vector<std::string> argv{"xdotool"};
      argv.insert(argv.end(), args.begin(), args.end());
      return session->run(argv);
    };
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    pumpFor(0.2);
    xdotool({"mousedown", "1"});
    pumpFor(pause);
    for (int i = 1; i <= steps; ++i) {
      xdotool({"mousemove", std::to_string(x + dx * i / steps), std::to_string(y)});
      pumpFor(pause);
    }
    xdotool({"mouseup", "1"});
  }
  // The pair placed, the editor in front, and its right edge dragged `dx` pixels
  // right: the line, the editor and the mail end where the pointer let go, and no
  // minimum size was learned from a frame the drag passed through.
  void expectTheDragEndsAtThePointer(int dx, int steps, double pause) {
    suite->set("enableOverlays", false);
    std::optional<Pair> started = startPairWithTheEditorInFront();
    ASSERT_TRUE(started);
    const Pair& pair = *started;
    const XRect outer = *session->outerFrame(pair.editor->window(0));
    const int x = outer.x + outer.width - 1;  // the frame's right border
    dragRight(x, outer.y + outer.height / 2, dx, steps, pause);
    pumpFor(1.0);
    ASSERT_TRUE(waitForQuiet(0.5));
    const double line = x + dx + 1;
    EXPECT_TRUE(framesAre(*session, pair.at(line))) << describeFrames(*session, pair.at(line));
    EXPECT_EQ(linesOf(pair.display), (std::vector<double>{line}));
    EXPECT_EQ(manager->windows().motion().observedMinimumWindowSizes.count("editor"), 0u);
  }
  // A pager asks the window manager to make `window` `dwidth` pixels wider
  // (a _NET_MOVERESIZE_WINDOW request of position and size). The pager's
  // connection closes on return: the round trip first makes sure the server
  // has taken the request, as it drops what a client that hung up had still
  // unread.
  void askWindowManager(uint32_t window, int dwidth) {
    const XRect outer = *session->outerFrame(window);
    const std::vector<uint32_t> extents =
        session->cardinals(window, "_NET_FRAME_EXTENTS").value_or(std::vector<uint32_t>{});
    const int left = extents.size() == 4 ? static_cast<int>(extents[0]) : 0;
    const int right = extents.size() == 4 ? static_cast<int>(extents[1]) : 0;
    const int top = extents.size() == 4 ? static_cast<int>(extents[2]) : 0;
    const int bottom = extents.size() == 4 ? static_cast<int>(extents[3]) : 0;
    std::shared_ptr<X11Connection> pager = connect();
    const uint32_t flags = XCB_GRAVITY_NORTH_WEST | (1u << 8) | (1u << 9) | (1u << 10) |
                           (1u << 11) | (kSourcePager << 12);
    sendToRoot(*pager, window, pager->atom("_NET_MOVERESIZE_WINDOW"), flags,
               static_cast<uint32_t>(outer.x), static_cast<uint32_t>(outer.y),
               static_cast<uint32_t>(outer.width - left - right + dwidth),
               static_cast<uint32_t>(outer.height - top - bottom));
    syncConnection(pager->xcb());
  }
};

TEST_F(StickyResizeE2E, ANeighbourFollowsAWindowResizedThroughTheWindowManager) {
  suite->set("enableOverlays", false);
  std::optional<Pair> pair = startPair();
  ASSERT_TRUE(pair);
  ASSERT_EQ(manager->windows().managed().observers.size(), 2u);
  ASSERT_TRUE(waitFor([&] { return framesAre(*session, pair->at(pair->middle)); }))
      << describeFrames(*session, pair->at(pair->middle));

  // Only the frontmost application's windows drive the neighbours.
  ASSERT_TRUE(bringForward(*pair->editor));

  expectAWiderEditorMovesTheLine(*pair);
}

TEST_F(StickyResizeE2E, AWindowGoingFullScreenAndBackMovesNoLine) {
  suite->set("enableOverlays", false);
  std::optional<Pair> pair = startPairWithTheEditorInFront();
  ASSERT_TRUE(pair);
  const ExpectedFrames placed = pair->at(pair->middle);
  const std::vector<double> before = linesOf(pair->display);

  // The editor's window fills its monitor, then leaves full screen: the
  // line and the neighbour stay where they were.
  ASSERT_TRUE(setFullScreen(*pair->editor, true));
  settle(0.5);
  const ExpectedFrames mailPlaced{placed.back()};
  EXPECT_TRUE(framesAre(*session, mailPlaced)) << describeFrames(*session, mailPlaced);
  ASSERT_TRUE(setFullScreen(*pair->editor, false));
  settle(0.5);
  EXPECT_TRUE(waitFor([&] { return framesAre(*session, placed); }, 3))
      << describeFrames(*session, placed);
  EXPECT_EQ(linesOf(pair->display), before);
}

// A window that leaves full screen while another application is in front
// goes back into its slot then; the next resize of it by the user moves the
// line (it is not taken for the window manager's restore and undone).
TEST_F(StickyResizeE2E, AWindowLeavingFullScreenBehindAnotherStillDrivesItsLines) {
  suite->set("enableOverlays", false);
  std::optional<Pair> pair = startPairWithTheEditorInFront();
  ASSERT_TRUE(pair);
  ASSERT_TRUE(setFullScreen(*pair->editor, true));
  // The user turns to the mail; the editor leaves full screen behind it.
  ASSERT_TRUE(bringForward(*pair->mail));
  ASSERT_TRUE(setFullScreen(*pair->editor, false));
  EXPECT_TRUE(waitFor([&] { return framesAre(*session, pair->at(pair->middle)); }, 3))
      << describeFrames(*session, pair->at(pair->middle));

  ASSERT_TRUE(bringForward(*pair->editor));
  expectAWiderEditorMovesTheLine(*pair);
}

// A window the user maximized, put back into its slot by a layout key (the
// write unmaximizes it), is in no window manager's state any more: the next
// resize of it by the user moves the line (it is not taken for the window
// manager's restore and undone).
TEST_F(StickyResizeE2E, AWindowMaximizedThenPlacedByALayoutKeyStillDrivesItsLines) {
  suite->set("enableOverlays", false);
  std::optional<Pair> pair = startPairWithTheEditorInFront();
  ASSERT_TRUE(pair);
  const uint32_t editor = pair->editor->window(0);
  askState(editor, "_NET_WM_STATE_MAXIMIZED_VERT", true, "_NET_WM_STATE_MAXIMIZED_HORZ");
  ASSERT_TRUE(waitFor([&] { return session->hasState(editor, "_NET_WM_STATE_MAXIMIZED_VERT"); }));
  settle(1.0);

  storeEditorAndMailPair(screens->screens()[0]);
  ASSERT_TRUE(chooseLayoutAndSettle("pair", editor));
  ASSERT_TRUE(waitFor([&] { return framesAre(*session, pair->at(pair->middle)); }))
      << describeFrames(*session, pair->at(pair->middle));
  EXPECT_FALSE(session->hasState(editor, "_NET_WM_STATE_MAXIMIZED_VERT"));

  ASSERT_TRUE(bringForward(*pair->editor));
  expectAWiderEditorMovesTheLine(*pair);
}

TEST_F(StickyResizeE2E, MovingAWindowThatCannotFillItsSlotMovesNoLine) {
  suite->set("enableOverlays", false);
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  // The editor is wider at least than its half of the screen, so it never
  // takes its slot's exact size.
  const int wide = static_cast<int>(list[0].frame.width() / 2) + 100;
  auto editor = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--size", std::to_string(wide) + "x200",
                 "--min", std::to_string(wide) + "x100", "--pos", "40,40"});
  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,Mail", "--size", "350x250", "--pos", "600,120"});
  ASSERT_TRUE(editor && mail);
  const TessellonDisplayDescriptor display = applyPair(list[0]);
  WindowLayout& windows = manager->windows();
  ASSERT_EQ(windows.managed().observers.size(), 2u);
  ASSERT_TRUE(settlePlacements());  // Mail's frame read below is its slot's
  ASSERT_TRUE(bringForward(*editor));
  const auto linesNow = [&] { return linesOf(display); };
  const std::vector<double> before = linesNow();
  const std::optional<XRect> mailBefore = session->outerFrame(mail->window(0));
  ASSERT_TRUE(mailBefore);

  // The editor is moved 150 pixels right without resizing it (a configure
  // request of its position, as a client or a tool sends it).
  const XRect editorBefore = *session->outerFrame(editor->window(0));
  const std::optional<XRect> client = session->rootRect(editor->window(0));
  ASSERT_TRUE(client);
  ASSERT_EQ(session->run({"xdotool", "windowmove", std::to_string(editor->window(0)),
                          std::to_string(client->x + 150), std::to_string(client->y)}),
            0);
  ASSERT_TRUE(waitFor([&] {
    auto now = session->outerFrame(editor->window(0));
    return now && now->x != editorBefore.x;
  }));
  settle(0.5);
  EXPECT_EQ(linesNow(), before);
  const std::optional<XRect> mailAfter = session->outerFrame(mail->window(0));
  ASSERT_TRUE(mailAfter);
  EXPECT_EQ(mailAfter->x, mailBefore->x);
  EXPECT_EQ(mailAfter->width, mailBefore->width);
}

// Real drags of the editor's right edge (skipped under fluxbox, whose frame
// border moves the window; it resizes only by the grips of its handle). A
// user who stops for a moment with the button held, then drags on: the final
// snap must not write the window under the window manager's grab.
TEST_F(StickyResizeE2E, ARealDragWithPausesEndsAtThePointer) {
  TESSELLON_E2E_SKIP_UNDER("fluxbox", "its frame border moves the window");
  expectTheDragEndsAtThePointer(90, 3, 0.15);
}

// A quick drag: the window manager applies its last step as the button comes
// up, right after our writes of the neighbour.
TEST_F(StickyResizeE2E, AQuickRealDragEndsAtThePointer) {
  TESSELLON_E2E_SKIP_UNDER("fluxbox", "its frame border moves the window");
  expectTheDragEndsAtThePointer(150, 10, 0.005);
}

// Three columns, the mail's slot two of them wide: the line between them
// bounds no window. The editor made wider through the window manager, past
// that line, takes its border with it: the border stops only at a line some
// window meets, not 100 pixels short of the unused one.
TEST_F(StickyResizeE2E, AWindowWidenedPastALineNoWindowMeetsTakesItsBorderAlong) {
  suite->set("enableOverlays", false);
  Pair pair;
  pair.editor = launchEditor();
  pair.mail = launchMail();
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_TRUE(pair.editor && pair.mail && !list.empty());
  GridConfig grid{3, 1, {}};
  grid.slots = {WindowSlot(0, "Editor", 0, 1, 0, 1), WindowSlot(1, "Mail", 1, 2, 0, 1)};
  applyLayoutOn(list[0], "Wide mail", grid);
  pair.display = screenDisplayDescriptor(list[0]);
  const std::optional<Rect> visible = manager->windows().runtimeVisibleFrame(0);
  ASSERT_TRUE(visible);
  pair.visible = *visible;
  pair.primaryTop = list[0].frame.maxY();
  const double third = std::round(visible->minX() + visible->width() / 3);
  const double unused = visible->minX() + visible->width() * 2 / 3;
  ASSERT_TRUE(waitFor([&] { return framesAre(*session, pair.at(third)); }))
      << describeFrames(*session, pair.at(third));
  ASSERT_TRUE(bringForward(*pair.editor));

  const int wider = static_cast<int>(unused - third) + 50;
  askWindowManager(pair.editor->window(0), wider);
  const double moved = third + wider;
  EXPECT_TRUE(waitFor([&] { return framesAre(*session, pair.at(moved)); }))
      << describeFrames(*session, pair.at(moved));
  settle(0.5);
  EXPECT_TRUE(framesAre(*session, pair.at(moved))) << describeFrames(*session, pair.at(moved));
  ASSERT_EQ(linesOf(pair.display).size(), 2u);
  EXPECT_EQ(linesOf(pair.display)[0], moved);
}

}  // namespace
}  // namespace tessellon::testing::e2e
