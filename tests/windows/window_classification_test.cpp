// Window classification on the simulated desktop and on hand-built element
// trees, and the dialog and sheet rectangles with their worked numbers.
#include "windows/window_classification.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_fixture.h"
#include "windows/fake_element.h"

namespace tessellon {
namespace {

using testing::SimDesktopTest;

// Converts to the interface pointer, the type that attribute values and element lists hold.
AXElementRef elementRef(const std::shared_ptr<FakeElement>& e) { return e; }

// A chain of `groups` group elements above `start`, topped by an element of `topRole`.
void chainParents(const std::shared_ptr<FakeElement>& start, int groups, const char* topRole) {
  // The top element ends up as parent number groups + 1, so 0 groups make it the direct parent and
  // 7 groups make it the eighth. Links run upwards only, and each child holds its parent, so the
  // chain lives as long as the start element.
  auto current = start;
  for (int i = 0; i < groups; ++i) {
    auto parent = FakeElement::make();
    parent->set(ax::kRole, ax::kRoleGroup);
    current->set(ax::kParent, elementRef(parent));
    current = parent;
  }
  auto top = FakeElement::make();
  top->set(ax::kRole, topRole);
  current->set(ax::kParent, elementRef(top));
}

TEST(NestedWindowTest, TopLevelAndWindowAttributes) {
  auto window = FakeElement::make(7);
  auto other = FakeElement::make(8);
  // The window names another element as its top level, which is enough to make it nested even
  // without a parent.
  window->set(ax::kTopLevelUIElement, elementRef(other));
  EXPECT_TRUE(isNestedAccessibilityWindow(window));

  // A new element, so the window attribute is tried without the top-level one from above.
  window = FakeElement::make(7);
  window->set(ax::kWindow, elementRef(other));
  EXPECT_TRUE(isNestedAccessibilityWindow(window));

  window = FakeElement::make(7);
  // References to itself do not count as nesting, and with an application as the parent the
  // remaining rule says no as well.
  window->set(ax::kTopLevelUIElement, elementRef(window)).set(ax::kWindow, elementRef(window));
  chainParents(window, 0, ax::kRoleApplication);
  EXPECT_FALSE(isNestedAccessibilityWindow(window));
  window->values.clear();  // self-references would keep it alive; nothing else needs them
}

TEST(NestedWindowTest, ParentChain) {
  struct Case {
    int groups;
    const char* top;
    bool expected;
  };
  const Case cases[] = {
      {0, ax::kRoleWindow, true},       {3, ax::kRoleWindow, true},
      {7, ax::kRoleWindow, true},   // the eighth parent is still looked at
      {8, ax::kRoleWindow, false},  // the ninth is not
      {2, ax::kRoleApplication, false}, {12, ax::kRoleGroup, false},
  };
  // The walk covers eight parents. With 7 groups the window is the eighth parent and is found;
  // with 8 it is the ninth and is missed. An application at the top, or a chain of nothing but
  // groups, does not make a window nested.
  for (const auto& c : cases) {
    auto window = FakeElement::make(7);
    chainParents(window, c.groups, c.top);
    EXPECT_EQ(isNestedAccessibilityWindow(window), c.expected)
        << c.groups << " groups, then " << c.top;
  }
  auto lonely = FakeElement::make(7);  // no parent at all
  EXPECT_FALSE(isNestedAccessibilityWindow(lonely));
  // A parent that cannot be read ends the walk like a missing one, so a failure does not turn a
  // window into a nested one.
  lonely->fail(ax::kParent, AXError::cannotComplete);
  EXPECT_FALSE(isNestedAccessibilityWindow(lonely));
}

TEST(FilePanelTest, IdentifierTable) {
  struct Case {
    std::optional<std::string> identifier;
    bool expected;
  };
  // Surrounding whitespace and letter case are ignored, and a known name may sit inside a longer
  // identifier, as in "com.example.open-panel.main". A toolkit prefix alone is not enough:
  // "GtkWindow" is no file panel.
  const Case cases[] = {
      {"  NSOpenPanel\n", true},
      {"nssavepanel", true},
      {"com.example.open-panel.main", true},
      {"save-panel", true},
      {"browser-file-picker", true},
      {"GtkFileChooserDialog", true},
      {"  gtkfilechooserdialog ", true},
      {"QFileDialog", true},
      {"", false},
      {"   ", false},
      {std::nullopt, false},
      {"browser-window", false},
      {"GtkWindow", false},
  };
  for (const auto& c : cases) {
    auto window = FakeElement::make(3);
    window->set(ax::kRole, ax::kRoleWindow);
    // The row without an identifier leaves the attribute unset, so the read itself finds nothing.
    if (c.identifier) window->set(ax::kIdentifier, *c.identifier);
    EXPECT_EQ(isFilePanelWindow(window), c.expected) << c.identifier.value_or("<none>");
  }
  auto numeric = FakeElement::make(3);
  numeric->set(ax::kIdentifier, 5);  // not a text
  EXPECT_FALSE(isFilePanelWindow(numeric));
}

TEST(BoolAttributeTest, ValueTypes) {
  auto e = FakeElement::make();
  // Besides real booleans, the numbers 1 and 0 are accepted. 2 and the text "true" are not
  // converted, and H is left unset on purpose.
  e->set("A", true).set("B", false).set("C", 1).set("D", 0).set("E", 2).set("F", "true");
  e->fail("G", AXError::cannotComplete);
  EXPECT_EQ(boolAttribute("A", e), true);
  EXPECT_EQ(boolAttribute("B", e), false);
  EXPECT_EQ(boolAttribute("C", e), true);
  // An optional without a value equals neither true nor false, so this proves that 0 was read as a
  // real no and not as a missing answer.
  EXPECT_EQ(boolAttribute("D", e), false);
  EXPECT_EQ(boolAttribute("E", e), std::nullopt);
  EXPECT_EQ(boolAttribute("F", e), std::nullopt);
  // A failed read and an attribute that was never set give the same result, no value. Callers must
  // decide themselves what an unknown answer means.
  EXPECT_EQ(boolAttribute("G", e), std::nullopt);
  EXPECT_EQ(boolAttribute("H", e), std::nullopt);
}

TEST(WindowIDTest, ZeroAndFailuresAreNoNumber) {
  // 0 is treated as the absence of a window number, like a failed lookup, so callers never get it
  // as an id.
  EXPECT_EQ(windowID(FakeElement::make(0)), std::nullopt);
  EXPECT_EQ(windowID(FakeElement::make(std::nullopt)), std::nullopt);
  EXPECT_EQ(windowID(FakeElement::make(530)), 530u);
  // A null element is accepted and has no number, so callers need no check of their own.
  EXPECT_EQ(windowID(nullptr), std::nullopt);
}

class WindowClassificationTest : public SimDesktopTest {
 protected:
  void SetUp() override { pid = launch("Notes"); }
  uint32_t openSpec(const SimWindowSpec& spec) { return desktop->openWindow(pid, spec); }
  int32_t pid = 0;
};

// Classifies windows that belong to one application and differ from a standard window in the few
// fields each row names.
TEST_F(WindowClassificationTest, TransientTable) {
  struct Case {
    const char* what;
    SimWindowSpec spec;
    bool expected;
  };
  // Starts from the default spec and applies the row's change, so what a row does not mention
  // keeps its standard value, the close and minimize buttons included.
  auto spec = [](auto change) {
    SimWindowSpec s;
    change(s);
    return s;
  };
  // Subrole, modal flag and file-panel identifier each decide alone. Failing those, the buttons
  // do: a window is transient when it has neither close nor minimize but does have a cancel or a
  // default button.
  const Case cases[] = {
      {"standard window", SimWindowSpec{}, false},
      {"floating with buttons",
       spec([](SimWindowSpec& s) { s.subrole = ax::kSubroleFloatingWindow; }), true},
      {"system floating",
       spec([](SimWindowSpec& s) { s.subrole = ax::kSubroleSystemFloatingWindow; }), true},
      {"dialog", spec([](SimWindowSpec& s) { s.subrole = ax::kSubroleDialog; }), true},
      {"system dialog", spec([](SimWindowSpec& s) { s.subrole = ax::kSubroleSystemDialog; }), true},
      {"modal", spec([](SimWindowSpec& s) { s.modal = true; }), true},
      {"file panel", spec([](SimWindowSpec& s) { s.identifier = "GtkFileChooserDialog"; }), true},
      {"cancel, no close or minimize", spec([](SimWindowSpec& s) {
         s.hasCloseButton = s.hasMinimizeButton = false;
         s.hasCancelButton = true;
       }),
       true},
      {"default, no close or minimize", spec([](SimWindowSpec& s) {
         s.hasCloseButton = s.hasMinimizeButton = false;
         s.hasDefaultButton = true;
       }),
       true},
      {"default and minimize, no close", spec([](SimWindowSpec& s) {
         // The minimize button remains from the default spec, and one of the two window buttons is
         // enough to make the default button irrelevant.
         s.hasCloseButton = false;
         s.hasDefaultButton = true;
       }),
       false},
      {"cancel and close", spec([](SimWindowSpec& s) {
         // The mirror case: the close button remains, so a cancel button does not make the window
         // transient.
         s.hasMinimizeButton = false;
         s.hasCancelButton = true;
       }),
       false},
      {"no buttons at all",
       spec([](SimWindowSpec& s) { s.hasCloseButton = s.hasMinimizeButton = false; }), false},
      {"not a window role", spec([](SimWindowSpec& s) {
         // The role is looked at before the subrole. A sheet is not a window, so the dialog
         // subrole, which decides in the rows above, has no effect.
         s.role = ax::kRoleSheet;
         s.subrole = ax::kSubroleDialog;
       }),
       false},
  };
  // The windows stay open from row to row, which is harmless because each one is looked up by its
  // own id.
  for (const auto& c : cases) {
    uint32_t id = openSpec(c.spec);
    EXPECT_EQ(isTransientDialogOrPanelWindow(window(id)), c.expected) << c.what;
  }
}

TEST_F(WindowClassificationTest, UnreadableRoleGoesOnToTheOtherRules) {
  SimWindowSpec dialog;
  dialog.subrole = ax::kSubroleDialog;
  uint32_t id = openSpec(dialog);
  // A role that reads as something other than a window ends the test with no, but a role that
  // cannot be read does not. The dialog subrole then decides, so a failed read does not let a
  // dialog pass as a standard window.
  desktop->overrideAttribute(pid, id, ax::kRole, AXError::cannotComplete);
  EXPECT_TRUE(isTransientDialogOrPanelWindow(window(id)));
}

TEST_F(WindowClassificationTest, SheetsAndOwningWindows) {
  uint32_t main = open(pid, Rect{100, 100, 800, 600});
  EXPECT_EQ(activeSheetElement(window(main)), nullptr);
  EXPECT_FALSE(hasActiveSheet(window(main)));

  SimWindowSpec sheetSpec;
  sheetSpec.role = ax::kRoleSheet;
  sheetSpec.frame = Rect{0, 0, 400, 200};
  uint32_t sheet = desktop->openSheet(main, sheetSpec);
  EXPECT_TRUE(axEqual(activeSheetElement(window(main)), window(sheet)));
  // A sheet asked about itself answers with itself, so callers may pass either the window or its
  // sheet.
  EXPECT_TRUE(axEqual(activeSheetElement(window(sheet)), window(sheet)));
  // The sheet counts as nested in its window, while the owning window does not become nested by
  // having one.
  EXPECT_TRUE(isNestedAccessibilityWindow(window(sheet)));
  EXPECT_FALSE(isNestedAccessibilityWindow(window(main)));

  // An empty sheet list falls back to the children.
  auto fakeWindow = FakeElement::make(9);
  auto child = FakeElement::make();
  auto fakeSheet = FakeElement::make();
  child->set(ax::kRole, ax::kRoleButton);
  fakeSheet->set(ax::kRole, ax::kRoleSheet);
  // The sheet list is present but has no entries, which must not be taken as the final answer. The
  // search goes on through the children, passes over the button and finds the element with the
  // sheet role.
  fakeWindow->set(ax::kSheets, AXElementList{})
      .set(ax::kChildren, AXElementList{elementRef(child), elementRef(fakeSheet)});
  EXPECT_TRUE(axEqual(activeSheetElement(fakeWindow), fakeSheet));
}

TEST_F(WindowClassificationTest, ParentWindowOfAnElement) {
  SimWindowSpec spec;
  SimUIElementSpec toolbar;
  SimUIElementSpec button;
  button.role = ax::kRoleButton;
  toolbar.children.push_back(button);
  spec.parts.push_back(toolbar);
  uint32_t id = openSpec(spec);
  // Throws if no children could be read, so the test stops here rather than going on with a
  // missing list.
  auto children = window(id)->readElements(ax::kChildren).value.value();
  ASSERT_FALSE(children.empty());
  auto part = children.back();
  EXPECT_TRUE(axEqual(parentWindowForElement(part), window(id)));
  // A window is its own parent window, so the function can be called without checking the
  // element's role first.
  EXPECT_TRUE(axEqual(parentWindowForElement(window(id)), window(id)));

  // Without an "AXWindow", up to six parents are walked.
  for (int groups : {5, 6}) {
    auto leaf = FakeElement::make();
    leaf->set(ax::kRole, ax::kRoleButton);
    chainParents(leaf, groups, ax::kRoleWindow);
    EXPECT_EQ(parentWindowForElement(leaf) != nullptr, groups == 5) << groups;
  }
  EXPECT_EQ(parentWindowForElement(FakeElement::make()), nullptr);
}

TEST_F(WindowClassificationTest, EligibleWindowsKeepStandardOnesInWindowNumberOrder) {
  uint32_t first = open(pid, Rect{0, 0, 400, 300});
  SimWindowSpec dialog;
  dialog.subrole = ax::kSubroleDialog;
  openSpec(dialog);
  SimWindowSpec unnumbered;
  // Opened before the second numbered window, yet expected last: a window without a number sorts
  // after those that have one.
  unnumbered.hasWindowNumber = false;
  uint32_t third = openSpec(unnumbered);
  uint32_t second = open(pid, Rect{0, 0, 400, 300});
  // Changes the order in which the application lists its windows, so a result that simply followed
  // that list would not match.
  desktop->focusWindow(first);  // the application lists front to back

  auto eligible = eligibleWindowsForApp(*platform.accessibility, pid);
  // Four windows are open and the dialog is the one left out.
  ASSERT_EQ(eligible.size(), 3u);
  EXPECT_TRUE(axEqual(eligible[0], window(first)));
  EXPECT_TRUE(axEqual(eligible[1], window(second)));
  EXPECT_TRUE(axEqual(eligible[2], window(third)));
}

TEST_F(WindowClassificationTest, EligibleWindowsFallBackToOtherSubrolesButNeverToDialogs) {
  SimWindowSpec dialog;
  dialog.subrole = ax::kSubroleDialog;
  openSpec(dialog);
  EXPECT_TRUE(eligibleWindowsForApp(*platform.accessibility, pid).empty());

  SimWindowSpec odd;
  // No standard window exists here, so a window without a subrole is taken instead. The dialog
  // stays out although it was opened first: the fallback admits unknown subroles, not transient
  // windows.
  odd.subrole = std::nullopt;
  uint32_t oddId = openSpec(odd);
  auto eligible = eligibleWindowsForApp(*platform.accessibility, pid);
  ASSERT_EQ(eligible.size(), 1u);
  EXPECT_TRUE(axEqual(eligible[0], window(oddId)));

  // Without the accessibility permission the windows cannot be read, and the result is an empty
  // list even though the window is still open.
  desktop->setAccessibilityTrusted(false);
  EXPECT_TRUE(eligibleWindowsForApp(*platform.accessibility, pid).empty());
  EXPECT_TRUE(eligibleWindowsForApp(*platform.accessibility, 99999).empty());
}

TEST(ClampedDialogFrameTest, WorkedNumbers) {
  // The visible area runs from y = 40 to 1080. With the default inset of 24 a dialog may start at
  // x = 24 and y = 64, and be at most 1512 - 48 = 1464 wide and 1040 - 48 = 992 high.
  const Rect visible{0, 40, 1512, 1040};
  struct Case {
    const char* what;
    Rect dialog;
    bool centre;
    Rect expected;
  };
  // Centring 840 x 520 gives x = (1512 - 840) / 2 = 336 and y = 40 + (1040 - 520) / 2 = 300. One
  // point past the inset is tolerated: x = 23 stays, x = 22 becomes 24. The oversized rows correct
  // one axis and leave the other as it was. For 401 x 301 the exact centre is 555.5 and 409.5,
  // which rounds to 556 and 410.
  const Case cases[] = {
      {"off screen, centred", Rect{-150, 300, 840, 520}, true, Rect{336, 300, 840, 520}},
      {"inside, kept", Rect{100, 200, 400, 300}, false, Rect{100, 200, 400, 300}},
      {"past the left edge by 1 pt, kept", Rect{23, 200, 400, 300}, false, Rect{23, 200, 400, 300}},
      {"past the left edge by 2 pt, moved", Rect{22, 200, 400, 300}, false,
       Rect{24, 200, 400, 300}},
      {"too wide, narrowed to the left edge", Rect{300, 200, 1500, 300}, false,
       Rect{24, 200, 1464, 300}},
      {"too tall, shortened to the bottom", Rect{300, 0, 400, 1100}, false,
       Rect{300, 64, 400, 992}},
      {"inside but centred on request", Rect{100, 200, 400, 300}, true, Rect{556, 410, 400, 300}},
      {"odd sizes round half away from zero", Rect{0, 0, 401, 301}, true, Rect{556, 410, 401, 301}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clampedDialogFrame(c.dialog, visible, c.centre), c.expected) << c.what;

  // Far outside both areas below, so any attempt to correct it would show.
  const Rect dialog{-500, -500, 300, 200};
  // A side of 100 leaves just 52 after the insets. The dialog is then returned untouched, with or
  // without centring, instead of being squeezed into that space.
  EXPECT_EQ(clampedDialogFrame(dialog, Rect{0, 0, 100, 800}, true), dialog);
  EXPECT_EQ(clampedDialogFrame(dialog, Rect{0, 0, 800, 100}, false), dialog);
  // An explicit inset replaces the default of 24, so the corner moves from 0, 0 to 10, 10.
  EXPECT_EQ(clampedDialogFrame(Rect{0, 0, 300, 200}, Rect{0, 0, 800, 600}, false, 10),
            (Rect{10, 10, 300, 200}));
}

TEST(AdjustedParentFrameForSheetTest, WorkedNumbers) {
  // With the inset of 28 passed below, the sheet has to fit between x = 28 and 1484 and between y
  // = 68 and 1052.
  const Rect visible{0, 40, 1512, 1040};
  struct Case {
    const char* what;
    Rect parent;
    Rect sheet;
    Rect expected;
  };
  // The shift the sheet needs is applied to the parent, whose size stays the same. A sheet at x =
  // -120 needs 148 to reach 28, so the parent goes from 0 to 148. Vertical shifts need a sheet
  // higher than 120: at 121 the sheet rises by 68 and the parent goes from 40 to 108. A sheet 1460
  // wide exceeds the 1456 available, so it is centred at 26, a shift of 16. A shift of 0.5 becomes
  // 1.
  const Case cases[] = {
      {"sheet past the left edge", Rect{0, 40, 640, 1040}, Rect{-120, 260, 880, 540},
       Rect{148, 40, 640, 1040}},
      {"sheet past the right edge", Rect{872, 40, 640, 1040}, Rect{752, 260, 880, 540},
       Rect{724, 40, 640, 1040}},
      {"sheet inside", Rect{200, 40, 640, 1040}, Rect{300, 260, 400, 540},
       Rect{200, 40, 640, 1040}},
      {"low sheet never moves vertically", Rect{200, 40, 640, 1040}, Rect{300, 0, 400, 120},
       Rect{200, 40, 640, 1040}},
      {"tall sheet below the bottom", Rect{200, 40, 640, 1040}, Rect{300, 0, 400, 121},
       Rect{200, 108, 640, 1040}},
      {"tall sheet above the top", Rect{200, 40, 640, 1040}, Rect{300, 1000, 400, 200},
       Rect{200, -108, 640, 1040}},
      {"sheet wider than the inset frame is centred", Rect{0, 40, 640, 1040},
       Rect{10, 260, 1460, 540}, Rect{16, 40, 640, 1040}},
      {"fractional shifts round outwards", Rect{0, 0, 640, 1040}, Rect{27.5, 300, 400, 300},
       Rect{1, 0, 640, 1040}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(adjustedParentWindowFrameForSheet(c.parent, c.sheet, visible, 28), c.expected)
        << c.what;

  // The sheet lies far outside, but a visible area 100 wide is too narrow to work with, so the
  // parent comes back unchanged.
  const Rect parent{5, 5, 300, 300};
  EXPECT_EQ(
      adjustedParentWindowFrameForSheet(parent, Rect{-400, -400, 200, 200}, Rect{0, 0, 100, 900}),
      parent);
}

}  // namespace
}  // namespace tessellon
