// The window layout on the X11 backend: a test's own settings suite (in a
// temporary home) in force, the activation log in the test's folder, the
// backend's accessibility, workspace, window server, events and screens
// installed as the platform, and a manager over them.
#pragma once

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "core/layout_store.h"
#include "core/tessellon_manager.h"
#include "e2e_fixture.h"
#include "model/display_identity.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "platform/platform.h"
#include "platform/x11/x11_events.h"
#include "platform/x11/x11_properties.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"
#include "support/temporary_home.h"
#include "windows/window_layout.h"

namespace tessellon::testing::e2e {

class WindowLayoutE2ETest : public DesktopE2ETest {
 protected:
  void SetUp() override {
    DesktopE2ETest::SetUp();
    if (HasFatalFailure()) return;
    home.emplace();
    suite = UserDefaults::suite(kSuiteName);
    ASSERT_TRUE(suite);
    suite->removePersistentDomain(kSuiteName);
    domain.emplace(suite);
    savedLogPath = activationLogPath();
    setActivationLogPathForTesting(home->root() + "/activation.log");
    savedPlatform = currentPlatform();
    work = std::make_shared<X11Workspace>(desktop);
    Platform platform;
    platform.screens = screens;
    platform.accessibility = access;
    platform.workspace = work;
    platform.windowServer = std::make_shared<X11WindowServer>(desktop);
    platform.events = std::make_shared<X11Events>(desktop);
    installPlatform(platform);
    manager = std::make_unique<TessellonManager>();
  }
  void TearDown() override {
    // What the activation behaviour decided, for a test that failed (the
    // log goes with the temporary home).
    if (HasFailure() && home) {
      std::ifstream log(home->root() + "/activation.log");
      // (Streaming an empty buffer would leave std::cerr failed.)
      if (log.peek() != std::ifstream::traits_type::eof())
        std::cerr << "Activation log:\n" << log.rdbuf() << "\n";
    }
    for (int token : workspaceTokens) work->removeObserver(token);
    workspaceTokens.clear();
    manager.reset();
    work.reset();
    resetPlatformForTesting();
    installPlatform(savedPlatform);
    if (!savedLogPath.empty()) setActivationLogPathForTesting(savedLogPath);
    domain.reset();
    home.reset();
    DesktopE2ETest::TearDown();
  }

  // Hands the workspace's activation, hide and unhide notices to the layout,
  // as the program's start-up does.
  void deliverWorkspaceNotices() {
    using Handler = void (WindowLayout::*)(const WorkspaceNotification&);
    const std::pair<WorkspaceEvent, Handler> observed[] = {
        {WorkspaceEvent::didActivateApplication, &WindowLayout::handleAppActivation},
        {WorkspaceEvent::didHideApplication, &WindowLayout::handleWorkspaceVisibilityChange},
        {WorkspaceEvent::didUnhideApplication, &WindowLayout::handleWorkspaceVisibilityChange},
    };
    for (const auto& [event, handler] : observed) {
      workspaceTokens.push_back(work->addObserver(
          event,
          [this, h = handler](const WorkspaceNotification& n) { (manager->windows().*h)(n); }));
    }
  }

  // Waits until the layout's staging is over and its own activations are
  // past being taken for their echoes.
  bool waitForActivationsToSettle() {
    return waitFor([&] {
      const ActivationState& state = manager->windows().activation();
      return !state.isActivatingGroup &&
             std::all_of(state.programmaticActivationTimesByPID.begin(),
                         state.programmaticActivationTimesByPID.end(),
                         [&](const auto& stamp) { return queue->now() - stamp.second > 1.6; });
    });
  }

  // How many lines of the activation log hold an entry starting with `prefix`.
  size_t activationLogLinesWith(const std::string& prefix) {
    std::ifstream log(home->root() + "/activation.log");
    size_t found = 0;
    for (std::string line; std::getline(log, line);)
      if (line.find("] " + prefix) != std::string::npos) ++found;
    return found;
  }

  // Makes `layouts` the saved layouts of the settings in force.
  void storeSavedLayouts(const std::vector<NamedLayout>& layouts) {
    settingsDomain()->set("savedLayouts",
                          DefaultsValue::data(json::dumpStrict(json::encode(layouts))));
  }

  // Stores `grid` as the one saved layout ("e2e", called `name`) of `screen`
  // in the settings in force and makes it that display's layout; the display.
  TessellonDisplayDescriptor activateLayoutOn(const ScreenInfo& screen, const std::string& name,
                                              const GridConfig& grid) {
    const TessellonDisplayDescriptor display = screenDisplayDescriptor(screen);
    storeSavedLayouts({NamedLayout("e2e", name, grid, std::nullopt, std::nullopt,
                                   std::vector<DisplayLayout>{DisplayLayout(display, grid)})});
    manager->layouts().activateLayout("e2e", display.id);
    return display;
  }

  // The same, then applied as the program does at start: the windows
  // resolved and placed, their observers set up; the window layout.
  WindowLayout& applyLayoutOn(const ScreenInfo& screen, const std::string& name,
                              const GridConfig& grid) {
    activateLayoutOn(screen, name, grid);
    WindowLayout& layout = manager->windows();
    layout.prepareRuntimeDisplayContexts();
    layout.resolveManagedWindows();
    layout.snapLayoutToScreen();
    layout.setupAXObservers();
    return layout;
  }

  // The two clients most tests place: Editor ("One", 300x200 at 40,40) and
  // Mail ("Inbox", 350x250 at 600,120), tracked.
  std::unique_ptr<TestClient> launchEditor() {
    return launchTracked(*desktop, {"--window", "--class", "editor,Editor", "--title", "One",
                                    "--size", "300x200", "--pos", "40,40"});
  }
  std::unique_ptr<TestClient> launchMail() {
    return launchTracked(*desktop, {"--window", "--class", "mail,Mail", "--title", "Inbox",
                                    "--size", "350x250", "--pos", "600,120"});
  }

