// Our own Qt windows on the X11 backend: the backend's screens, window cache
// and own-window layer over the session, installed as the platform, and Qt on
// the xcb platform against the session's display once a test starts it. What
// was installed before goes back in place afterwards.
#pragma once

#include <xcb/shape.h>

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "e2e_fixture.h"
#include "platform/platform.h"
#include "platform/qt/qt_own_window.h"
#include "platform/qt/ui_panel.h"
#include "platform/qt/ui_view.h"
#include "platform/sim/sim_platform.h"
#include "platform/x11/x11_own_windows.h"
#include "platform/x11/x11_properties.h"
#include "support/scoped_environment.h"

// metacity and marco lift an override-redirect window put among their frames
// back over them each time it is put back: a test of a bar kept among
// frames is skipped there.
#define TESSELLON_E2E_SKIP_WHERE_OVERRIDE_REDIRECT_IS_LIFTED()                          \
  for (const char* wm_ : {"metacity", "marco"})                                         \
  TESSELLON_E2E_SKIP_UNDER(wm_,                                                         \
                           "it lifts an override-redirect window put among its frames " \
                           "back over them each time it is put back")

namespace tessellon::testing::e2e {

class OwnWindowsE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    if (HasFatalFailure()) return;
    screens = std::make_shared<X11Screens>(x);
    desktop = std::make_shared<X11Desktop>(x, screens);
    own = std::make_shared<X11OwnWindows>(desktop);
    saved = currentPlatform();
    Platform platform;
    platform.ownWindows = own;
    platform.screens = screens;
    installPlatform(platform);
  }
  // A test's own windows must be gone before this runs (they belong to `app`).
  void TearDown() override {
    panels.clear();
    app.reset();  // before the server goes
    environment.restore();
    // Only the two interfaces this fixture installed go back (a simulated one
    // where there was none).
    Platform sim = makeSimPlatform(SimDesktop::create(queue));
    Platform restored;
    restored.ownWindows = saved.ownWindows ? saved.ownWindows : sim.ownWindows;
    restored.screens = saved.screens ? saved.screens : sim.screens;
    installPlatform(restored);
    own.reset();
    desktop.reset();
    screens.reset();
    E2ETest::TearDown();
  }
  // Qt on the xcb platform, against this test's display.
  void startQt() {
    environment.set("DISPLAY", session->display());
    environment.set("QT_QPA_PLATFORM", "xcb");
    app = std::make_unique<QApplication>(argc, argv);
  }
  // A panel at `frame` whose content is a dark layer with 12-point corners,
  // ordered front.
  static std::unique_ptr<ui::Panel> roundedPanel(const Rect& frame) {
    auto panel = std::make_unique<ui::Panel>(frame);
    panel->setOpaque(false);
    panel->setLevel(ui::kFloatingLevel);
    auto* view = new ui::View;
    ui::Layer layer;
    layer.cornerRadius = 12;
    layer.backgroundColor = QColor(30, 30, 30, 220);
    view->setLayer(layer);
    panel->setContentView(view);
    panel->orderFront();
    return panel;
  }

  // A shown panel of ours with the traits, at a place in root coordinates.
  QWidget& showPanel(const OwnWindowTraits& traits, int x0, int y0) {
    auto& panel = *panels.emplace_back(std::make_unique<QWidget>());
    EXPECT_TRUE(applyOwnWindowTraits(panel, traits));
    panel.setGeometry(x0, y0, 200, 24);
    panel.show();
    auto id = static_cast<xcb_window_t>(nativeWindowId(panel));
    EXPECT_TRUE(waitAll([&] { return isViewable(*x, id); }));
    return panel;
  }
  // The root's children, bottom to top.
  std::vector<uint32_t> rootChildren() {
    std::vector<uint32_t> out;
    xcb_connection_t* c = session->connection();
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, session->root()), nullptr);
    if (!tree) return out;
    auto* children = xcb_query_tree_children(tree);
    out.assign(children, children + xcb_query_tree_children_length(tree));
    free(tree);
    return out;
  }
  // A window's place among the root's children; -1 when it is none of them.
  int indexOf(uint32_t window) {
    auto children = rootChildren();
    auto it = std::find(children.begin(), children.end(), window);
    return it == children.end() ? -1 : static_cast<int>(it - children.begin());
  }

  // Waits for `condition`, running Qt's events as well as the backend's.
  bool waitAll(const std::function<bool()>& condition) {
    return session->waitUntil(condition, 15, [this] {
      QCoreApplication::processEvents();
      pump();
    });
  }

  // The window's bounding region as the server has it; none when unshaped.
  std::optional<QRegion> boundingShape(xcb_window_t window) {
    xcb_connection_t* c = session->connection();
    auto* extents = xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, window), nullptr);
    if (!extents) return std::nullopt;
    const bool shaped = extents->bounding_shaped;
    free(extents);
    if (!shaped) return std::nullopt;
    auto* reply = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING), nullptr);
    if (!reply) return std::nullopt;
    QRegion region;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
      region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    free(reply);
    return region;
  }

  std::shared_ptr<X11Screens> screens;
  std::shared_ptr<X11Desktop> desktop;
  std::shared_ptr<X11OwnWindows> own;
  Platform saved;
  std::unique_ptr<QApplication> app;
  std::vector<std::unique_ptr<QWidget>> panels;  // shown by showPanel; go before `app`
  int argc = 1;
  char programName[20] = "tessellon_e2e_tests";
  char* argv[2] = {programName, nullptr};
  ScopedEnvironment environment;
};

}  // namespace tessellon::testing::e2e
