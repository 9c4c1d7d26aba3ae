// Managed windows whose window-manager state changes on a real X server: a
// window shaded through the window manager (a _NET_WM_STATE request from
// another connection, as a pager sends it) while a layout places it, what
// counts as minimized while it is shaded, and a window the user maximizes.
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "core/tessellon_manager.h"
#include "frames.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_properties.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/minimum_window_sizes.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class WindowStatesE2E : public WindowLayoutE2ETest {
 protected:
  // A one-column grid of two rows, `top` above `bottom`.
  static GridConfig rows(const std::string& top, const std::string& bottom) {
    GridConfig grid{1, 2, {}};
    grid.slots = {WindowSlot(0, top, 0, 1, 0, 1), WindowSlot(1, bottom, 0, 1, 1, 1)};
    return grid;
  }
};

// The layout changes while the editor is shaded: it goes to its new slot once
// unshaded, and unshading works (fluxbox leaves a window it was asked to move
// or resize while shaded shaded for good).
TEST_F(WindowStatesE2E, AWindowPlacedWhileShadedUnshadesIntoItsSlot) {
  suite->set("enableOverlays", false);
  auto editor = launchEditor();
  auto mail = launchMail();
  ASSERT_TRUE(editor && mail);
  const uint32_t shaded = editor->window(0);
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  WindowLayout& windows = applyLayoutOn(list[0], "Editor above", rows("Editor", "Mail"));
  const Rect visible = *windows.runtimeVisibleFrame(0);
  const double primaryTop = list[0].frame.maxY();
  const double half = visible.height() / 2;
  const Rect upper(visible.minX(), visible.minY() + half, visible.width(), half);
  const Rect lower(visible.minX(), visible.minY(), visible.width(), half);
  const ExpectedFrames placed{{shaded, rootRect(upper, primaryTop)},
                              {mail->window(0), rootRect(lower, primaryTop)}};
  ASSERT_TRUE(waitFor([&] { return framesAre(*session, placed); }))
      << describeFrames(*session, placed);
  // The placement's correction is done before the window is shaded.
  ASSERT_TRUE(waitForQuiet(1.0));

  askState(shaded, "_NET_WM_STATE_SHADED", true);
  ASSERT_TRUE(waitFor([&] { return session->hasState(shaded, "_NET_WM_STATE_SHADED"); }));
  ASSERT_TRUE(waitForQuiet(0.5));

  // The editor's slot is now the lower one.
  applyLayoutOn(list[0], "Editor below", rows("Mail", "Editor"));
  ASSERT_TRUE(waitForQuiet(0.5));

  askState(shaded, "_NET_WM_STATE_SHADED", false);
  EXPECT_TRUE(waitFor([&] { return !session->hasState(shaded, "_NET_WM_STATE_SHADED"); }, 5));
  const ExpectedFrames swapped{{shaded, rootRect(lower, primaryTop)},
                               {mail->window(0), rootRect(upper, primaryTop)}};
  EXPECT_TRUE(waitFor([&] { return framesAre(*session, swapped); }, 5))
      << describeFrames(*session, swapped);
  // Nothing was learned of the editor's size meanwhile.
  EXPECT_FALSE(suite->object(kObservedMinimumWindowSizesKey));
}

// metacity marks a shaded window hidden and Iconic, as it marks a minimized
// one, though its title bar still shows: a shaded window is not minimized.
// Minimized while shaded (its frame unmapped) it is, until it is restored.
TEST_F(WindowStatesE2E, AShadedWindowIsNotMinimizedUntilItIs) {
  auto editor = launchEditor();
  ASSERT_TRUE(editor);
  const uint32_t w = editor->window(0);
  const uint32_t frame = session->topLevelOf(w);
  ASSERT_NE(frame, w);
  askState(w, "_NET_WM_STATE_SHADED", true);
  ASSERT_TRUE(waitFor([&] { return session->hasState(w, "_NET_WM_STATE_SHADED"); }));
  ASSERT_TRUE(session->waitForWindowManager([&] { pump(); }));
  ASSERT_TRUE(waitForQuiet(0.3));
  EXPECT_TRUE(session->isMapped(frame));
  EXPECT_FALSE(desktop->isMinimized(w));

  desktop->minimize(w);
  x->flush();
  const std::string wm = windowManagerName();
  if (wm == "openbox" || wm == "icewm") {
    // They minimize no shaded window.
    ASSERT_TRUE(session->waitForWindowManager([&] { pump(); }));
    ASSERT_TRUE(waitForQuiet(0.5));
    EXPECT_TRUE(session->isMapped(frame));
    EXPECT_FALSE(desktop->isMinimized(w));
    return;
  }
  ASSERT_TRUE(waitFor([&] { return !session->isMapped(frame); }, 5));
  EXPECT_TRUE(waitFor([&] { return desktop->isMinimized(w); }, 5));
  desktop->deminimize(w);
  x->flush();
  EXPECT_TRUE(waitFor([&] { return session->isMapped(session->topLevelOf(w)); }, 5));
  EXPECT_TRUE(waitFor([&] { return !desktop->isMinimized(w); }, 5));
  EXPECT_TRUE(session->hasState(w, "_NET_WM_STATE_SHADED"));
}

