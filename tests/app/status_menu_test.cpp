// The status menu's rows, rebuilt on every opening, and its delegate:
// highlighting with the delayed tooltip, closing and the reopen that keeps
// the menu open after a command.
#include <gtest/gtest.h>

#include "app/feature_toggle_row.h"
#include "app/menu_tooltip.h"
#include "app/status_menu_fixture.h"
#include "base/bundle_info.h"
#include "navigator/navigator.h"

namespace tessellon::testing {
namespace {

using namespace keys;

// SetUp stores the state but makes no buildMenu() call, so each test can still change layouts,
// grid or switches and must then build or open the menu itself before reading rows.
class StatusMenuRowsTest : public StatusMenuTest {
 protected:
  // Two layouts, the second with "&" in its name; a shortcut for the first;
  // three slots: a running application, an empty slot and a name that
  // differs from the running application's only in case.
  void SetUp() override {
    // Must come first: the base creates the menu and the status item and hands both to the shell
    // that the following lines use.
    StatusMenuTest::SetUp();
    saveLayouts({NamedLayout("work", "Work", gridNaming({"Editor"})),
                 NamedLayout("rnd", "R&D", gridNaming({"Mail"}))});
    // Shortcuts are keyed by layout id, not title. This one appears as "key opt+1" on the Work row
    // and leaves R&D without a key.
    shell().saveLayoutShortcuts({{"work", LayoutShortcut{kVK_ANSI_1, kOption, "1"}}});
    // Slot positions count from zero and the row titles from one: Safari at index 0, column 0, row
    // 1 becomes "Slot 1 [C:1 R:2]", and finder at index 2, column 2, row 0 becomes "Slot 3 [C:3
    // R:1]".
    GridConfig grid{3, 2, {}};
    grid.slots = {WindowSlot(0, "Safari", 0, 1, 1, 1), WindowSlot(1, "None", 1, 1, 0, 1),
                  WindowSlot(2, "finder", 2, 1, 0, 1)};
    manager->windows().setActiveConfig(grid);
    launchWithIcon("Safari", safariIcon);
    // Its icon would show in a slot of that exact name; the slot's "finder" differs in case.
    launchWithIcon("Finder", PixelImage::filled(16, 16, 0xff808080));
  }
  // Launches a simulated application and gives it a window; passing std::nullopt as the icon
  // leaves it running without one.
  int32_t launchWithIcon(const std::string& name, std::optional<PixelImage> icon) {
    SimAppSpec spec;
    spec.name = name;
    spec.icon = std::move(icon);
    // Running, as on X11, while it shows a window.
    const int32_t pid = sim->launchApplication(spec);
    sim->openWindow(pid, SimWindowSpec{});
    return pid;
  }
  // Deliberately larger than the 16 the row reports as its image size, so a test can tell that the
  // row keeps the application's pixels unscaled.
  const PixelImage safariIcon = PixelImage::filled(32, 32, 0xff2060c0);
};

// Tints as describeMenu() prints them, red, green, blue and alpha with two decimals. Grey marks a
// layout that is not active or a switch that is off, yellow the active layout or a switch that is
// on.
const std::string kGrey = "0.50,0.50,0.50,1.00";
const std::string kYellow = "0.98,0.76,0.16,1.00";

// Built from bundle_info so that the expected rows stay right when the version or build number
// changes. The row has no action, hence "disabled" straight after the title.
std::string versionLine() {
  return "Tessellon " + bundle_info::shortVersion() + " (" + bundle_info::buildNumber() +
         ") | disabled";
}

// Compares the whole menu as text, so a missing, extra or moved row fails as surely as a wrong
// field. Only R&D, made active before the build, gets the yellow record.circle; No Layout and Work
// keep the grey circle.
TEST_F(StatusMenuRowsTest, RowsAreTheCommandsLayoutsSlotsAndSwitchesInOrder) {
  manager->layouts().setActiveLayoutId("rnd");
  shell().buildMenu();
  const std::vector<std::string> expected{
      "Layout Designer | openLayoutDesigner | key cmd+, | symbol square.grid.3x3.fill template",
      "---",
      "No Layout | menuSwitchLayout: | symbol circle tint " + kGrey +
          " | object __tessellon_no_layout__",
      "Work | menuSwitchLayout: | key opt+1 | symbol circle tint " + kGrey + " | object work",
      "R&D | menuSwitchLayout: | symbol record.circle tint " + kYellow + " | object rnd",
      "---",
      "Slot 1 [C:1 R:2]: Safari | app icon Safari size 16 | disabled",
      "Slot 2 [C:2 R:1]: None | symbol square.dashed template | disabled",
      "Slot 3 [C:3 R:1]: finder | disabled",
      "---",
      "Navigator | showLayoutNavigator | symbol rectangle.3.group",
      "Previous App Window | menuSelectPreviousAppWindow: | symbol chevron.left",
      "Next App Window | menuSelectNextAppWindow: | symbol chevron.right",
      "---",
      "Sticky Windows | toggleSync: | icon magnet tint " + kYellow + " size 16 | switch on",
      "Layout Memory | toggleLayoutMemory: | icon brain tint " + kGrey + " size 16 | switch off",
      "Anchor Apps | toggleAnchorApps: | icon anchor tint " + kYellow + " size 16 | switch on",
      "Refresh Layout | menuTriggerSnapGrid: | key opt+cmd+return | symbol arrow.clockwise "
      "template",
      "---",
      versionLine(),
      "Quit Tessellon | quitApp | key cmd+q | symbol power template",
  };
  EXPECT_EQ(describeMenu(*menu), expected);
}

TEST_F(StatusMenuRowsTest, ASlotRowShowsItsApplicationsIconOnlyWhenThatApplicationHasOne) {
  shell().buildMenu();
  const auto safari = row("Slot 1 [C:1 R:2]: Safari");
  // row() only records a failure for an unknown title and returns null, so this assertion has to
  // stop the test before the image is dereferenced.
  ASSERT_TRUE(safari && safari->image);
  EXPECT_EQ(safari->image->source, MenuImage::Source::application);
  EXPECT_EQ(safari->image->size, 16);
  EXPECT_EQ(safari->image->pixels, safariIcon);
  EXPECT_FALSE(row("Slot 3 [C:3 R:1]: finder")->image);

  // Running under the exact name, but without an icon, or with one that
  // holds no picture: no size, or fewer pixels than its size.
  const std::pair<std::string, std::optional<PixelImage>> iconless[] = {
      {"Notes", std::nullopt},
      {"Blank", PixelImage{}},
      {"Torn", PixelImage{4, 4, {0xff000000}}},
  };
  // Each pass replaces the grid with a single slot named after the application just launched, so
  // the names match exactly and only the icon can decide the result. Torn claims 4 x 4, which
  // needs 16 pixels, but holds one.
  for (const auto& [name, icon] : iconless) {
    launchWithIcon(name, icon);
    GridConfig grid{1, 1, {}};
    grid.slots = {WindowSlot(0, name, 0, 1, 0, 1)};
    manager->windows().setActiveConfig(grid);
    shell().buildMenu();
    EXPECT_FALSE(row("Slot 1 [C:1 R:1]: " + name)->image) << name;
  }
}

TEST_F(StatusMenuRowsTest, TooltipsBelongToTheirRowsOnly) {
  shell().buildMenu();
  const auto& tips = shell().menu().menuItemTooltips;
  std::map<std::string, std::string> byTitle;
  // The map is keyed by item address, so titles are recovered by walking the menu. Rows without an
  // entry stay out of byTitle, and the comparison therefore also proves that no other row has a
  // tooltip.
  for (const auto& item : menu->items())
    if (auto tip = tips.find(item.get()); tip != tips.end()) byTitle[item->title] = tip->second;
  const std::map<std::string, std::string> expected{
      {"Layout Designer",
       "Open the Layout Designer window to customize grid sizes, app slots, and layouts."},
      {"Navigator", "Preview layouts and windows before applying them."},
      {"Sticky Windows",
       "Keeps grid windows glued together. Dragging or focusing any window automatically moves "
       "and brings the others with it."},
      {"Layout Memory",
       "Remembers custom window resizing/divider adjustments for each layout. Toggling off "
       "resets to equal proportions."},
      {"Anchor Apps",
       "Brings all participating apps in a layout forward together whenever any one of them is "
       "focused."},
      {"Refresh Layout",
       "Instantly snap all layout windows back to their designated positions on the screen."},
      {"Quit Tessellon", "Quit the Tessellon utility."},
  };
  EXPECT_EQ(byTitle, expected);
  // A rebuild starts the map afresh: no entry outlives its item.
  shell().buildMenu();
  // The walk above cannot see entries whose item has left the menu, but the size can: seven are
  // expected, where leftovers from the first build would add to that.
  EXPECT_EQ(tips.size(), expected.size());
}

TEST_F(StatusMenuRowsTest, NoLayoutAndShortcutsSwitchedOffMarkOnlyNoLayoutAndShowNoKeys) {
  manager->layouts().setActiveLayoutId(tessellonNoLayoutID);
  shell().setLayoutShortcutsEnabled(false);
  shell().setLayoutNavigatorEnabled(false);
  shell().buildMenu();
  EXPECT_EQ(describeMenuItem(*row("No Layout")),
            "No Layout | menuSwitchLayout: | symbol record.circle tint " + kYellow +
                " | object __tessellon_no_layout__");
  // The shortcut saved in SetUp is still stored; with shortcuts switched off the row merely loses
  // its "key opt+1" part.
  EXPECT_EQ(describeMenuItem(*row("Work")),
            "Work | menuSwitchLayout: | symbol circle tint " + kGrey + " | object work");
  EXPECT_FALSE(row("Navigator")->isEnabled);
  // Asks the menu directly, because row() would report a failure for a title that is meant to be
  // absent.
  EXPECT_FALSE(menu->itemWithTitle("Layout Navigator"));
  EXPECT_FALSE(menu->itemWithTitle("Check for Updates..."));
}

TEST_F(StatusMenuRowsTest, SwitchRowsFollowTheSwitchesAndTheMenuWidth) {
  struct Case {
    double menuWidth;
    double rowWidth;
  };
  // 260 is the least width of a switch row: a menu 200 wide still gets rows of 260, while one 300
  // wide gets rows of 300.
  for (const Case c : {Case{200, 260}, Case{300, 300}}) {
    menu->setWidth(c.menuWidth);
    shell().buildMenu();
    for (const char* title : {"Sticky Windows", "Layout Memory", "Anchor Apps"}) {
      auto item = row(title);
      ASSERT_TRUE(item && item->view) << title;
      EXPECT_EQ(item->view->itemTitle, title);
      EXPECT_EQ(item->view->frame().size.width, c.rowWidth) << title;
      // The view must lead back to the very item that holds it, not to one from an earlier build.
      EXPECT_EQ(item->view->menuItem(), item);
    }
  }
  EXPECT_TRUE(row("Sticky Windows")->view->isOn());
  EXPECT_FALSE(row("Layout Memory")->view->isOn());
  EXPECT_TRUE(row("Anchor Apps")->view->isOn());
}

TEST_F(StatusMenuRowsTest, EveryOpeningRebuildsFromTheCurrentState) {
  openMenu();
  EXPECT_TRUE(shell().menu().isStatusMenuOpen);
  shell().menuDidClose(*menu);
  EXPECT_FALSE(shell().menu().isStatusMenuOpen);
  // Saving replaces the stored list instead of adding to it, which is why Work is gone after the
  // next opening.
  saveLayouts({NamedLayout("solo", "Solo", gridNaming({"Editor"}))});
  manager->settings().setSyncEnabled(false);
  openMenu();
  EXPECT_FALSE(menu->itemWithTitle("Work"));
  EXPECT_TRUE(menu->itemWithTitle("Solo"));
  // Looked up again after the opening, since the rebuild has replaced the earlier items and their
  // views.
  EXPECT_FALSE(row("Sticky Windows")->view->isOn());
}

TEST_F(StatusMenuRowsTest, WithTheNavigatorShowingABuildRelightsItsToolbar) {
  navigator().present(true);
  shell().buildMenu();
  EXPECT_EQ(navigatorCallCount("updateToolbarStates"), 1);
}

// ---- Tooltips -------------------------------------------------------------

TEST_F(StatusMenuTest, ATooltipShowsTwoSecondsAfterHighlightAtTheHighlightPoint) {
  openMenu();
  sim->moveMouse({300, 500});
  shell().menuWillHighlight(*menu, row("Refresh Layout"));
  // Moves the pointer away during the delay, so the expected point (300, 500) can only come from
  // the moment of highlighting, not from the moment the tooltip shows.
  sim->moveMouse({10, 10});
  // 1.9 and then 0.2 more make 2.1 seconds, which brackets the two-second delay without relying on
  // what happens exactly at its end.
  queue->advance(1.9);
  EXPECT_FALSE(shownMenuTooltip());
  queue->advance(0.2);
  auto shown = shownMenuTooltip();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->text,
            "Instantly snap all layout windows back to their designated positions on the screen.");
  EXPECT_EQ(shown->point, (Point{300, 500}));
  shell().menuDidClose(*menu);
  EXPECT_FALSE(shownMenuTooltip());
}

TEST_F(StatusMenuTest, MovingOnOrClosingWithinTwoSecondsShowsNoTooltip) {
  struct Case {
    const char* name;
    std::function<void()> within;
  };
  // The lambdas look their rows up when they run, not when this list is made, so they find the
  // items of the menu opened for their own case.
  const std::vector<Case> cases{
      {"row without a tooltip", [&] { shell().menuWillHighlight(*menu, row("Next App Window")); }},
      {"nothing highlighted", [&] { shell().menuWillHighlight(*menu, nullptr); }},
      {"menu closed", [&] { shell().menuDidClose(*menu); }},
  };
  for (const Case& c : cases) {
    openMenu();
    shell().menuWillHighlight(*menu, row("Quit Tessellon"));
    queue->advance(1.0);
    c.within();
    // Ends six seconds after the first highlight, so a tooltip that was still pending would have
    // shown by now.
    queue->advance(5.0);
    EXPECT_FALSE(shownMenuTooltip()) << c.name;
    // In the "menu closed" case this is a second close in a row, which the shell has to accept.
    shell().menuDidClose(*menu);
  }
}

TEST_F(StatusMenuTest, HighlightingMarksOnlyTheHighlightedSwitchRow) {
  openMenu();
  shell().menuWillHighlight(*menu, row("Layout Memory"));
  EXPECT_TRUE(row("Layout Memory")->view->isHighlightedByMenu());
  EXPECT_FALSE(row("Sticky Windows")->view->isHighlightedByMenu());
  shell().menuWillHighlight(*menu, row("Anchor Apps"));
  EXPECT_FALSE(row("Layout Memory")->view->isHighlightedByMenu());
  EXPECT_TRUE(row("Anchor Apps")->view->isHighlightedByMenu());
  shell().menuDidClose(*menu);
  // Closing leaves the rows in the menu, so the view can still be read; only its highlight has
  // been cleared.
  EXPECT_FALSE(row("Anchor Apps")->view->isHighlightedByMenu());
}

// A rebuild takes the old switch rows out of the menu: a knob still travelling
// stops where it is and its click is forgotten.
TEST_F(StatusMenuTest, ARebuildAbandonsTheOldSwitchRowsAnimation) {
  openMenu();
  // Taken before the rebuild because the later checks concern the old view; row("Layout Memory")
  // would by then return the new item.
  const auto view = row("Layout Memory")->view;
  ASSERT_TRUE(view);
  const bool before = manager->settings().isLayoutMemoryEnabled();
  view->mouseDown();
  view->mouseUp(Point{view->frame().size.width / 2, view->frame().size.height / 2});
  // Early enough to catch the knob on its way. The setting changes only when the travel ends, so
  // at this point it still has its old value.
  queue->advance(0.05);
  ASSERT_TRUE(view->isAnimating());
  shell().buildMenu();
  EXPECT_FALSE(view->isAnimating());
  // Far longer than the knob's travel, so a completion left in the queue would have flipped the
  // switch by now.
  queue->advance(1.0);
  EXPECT_EQ(view->isOn(), before);
  EXPECT_EQ(manager->settings().isLayoutMemoryEnabled(), before);
}

// ---- Keeping the menu open ------------------------------------------------

TEST_F(StatusMenuTest, ACommandThatKeepsTheMenuOpenReopensItOnceBelowTheIcon) {
  openMenu();
  // The order matters: the action sets the flag only while the menu counts as open, and the close
  // that follows uses the flag up and queues the reopening.
  shell().sendAction(row("Next App Window"));
  EXPECT_TRUE(shell().menu().shouldKeepMenuOpen);
  shell().menuDidClose(*menu);
  EXPECT_FALSE(shell().menu().shouldKeepMenuOpen);
  EXPECT_TRUE(statusItem->popUps.empty());  // the reopen waits for the main queue
  queue->runPending();
  ASSERT_EQ(statusItem->popUps.size(), 1u);
  // The icon's frame is 24 x 25 at (1200, 875) with a bottom-left origin, so this is its lower
  // left corner and the menu's top edge meets the icon's bottom.
  EXPECT_EQ(statusItem->popUps[0], (Point{1200, 875}));
  // Only the reopening has touched the highlight: neither openMenu() nor the first close recorded
  // a change.
  EXPECT_EQ(statusItem->highlights, std::vector<bool>{true});
  // The recording status item calls menuWillOpen() from popUpMenu(), which is what makes the shell
  // count the menu as open again.
  EXPECT_TRUE(shell().menu().isStatusMenuOpen);
  // Closing again without a command does not reopen it.
  shell().menuDidClose(*menu);
  queue->runPending();
  EXPECT_EQ(statusItem->popUps.size(), 1u);
  EXPECT_EQ(statusItem->highlights, (std::vector<bool>{true, false}));
}

TEST_F(StatusMenuTest, WithoutIconGeometryTheMenuReopensAtThePointer) {
  // buttonFrame() now returns no value, so the reopening has no icon corner to use. The pointer is
  // put far from (1200, 875) to tell the two apart.
  statusItem->frame.reset();
  sim->moveMouse({640, 480});
  openMenu();
  shell().sendAction(row("Previous App Window"));
  shell().menuDidClose(*menu);
  queue->runPending();
  ASSERT_EQ(statusItem->popUps.size(), 1u);
  EXPECT_EQ(statusItem->popUps[0], (Point{640, 480}));
}

// The menu may outlive the shell (the tray item holds it): it must not call a gone delegate.
TEST_F(StatusMenuTest, AMenuThatOutlivesItsShellKeepsNoDelegate) {
  auto kept = std::make_shared<StatusMenu>("Tessellon");
  {
    // A second shell over the same manager, destroyed at the end of this block while `kept` still
    // owns the menu.
    Shell gone(*manager);
    gone.setMainMenu(kept);
    gone.buildMenu();
    // Shows that the delegate really was set, so the null after the block means it was cleared and
    // not that it was never there.
    ASSERT_EQ(kept->delegate(), static_cast<StatusMenuDelegate*>(&gone));
  }
  EXPECT_EQ(kept->delegate(), nullptr);
}

TEST_F(StatusMenuTest, WhichCommandsKeepTheMenuOpen) {
  struct Case {
    const char* title;
    bool keepsOpen;
  };
  const Case cases[] = {
      {"No Layout", true},       {"Previous App Window", true}, {"Next App Window", true},
      {"Sticky Windows", true},  {"Layout Memory", true},       {"Anchor Apps", true},
      {"Refresh Layout", true},  {"Navigator", false},          {"Layout Designer", false},
      {"Quit Tessellon", false},
  };
  // Takes the request to terminate, which the Quit row makes both with the menu open and with it
  // closed.
  shell().setTerminateHandler([] {});
  for (const Case& c : cases) {
    openMenu();
    shell().sendAction(row(c.title));
    // Has to be read before menuDidClose(), which resets the flag.
    EXPECT_EQ(shell().menu().shouldKeepMenuOpen, c.keepsOpen) << c.title;
    shell().menuDidClose(*menu);
    // Lets the queued reopening run, so that the next close has a menu to close and nothing
    // carries over into the part with the menu closed.
    queue->advance(0.5);
    shell().menuDidClose(*menu);  // closes the reopened menu, if any
    queue->advance(0.5);
    // Invoked while the menu is closed, the flag is left alone.
    shell().buildMenu();
    // buildMenu() renews the rows without opening the menu, so here the same command finds it
    // closed.
    shell().sendAction(row(c.title));
    EXPECT_FALSE(shell().menu().shouldKeepMenuOpen) << c.title << " while closed";
    queue->advance(0.5);
  }
}

}  // namespace
}  // namespace tessellon::testing
