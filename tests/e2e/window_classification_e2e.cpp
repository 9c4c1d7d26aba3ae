// Window classification and fingerprints against real windows under openbox:
// a GTK file chooser is known by its WM_WINDOW_ROLE even when it is typed as
// a normal window, and a document window's fingerprint carries its role.
#include "e2e_fixture.h"
#include "platform/x11/x11_ax.h"
#include "platform/x11/x11_screens.h"
#include "windows/window_classification.h"
#include "windows/window_identity.h"

namespace tessellon::testing::e2e {
namespace {

class WindowClassificationE2E : public DesktopE2ETest {
 protected:
};

TEST_F(WindowClassificationE2E, FileChooserIsTransientAndOnlyTheDocumentWindowIsEligible) {
  auto editor = launchTracked(
      *desktop, {"--window", "--class", "editor,Editor", "--title", "  Main Doc ", "--role",
                 "main-window", "--window", "--class", "editor,Editor", "--title", "Open File",
                 "--role", "GtkFileChooserDialog", "--type", "normal"});
  ASSERT_TRUE(editor);
  auto windows = access->applicationElement(editor->pid())->readElements(ax::kWindows);
  ASSERT_TRUE(windows.ok());
  ASSERT_EQ(windows.value->size(), 2u);

  AXElementRef main;
  AXElementRef chooser;
  for (const auto& w : *windows.value) {
    (w->windowNumber() == editor->window(0) ? main : chooser) = w;
  }
  ASSERT_TRUE(main && chooser);
  EXPECT_FALSE(isNestedAccessibilityWindow(main));
  EXPECT_FALSE(isTransientDialogOrPanelWindow(main));
  EXPECT_TRUE(isFilePanelWindow(chooser));
  EXPECT_TRUE(isTransientDialogOrPanelWindow(chooser));
  EXPECT_EQ(windowFingerprint(main), "main-window|main doc|axwindow|axstandardwindow");
  EXPECT_EQ(windowFingerprint(chooser), "gtkfilechooserdialog|open file|axwindow|axstandardwindow");

  auto eligible = eligibleWindowsForApp(*access, editor->pid());
  ASSERT_EQ(eligible.size(), 1u);
  EXPECT_EQ(windowID(eligible[0]), editor->window(0));
}

}  // namespace
}  // namespace tessellon::testing::e2e
