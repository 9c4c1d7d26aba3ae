// Slot expansion on a real X server: a client placed in its slot grows over
// the display's visible frame through the expansion transition's steps and
// returns to exactly its slot rectangle when contracted, also when the
// expansion is switched off while it is on its way back.
#include <optional>
#include <vector>

#include "app/shell.h"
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

class SlotExpansionE2E : public WindowLayoutE2ETest {
 protected:
  // Editor's client placed in the left half of the first monitor, under the
  // standard settings (in the test's temporary home), where the transition
  // animates; the bars off. Sets `rest` and `expanded`.
  void placeEditor() {
    editor = launchTracked(*desktop, {"--window", "--class", "editor,Editor", "--size", "400x300",
                                      "--pos", "300,200"});
    ASSERT_TRUE(editor);
    const std::vector<ScreenInfo> list = screens->screens();
    ASSERT_FALSE(list.empty());
    const double top = list[0].frame.maxY();
    standard.emplace(UserDefaults::standard());
    UserDefaults::standard()->set("enableOverlays", false);
    const GridConfig grid = [] {
      GridConfig g{2, 1, {}};
      g.slots = {WindowSlot(0, "Editor", 0, 1, 0, 1), WindowSlot(1, "None", 1, 1, 0, 1)};
      return g;
    }();
    activateLayoutOn(list[0], "Editor", grid);

    WindowLayout& windows = manager->windows();
    windows.prepareRuntimeDisplayContexts();
    windows.resolveManagedWindows();
    windows.snapLayoutToScreen();
    const std::optional<Rect> visible = windows.runtimeVisibleFrame(0);
    ASSERT_TRUE(visible);
    const Rect slot{visible->minX(), visible->minY(), visible->width() / 2, visible->height()};
    rest = {{editor->window(0), rootRect(slot, top)}};
    expanded = {{editor->window(0), rootRect(*visible, top)}};
    ASSERT_TRUE(waitFor([&] { return framesAre(*session, rest); }))
        << describeFrames(*session, rest);
  }

  // The standard settings are put back before the manager goes.
  void TearDown() override {
    standard.reset();
    WindowLayoutE2ETest::TearDown();
  }

  std::unique_ptr<TestClient> editor;
  std::optional<ScopedSettingsDomain> standard;
  ExpectedFrames rest, expanded;
};

TEST_F(SlotExpansionE2E, AnExpandedClientFillsTheDisplayAndReturnsToItsExactSlot) {
  placeEditor();
  ASSERT_FALSE(HasFatalFailure());
  WindowLayout& windows = manager->windows();
  windows.expandSlotWindow(0);
  EXPECT_TRUE(windows.isSlotExpanded(0));
  EXPECT_TRUE(windows.motion().isAnimatingWindowExpansion);  // the later steps are scheduled
  EXPECT_TRUE(waitFor([&] {
    return !windows.motion().isAnimatingWindowExpansion && framesAre(*session, expanded);
  })) << describeFrames(*session, expanded);

  windows.contractSlotWindow(0);
  EXPECT_FALSE(windows.isSlotExpanded(0));
  EXPECT_TRUE(waitFor([&] {
    return !windows.motion().isAnimatingWindowExpansion && framesAre(*session, rest);
  })) << describeFrames(*session, rest);
}

TEST_F(SlotExpansionE2E, SwitchedOffDuringTheContractionTheClientIsBackInItsSlotAtOnce) {
  placeEditor();
  ASSERT_FALSE(HasFatalFailure());
  WindowLayout& windows = manager->windows();
  windows.expandSlotWindow(0);
  ASSERT_TRUE(waitFor([&] {
    return !windows.motion().isAnimatingWindowExpansion && framesAre(*session, expanded);
  })) << describeFrames(*session, expanded);

  // The first step of the way back is written in the call; the switch goes
  // off before the next one.
  windows.contractSlotWindow(0);
  ASSERT_TRUE(windows.motion().isAnimatingWindowExpansion);
  manager->shell().setWindowExpandEnabled(false);
  EXPECT_FALSE(windows.motion().isAnimatingWindowExpansion);
  EXPECT_TRUE(waitFor([&] { return framesAre(*session, rest); })) << describeFrames(*session, rest);
  EXPECT_TRUE(waitForQuiet(0.5));
  EXPECT_TRUE(framesAre(*session, rest)) << describeFrames(*session, rest);
}

}  // namespace
}  // namespace tessellon::testing::e2e
