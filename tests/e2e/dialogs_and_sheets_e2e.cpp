// Dialogs on a real X server: a transient dialog that a layout application
// opens over its managed window, hanging past the bottom of the screen, is
// centred on the visible frame of its screen when it is first seen, and the
// managed window stays in its slot.
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "core/layout_store.h"
#include "core/overlay_settings.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "support/window_layout_e2e_fixture.h"
#include "windows/slot_geometry.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {
namespace {

class DialogsAndSheetsE2E : public WindowLayoutE2ETest {};

TEST_F(DialogsAndSheetsE2E, ATransientDialogNearTheBottomEdgeIsCentredOnItsScreen) {
  // The dialog stays unmapped until the layout is in force; asked for 100 px
  // above LEFT's bottom edge (1080), it hangs 100 px below it.
  auto mail = launchTracked(
      *desktop, {"--window", "--class", "mail,Mail",       "--title",  "Inbox",      "--size",
                 "500x400",  "--pos",   "100,100",         "--window", "--class",    "mail,Mail",
                 "--title",  "Confirm", "--size",          "400x200",  "--pos",      "700,980",
                 "--type",   "dialog",  "--transient-for", "0",        "--unmapped", "1"});
  ASSERT_TRUE(mail);

  const std::vector<ScreenInfo> list = screens->screens();
  ASSERT_FALSE(list.empty());
  GridConfig grid{1, 1, {}};
  grid.slots = {WindowSlot(0, "Mail", 0, 1, 0, 1)};
  activateLayoutOn(list[0], "Mail", grid);

  WindowLayout& windows = manager->windows();
  windows.prepareRuntimeDisplayContexts();
  windows.resolveManagedWindows();
  ASSERT_EQ(windows.managed().managedWindowsBySlot.count(0), 1u);
  ASSERT_EQ(windows.managed().managedWindowsBySlot.at(0).size(), 1u);
  // Dialogs are reconciled only for the user's own settings.
  ScopedSettingsDomain standard(UserDefaults::standard());
  windows.snapLayoutToScreen();
  windows.setupAXObservers();

  const double primaryTop = list[0].frame.maxY();
  const Rect visible = list[0].visibleFrame;
  const double reserved = getOverlayReservedHeight(OverlaySettings::current());
  const Rect slot = windowFrame(
      subslotFrames(windows.runtimeSlots().at(0).slot, 1, visible, windows.runtimeContexts()).at(0),
      reserved);
  const XRect slotRoot{static_cast<int>(slot.minX()), static_cast<int>(primaryTop - slot.maxY()),
                       static_cast<int>(slot.width()), static_cast<int>(slot.height())};
  ASSERT_TRUE(waitFor([&] { return session->outerFrame(mail->window(0)) == slotRoot; }));

  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(mail->command("map 1"));
  // The visible frame's centre in root coordinates.
  const double centreX = visible.midX();
  const double centreY = primaryTop - visible.midY();
  auto centred = [&] {
    auto f = session->outerFrame(mail->window(1));
    return f && std::abs(f->x + f->width / 2.0 - centreX) <= 1.5 &&
           std::abs(f->y + f->height / 2.0 - centreY) <= 1.5;
  };
  const bool wasCentred = waitFor(centred);
  // Let the delayed passes run: a centred dialog is not moved again.
  waitFor([] { return false; }, 0.6);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const XRect at = session->outerFrame(mail->window(1)).value_or(XRect{});
  EXPECT_TRUE(wasCentred) << at.x << "," << at.y << " " << at.width << "x" << at.height
                          << " centre wanted " << centreX << "," << centreY;
  EXPECT_TRUE(centred());
  EXPECT_NE(
      out.find("[Tessellon] Centered/clamped dialog window " + std::to_string(mail->window(1)) +
               " (PID: " + std::to_string(mail->pid()) + ") into viewport: "),
      std::string::npos)
      << out;
  EXPECT_EQ(windows.windowEvents().centeredDialogWindowIDs.count(mail->window(1)), 1u);
  // The managed window is left in its slot, and no sheet bookkeeping starts.
  EXPECT_EQ(session->outerFrame(mail->window(0)), slotRoot);
  EXPECT_TRUE(windows.windowEvents().windowsWithActiveSheetByID.empty());
  EXPECT_FALSE(windows.windowEvents().sheetReconcileTimer);
}

}  // namespace
}  // namespace tessellon::testing::e2e
