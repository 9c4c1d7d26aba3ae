// The real program on an X server without XInput 2 (the extension made to
// read as absent in the program alone): a click in one of a layout's
// applications, coming from outside the layout, is still the user's, and
// brings the layout's other application forward with it.
#include <algorithm>
#include <string>
#include <vector>

#include "frames.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "platform/x11/x11_screens.h"
#include "program_fixture.h"

namespace tessellon::testing::e2e {
namespace {

class WithoutXInputProgramE2E : public ProgramE2E {
 protected:
  // Whether `upper`'s frame is stacked above `lower`'s.
  bool isAbove(uint32_t upper, uint32_t lower) {
    const std::vector<uint32_t> order = session->clientsBottomToTop();
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
  }
};

TEST_F(WithoutXInputProgramE2E, AClickInALayoutApplicationBringsItsCompanionForward) {
  auto editor = session->launch(
      {"--window", "--class", "editor,Editor", "--size", "300x200", "--pos", "40,40"});
  auto mail = session->launch(
      {"--window", "--class", "mail,Mail", "--size", "350x250", "--pos", "1000,120"});
  // Outside the layout, over Mail's slot and clear of Editor's.
  auto browser = session->launch(
      {"--window", "--class", "browser,Browser", "--size", "900x900", "--pos", "1000,60"});
  ASSERT_TRUE(editor && mail && browser);

  const std::vector<ScreenInfo> list = X11Screens(x).screens();
  ASSERT_FALSE(list.empty());
  GridConfig pair{2, 1, {WindowSlot(0, "Editor", 0, 1, 0, 1), WindowSlot(1, "Mail", 1, 1, 0, 1)}};
  const std::vector<NamedLayout> layouts{NamedLayout(
      "pair", "Pair", pair, std::nullopt, std::nullopt,
      std::vector<DisplayLayout>{DisplayLayout(screenDisplayDescriptor(list[0]), pair)})};
  writeLayoutsWithOptionKeys(layouts, {"pair"});
  start("offscreen", {std::string("LD_PRELOAD=") + TESSELLON_E2E_WITHOUT_XINPUT});
  ASSERT_FALSE(HasFatalFailure());

  const double primaryTop = list[0].frame.maxY();
  const Rect visible = X11Screens(x).screens().at(0).visibleFrame;
  const ExpectedFrames placed{{editor->window(0), rootRect(column(visible, 0, 2), primaryTop)},
                              {mail->window(0), rootRect(column(visible, 1, 2), primaryTop)}};
  ASSERT_EQ(session->run({"xdotool", "key", "alt+1"}), 0);
  ASSERT_TRUE(waitFor([&] { return framesAre(*session, placed); }))
      << describeFrames(*session, placed) << program->drainOutput();
  // The layout's staging of its applications is over.
  ASSERT_TRUE(waitForQuiet(1.0));

  // The browser comes forward over Mail (a task bar's activation, no input).
  ASSERT_EQ(session->run({"xdotool", "windowactivate", std::to_string(browser->window(0))}), 0);
  ASSERT_TRUE(waitFor([&] { return isAbove(browser->window(0), mail->window(0)); }));
  // Past the time in which the layout takes an activation for the echo of its own.
  pumpFor(2.0);
  ASSERT_TRUE(isAbove(browser->window(0), mail->window(0)));

  // The user clicks in the editor: the layout's applications come forward together.
  ASSERT_TRUE(session->clickIn(editor->window(0)));
  EXPECT_TRUE(waitFor([&] { return isAbove(mail->window(0), browser->window(0)); }, 5))
      << program->drainOutput();
  EXPECT_TRUE(stopsCleanly());
}

}  // namespace
}  // namespace tessellon::testing::e2e
