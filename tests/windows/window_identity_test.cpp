// Window fingerprints and the window descriptors of an application.
#include "windows/window_identity.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_fixture.h"
#include "platform/window_server.h"
#include "windows/app_lookup.h"
#include "windows/fake_element.h"

namespace tessellon {
namespace {

using testing::SimDesktopTest;

// Checks the text key built from a window's identifier, title, role and subrole, and the
// descriptor list built for an application found by name. SetUp launches one process as Notes, and
// the tests open windows for it on a simulated desktop and read them back as accessibility
// elements. Windows stay open for the rest of a test, so each one opened earlier can affect a
// later descriptor list and its title numbering.
class WindowIdentityTest : public SimDesktopTest {
 protected:
  std::string fingerprintOf(const SimWindowSpec& spec) {
    return windowFingerprint(window(desktop->openWindow(pid, spec)));
  }
  std::vector<AppWindowDescriptor> descriptors(const std::string& name, bool scan = false) {
    // A new lookup for each call, so a test that asks twice carries no lookup state over.
    AppLookup lookup(*platform.workspace, *platform.windowServer);
    return windowDescriptors(name, *platform.accessibility, lookup, *platform.windowServer, scan);
  }
  void SetUp() override { pid = launch("Notes"); }
  int32_t pid = 0;
};

TEST_F(WindowIdentityTest, FingerprintTable) {
  struct Case {
    std::optional<std::string> identifier;
    std::optional<std::string> title;
    std::string role;
    std::optional<std::string> subrole;
    std::string expected;
  };
  // Each part is trimmed and lower-cased, then the four are joined by three bars; an absent part
  // leaves its place empty. A bar inside a title is kept as it is, so "A | B" yields four bars and
  // the result cannot be split back into parts reliably.
  const Case cases[] = {
      {std::nullopt, "Notes", ax::kRoleWindow, ax::kSubroleStandardWindow,
       "|notes|axwindow|axstandardwindow"},
      {std::nullopt, "  NOTES\n", ax::kRoleWindow, ax::kSubroleStandardWindow,
       "|notes|axwindow|axstandardwindow"},
      {"GtkFileChooserDialog", "Open File", ax::kRoleWindow, ax::kSubroleDialog,
       "gtkfilechooserdialog|open file|axwindow|axdialog"},
      {" browser-main ", "A | B", ax::kRoleWindow, std::nullopt, "browser-main|a | b|axwindow|"},
      {std::nullopt, std::nullopt, ax::kRoleWindow, std::nullopt, "||axwindow|"},
      {std::nullopt, "Über Straße", ax::kRoleWindow, ax::kSubroleStandardWindow,
       "|über straße|axwindow|axstandardwindow"},
  };
  for (const auto& c : cases) {
    SimWindowSpec spec;
    spec.identifier = c.identifier;
    spec.title = c.title;
    spec.role = c.role;
    spec.subrole = c.subrole;
    EXPECT_EQ(fingerprintOf(spec), c.expected);
  }
}

TEST_F(WindowIdentityTest, UnreadableWindowHasOnlyTheBars) {
  EXPECT_EQ(windowFingerprint(FakeElement::make(4)), "|||");
  auto numeric = FakeElement::make(4);
  numeric->set(ax::kTitle, 3).set(ax::kRole, true);  // values that are not texts count as absent
  EXPECT_EQ(windowFingerprint(numeric), "|||");
  uint32_t id = open(pid, Rect{0, 0, 300, 200}, "Notes");
  // The window has a title and a role, but reads from an unresponsive application yield nothing,
  // so the result equals that of an empty element.
  desktop->setApplicationResponsive(pid, false);
  EXPECT_EQ(windowFingerprint(window(id)), "|||");
}

TEST_F(WindowIdentityTest, FingerprintFollowsTheTitle) {
  uint32_t id = open(pid, Rect{0, 0, 300, 200}, "Draft");
  std::string before = windowFingerprint(window(id));
  desktop->setTitle(id, std::string("Final"));
  EXPECT_EQ(before, "|draft|axwindow|axstandardwindow");
  EXPECT_EQ(windowFingerprint(window(id)), "|final|axwindow|axstandardwindow");
}

TEST_F(WindowIdentityTest, DescriptorsAreEligibleWindowsInNumberOrderWithNumberedTitles) {
  uint32_t first = open(pid, Rect{0, 0, 300, 200}, "Draft");
  SimWindowSpec dialog;
  dialog.title = "Draft";
  dialog.subrole = ax::kSubroleDialog;
  desktop->openWindow(pid, dialog);  // not eligible, so not numbered either
  SimWindowSpec unnumbered;
  unnumbered.title = "Draft";
  unnumbered.hasWindowNumber = false;
  desktop->openWindow(pid, unnumbered);
  // Differs from the first title only in case: both count as one title for numbering, yet each
  // keeps its own spelling.
  uint32_t third = open(pid, Rect{0, 0, 300, 200}, "draft");
  uint32_t fourth = open(pid, Rect{0, 0, 300, 200}, "Ideas");

  auto list = descriptors("Notes");
  // Five windows were opened; the dialog and the unnumbered one drop out. The check must stop the
  // test on failure, as the lines below index the list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].windowID, first);
  EXPECT_EQ(list[0].title, "Draft 1");
  // Built from the window's own title, without the number added for display.
  EXPECT_EQ(list[0].fingerprint, "|draft|axwindow|axstandardwindow");
  // The unnumbered window sorts last: it takes "Draft 3" and is then left out.
  EXPECT_EQ(list[1].windowID, third);
  EXPECT_EQ(list[1].title, "draft 2");
  EXPECT_EQ(list[2].windowID, fourth);
  EXPECT_EQ(list[2].title, "Ideas");

  EXPECT_EQ(descriptors("notes").size(), 3u);  // found by name in any case
}

TEST_F(WindowIdentityTest, NoDescriptorsForAnApplicationThatIsNotRunning) {
  // Gives the running application an eligible window, so the empty lists below come from the name
  // asked for.
  open(pid, Rect{0, 0, 300, 200}, "Draft");
  EXPECT_TRUE(descriptors("Mail").empty());
  EXPECT_TRUE(descriptors("").empty());
}

}  // namespace
}  // namespace tessellon