// The user maximizes a window of the layout through the window manager, fully
// or one way only: it is the window manager's state, not a resize by the
// window's edges. The grid lines and the neighbours stay, the window stays
// maximized, and once the user unmaximizes it every window is in its slot.
TEST_F(WindowStatesE2E, AMaximizedWindowMovesNoLineAndComesBackToItsSlot) {
  suite->set("enableOverlays", false);
  auto editor = launchEditor();
  auto mail = launchMail();
  auto notes = launchTracked(*desktop, {"--window", "--class", "notes,Notes", "--title", "Notes",
                                        "--size", "300x200", "--pos", "200,500"});
  ASSERT_TRUE(editor && mail && notes);
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  // Editor top left, Notes below it, Mail the whole right column: a column
  // line and a row line both lie on the editor's edges.
  GridConfig grid{2, 2, {}};
  grid.slots = {WindowSlot(0, "Editor", 0, 1, 0, 1), WindowSlot(1, "Notes", 0, 1, 1, 1),
                WindowSlot(2, "Mail", 1, 1, 0, 2)};
  WindowLayout& windows = applyLayoutOn(list[0], "Three", grid);
  const Rect visible = *windows.runtimeVisibleFrame(0);
  const double primaryTop = list[0].frame.maxY();
  const double w = visible.width() / 2, h = visible.height() / 2;
  const uint32_t maximized = editor->window(0);
  const ExpectedFrames placed{
      {maximized, rootRect(Rect(visible.minX(), visible.minY() + h, w, h), primaryTop)},
      {notes->window(0), rootRect(Rect(visible.minX(), visible.minY(), w, h), primaryTop)},
      {mail->window(0), rootRect(Rect(visible.minX() + w, visible.minY(), w, 2 * h), primaryTop)}};
  ASSERT_TRUE(waitFor([&] { return framesAre(*session, placed); }))
      << describeFrames(*session, placed);
  ASSERT_TRUE(waitForQuiet(0.5));
  ASSERT_TRUE(bringForward(*editor));
  const RuntimeDisplayContexts& runtime = windows.runtimeContexts();
  const auto xs = runtime.dividerXByDisplayID, ys = runtime.dividerYByDisplayID;
  const ExpectedFrames neighbours{placed[1], placed[2]};

  struct Case {
    const char* name;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"both ways", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"},
      {"horizontally", "_NET_WM_STATE_MAXIMIZED_HORZ", nullptr},
      {"vertically", "_NET_WM_STATE_MAXIMIZED_VERT", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    askState(maximized, c.first, true, c.second);
    ASSERT_TRUE(waitFor([&] { return session->hasState(maximized, c.first); }));
    pumpFor(1.0);
    EXPECT_TRUE(session->hasState(maximized, c.first));
    EXPECT_TRUE(framesAre(*session, neighbours)) << describeFrames(*session, neighbours);
    EXPECT_EQ(runtime.dividerXByDisplayID, xs);
    EXPECT_EQ(runtime.dividerYByDisplayID, ys);

    askState(maximized, c.first, false, c.second);
    EXPECT_TRUE(waitFor([&] { return framesAre(*session, placed); }, 5))
        << describeFrames(*session, placed);
    pumpFor(1.0);
    EXPECT_TRUE(framesAre(*session, placed)) << describeFrames(*session, placed);
    EXPECT_EQ(runtime.dividerXByDisplayID, xs);
    EXPECT_EQ(runtime.dividerYByDisplayID, ys);
  }
  EXPECT_FALSE(suite->object(kObservedMinimumWindowSizesKey));
}

}  // namespace
}  // namespace tessellon::testing::e2e