  // A pager asks the window manager to add or remove `state` of `window`, and
  // `second` with it when given (one _NET_WM_STATE request from a connection
  // of its own, as a pager's "maximize" sends both maximized states). The
  // round trip makes sure the server has taken the request before the pager's
  // connection closes.
  void askState(uint32_t window, const char* state, bool on, const char* second = nullptr) {
    std::shared_ptr<X11Connection> pager = connect();
    sendToRoot(*pager, window, pager->atom("_NET_WM_STATE"), on ? 1 : 0, pager->atom(state),
               second ? pager->atom(second) : 0, kSourcePager);
    syncConnection(pager->xcb());
  }

  // Makes the client's application frontmost (only the frontmost
  // application's windows move grid lines), then waits out the time in which
  // a move is taken for the echo of the program's own; false when it never
  // comes to the front.
  bool bringForward(const TestClient& client) {
    std::optional<RunningApplication> found;
    for (const RunningApplication& app : workspace().runningApplications())
      if (app.processIdentifier == client.pid()) found = app;
    if (!found) return false;
    manager->windows().activateRunningApplication(*found);
    if (!waitFor([&] { return isFrontmost(client); })) return false;
    pumpFor(1.0);
    return true;
  }

  // Places the windows of the layouts in force, as a layout key does, and
  // waits until they have settled (see settlePlacements); whether they have.
  bool placeAndSettle() {
    WindowLayout& layout = manager->windows();
    layout.prepareRuntimeDisplayContexts();
    if (!layout.resolveManagedWindows()) return false;
    layout.snapLayoutToScreen();
    return settlePlacements();
  }
  // Waits until every placement's correction has run, the window manager has
  // handled every write (a starved one can lag more than a second behind
  // them, sending nothing meanwhile) and has gone quiet; whether all of that
  // happened.
  bool settlePlacements() {
    return waitFor([&] { return manager->windows().motion().frameCorrectionWorkItems.empty(); },
                   10) &&
           session->waitForWindowManager([this] { pump(); }) && waitForQuiet(0.5);
  }

  // Editor's and Mail's slots side by side, a column each.
  static GridConfig editorAndMailColumns() {
    GridConfig grid{2, 1, {}};
    grid.slots = {WindowSlot(0, "Editor", 0, 1, 0, 1), WindowSlot(1, "Mail", 1, 1, 0, 1)};
    return grid;
  }
  // Stores those columns on `screen` as the one saved layout, "pair".
  void storeEditorAndMailPair(const ScreenInfo& screen) {
    const GridConfig grid = editorAndMailColumns();
    storeSavedLayouts({NamedLayout(
        "pair", "Pair", grid, std::nullopt, std::nullopt,
        std::vector<DisplayLayout>{DisplayLayout(screenDisplayDescriptor(screen), grid)})});
  }

  // Chooses `layoutId` as a layout key does and waits until `moved` has left
  // where it was, the staging is over, every correction has run and the
  // window manager has gone quiet; whether all of that happened.
  bool chooseLayoutAndSettle(const std::string& layoutId, uint32_t moved) {
    WindowLayout& windows = manager->windows();
    const std::optional<XRect> before = session->outerFrame(moved);
    windows.selectAndScheduleLayout(layoutId);
    return waitFor(
               [&] {
                 return session->outerFrame(moved) != before &&
                        !windows.activation().isActivatingGroup &&
                        windows.motion().frameCorrectionWorkItems.empty();
               },
               10) &&
           waitForQuiet(1.0);
  }

  // The same over two screens: one saved layout ("e2e", "Both") with `left`
  // on `leftScreen` and `right` on `rightScreen`, made both displays' layout.
  void activateLayoutOnBoth(const ScreenInfo& leftScreen, const GridConfig& left,
                            const ScreenInfo& rightScreen, const GridConfig& right) {
    const TessellonDisplayDescriptor leftDisplay = screenDisplayDescriptor(leftScreen);
    const TessellonDisplayDescriptor rightDisplay = screenDisplayDescriptor(rightScreen);
    storeSavedLayouts(
        {NamedLayout("e2e", "Both", left, std::nullopt, std::nullopt,
                     std::vector<DisplayLayout>{DisplayLayout(leftDisplay, left),
                                                DisplayLayout(rightDisplay, right)})});
    manager->layouts().activateLayout("e2e", leftDisplay.id);
    manager->layouts().activateLayout("e2e", rightDisplay.id);
  }

  // Whether the client's application is frontmost, as the workspace has it
  // from the window manager (which may raise a window before it reports it
  // active).
  bool isFrontmost(const TestClient& client) {
    auto front = work->frontmostApplication();
    return front && front->processIdentifier == client.pid();
  }

  // The given windows as the server stacks them, top first.
  std::vector<uint32_t> topDown(const std::vector<uint32_t>& among) {
    std::vector<uint32_t> out;
    auto stack = session->clientsBottomToTop();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
      if (std::find(among.begin(), among.end(), *it) != among.end()) out.push_back(*it);
    return out;
  }

  static constexpr const char* kSuiteName = "tessellon.e2e-window-layout";
  std::optional<TemporarySettingsHome> home;
  std::shared_ptr<UserDefaults> suite;
  std::optional<ScopedSettingsDomain> domain;
  std::string savedLogPath;
  Platform savedPlatform;
  std::shared_ptr<X11Workspace> work;
  std::unique_ptr<TessellonManager> manager;
  std::vector<int> workspaceTokens;  // observers of `work`, removed at tear-down
};

}  // namespace tessellon::testing::e2e
