// Slot expansion on a real X server: a client placed in its slot grows over
// the display's visible frame through the expansion transition's steps and
// returns to exactly its slot rectangle when contracted.
#include <optional>
#include <vector>

#include "base/json.h"
#include "core/layout_store.h"
#include "core/tessellon_manager.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "support/frames.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class SlotExpansionE2E : public WindowLayoutE2ETest {};

TEST_F(SlotExpansionE2E, AnExpandedClientFillsTheDisplayAndReturnsToItsExactSlot) {
  auto editor = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--size", "400x300", "--pos", "300,200"});
  ASSERT_TRUE(editor);
  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  const double top = list[0].frame.maxY();

  // The transition animates only under the standard settings (in the test's
  // temporary home), so the layout is stored there.
  ScopedSettingsDomain standard(UserDefaults::standard());
  UserDefaults::standard()->set("enableOverlays", false);
  const GridConfig grid = [] {
    GridConfig g{2, 1, {}};
    g.slots = {WindowSlot(0, "Editor", 0, 1, 0, 1), WindowSlot(1, "None", 1, 1, 0, 1)};
    return g;
  }();
  const TessellonDisplayDescriptor display = activateLayoutOn(list[0], "Editor", grid);

  WindowLayout& windows = manager->windows();
  windows.prepareRuntimeDisplayContexts();
  windows.resolveManagedWindows();
  windows.snapLayoutToScreen();
  const std::optional<Rect> visible = windows.runtimeVisibleFrame(0);
  ASSERT_TRUE(visible);
  const Rect slot{visible->minX(), visible->minY(), visible->width() / 2, visible->height()};
  const ExpectedFrames rest{{editor->window(0), rootRect(slot, top)}};
  ASSERT_TRUE(waitFor([&] { return framesAre(*session, rest); })) << describeFrames(*session, rest);

  windows.expandSlotWindow(0);
  EXPECT_TRUE(windows.isSlotExpanded(0));
  EXPECT_TRUE(windows.motion().isAnimatingWindowExpansion);  // the later steps are scheduled
  const ExpectedFrames expanded{{editor->window(0), rootRect(*visible, top)}};
  EXPECT_TRUE(waitFor([&] {
    return !windows.motion().isAnimatingWindowExpansion && framesAre(*session, expanded);
  })) << describeFrames(*session, expanded);

  windows.contractSlotWindow(0);
  EXPECT_FALSE(windows.isSlotExpanded(0));
  EXPECT_TRUE(waitFor([&] {
    return !windows.motion().isAnimatingWindowExpansion && framesAre(*session, rest);
  })) << describeFrames(*session, rest);
}

}  // namespace
}  // namespace tessellon::testing::e2e
