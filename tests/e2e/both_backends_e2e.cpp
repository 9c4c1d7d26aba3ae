// Scenarios that run unchanged on the simulated desktop and on a real X
// session under openbox, through the same platform interfaces, so the
// simulated desktop is held to what X11 really does: unhiding without
// activation, an application's window list per virtual desktop and window
// type, focus writes that activate, restoring a window without the focus,
// where the focus goes when the focused window goes, activating a minimized
// or hidden application's window, hiding kept apart from minimizing, frame
// writes to a full-screen window, window numbers handed out again, each
// change of a window or its title announced once, the window list front to
// back in the window manager's layers, a window taken off the screen and
// shown again, and a panel's strut.
#include <gtest/gtest.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>

#include "base/text.h"
#include "e2e_fixture.h"
#include "platform/dispatch_manual.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_screens.h"
#include "platform/x11/x11_ax.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_screens.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"
#include "x_session.h"

namespace tessellon::testing::e2e {
namespace {

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;

// A window the scenario asks for: its title, its type ("normal", "dock",
// "desktop", "splash", "notification"), its virtual desktop, and whether the
// application shows it at start (else only when the scenario says, `show`).
struct WindowOrder {
  std::string title;
  std::string type = "normal";
  uint32_t desktop = 0;
  bool shown = true;
  int transientFor = -1;  // a dialog of the application's window of that index
  // A panel along the top of the primary screen, its whole width and this
  // tall, that keeps that strip for itself (a strut); 0: none.
  int strutTop = 0;
  uint32_t fill = 0xffffff;  // the colour the application paints it (RGB)
  // On X11, in the application's window group (WM_HINTS, WM_CLIENT_LEADER),
  // as GTK and Qt put all their windows; the simulated desktop knows no other
  // group than the application.
  bool grouped = false;
  // On X11, what the application stamps the window with as it maps it
  // (_NET_WM_USER_TIME): "" nothing, "input" the time of the last input it
  // saw (none before any), as GTK and Qt do.
  std::string userTime = {};
};

struct LaunchedApp {
  int32_t pid = 0;
  std::vector<uint32_t> windows;
};

// One desktop to run a scenario on, scripted as the user would.
class Desk {
 public:
  virtual ~Desk() = default;
  virtual LaunchedApp launch(const std::string& name, const std::vector<WindowOrder>& windows) = 0;
  // The user clicks the window.
  virtual void click(uint32_t window) = 0;
  // The user presses and releases the mouse button in the window (on X11 as
  // real input, which the window manager sees and times).
  virtual void pressIn(uint32_t window) = 0;
  // Another program (a task bar, the user through it) minimizes the window,
  // restores it without activating it, or activates it.
  virtual void minimizeFromOutside(uint32_t window) = 0;
  virtual void restoreFromOutside(uint32_t window) = 0;
  virtual void activateFromOutside(uint32_t window) = 0;
  virtual void switchDesktop(uint32_t desktop) = 0;
  virtual void moveToDesktop(uint32_t window, uint32_t desktop) = 0;
  // Another program moves the window by `dx` points to the right.
  virtual void moveFromOutside(uint32_t window, int dx) = 0;
  // Waits until what was asked of the desktop has happened and reads its
  // news, without letting the main queue run what they set off.
  virtual void readNewsOnly() = 0;
  // The application closes the window.
  virtual void close(uint32_t window) = 0;
  // The application takes the window off the screen without closing it (to
  // its tray icon, say), and shows it again.
  virtual void withdraw(uint32_t window) = 0;
  virtual void showAgain(uint32_t window) = 0;
  // The application's process quits.
  virtual void quit(const LaunchedApp& app) = 0;
  // The application names the window (on X11 as toolkits do: both names).
  virtual void retitle(uint32_t window, const std::string& title) = 0;
  // The application shows a window it did not show at start; its number.
  virtual uint32_t show(LaunchedApp& app, size_t index) = 0;
  // Waits until `condition` holds, letting the desktop and the main queue run.
  virtual bool settle(const std::function<bool()>& condition) = 0;
  // Lets everything already asked of the desktop happen and be reported.
  virtual void quiesce() = 0;

  Platform platform;
  std::shared_ptr<ManualMainQueue> queue;
};

class SimDesk : public Desk {
 public:
  SimDesk() {
    queue = std::make_shared<ManualMainQueue>();
    installQueues(queue, std::make_shared<ManualBackgroundQueue>());
    sim = SimDesktop::create(queue);
    sim->addScreen(SimScreens::standardScreen());
    // X11 has no capture permission and both capture paths work there.
    sim->setCapturePaths(true, true);
    platform = makeSimPlatform(sim);
    queue->runPending();
  }
  LaunchedApp launch(const std::string& name, const std::vector<WindowOrder>& windows) override {
    static const std::map<std::string, SimWindowType> types = {
        {"normal", SimWindowType::normal},
        {"dock", SimWindowType::dock},
        {"desktop", SimWindowType::desktop},
        {"splash", SimWindowType::splash},
        {"notification", SimWindowType::notification}};
    SimAppSpec app;
    app.name = name;
    app.bundleIdentifier = lowercased(name);  // as X11 names it after its class
    LaunchedApp launched{sim->launchApplication(app), {}};
    for (size_t i = 0; i < windows.size(); ++i) {
      const auto& order = windows[i];
      SimWindowSpec spec;
      spec.title = order.title;
      spec.type = types.at(order.type);
      spec.desktop = order.desktop;
      spec.frame = Rect{100, 100, 400, 300};
      spec.contentColour = 0xff000000u | order.fill;
      if (order.strutTop > 0) {
        const Rect screen = sim->simScreens().screens().front().frame;
        spec.frame = Rect{screen.minX(), screen.maxY() - order.strutTop, screen.size.width,
                          static_cast<double>(order.strutTop)};
        spec.strut.top = order.strutTop;
      }
      if (order.transientFor >= 0)
        spec.transientFor = launched.windows.at(static_cast<size_t>(order.transientFor));
      if (!order.shown) {
        held[{launched.pid, i}] = spec;
        launched.windows.push_back(0);
        continue;
      }
      launched.windows.push_back(sim->openWindow(launched.pid, spec));
    }
    queue->runPending();
    return launched;
  }
  void click(uint32_t window) override { sim->focusWindow(window); }
  void pressIn(uint32_t window) override { sim->focusWindow(window); }
  void minimizeFromOutside(uint32_t window) override { sim->setMinimized(window, true); }
  void restoreFromOutside(uint32_t window) override { sim->setMinimized(window, false); }
  void activateFromOutside(uint32_t window) override { sim->focusWindow(window); }
  void switchDesktop(uint32_t desktop) override { sim->switchDesktop(desktop); }
  void moveToDesktop(uint32_t window, uint32_t desktop) override {
    sim->moveWindowToDesktop(window, desktop);
  }
  void moveFromOutside(uint32_t window, int dx) override {
    const Rect frame = *sim->windowFrame(window);
    sim->moveWindowAsUser(window, Point{frame.origin.x + dx, frame.origin.y});
  }
  // (Its news wait in the main queue, read in its turns as the X11 connection's.)
  void readNewsOnly() override {}
  void close(uint32_t window) override { sim->closeWindow(window); }
  void withdraw(uint32_t window) override {
    sim->withdrawWindow(window);
    queue->runPending();
  }
  void showAgain(uint32_t window) override {
    sim->showWithdrawnWindow(window);
    queue->runPending();
  }
  void quit(const LaunchedApp& app) override {
    sim->quitApplication(app.pid);
    queue->runPending();
  }
  void retitle(uint32_t window, const std::string& title) override {
    sim->setTitle(window, title);
    queue->runPending();
  }
  uint32_t show(LaunchedApp& app, size_t index) override {
    app.windows.at(index) = sim->openWindow(app.pid, held.at({app.pid, index}));
    queue->runPending();
    return app.windows[index];
  }
  bool settle(const std::function<bool()>& condition) override {
    queue->runPending();
    return condition();
  }
  void quiesce() override { queue->runPending(); }

  std::shared_ptr<SimDesktop> sim;
  std::map<std::pair<int32_t, size_t>, SimWindowSpec> held;  // windows not shown yet
};

class X11Desk : public Desk {
 public:
  explicit X11Desk(std::string* error) {
    queue = std::make_shared<ManualMainQueue>();
    installQueues(queue, std::make_shared<ManualBackgroundQueue>());
    session = XSession::start({}, error);
    if (!session) return;
    x = X11Connection::open(session->display().c_str(), error);
    if (!x) return;
    auto screens = std::make_shared<X11Screens>(x);
    desktop = std::make_shared<X11Desktop>(x, screens);
    platform.screens = screens;
    platform.accessibility = std::make_shared<X11Accessibility>(desktop);
    platform.workspace = std::make_shared<X11Workspace>(desktop);
    platform.windowServer = std::make_shared<X11WindowServer>(desktop);
  }
  ~X11Desk() override {
    platform = Platform{};
    desktop.reset();
    clients.clear();
    x.reset();
    session.reset();
  }
  bool ready() const { return session && x; }

  LaunchedApp launch(const std::string& name, const std::vector<WindowOrder>& windows) override {
    std::vector<std::string> args;
    const std::string lower = lowercased(name);
    for (const auto& order : windows) {
      // A dialog as toolkits make one: a transient window of no type.
      const bool untyped = order.transientFor >= 0 && order.type == "normal";
      args.insert(args.end(),
                  {"--window", "--class", lower + "," + name, "--title", order.title, "--type",
                   untyped ? "none" : order.type, "--desktop",
                   order.desktop == kAllDesktops ? "all" : std::to_string(order.desktop)});
      if (!order.shown) args.insert(args.end(), {"--unmapped", "1"});
      char fill[8];
      std::snprintf(fill, sizeof fill, "%06x", order.fill & 0xffffffu);
      args.insert(args.end(), {"--fill", fill});
      if (order.transientFor >= 0)
        args.insert(args.end(), {"--transient-for", std::to_string(order.transientFor)});
      if (order.grouped) args.insert(args.end(), {"--group", "1"});
      if (!order.userTime.empty()) args.insert(args.end(), {"--user-time", order.userTime});
      if (order.strutTop > 0) {
        const XRect& screen = XSession::kLeftMonitor;
        const std::string top = std::to_string(order.strutTop);
        args.insert(args.end(), {"--pos", std::to_string(screen.x) + "," + std::to_string(screen.y),
                                 "--size", std::to_string(screen.width) + "x" + top, "--strut",
                                 "0,0," + top + ",0,0,0,0,0," + std::to_string(screen.x) + "," +
                                     std::to_string(screen.right() - 1) + ",0,0"});
      }
    }
    auto client = session->launch(args);
    if (!client) return {};
    settle([&] {
      for (uint32_t w : session->managedWindows())
        if (!desktop->isClient(w)) return false;
      return true;
    });
    // A process of an application already running joins it (see X11Desktop::pidOf).
    int32_t pid = client->pid();
    for (uint32_t w : client->windows())
      if (desktop->isClient(w)) {
        pid = desktop->pidOf(w);
        break;
      }
    LaunchedApp launched{pid, client->windows()};
    for (size_t i = 0; i < launched.windows.size(); ++i)
      owners[launched.windows[i]] = {client.get(), i};
    clients.push_back(std::move(client));
    quiesce();
    return launched;
  }
  void click(uint32_t window) override { desktop->activate(window); }
  void pressIn(uint32_t window) override { EXPECT_TRUE(session->clickIn(window)); }
  // Requests as EWMH has a pager send them, from the session's own connection.
  void minimizeFromOutside(uint32_t window) override {
    requestFromOutside(window, "WM_CHANGE_STATE", XCB_ICCCM_WM_STATE_ICONIC);
  }
  void restoreFromOutside(uint32_t window) override {
    if (windowManagerName() == "metacity" || windowManagerName() == "marco") {
      // They ignore the state removed; a map request restores without focusing.
      xcb_map_window(session->connection(), window);
      xcb_flush(session->connection());
      return;
    }
    requestFromOutside(window, "_NET_WM_STATE", 0 /* remove */,
                       session->atom("_NET_WM_STATE_HIDDEN"), 0, kFromPager);
  }
  void activateFromOutside(uint32_t window) override {
    requestFromOutside(window, "_NET_ACTIVE_WINDOW", kFromPager, XCB_CURRENT_TIME);
  }
  void switchDesktop(uint32_t desktop) override {
    EXPECT_EQ(session->run({"xdotool", "set_desktop", std::to_string(desktop)}), 0);
  }
  void moveToDesktop(uint32_t window, uint32_t desktop) override {
    auto [client, index] = owners.at(window);
    client->command("desktop " + std::to_string(index) + " " +
                    (desktop == kAllDesktops ? "all" : std::to_string(desktop)));
  }
  void moveFromOutside(uint32_t window, int dx) override {
    auto frame = session->outerFrame(window);
    ASSERT_TRUE(frame);
    constexpr uint32_t kXAndY = (1u << 8) | (1u << 9);
    requestFromOutside(window, "_NET_MOVERESIZE_WINDOW", kXAndY | (kFromPager << 12),
                       static_cast<uint32_t>(frame->x + dx), static_cast<uint32_t>(frame->y));
  }
  void readNewsOnly() override {
    EXPECT_TRUE(session->waitForWindowManager());
    x->dispatchPending();
  }
  void close(uint32_t window) override {
    auto [client, index] = owners.at(window);
    EXPECT_TRUE(client->command("destroy " + std::to_string(index)));
  }
  void withdraw(uint32_t window) override {
    auto [client, index] = owners.at(window);
    EXPECT_TRUE(client->command("unmap " + std::to_string(index)));
  }
  void showAgain(uint32_t window) override {
    auto [client, index] = owners.at(window);
    EXPECT_TRUE(client->command("map " + std::to_string(index)));
  }
  void quit(const LaunchedApp& app) override {
    owners.at(app.windows.at(0)).first->quit();
    quiesce();
  }
  void retitle(uint32_t window, const std::string& title) override {
    auto [client, index] = owners.at(window);
    EXPECT_TRUE(client->command("title " + std::to_string(index) + " " + title));
  }
  uint32_t show(LaunchedApp& app, size_t index) override {
    uint32_t window = app.windows.at(index);
    EXPECT_TRUE(owners.at(window).first->command("map " + std::to_string(index)));
    EXPECT_TRUE(settle([&] { return desktop->isClient(window); }));
    return window;
  }
  bool settle(const std::function<bool()>& condition) override {
    return session->waitUntil(condition, 15, [this] { pump(); });
  }
  void quiesce() override {
    // Everything the backend asked has reached the server, and with it the
    // window manager's queue.
    x->flush();
    syncConnection(x->xcb());
    EXPECT_TRUE(session->waitForWindowManager([this] { pump(); }));
    // Everything the server sent our backend before this reply is read with it.
    syncConnection(x->xcb());
    pump();
  }

 private:
  static constexpr uint32_t kFromPager = 2;  // the source indication of a pager's request

  void pump() {
    x->dispatchPending();
    runQueueInRealTime(*queue, started);
  }
  void requestFromOutside(uint32_t window, const std::string& type, uint32_t d0, uint32_t d1 = 0,
                          uint32_t d2 = 0, uint32_t d3 = 0) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = session->atom(type);
    m.data.data32[0] = d0;
    m.data.data32[1] = d1;
    m.data.data32[2] = d2;
    m.data.data32[3] = d3;
    xcb_send_event(session->connection(), 0, session->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(session->connection());
  }

  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::unique_ptr<XSession> session;
  std::shared_ptr<X11Connection> x;
  std::shared_ptr<X11Desktop> desktop;
  std::vector<std::unique_ptr<TestClient>> clients;
  std::map<uint32_t, std::pair<TestClient*, size_t>> owners;
};

class BothBackends : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sim") {
      desk = std::make_unique<SimDesk>();
    } else {
      std::string error;
      auto x11 = std::make_unique<X11Desk>(&error);
      ASSERT_TRUE(x11->ready()) << error;
      desk = std::move(x11);
    }
    for (auto event :
         {WorkspaceEvent::didActivateApplication, WorkspaceEvent::didHideApplication,
          WorkspaceEvent::didUnhideApplication, WorkspaceEvent::activeSpaceDidChange,
          WorkspaceEvent::didLaunchApplication, WorkspaceEvent::didTerminateApplication}) {
      desk->platform.workspace->addObserver(event, [this](const WorkspaceNotification& n) {
        notices.emplace_back(n.event, n.application ? n.application->processIdentifier : 0);
      });
    }
  }
  void TearDown() override { desk.reset(); }

  Workspace& work() { return *desk->platform.workspace; }
  Accessibility& access() { return *desk->platform.accessibility; }
  AXElementRef window(uint32_t number) {
    // Both backends hand out a window's element through its application's list or by number.
    auto* x11 = dynamic_cast<X11Accessibility*>(desk->platform.accessibility.get());
    if (x11) return x11->windowElement(number);
    return std::static_pointer_cast<SimAccessibility>(desk->platform.accessibility)
        ->windowElement(number);
  }
  std::optional<int32_t> frontmost() {
    auto app = work().frontmostApplication();
    return app ? std::optional<int32_t>(app->processIdentifier) : std::nullopt;
  }
  int count(WorkspaceEvent event, int32_t pid) {
    return static_cast<int>(std::count(notices.begin(), notices.end(), std::make_pair(event, pid)));
  }
  // The titles of the application's "AXWindows".
  std::set<std::string> listedTitles(int32_t pid) {
    std::set<std::string> titles;
    auto windows = access().applicationElement(pid)->readElements(ax::kWindows);
    if (!windows.ok()) return {"<unreadable>"};
    for (const auto& w : *windows.value)
      titles.insert(w->readString(ax::kTitle).value.value_or("?"));
    return titles;
  }
  std::set<uint32_t> windowList(uint32_t options) {
    std::set<uint32_t> numbers;
    if (auto list = desk->platform.windowServer->windowList(options))
      for (const auto& info : *list) numbers.insert(info.windowNumber);
    return numbers;
  }
  // The window list's numbers, front to back.
  std::vector<uint32_t> orderedWindowList(uint32_t options, uint32_t relativeTo = 0) {
    std::vector<uint32_t> numbers;
    if (auto list = desk->platform.windowServer->windowList(options, relativeTo))
      for (const auto& info : *list) numbers.push_back(info.windowNumber);
    return numbers;
  }
  uint32_t frontOnScreen() {
    auto list = orderedWindowList(kWindowListOnScreenOnly);
    return list.empty() ? 0 : list.front();
  }
  // The window number of an application's "AXFocusedWindow" or "AXMainWindow"; 0 for none.
  uint32_t keyWindow(int32_t pid, const char* attribute) {
    auto window = access().applicationElement(pid)->readElement(attribute);
    return window.ok() ? (*window.value)->windowNumber().value_or(0) : 0;
  }
  bool focused(uint32_t number) { return window(number)->readBool(ax::kFocused).value == true; }
  bool minimized(uint32_t number) { return window(number)->readBool(ax::kMinimized).value == true; }
  // The user clicks the window; true once the window manager has focused it.
  bool clickAndWait(uint32_t number) {
    desk->click(number);
    return desk->settle([&] { return focused(number); });
  }
  // An observer of the process's notices `names` of `element`, scheduled;
  // null (the test failed) when it cannot be made or a name is refused.
  AXObserverRef observe(int32_t pid, const AXElementRef& element,
                        std::initializer_list<const char*> names, AXObserverCallback heard) {
    auto observer = access().createObserver(pid, std::move(heard));
    EXPECT_TRUE(observer.ok());
    if (!observer.ok()) return nullptr;
    bool registered = true;
    for (const char* name : names) {
      const AXError error = (*observer.value)->addNotification(element, name);
      EXPECT_EQ(error, AXError::success) << name;
      registered = registered && error == AXError::success;
    }
    if (!registered) return nullptr;
    (*observer.value)->scheduleOnMainLoop();
    return *observer.value;
  }
  // Records the application's focus and main-window notices, as the behaviour registers them.
  AXObserverRef watchFocus(int32_t pid, std::vector<uint32_t>* named) {
    return observe(pid, access().applicationElement(pid),
                   {ax::kFocusedWindowChanged, ax::kMainWindowChanged},
                   [named](const AXElementRef& e, const std::string&) {
                     named->push_back(e->windowNumber().value_or(0));
                   });
  }

  std::unique_ptr<Desk> desk;
  std::vector<std::pair<WorkspaceEvent, int32_t>> notices;
};

INSTANTIATE_TEST_SUITE_P(Desktops, BothBackends, ::testing::Values("sim", "x11"),
                         [](const auto& info) { return info.param; });

// The workspace knows an application by its windows: it is listed and
// announced with its first window, ends with its last one while its process
// runs on, and starts again with its next window.
TEST_P(BothBackends, AnApplicationRunsWhileItHasAWindow) {
  auto notes =
      desk->launch("Notes", {{"First", "normal", 0, false}, {"Second", "normal", 0, false}});
  ASSERT_EQ(notes.windows.size(), 2u);
  auto listed = [&] {
    auto apps = work().runningApplications();
    return std::any_of(apps.begin(), apps.end(),
                       [&](const auto& a) { return a.processIdentifier == notes.pid; });
  };
  desk->quiesce();
  EXPECT_FALSE(listed());
  EXPECT_FALSE(work().runningApplication(notes.pid));
  EXPECT_EQ(count(WorkspaceEvent::didLaunchApplication, notes.pid), 0);
  // Its process runs: its element answers, with no window.
  auto windows = access().applicationElement(notes.pid)->readElements(ax::kWindows);
  ASSERT_TRUE(windows.ok());
  EXPECT_TRUE(windows.value->empty());

  const uint32_t first = desk->show(notes, 0);
  ASSERT_TRUE(desk->settle(
      [&] { return listed() && count(WorkspaceEvent::didLaunchApplication, notes.pid) == 1; }));
  EXPECT_TRUE(work().runningApplication(notes.pid));

  desk->close(first);
  ASSERT_TRUE(
      desk->settle([&] { return count(WorkspaceEvent::didTerminateApplication, notes.pid) == 1; }));
  EXPECT_FALSE(listed());
  EXPECT_FALSE(work().runningApplication(notes.pid));

  desk->show(notes, 1);
  ASSERT_TRUE(desk->settle(
      [&] { return listed() && count(WorkspaceEvent::didLaunchApplication, notes.pid) == 2; }));
  EXPECT_EQ(count(WorkspaceEvent::didTerminateApplication, notes.pid), 1);
  EXPECT_EQ(listedTitles(notes.pid), (std::set<std::string>{"Second"}));
}

// A process that quits frees its ids, and the next one started takes them:
// its first window has the number of the gone process's first window. The
// gone window's element stays gone; the number names the new window, of the
// new process, which the window manager activated.
TEST_P(BothBackends, AWindowNumberIsHandedOutAgainToTheNextProcess) {
  auto mail = desk->launch("Mail", {{"Inbox"}});
  ASSERT_EQ(mail.windows.size(), 1u);
  const uint32_t number = mail.windows[0];
  const AXElementRef gone = window(number);
  ASSERT_EQ(gone->readString(ax::kTitle).value, "Inbox");

  desk->quit(mail);
  ASSERT_TRUE(desk->settle([&] { return !windowList(kWindowListAll).count(number); }));
  auto browser = desk->launch("Browser", {{"Start"}});
  ASSERT_EQ(browser.windows.size(), 1u);
  ASSERT_EQ(browser.windows[0], number) << "the new process was given other ids";
  EXPECT_NE(browser.pid, mail.pid);

  EXPECT_EQ(gone->readString(ax::kTitle).error, AXError::invalidElement);
  EXPECT_EQ(gone->readBool(ax::kMinimized).error, AXError::invalidElement);
  const AXElementRef found = window(number);
  EXPECT_EQ(found->readString(ax::kTitle).value, "Start");
  int32_t owner = 0;
  EXPECT_EQ(found->getPid(owner), AXError::success);
  EXPECT_EQ(owner, browser.pid);
  EXPECT_FALSE(found->isEqual(*gone));
  EXPECT_EQ(listedTitles(browser.pid), (std::set<std::string>{"Start"}));
  auto list = desk->platform.windowServer->windowList(kWindowListOnScreenOnly);
  ASSERT_TRUE(list);
  auto info = std::find_if(list->begin(), list->end(),
                           [&](const WindowInfo& w) { return w.windowNumber == number; });
  ASSERT_NE(info, list->end());
  EXPECT_EQ(info->ownerPid, browser.pid);
  EXPECT_EQ(info->name, "Start");
  // The active window's number is the one before, yet its application is new.
  EXPECT_TRUE(desk->settle([&] { return frontmost() == browser.pid; }));
  EXPECT_EQ(keyWindow(browser.pid, ax::kFocusedWindow), number);
  EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, browser.pid), 1);
}

// A new title is announced once, though toolkits write it twice on X11
// (_NET_WM_NAME and WM_NAME), and a title written again unchanged is not.
TEST_P(BothBackends, ATitleChangeIsAnnouncedOnce) {
  auto mail = desk->launch("Mail", {{"Inbox"}});
  ASSERT_EQ(mail.windows.size(), 1u);
  const uint32_t number = mail.windows[0];
  std::vector<std::string> heard;  // the title read as each notice arrives
  auto observer = observe(mail.pid, window(number), {ax::kTitleChanged},
                          [&heard](const AXElementRef& element, const std::string&) {
                            heard.push_back(element->readString(ax::kTitle).value.value_or("?"));
                          });
  ASSERT_TRUE(observer);
  desk->quiesce();

  auto heardLast = [&](const std::string& title) {
    return desk->settle([&] { return !heard.empty() && heard.back() == title; });
  };
  desk->retitle(number, "Inbox (2)");
  ASSERT_TRUE(heardLast("Inbox (2)"));
  desk->quiesce();
  desk->retitle(number, "Inbox (2)");
  desk->retitle(number, "Inbox (3)");
  ASSERT_TRUE(heardLast("Inbox (3)"));
  desk->quiesce();
  EXPECT_EQ(heard, (std::vector<std::string>{"Inbox (2)", "Inbox (3)"}));
}

// A window's observer hears of each change once, whoever made it: our own
// writes, another program's requests, the application closing a window. A
// move or resize is announced when the window's place or size changed, and
// only then (fluxbox also resizes a window that a pager only moves, and
// configures a frame and its client apart).
// Minimizing and restoring are announced once each; a window manager's
// animation on the way (openbox flies the frame to and from its icon) moves
// the frame on X11, which is left out here.
TEST_P(BothBackends, EachChangeOfAWindowIsAnnouncedOnce) {
  auto editor = desk->launch("Editor", {{"Draft"}, {"Notes"}});
  ASSERT_EQ(editor.windows.size(), 2u);
  const uint32_t number = editor.windows[0];
  const uint32_t other = editor.windows[1];
  std::vector<std::string> heard;
  const AXElementRef target = window(number);
  auto observer =
      observe(editor.pid, target,
              {ax::kWindowMoved, ax::kWindowResized, ax::kWindowMiniaturized,
               ax::kWindowDeminiaturized, ax::kUIElementDestroyed},
              [&heard](const AXElementRef&, const std::string& name) { heard.push_back(name); });
  ASSERT_TRUE(observer);
  desk->quiesce();

  auto position = [&] { return target->readPoint(ax::kPosition).value; };
  auto size = [&] { return target->readSize(ax::kSize).value; };
  const Point start = *position();
  std::optional<Point> placeBeforeMinimizing;
  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> done;
    std::vector<std::string> notices;  // what it is done to cause
    bool animated = false;
  };
  const std::vector<Step> steps = {
      {"moved by us",
       [&] {
         target->setPoint(ax::kPosition, Point{start.x + 40, start.y + 30});
       },
       [&] {
         return position() == Point{start.x + 40, start.y + 30};
       },
       {ax::kWindowMoved}},
      {"resized by us",
       [&] {
         target->setSize(ax::kSize, Size{500, 350});
       },
       [&] {
         return size() == Size{500, 350};
       },
       {ax::kWindowResized}},
      {"moved and resized by us",
       [&] {
         target->setPoint(ax::kPosition, start);
         target->setSize(ax::kSize, Size{450, 320});
       },
       [&] {
         return position() == start && size() == Size{450, 320};
       },
       {ax::kWindowMoved, ax::kWindowResized}},
      {"moved from outside",
       [&] { desk->moveFromOutside(number, 40); },
       [&] {
         return position() == Point{start.x + 40, start.y};
       },
       {ax::kWindowMoved}},
      {"moved straight down by us",
       [&] {
         target->setPoint(ax::kPosition, Point{start.x + 40, start.y + 50});
       },
       [&] {
         return position() == Point{start.x + 40, start.y + 50};
       },
       {ax::kWindowMoved}},
      {"minimized from outside",
       [&] {
         placeBeforeMinimizing = position();
         desk->minimizeFromOutside(number);
       },
       [&] { return minimized(number); },
       {ax::kWindowMiniaturized},
       true},
      {"restored from outside",
       [&] { desk->restoreFromOutside(number); },
       [&] { return !minimized(number) && position() == placeBeforeMinimizing; },
       {ax::kWindowDeminiaturized},
       true},
      {"its application's other window closed",
       [&] { desk->close(other); },
       [&] { return !windowList(kWindowListAll).count(other); },
       {}},
      {"closed",
       [&] { desk->close(number); },
       [&] { return !windowList(kWindowListAll).count(number); },
       {ax::kUIElementDestroyed}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    heard.clear();
    const auto placeBefore = position();
    const auto sizeBefore = size();
    step.act();
    auto heardOf = [&](const std::string& name) {
      return std::find(heard.begin(), heard.end(), name) != heard.end();
    };
    ASSERT_TRUE(desk->settle([&] {
      return step.done() && std::all_of(step.notices.begin(), step.notices.end(), heardOf);
    })) << heard.size()
        << " notices";
    desk->quiesce();
    std::vector<std::string> expected = step.notices;
    std::vector<std::string> got = heard;
    auto add = [&](const char* name) {
      if (std::find(expected.begin(), expected.end(), name) == expected.end())
        expected.push_back(name);
    };
    if (step.animated) {
      std::erase_if(got, [](const std::string& name) {
        return name == ax::kWindowMoved || name == ax::kWindowResized;
      });
    } else if (target->readString(ax::kTitle).ok()) {
      if (position() != placeBefore) add(ax::kWindowMoved);
      if (size() != sizeBefore) add(ax::kWindowResized);
    }
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
  }
}

// A second process of a running application (a terminal that runs one per
// window) joins it: one application with the windows of both.
TEST_P(BothBackends, ASecondProcessOfARunningApplicationJoinsIt) {
  auto first = desk->launch("Editor", {{"Draft"}});
  auto second = desk->launch("Editor", {{"Notes"}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(second.windows.size(), 1u);
  EXPECT_EQ(second.pid, first.pid);
  EXPECT_NE(viewer.pid, first.pid);
  auto apps = work().runningApplications();
  EXPECT_EQ(std::count_if(apps.begin(), apps.end(),
                          [](const auto& a) { return a.bundleIdentifier == "editor"; }),
            1);
  EXPECT_EQ(listedTitles(first.pid), (std::set<std::string>{"Draft", "Notes"}));

  // Hidden, it hides the windows of both.
  ASSERT_TRUE(work().hide(first.pid));
  ASSERT_TRUE(desk->settle([&] { return work().runningApplication(first.pid)->isHidden; }));
  auto onScreen = windowList(kWindowListOnScreenOnly);
  EXPECT_FALSE(onScreen.count(first.windows[0]));
  EXPECT_FALSE(onScreen.count(second.windows[0]));
  EXPECT_TRUE(onScreen.count(viewer.windows[0]));
}

TEST_P(BothBackends, UnhidingRestoresTheWindowsWithoutTakingTheFocus) {
  if (GetParam() == "x11")
    TESSELLON_E2E_SKIP_UNDER("fluxbox",
                             "it focuses every window it deiconifies "
                             "(focusNewWindows, on by default)");
  // Unhidden through the workspace and through the application's "AXHidden".
  for (bool throughAccessibility : {false, true}) {
    SCOPED_TRACE(throughAccessibility ? "AXHidden" : "workspace");
    auto editor = desk->launch("Editor", {{"Draft"}, {"Notes"}});
    auto viewer = desk->launch("Viewer", {{"Picture"}});
    ASSERT_EQ(viewer.windows.size(), 1u);
    desk->click(viewer.windows[0]);
    ASSERT_TRUE(desk->settle([&] { return frontmost() == viewer.pid; }));

    ASSERT_TRUE(work().hide(editor.pid));
    ASSERT_TRUE(desk->settle([&] { return work().runningApplication(editor.pid)->isHidden; }));
    for (uint32_t w : editor.windows) EXPECT_FALSE(windowList(kWindowListOnScreenOnly).count(w));
    desk->quiesce();
    notices.clear();

    if (throughAccessibility)
      ASSERT_EQ(access().applicationElement(editor.pid)->setBool(ax::kHidden, false),
                AXError::success);
    else
      ASSERT_TRUE(work().unhide(editor.pid));
    ASSERT_TRUE(
        desk->settle([&] { return count(WorkspaceEvent::didUnhideApplication, editor.pid) == 1; }));
    ASSERT_TRUE(desk->settle([&] {
      auto onScreen = windowList(kWindowListOnScreenOnly);
      return onScreen.count(editor.windows[0]) && onScreen.count(editor.windows[1]);
    }));
    desk->quiesce();

    EXPECT_FALSE(work().runningApplication(editor.pid)->isHidden);
    EXPECT_EQ(frontmost(), viewer.pid);
    EXPECT_EQ(window(viewer.windows[0])->readBool(ax::kFocused).value, true);
    for (uint32_t w : editor.windows) {
      EXPECT_EQ(window(w)->readBool(ax::kFocused).value, false);
      EXPECT_EQ(window(w)->readBool(ax::kMinimized).value, false);
    }
    EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, editor.pid), 0);
    // Activation stays a call of its own.
    ASSERT_TRUE(work().activate(editor.pid, kActivateIgnoringOtherApps));
    ASSERT_TRUE(desk->settle([&] { return frontmost() == editor.pid; }));
    EXPECT_TRUE(desk->settle(
        [&] { return count(WorkspaceEvent::didActivateApplication, editor.pid) == 1; }));
  }
}

// Hidden is what hiding makes it, not every window minimized: an application
// whose windows the user minimized is no hidden one for the layout to bring
// back, and unhiding brings back only what hiding put away.
TEST_P(BothBackends, HidingIsKeptApartFromMinimizing) {
  auto editor = desk->launch("Editor", {{"Kept"}, {"Put away"}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(editor.windows.size(), 2u);
  const uint32_t kept = editor.windows[0], putAway = editor.windows[1];
  auto hidden = [&] { return work().runningApplication(editor.pid)->isHidden; };
  auto readsHidden = [&] { return access().applicationElement(editor.pid)->readBool(ax::kHidden); };
  ASSERT_TRUE(clickAndWait(kept));
  desk->quiesce();
  notices.clear();

  // Every window minimized: not hidden, and nothing for an unhide to restore.
  for (uint32_t w : editor.windows) {
    desk->minimizeFromOutside(w);
    ASSERT_TRUE(desk->settle([&] { return minimized(w); }));
  }
  desk->quiesce();
  EXPECT_FALSE(hidden());
  EXPECT_EQ(readsHidden().value, false);
  ASSERT_TRUE(work().unhide(editor.pid));
  desk->quiesce();
  for (uint32_t w : editor.windows) EXPECT_TRUE(minimized(w));
  EXPECT_EQ(count(WorkspaceEvent::didHideApplication, editor.pid), 0);
  EXPECT_EQ(count(WorkspaceEvent::didUnhideApplication, editor.pid), 0);

  // One window back, the other minimized by the user before the hide.
  desk->restoreFromOutside(kept);
  ASSERT_TRUE(desk->settle([&] { return windowList(kWindowListOnScreenOnly).count(kept) > 0; }));
  ASSERT_TRUE(clickAndWait(viewer.windows[0]));
  desk->quiesce();
  notices.clear();
  ASSERT_TRUE(work().hide(editor.pid));
  ASSERT_TRUE(desk->settle([&] { return !windowList(kWindowListOnScreenOnly).count(kept); }));
  desk->quiesce();
  EXPECT_TRUE(hidden());
  EXPECT_EQ(readsHidden().value, true);
  EXPECT_EQ(count(WorkspaceEvent::didHideApplication, editor.pid), 1);

  ASSERT_TRUE(work().unhide(editor.pid));
  ASSERT_TRUE(desk->settle([&] { return windowList(kWindowListOnScreenOnly).count(kept) > 0; }));
  desk->quiesce();
  EXPECT_FALSE(hidden());
  EXPECT_EQ(readsHidden().value, false);
  EXPECT_FALSE(minimized(kept));
  EXPECT_TRUE(minimized(putAway));
  EXPECT_FALSE(windowList(kWindowListOnScreenOnly).count(putAway));
  EXPECT_EQ(count(WorkspaceEvent::didUnhideApplication, editor.pid), 1);
  EXPECT_EQ(count(WorkspaceEvent::didHideApplication, editor.pid), 1);
}

// Hiding minimizes the windows shown, as X11 hides: while hidden they read
// minimized and its focused window reads none; the application's observers
// hear each window go, the hiding and its deactivation, then the showing and
// the windows coming back.
TEST_P(BothBackends, HidingMinimizesTheWindowsAndTellsTheApplicationsObservers) {
  auto editor = desk->launch("Editor", {{"Kept"}, {"Put away"}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(editor.windows.size(), 2u);
  const uint32_t kept = editor.windows[0], putAway = editor.windows[1];
  std::vector<std::string> heard;
  auto observer =
      access().createObserver(editor.pid, [&](const AXElementRef& e, const std::string& n) {
        heard.push_back(n + (e->windowNumber() ? " " + std::to_string(*e->windowNumber()) : ""));
      });
  ASSERT_TRUE(observer.ok());
  for (const char* name :
       {ax::kWindowMiniaturized, ax::kWindowDeminiaturized, ax::kApplicationHidden,
        ax::kApplicationShown, ax::kApplicationDeactivated})
    ASSERT_EQ((*observer.value)->addNotification(access().applicationElement(editor.pid), name),
              AXError::success);
  (*observer.value)->scheduleOnMainLoop();
  desk->minimizeFromOutside(putAway);
  ASSERT_TRUE(desk->settle([&] { return minimized(putAway); }));
  ASSERT_TRUE(clickAndWait(kept));
  desk->quiesce();
  heard.clear();
  const std::string keptNumber = std::to_string(kept);

  ASSERT_TRUE(work().hide(editor.pid));
  ASSERT_TRUE(desk->settle([&] {
    return work().runningApplication(editor.pid)->isHidden && frontmost() == viewer.pid;
  }));
  desk->quiesce();
  EXPECT_TRUE(minimized(kept));
  EXPECT_TRUE(minimized(putAway));
  EXPECT_EQ(keyWindow(editor.pid, ax::kFocusedWindow), 0u);
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"AXApplicationDeactivated", "AXApplicationHidden",
                                             "AXWindowMiniaturized " + keptNumber}));
  heard.clear();

  ASSERT_TRUE(work().unhide(editor.pid));
  ASSERT_TRUE(desk->settle([&] { return !minimized(kept); }));
  desk->quiesce();
  EXPECT_TRUE(minimized(putAway));
  EXPECT_FALSE(work().runningApplication(editor.pid)->isHidden);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "AXApplicationShown"), 1) << heard.size();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "AXWindowDeminiaturized " + keptNumber), 1);
  EXPECT_EQ(
      std::count(heard.begin(), heard.end(), "AXWindowDeminiaturized " + std::to_string(putAway)),
      0);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "AXApplicationHidden"), 0);
}

// A window of a hidden application shown by anyone ends the hiding, announced
// as an unhide; the windows the hiding put away stay minimized, and a later
// unhide has nothing left to bring back.
TEST_P(BothBackends, AWindowShownFromOutsideEndsTheHiding) {
  enum class Shown { restored, activated, opened };
  struct Case {
    const char* name;
    Shown how;
    size_t window;  // of "First", "Second", "Put away" (minimized before the hide), "Later"
  };
  const Case cases[] = {
      {"a window the hiding minimized, restored", Shown::restored, 0},
      {"a window the hiding minimized, activated", Shown::activated, 1},
      {"the window minimized before, restored", Shown::restored, 2},
      {"a new window", Shown::opened, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = desk->launch(
        "Editor", {{"First"}, {"Second"}, {"Put away"}, {"Later", "normal", 0, false}});
    auto viewer = desk->launch("Viewer", {{"Picture"}});
    ASSERT_EQ(editor.windows.size(), 4u);
    const uint32_t putAway = editor.windows[2];
    desk->minimizeFromOutside(putAway);
    ASSERT_TRUE(desk->settle([&] { return minimized(putAway); }));
    ASSERT_TRUE(clickAndWait(viewer.windows[0]));
    ASSERT_TRUE(work().hide(editor.pid));
    ASSERT_TRUE(desk->settle([&] {
      auto onScreen = windowList(kWindowListOnScreenOnly);
      return !onScreen.count(editor.windows[0]) && !onScreen.count(editor.windows[1]);
    }));
    desk->quiesce();
    ASSERT_TRUE(work().runningApplication(editor.pid)->isHidden);
    notices.clear();

    uint32_t target = editor.windows[c.window];
    switch (c.how) {
      case Shown::restored:
        desk->restoreFromOutside(target);
        break;
      case Shown::activated:
        desk->activateFromOutside(target);
        break;
      case Shown::opened:
        target = desk->show(editor, c.window);
        break;
    }
    ASSERT_TRUE(desk->settle([&] {
      return !work().runningApplication(editor.pid)->isHidden &&
             windowList(kWindowListOnScreenOnly).count(target) > 0;
    }));
    desk->quiesce();
    EXPECT_EQ(count(WorkspaceEvent::didUnhideApplication, editor.pid), 1);
    EXPECT_EQ(access().applicationElement(editor.pid)->readBool(ax::kHidden).value, false);
    EXPECT_FALSE(minimized(target));
    auto others = [&] {
      std::vector<uint32_t> list;
      for (size_t i = 0; i < 3; ++i)
        if (editor.windows[i] != target) list.push_back(editor.windows[i]);
      return list;
    };
    for (uint32_t w : others()) {
      EXPECT_TRUE(minimized(w)) << w;
      EXPECT_FALSE(windowList(kWindowListOnScreenOnly).count(w)) << w;
    }
    // No longer hidden: unhiding leaves the windows as they are.
    ASSERT_TRUE(work().unhide(editor.pid));
    desk->quiesce();
    for (uint32_t w : others()) EXPECT_TRUE(minimized(w)) << w;
    EXPECT_EQ(count(WorkspaceEvent::didUnhideApplication, editor.pid), 1);
  }
}

// Hiding reaches the application's windows on every desktop, and so does
// unhiding: the window on the desktop not shown comes back there, not
// minimized and not onto the desktop shown, each time the application is
// unhidden (the second time after the backend has learnt how this window
// manager restores windows).
TEST_P(BothBackends, UnhidingRestoresAWindowOnADesktopNotShownWhereItWas) {
  if (GetParam() == "x11")
    for (const char* wm : {"metacity", "marco", "fluxbox"})
      TESSELLON_E2E_SKIP_UNDER(wm,
                               "a window on a desktop not shown stays minimized when its "
                               "application is unhidden (see docs/x11.md)");
  auto editor = desk->launch("Editor", {{"Here"}, {"There", "normal", 1}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(editor.windows.size(), 2u);
  const uint32_t here = editor.windows[0], there = editor.windows[1];
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(clickAndWait(viewer.windows[0]));
    ASSERT_TRUE(work().hide(editor.pid));
    ASSERT_TRUE(desk->settle([&] { return work().runningApplication(editor.pid)->isHidden; }))
        << "here " << minimized(here) << " there " << minimized(there);
    EXPECT_TRUE(minimized(there));
    desk->quiesce();

    ASSERT_TRUE(work().unhide(editor.pid));
    ASSERT_TRUE(desk->settle([&] { return !minimized(here); }));
    EXPECT_TRUE(desk->settle([&] { return !minimized(there); }));
    desk->quiesce();
    EXPECT_FALSE(minimized(there));
    EXPECT_EQ(listedTitles(editor.pid), std::set<std::string>{"Here"});
    EXPECT_FALSE(windowList(kWindowListOnScreenOnly).count(there));
  }
}

TEST_P(BothBackends, AnApplicationListsItsWindowsOnTheDesktopShownAndNoDocks) {
  auto app = desk->launch("Editor", {{"Here"},
                                     {"There", "normal", 1},
                                     {"Everywhere", "normal", kAllDesktops},
                                     {"Dock", "dock"},
                                     {"Backdrop", "desktop"},
                                     {"Splash", "splash"},
                                     {"Toast", "notification"}});
  ASSERT_EQ(app.windows.size(), 7u);
  const uint32_t here = app.windows[0], there = app.windows[1], everywhere = app.windows[2];
  using Titles = std::set<std::string>;
  EXPECT_EQ(listedTitles(app.pid), (Titles{"Here", "Everywhere"}));
  std::set<uint32_t> onScreen;
  EXPECT_TRUE(desk->settle([&] {
    onScreen = windowList(kWindowListOnScreenOnly);
    return onScreen.count(here) && onScreen.count(everywhere) && !onScreen.count(there);
  })) << "on screen: "
      << ::testing::PrintToString(onScreen);
  EXPECT_TRUE(windowList(kWindowListAll).count(there));  // every window, on any desktop
  // The dock and the desktop window are desktop elements, left out on request.
  const uint32_t dock = app.windows[3], backdrop = app.windows[4];
  auto elements = windowList(kWindowListOnScreenOnly | kWindowListExcludeDesktopElements);
  EXPECT_TRUE(elements.count(here));
  EXPECT_FALSE(elements.count(dock));
  EXPECT_FALSE(elements.count(backdrop));
  // The key window is one of the listed ones.
  auto main = access().applicationElement(app.pid)->readElement(ax::kMainWindow);
  ASSERT_TRUE(main.ok());
  EXPECT_TRUE(Titles({"Here", "Everywhere"})
                  .count((*main.value)->readString(ax::kTitle).value.value_or("")))
      << (*main.value)->readString(ax::kTitle).value.value_or("");

  auto viewer = desk->launch("Viewer", {{"Alone"}});
  ASSERT_EQ(viewer.windows.size(), 1u);
  desk->switchDesktop(1);
  ASSERT_TRUE(desk->settle([&] { return count(WorkspaceEvent::activeSpaceDidChange, 0) == 1; }));
  ASSERT_TRUE(desk->settle([&] {
    return listedTitles(app.pid) == Titles{"There", "Everywhere"};
  })) << "listed: "
      << ::testing::PrintToString(listedTitles(app.pid));
  // The window manager maps and unmaps the frames after it announced the
  // desktop (metacity a while later under load): on screen follows the mapping.
  EXPECT_TRUE(desk->settle([&] {
    onScreen = windowList(kWindowListOnScreenOnly);
    return onScreen.count(there) && onScreen.count(everywhere) && !onScreen.count(here);
  })) << "on screen: "
      << ::testing::PrintToString(onScreen);
  // A window on a desktop not shown is not minimized, nor is an application
  // hidden whose windows are all there: openbox, metacity and fluxbox put
  // such windows in the iconic state meanwhile.
  EXPECT_EQ(window(here)->readBool(ax::kMinimized).value, false);
  EXPECT_EQ(window(viewer.windows[0])->readBool(ax::kMinimized).value, false);
  EXPECT_FALSE(work().runningApplication(viewer.pid)->isHidden);
  EXPECT_EQ(count(WorkspaceEvent::didHideApplication, viewer.pid), 0);

  // A window sent to another desktop leaves the list; one made sticky joins it.
  desk->moveToDesktop(there, 2);
  desk->moveToDesktop(here, kAllDesktops);
  ASSERT_TRUE(desk->settle([&] {
    return listedTitles(app.pid) == Titles{"Here", "Everywhere"};
  })) << "listed: "
      << ::testing::PrintToString(listedTitles(app.pid));
  if (GetParam() == "x11")
    TESSELLON_E2E_SKIP_UNDER("fluxbox",
                             "it leaves a window made sticky on a desktop not shown "
                             "unmapped until that desktop is shown again");
  EXPECT_TRUE(desk->settle([&] {
    onScreen = windowList(kWindowListOnScreenOnly);
    return !onScreen.count(there) && onScreen.count(here);
  })) << "on screen: "
      << ::testing::PrintToString(onScreen);
}

TEST_P(BothBackends, ActivatingAnApplicationFocusesOneOfItsListedWindows) {
  // Every window but "Main" stands in front of it: one on another desktop,
  // and windows that are no ordinary application windows.
  auto editor = desk->launch("Editor", {{"Main"},
                                        {"Away", "normal", 1},
                                        {"Dock", "dock"},
                                        {"Backdrop", "desktop"},
                                        {"Splash", "splash"},
                                        {"Toast", "notification"}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(editor.windows.size(), 6u);
  ASSERT_EQ(viewer.windows.size(), 1u);
  const uint32_t main = editor.windows[0];
  for (uint32_t options : {0u, uint32_t{kActivateAllWindows}}) {
    SCOPED_TRACE(options);
    desk->click(viewer.windows[0]);
    ASSERT_TRUE(desk->settle([&] { return frontmost() == viewer.pid; }));
    desk->quiesce();
    notices.clear();

    ASSERT_TRUE(work().activate(editor.pid, options));
    EXPECT_TRUE(desk->settle([&] { return frontmost() == editor.pid; }));
    EXPECT_TRUE(desk->settle([&] { return window(main)->readBool(ax::kFocused).value == true; }));
    desk->quiesce();
    EXPECT_EQ(count(WorkspaceEvent::activeSpaceDidChange, 0), 0);
    EXPECT_EQ((std::set<std::string>{"Main"}), listedTitles(editor.pid));
  }
}

// Activated with all its windows, an application brings each of them in
// front of the other applications' windows; activated alone, only the window
// it focuses comes forward.
TEST_P(BothBackends, ActivatingWithAllWindowsBringsEachOfThemForward) {
  auto editor = desk->launch("Editor", {{"Draft"}, {"Notes"}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(editor.windows.size(), 2u);
  ASSERT_EQ(viewer.windows.size(), 1u);
  const uint32_t draft = editor.windows[0], notes = editor.windows[1], picture = viewer.windows[0];
  using Numbers = std::vector<uint32_t>;
  const uint32_t shown = kWindowListOnScreenOnly | kWindowListExcludeDesktopElements;
  for (uint32_t options : {0u, uint32_t{kActivateAllWindows}}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(clickAndWait(notes));
    ASSERT_TRUE(clickAndWait(draft));
    ASSERT_TRUE(clickAndWait(picture));
    desk->quiesce();
    ASSERT_EQ(orderedWindowList(shown), (Numbers{picture, draft, notes}));

    ASSERT_TRUE(work().activate(editor.pid, options));
    ASSERT_TRUE(desk->settle([&] { return focused(draft); }));
    // A window manager that ignores the first way of raising (fluxbox) is
    // asked again the next way once that is seen, half a second on.
    const Numbers expected =
        options ? Numbers{draft, notes, picture} : Numbers{draft, picture, notes};
    desk->settle([&] { return orderedWindowList(shown) == expected; });
    desk->quiesce();
    EXPECT_EQ(orderedWindowList(shown), expected);
  }
}

TEST_P(BothBackends, FocusWritesActivateAsOnX11) {
  struct Case {
    const char* name;
    bool onApplication;  // the application's attribute, else the window's own
    bool focus;          // the focused window, else the main window
  };
  for (Case c : {Case{"AXFocusedWindow", true, true}, Case{"AXFocused", false, true},
                 Case{"AXMainWindow", true, false}, Case{"AXMain", false, false}}) {
    SCOPED_TRACE(c.name);
    auto editor = desk->launch("Editor", {{"First"}, {"Second"}});
    auto viewer = desk->launch("Viewer", {{"Picture"}});
    desk->click(viewer.windows[0]);
    ASSERT_TRUE(desk->settle([&] { return frontmost() == viewer.pid; }));
    desk->quiesce();
    notices.clear();
    auto app = access().applicationElement(editor.pid);
    auto target = window(editor.windows[0]);
    auto write = [&] {
      if (c.onApplication)
        return app->setElement(c.focus ? ax::kFocusedWindow : ax::kMainWindow, target);
      return target->setBool(c.focus ? ax::kFocused : ax::kMain, true);
    };

    ASSERT_EQ(write(), AXError::success);
    if (c.focus) {
      // The focused window is the active one: its application comes to the
      // front, and the activation is announced as any other.
      ASSERT_TRUE(desk->settle([&] { return frontmost() == editor.pid; }));
      ASSERT_TRUE(desk->settle(
          [&] { return count(WorkspaceEvent::didActivateApplication, editor.pid) == 1; }));
      EXPECT_EQ(target->readBool(ax::kFocused).value, true);
      EXPECT_EQ(frontOnScreen(), editor.windows[0]);
    } else {
      if (GetParam() == "x11") TESSELLON_E2E_SKIP_WHERE_RAISING_ACTIVATES();
      // In a background application the main window only comes forward.
      ASSERT_TRUE(desk->settle([&] { return frontOnScreen() == editor.windows[0]; }));
      desk->quiesce();
      EXPECT_EQ(frontmost(), viewer.pid);
      EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, editor.pid), 0);
      EXPECT_EQ(target->readBool(ax::kMain).value, true);
      EXPECT_EQ(target->readBool(ax::kFocused).value, false);
      EXPECT_EQ(window(viewer.windows[0])->readBool(ax::kFocused).value, true);
      // In the frontmost application it takes the focus, without a second activation.
      desk->click(editor.windows[1]);
      ASSERT_TRUE(desk->settle(
          [&] { return count(WorkspaceEvent::didActivateApplication, editor.pid) == 1; }));
      ASSERT_EQ(write(), AXError::success);
      ASSERT_TRUE(desk->settle([&] { return target->readBool(ax::kFocused).value == true; }));
      desk->quiesce();
      EXPECT_EQ(frontOnScreen(), editor.windows[0]);
      EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, editor.pid), 1);
    }
  }
}

TEST_P(BothBackends, APositionOrSizeNoWindowCanTakeIsRefusedAndMovesNothing) {
  auto app = desk->launch("Editor", {{"Here"}});
  auto target = window(app.windows[0]);
  // Moved first, so that a refused write has something to leave alone.
  ASSERT_EQ(target->setPoint(ax::kPosition, Point{150, 160}), AXError::success);
  ASSERT_TRUE(desk->settle([&] {
    auto p = target->readPoint(ax::kPosition);
    return p.ok() && p.value->x == 150 && p.value->y == 160;
  }));
  desk->quiesce();
  const Point position = *target->readPoint(ax::kPosition).value;
  const Size size = *target->readSize(ax::kSize).value;

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    const char* attribute;
    AXValue value;
  };
  for (const Case& c :
       {Case{"no width", ax::kSize, Size{0, 100}}, Case{"negative width", ax::kSize, Size{-5, 100}},
        Case{"no height", ax::kSize, Size{100, 0}},
        Case{"width not a number", ax::kSize, Size{nan, 100}},
        Case{"endless height", ax::kSize, Size{100, inf}},
        Case{"x not a number", ax::kPosition, Point{nan, 0}},
        Case{"endless y", ax::kPosition, Point{0, -inf}},
        Case{"a size for the position", ax::kPosition, Size{100, 100}},
        Case{"a position for the size", ax::kSize, Point{10, 10}}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(target->setAttributeValue(c.attribute, c.value), AXError::illegalArgument);
    desk->quiesce();
    EXPECT_EQ(*target->readPoint(ax::kPosition).value, position);
    EXPECT_EQ(*target->readSize(ax::kSize).value, size);
  }
}

// A frame written in fractions of a point lands on the screen's pixels: the
// position and the size are each rounded to a whole point, as the X server
// takes them, and read back so.
TEST_P(BothBackends, AFrameWrittenInFractionsReadsBackInWholePoints) {
  auto app = desk->launch("Editor", {{"Here"}});
  auto target = window(app.windows[0]);
  ASSERT_EQ(target->setPoint(ax::kPosition, Point{150.5, 160.25}), AXError::success);
  ASSERT_EQ(target->setSize(ax::kSize, Size{300.5, 200.75}), AXError::success);
  desk->quiesce();
  EXPECT_EQ(target->readPoint(ax::kPosition).value, (Point{151, 160}));
  EXPECT_EQ(target->readSize(ax::kSize).value, (Size{301, 201}));
}

TEST_P(BothBackends, AFrameWriteLeavesAFullScreenWindowOnItsScreen) {
  auto app = desk->launch("Viewer", {{"Film"}});
  auto target = window(app.windows[0]);
  ASSERT_EQ(target->setBool(ax::kFullScreen, true), AXError::success);
  const Size screen = desk->platform.screens->screens().at(0).frame.size;
  ASSERT_TRUE(desk->settle([&] { return target->readSize(ax::kSize).value == screen; }));
  desk->quiesce();
  const Point position = *target->readPoint(ax::kPosition).value;

  EXPECT_EQ(target->setPoint(ax::kPosition, Point{150, 160}), AXError::success);
  EXPECT_EQ(target->setSize(ax::kSize, Size{500, 400}), AXError::success);
  desk->quiesce();
  EXPECT_EQ(target->readBool(ax::kFullScreen).value, true);
  EXPECT_EQ(target->readPoint(ax::kPosition).value, position);
  EXPECT_EQ(target->readSize(ax::kSize).value, screen);
}

TEST_P(BothBackends, RestoringAMinimizedWindowLeavesTheFocusWhereItWas) {
  if (GetParam() == "x11")
    TESSELLON_E2E_SKIP_UNDER("fluxbox",
                             "it focuses every window it deiconifies "
                             "(focusNewWindows, on by default)");
  auto editor = desk->launch("Editor", {{"First"}, {"Second"}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(editor.windows.size(), 2u);
  const uint32_t first = editor.windows[0], second = editor.windows[1];
  ASSERT_TRUE(clickAndWait(second));
  ASSERT_EQ(window(first)->setBool(ax::kMinimized, true), AXError::success);
  ASSERT_TRUE(desk->settle([&] { return minimized(first); }));
  desk->quiesce();
  std::vector<uint32_t> focusNotices;
  auto observer = watchFocus(editor.pid, &focusNotices);
  notices.clear();

  ASSERT_EQ(window(first)->setBool(ax::kMinimized, false), AXError::success);
  ASSERT_TRUE(desk->settle([&] { return windowList(kWindowListOnScreenOnly).count(first) > 0; }));
  desk->quiesce();
  EXPECT_FALSE(minimized(first));
  EXPECT_FALSE(focused(first));
  EXPECT_TRUE(focused(second));
  EXPECT_EQ(keyWindow(editor.pid, ax::kFocusedWindow), second);
  EXPECT_EQ(keyWindow(editor.pid, ax::kMainWindow), second);
  EXPECT_EQ(frontOnScreen(), second);  // restored where it stood, not raised
  EXPECT_EQ(frontmost(), editor.pid);
  EXPECT_TRUE(focusNotices.empty()) << ::testing::PrintToString(focusNotices);
  EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, editor.pid), 0);
  EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, viewer.pid), 0);
}

// There is one focused window, the window manager's active one: a
// background application's focused and main window read as its front window
// and change, unannounced, when another of its windows is raised; it hears
// of its focused and main window only when one of its windows becomes
// active, each time it does.
TEST_P(BothBackends, ABackgroundApplicationHearsOfItsFocusOnlyWhenItsWindowIsActivated) {
  if (GetParam() == "x11") TESSELLON_E2E_SKIP_WHERE_RAISING_ACTIVATES();
  auto editor = desk->launch("Editor", {{"First"}, {"Second"}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(editor.windows.size(), 2u);
  const uint32_t first = editor.windows[0], second = editor.windows[1];
  ASSERT_TRUE(clickAndWait(second));
  ASSERT_TRUE(clickAndWait(viewer.windows[0]));
  desk->quiesce();
  std::vector<uint32_t> focusNotices;
  auto observer = watchFocus(editor.pid, &focusNotices);
  ASSERT_EQ(keyWindow(editor.pid, ax::kFocusedWindow), second);

  ASSERT_EQ(window(first)->performAction(ax::kRaise), AXError::success);
  ASSERT_TRUE(desk->settle([&] { return frontOnScreen() == first; }));
  desk->quiesce();
  EXPECT_EQ(frontmost(), viewer.pid);
  EXPECT_EQ(keyWindow(editor.pid, ax::kFocusedWindow), first);
  EXPECT_EQ(keyWindow(editor.pid, ax::kMainWindow), first);
  EXPECT_FALSE(focused(first));
  EXPECT_TRUE(focusNotices.empty()) << ::testing::PrintToString(focusNotices);

  // Activated, it hears of both; the same window activated again after
  // another application's, both again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    focusNotices.clear();
    ASSERT_TRUE(clickAndWait(first));
    ASSERT_TRUE(desk->settle([&] { return focusNotices.size() >= 2; }));
    desk->quiesce();
    EXPECT_EQ(focusNotices, (std::vector<uint32_t>{first, first}));
    ASSERT_TRUE(clickAndWait(viewer.windows[0]));
    desk->quiesce();
  }
}

// An application's observers hear of its activation when it comes to the
// front, not when the focus moves on between its own windows, and of its
// deactivation when another application's window takes the focus.
TEST_P(BothBackends, AnApplicationHearsItIsActivatedOnlyWhenItComesToTheFront) {
  auto editor = desk->launch("Editor", {{"First"}, {"Second"}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(editor.windows.size(), 2u);
  const uint32_t first = editor.windows[0], second = editor.windows[1];
  ASSERT_TRUE(clickAndWait(viewer.windows[0]));
  desk->quiesce();
  std::vector<std::string> heard;
  auto observer = observe(
      editor.pid, access().applicationElement(editor.pid),
      {ax::kApplicationActivated, ax::kApplicationDeactivated, ax::kFocusedWindowChanged},
      [&](const AXElementRef& e, const std::string& n) {
        heard.push_back(n + (e->windowNumber() ? " " + std::to_string(*e->windowNumber()) : ""));
      });
  ASSERT_TRUE(observer);
  const std::string activated = ax::kApplicationActivated;
  const std::string focusedFirst =
                        std::string(ax::kFocusedWindowChanged) + " " + std::to_string(first),
                    focusedSecond =
                        std::string(ax::kFocusedWindowChanged) + " " + std::to_string(second);

  ASSERT_TRUE(clickAndWait(first));
  ASSERT_TRUE(desk->settle([&] { return heard.size() >= 2; }));
  desk->quiesce();
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{activated, focusedFirst}));
  heard.clear();

  // Its other window: the focus moves, the application stays in front.
  ASSERT_TRUE(clickAndWait(second));
  ASSERT_TRUE(desk->settle([&] { return !heard.empty(); }));
  desk->quiesce();
  EXPECT_EQ(heard, (std::vector<std::string>{focusedSecond}));
  heard.clear();

  ASSERT_TRUE(clickAndWait(viewer.windows[0]));
  ASSERT_TRUE(desk->settle([&] { return !heard.empty(); }));
  desk->quiesce();
  EXPECT_EQ(heard, (std::vector<std::string>{ax::kApplicationDeactivated}));
}

// A new ordinary window on the desktop shown is activated, as window
// managers do: it comes in front with the focus, and its application, in
// the background until then, becomes frontmost and is announced so.
TEST_P(BothBackends, ANewWindowIsActivatedWithItsApplication) {
  auto editor = desk->launch("Editor", {{"Here"}, {"Later", "normal", 0, false}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(editor.windows.size(), 2u);
  ASSERT_EQ(viewer.windows.size(), 1u);
  ASSERT_TRUE(desk->settle([&] { return frontmost() == viewer.pid; }));
  EXPECT_TRUE(focused(viewer.windows[0]));
  EXPECT_EQ(frontOnScreen(), viewer.windows[0]);
  desk->quiesce();
  notices.clear();

  const uint32_t later = desk->show(editor, 1);
  EXPECT_TRUE(desk->settle([&] { return frontmost() == editor.pid && focused(later); }));
  desk->quiesce();
  EXPECT_EQ(frontOnScreen(), later);
  EXPECT_FALSE(focused(viewer.windows[0]));
  EXPECT_EQ(keyWindow(editor.pid, ax::kFocusedWindow), later);
  EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, editor.pid), 1);
}

// Showing another virtual desktop focuses a window of it, as window
// managers do, and with it its application; showing the first again gives
// the focus back to its window.
TEST_P(BothBackends, ShowingAnotherDesktopFocusesAWindowOfIt) {
  auto editor = desk->launch("Editor", {{"Here"}});
  auto viewer = desk->launch("Viewer", {{"There", "normal", 1}});
  ASSERT_EQ(editor.windows.size(), 1u);
  ASSERT_EQ(viewer.windows.size(), 1u);
  const uint32_t here = editor.windows[0], there = viewer.windows[0];
  ASSERT_TRUE(clickAndWait(here));
  desk->quiesce();
  notices.clear();

  desk->switchDesktop(1);
  EXPECT_TRUE(desk->settle([&] { return frontmost() == viewer.pid && focused(there); }))
      << "frontmost " << frontmost().value_or(0) << ", There focused " << focused(there);
  desk->quiesce();
  EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, viewer.pid), 1);
  EXPECT_FALSE(focused(here));

  desk->switchDesktop(0);
  EXPECT_TRUE(desk->settle([&] { return frontmost() == editor.pid && focused(here); }))
      << "frontmost " << frontmost().value_or(0) << ", Here focused " << focused(here);
  desk->quiesce();
  EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, editor.pid), 1);
}

// The focused window sent to another desktop leaves the focus to a window
// of the desktop shown, as window managers do: another application's here.
TEST_P(BothBackends, TheFocusedWindowSentAwayLeavesTheFocusToOneShown) {
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  auto editor = desk->launch("Editor", {{"Here"}});
  ASSERT_EQ(viewer.windows.size(), 1u);
  ASSERT_EQ(editor.windows.size(), 1u);
  const uint32_t here = editor.windows[0], picture = viewer.windows[0];
  ASSERT_TRUE(clickAndWait(here));
  desk->quiesce();
  notices.clear();

  desk->moveToDesktop(here, 1);
  EXPECT_TRUE(desk->settle([&] { return frontmost() == viewer.pid && focused(picture); }))
      << "frontmost " << frontmost().value_or(0) << ", Picture focused " << focused(picture);
  desk->quiesce();
  EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, viewer.pid), 1);
}

// A window's dialog goes with it when another program minimizes it, and
// comes back with it, as window managers do with transient windows.
TEST_P(BothBackends, ADialogIsMinimizedAndRestoredWithItsWindow) {
  auto editor = desk->launch("Editor", {{"Main"}, {"Find", "normal", 0, true, 0}});
  ASSERT_EQ(editor.windows.size(), 2u);
  const uint32_t main = editor.windows[0], find = editor.windows[1];
  ASSERT_TRUE(desk->settle([&] { return !minimized(main) && !minimized(find); }));
  // A transient window is a dialog.
  EXPECT_EQ(window(find)->readString(ax::kSubrole).value, ax::kSubroleDialog);
  EXPECT_EQ(window(main)->readString(ax::kSubrole).value, ax::kSubroleStandardWindow);

  desk->minimizeFromOutside(main);
  EXPECT_TRUE(desk->settle([&] { return minimized(main) && minimized(find); }))
      << "Main " << minimized(main) << ", Find " << minimized(find);
  desk->restoreFromOutside(main);
  EXPECT_TRUE(desk->settle([&] { return !minimized(main) && !minimized(find); }))
      << "Main " << minimized(main) << ", Find " << minimized(find);
}

TEST_P(BothBackends, AWindowShownOnAnotherDesktopLeavesTheFocusedWindowAlone) {
  auto editor = desk->launch("Editor", {{"Here"}, {"There", "normal", 1, false}});
  ASSERT_EQ(editor.windows.size(), 2u);
  const uint32_t here = editor.windows[0];
  ASSERT_TRUE(clickAndWait(here));
  desk->quiesce();
  std::vector<uint32_t> focusNotices;
  auto observer = watchFocus(editor.pid, &focusNotices);

  const uint32_t there = desk->show(editor, 1);
  ASSERT_TRUE(desk->settle([&] { return windowList(kWindowListAll).count(there) > 0; }));
  desk->quiesce();
  EXPECT_EQ(keyWindow(editor.pid, ax::kFocusedWindow), here);
  EXPECT_EQ(keyWindow(editor.pid, ax::kMainWindow), here);
  EXPECT_TRUE(focused(here));
  EXPECT_FALSE(focused(there));
  EXPECT_EQ(frontmost(), editor.pid);
  EXPECT_TRUE(focusNotices.empty()) << ::testing::PrintToString(focusNotices);
}

TEST_P(BothBackends, NoWindowOnADesktopNotShownIsBroughtForward) {
  // Each way the behaviour brings a window forward, asked of a window on
  // another desktop: refused, and the user stays where they are.
  struct Case {
    const char* name;
    std::function<AXError(const AXElementRef& app, const AXElementRef& window)> ask;
  };
  const Case cases[] = {
      {"AXFocusedWindow",
       [](auto& app, auto& w) { return app->setElement(ax::kFocusedWindow, w); }},
      {"AXMainWindow", [](auto& app, auto& w) { return app->setElement(ax::kMainWindow, w); }},
      {"AXFocused", [](auto&, auto& w) { return w->setBool(ax::kFocused, true); }},
      {"AXMain", [](auto&, auto& w) { return w->setBool(ax::kMain, true); }},
      {"AXRaise", [](auto&, auto& w) { return w->performAction(ax::kRaise); }},
  };
  auto editor = desk->launch("Editor", {{"Here"}, {"Away", "normal", 1}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(editor.windows.size(), 2u);
  const uint32_t away = editor.windows[1];
  ASSERT_TRUE(clickAndWait(viewer.windows[0]));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk->quiesce();
    notices.clear();
    EXPECT_EQ(c.ask(access().applicationElement(editor.pid), window(away)),
              AXError::cannotComplete);
    desk->quiesce();
    EXPECT_EQ(count(WorkspaceEvent::activeSpaceDidChange, 0), 0);
    EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, editor.pid), 0);
    EXPECT_EQ(frontmost(), viewer.pid);
    EXPECT_TRUE(focused(viewer.windows[0]));
    EXPECT_FALSE(focused(away));
  }
  // The window on the desktop shown still comes forward.
  EXPECT_EQ(window(editor.windows[0])->setBool(ax::kFocused, true), AXError::success);
  EXPECT_TRUE(desk->settle([&] { return focused(editor.windows[0]); }));
  EXPECT_EQ(count(WorkspaceEvent::activeSpaceDidChange, 0), 0);
}

TEST_P(BothBackends, ObserversSetUpAgainMissTheNoticesAlreadyRead) {
  // Two windows move in one go. The handler of the first notice sets the
  // observers up again, as the window behaviour does after a change; the
  // second notice was read for the observer it replaced and is not handed on.
  auto editor = desk->launch("Editor", {{"First"}, {"Second"}});
  ASSERT_EQ(editor.windows.size(), 2u);
  auto app = access().applicationElement(editor.pid);
  int oldCalls = 0, newCalls = 0;
  AXObserverRef replacement;
  auto observe = [&](std::function<void()> onNotice) {
    auto made = access().createObserver(
        editor.pid, [onNotice](const AXElementRef&, const std::string&) { onNotice(); });
    EXPECT_TRUE(made.ok());
    if (!made.ok()) return AXObserverRef();
    for (uint32_t w : editor.windows)
      EXPECT_EQ((*made.value)->addNotification(window(w), ax::kWindowMoved), AXError::success);
    (*made.value)->scheduleOnMainLoop();
    return *made.value;
  };
  AXObserverRef first;
  first = observe([&] {
    ++oldCalls;
    if (replacement) return;
    first->unscheduleFromMainLoop();
    replacement = observe([&] { ++newCalls; });
  });
  ASSERT_TRUE(first);
  desk->quiesce();

  desk->moveFromOutside(editor.windows[0], 40);
  desk->moveFromOutside(editor.windows[1], 40);
  desk->readNewsOnly();
  desk->quiesce();
  EXPECT_EQ(oldCalls, 1);
  EXPECT_EQ(newCalls, 0);
  ASSERT_TRUE(replacement);

  // Later notices reach the new observer, once.
  desk->moveFromOutside(editor.windows[0], 40);
  EXPECT_TRUE(desk->settle([&] { return newCalls == 1; }));
  desk->quiesce();
  EXPECT_EQ(newCalls, 1);
  EXPECT_EQ(oldCalls, 1);
}

TEST_P(BothBackends, WhenTheFocusedWindowGoesTheWindowFocusedBeforeTakesTheFocus) {
  struct Case {
    const char* name;
    bool close;         // closed, else minimized
    bool keepsAWindow;  // the application keeps an ordinary window shown
    bool ownBefore;     // the window focused before is the application's own
  };
  const Case cases[] = {
      {"its last window closed, a notification left", true, false, false},
      {"its last window minimized, a notification left", false, false, false},
      {"closed, another application's focused before", true, true, false},
      {"minimized, another application's focused before", false, true, false},
      {"closed, its own focused before", true, true, true},
      {"minimized, its own focused before", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = desk->launch(
        "Editor", c.keepsAWindow ? std::vector<WindowOrder>{{"Kept"}, {"Going"}}
                                 : std::vector<WindowOrder>{{"Going"}, {"Toast", "notification"}});
    auto viewer = desk->launch("Viewer", {{"Picture"}});
    ASSERT_EQ(editor.windows.size(), 2u);
    const uint32_t kept = c.keepsAWindow ? editor.windows[0] : 0;
    const uint32_t going = editor.windows[c.keepsAWindow ? 1 : 0];
    const uint32_t picture = viewer.windows[0];
    // The order the user focused them in; the going window last.
    std::vector<uint32_t> clicks = {picture, going};
    if (kept) clicks.insert(c.ownBefore ? clicks.begin() + 1 : clicks.begin(), kept);
    for (uint32_t w : clicks) ASSERT_TRUE(clickAndWait(w));
    desk->quiesce();
    notices.clear();

    if (c.close)
      desk->close(going);
    else
      ASSERT_EQ(window(going)->setBool(ax::kMinimized, true), AXError::success);
    const uint32_t next = c.ownBefore ? kept : picture;
    ASSERT_TRUE(desk->settle([&] { return focused(next); }));
    desk->quiesce();
    if (c.ownBefore) {
      EXPECT_EQ(frontmost(), editor.pid);
      EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, editor.pid), 0);
    } else {
      EXPECT_EQ(frontmost(), viewer.pid);
      EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, viewer.pid), 1);
    }
    // Its focused and main window is one it lists and shows, or none.
    EXPECT_EQ(keyWindow(editor.pid, ax::kFocusedWindow), kept);
    EXPECT_EQ(keyWindow(editor.pid, ax::kMainWindow), kept);
    if (!c.close) {
      EXPECT_TRUE(minimized(going));
      EXPECT_FALSE(focused(going));
    }
  }
}

// The window manager passes the focus by its focus order, not the stacking:
// a window raised without the focus since does not take it.
TEST_P(BothBackends, WhenTheFocusedWindowGoesAWindowOnlyRaisedSinceDoesNotTakeTheFocus) {
  if (GetParam() == "x11") {
    TESSELLON_E2E_SKIP_UNDER("metacity", "it focuses the front window, not the one focused last");
    TESSELLON_E2E_SKIP_WHERE_RAISING_ACTIVATES();
  }
  auto other = desk->launch("Other", {{"Sketch"}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  auto editor = desk->launch("Editor", {{"Going"}});
  ASSERT_EQ(other.windows.size(), 1u);
  const uint32_t sketch = other.windows[0], picture = viewer.windows[0], going = editor.windows[0];
  for (uint32_t w : {sketch, picture, going}) ASSERT_TRUE(clickAndWait(w));
  ASSERT_EQ(window(sketch)->performAction(ax::kRaise), AXError::success);
  ASSERT_TRUE(desk->settle([&] { return frontOnScreen() == sketch; }));
  desk->quiesce();
  ASSERT_TRUE(focused(going));
  notices.clear();

  desk->close(going);
  ASSERT_TRUE(desk->settle([&] { return focused(picture) || focused(sketch); }));
  desk->quiesce();
  EXPECT_TRUE(focused(picture));
  EXPECT_FALSE(focused(sketch));
  EXPECT_EQ(frontmost(), viewer.pid);
  EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, other.pid), 0);
}

// An application is activated through a window it lists: with its only
// window on another desktop, there is none, and every way of activating it
// is refused; nothing changes.
TEST_P(BothBackends, AnApplicationWithNoWindowOnTheDesktopShownIsNotActivated) {
  auto editor = desk->launch("Editor", {{"There", "normal", 1}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(editor.windows.size(), 1u);
  ASSERT_TRUE(clickAndWait(viewer.windows[0]));
  desk->quiesce();
  notices.clear();

  EXPECT_FALSE(work().activate(editor.pid, kActivateIgnoringOtherApps));
  EXPECT_FALSE(work().activate(editor.pid, kActivateAllWindows));
  EXPECT_FALSE(work().sendActivateRequest(editor.pid));
  EXPECT_EQ(access().applicationElement(editor.pid)->setBool(ax::kFrontmost, true),
            AXError::cannotComplete);
  desk->quiesce();
  EXPECT_EQ(frontmost(), viewer.pid);
  EXPECT_TRUE(focused(viewer.windows[0]));
  EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, editor.pid), 0);
  EXPECT_EQ(count(WorkspaceEvent::activeSpaceDidChange, 0), 0);
}

// What the accessibility interface takes and refuses about elements and
// processes: a window number that names no window is an element that reads
// as gone; an observer can be made for a process id of no application, and
// can register another application's element, but hears only the news of
// its own process.
TEST_P(BothBackends, ObserversHearOnlyTheirOwnProcessWhateverTheyRegister) {
  auto editor = desk->launch("Editor", {{"Draft"}});
  auto viewer = desk->launch("Viewer", {{"Picture"}, {"Sketch"}});
  ASSERT_EQ(viewer.windows.size(), 2u);
  ASSERT_TRUE(clickAndWait(viewer.windows[0]));
  desk->quiesce();

  AXElementRef nowhere = window(0x7FFFFFF0);
  ASSERT_NE(nowhere, nullptr);
  EXPECT_EQ(nowhere->readString(ax::kTitle).error, AXError::invalidElement);

  constexpr int32_t kNoProcess = 4194305;  // above the kernel's largest process id
  std::vector<std::string> heard;
  auto record = [&](const AXElementRef& e, const std::string& n) {
    heard.push_back(n + " " + std::to_string(e->windowNumber().value_or(0)));
  };
  auto nobody = access().createObserver(kNoProcess, record);
  ASSERT_TRUE(nobody.ok());
  auto ofViewer = access().createObserver(viewer.pid, record);
  ASSERT_TRUE(ofViewer.ok());
  EXPECT_EQ((*ofViewer.value)
                ->addNotification(access().applicationElement(editor.pid), ax::kWindowMiniaturized),
            AXError::success);
  EXPECT_EQ((*ofViewer.value)->addNotification(nowhere, ax::kWindowMiniaturized),
            AXError::invalidElement);
  // A notification the desktop never posts is refused, whatever the element.
  EXPECT_EQ(
      (*ofViewer.value)->addNotification(access().applicationElement(viewer.pid), "AXValueChanged"),
      AXError::notificationUnsupported);
  EXPECT_EQ((*ofViewer.value)
                ->addNotification(access().applicationElement(viewer.pid), ax::kWindowMiniaturized),
            AXError::success);
  (*ofViewer.value)->scheduleOnMainLoop();

  desk->minimizeFromOutside(editor.windows[0]);
  desk->minimizeFromOutside(viewer.windows[1]);
  ASSERT_TRUE(desk->settle([&] { return !heard.empty(); }));
  desk->quiesce();
  EXPECT_TRUE(minimized(editor.windows[0]));
  EXPECT_EQ(heard,
            std::vector<std::string>{"AXWindowMiniaturized " + std::to_string(viewer.windows[1])});
}

TEST_P(BothBackends, ActivatingRestoresTheOneWindowItActivates) {
  struct Case {
    const char* name;
    bool hidden;  // the application hidden, else both its windows minimized
    std::function<AXError(int32_t pid, uint32_t back)> activate;
    bool backOneRestored;  // the window activated is the back one
  };
  auto throughWorkspace = [this](int32_t pid, uint32_t) {
    return work().activate(pid, 0) ? AXError::success : AXError::failure;
  };
  auto throughFrontmost = [this](int32_t pid, uint32_t) {
    return access().applicationElement(pid)->setBool(ax::kFrontmost, true);
  };
  auto focusingTheBackOne = [this](int32_t, uint32_t back) {
    return window(back)->setBool(ax::kFocused, true);
  };
  const Case cases[] = {
      {"hidden, activated", true, throughWorkspace, false},
      {"hidden, made frontmost", true, throughFrontmost, false},
      {"hidden, a window focused", true, focusingTheBackOne, true},
      {"minimized, activated", false, throughWorkspace, false},
      {"minimized, made frontmost", false, throughFrontmost, false},
      {"minimized, a window focused", false, focusingTheBackOne, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Applications of their own each time: the last case's are still running.
    const std::string n = std::to_string(++round);
    auto editor = desk->launch("Editor" + n, {{"Back"}, {"Front"}});
    auto viewer = desk->launch("Viewer" + n, {{"Picture"}});
    ASSERT_EQ(editor.windows.size(), 2u);
    const uint32_t back = editor.windows[0];
    ASSERT_TRUE(clickAndWait(viewer.windows[0]));
    if (c.hidden) {
      ASSERT_TRUE(work().hide(editor.pid));
      ASSERT_TRUE(desk->settle([&] { return work().runningApplication(editor.pid)->isHidden; }));
    } else {
      for (uint32_t w : editor.windows) {
        ASSERT_EQ(window(w)->setBool(ax::kMinimized, true), AXError::success);
        ASSERT_TRUE(desk->settle([&] { return minimized(w); }));
      }
    }
    desk->quiesce();
    notices.clear();

    ASSERT_EQ(c.activate(editor.pid, back), AXError::success);
    auto shownOfEditor = [&] {
      std::vector<uint32_t> shown;
      auto onScreen = windowList(kWindowListOnScreenOnly);
      for (uint32_t w : editor.windows)
        if (onScreen.count(w)) shown.push_back(w);
      return shown;
    };
    ASSERT_TRUE(desk->settle([&] {
      auto shown = shownOfEditor();
      return frontmost() == editor.pid && shown.size() == 1 && focused(shown[0]);
    })) << "on screen: "
        << ::testing::PrintToString(shownOfEditor());
    desk->quiesce();
    // One window restored and active; the other stays minimized.
    auto shown = shownOfEditor();
    ASSERT_EQ(shown.size(), 1u);
    const uint32_t restored = shown[0];
    if (c.backOneRestored) {
      EXPECT_EQ(restored, back);
    }
    for (uint32_t w : editor.windows) EXPECT_EQ(minimized(w), w != restored);
    EXPECT_EQ(keyWindow(editor.pid, ax::kFocusedWindow), restored);
    EXPECT_FALSE(work().runningApplication(editor.pid)->isHidden);
    EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, editor.pid), 1);
    if (c.hidden) {
      EXPECT_EQ(count(WorkspaceEvent::didUnhideApplication, editor.pid), 1);
    }
  }
}

TEST_P(BothBackends, RaisingAMinimizedWindowOfTheFrontmostApplicationRestoresAndFocusesIt) {
  auto editor = desk->launch("Editor", {{"Back"}, {"Front"}});
  ASSERT_EQ(editor.windows.size(), 2u);
  const uint32_t back = editor.windows[0], front = editor.windows[1];
  ASSERT_TRUE(clickAndWait(front));
  ASSERT_EQ(window(back)->setBool(ax::kMinimized, true), AXError::success);
  ASSERT_TRUE(desk->settle([&] { return minimized(back); }));
  desk->quiesce();

  ASSERT_EQ(window(back)->performAction(ax::kRaise), AXError::success);
  ASSERT_TRUE(desk->settle([&] { return focused(back); }));
  desk->quiesce();
  EXPECT_FALSE(minimized(back));
  EXPECT_FALSE(minimized(front));
  EXPECT_EQ(frontOnScreen(), back);
  EXPECT_EQ(frontmost(), editor.pid);
}

// The window list as the bars read it on every pass: front to back, with each
// window's owner, name, layer and frame as they are now, and the windows in
// front of or behind a given one.
TEST_P(BothBackends, TheWindowListShowsWhatIsShownFrontToBack) {
  auto editor = desk->launch("Editor", {{"One"}, {"Two"}, {"Three"}});
  auto tools = desk->launch("Tools", {{"Strip", "dock"}, {"Away", "normal", 1}});
  ASSERT_EQ(editor.windows.size(), 3u);
  ASSERT_EQ(tools.windows.size(), 2u);
  const uint32_t one = editor.windows[0], two = editor.windows[1], three = editor.windows[2];
  const uint32_t strip = tools.windows[0], away = tools.windows[1];
  ASSERT_TRUE(clickAndWait(three));
  ASSERT_TRUE(clickAndWait(two));
  ASSERT_TRUE(clickAndWait(one));
  desk->minimizeFromOutside(three);
  ASSERT_TRUE(desk->settle([&] { return minimized(three); }));
  desk->quiesce();

  auto entry = [&](uint32_t number) {
    std::optional<WindowInfo> found;
    if (auto windows = desk->platform.windowServer->windowList(kWindowListAll))
      for (const auto& info : *windows)
        if (info.windowNumber == number) found = info;
    return found;
  };
  using Numbers = std::vector<uint32_t>;
  const uint32_t shown = kWindowListOnScreenOnly | kWindowListExcludeDesktopElements;
  EXPECT_EQ(orderedWindowList(shown), (Numbers{one, two}));
  // Every window, on screen or not, with the minimized one and the one on
  // another desktop marked so.
  Numbers all = orderedWindowList(kWindowListAll);
  EXPECT_EQ(std::set<uint32_t>(all.begin(), all.end()),
            (std::set<uint32_t>{one, two, three, strip, away}));
  EXPECT_EQ(entry(three)->isOnScreen, false);
  EXPECT_EQ(entry(away)->isOnScreen, false);
  EXPECT_EQ(entry(one)->isOnScreen, true);
  // The dock is on screen, in the docks' layer: in front of the ordinary
  // windows, as every window manager keeps it.
  const Numbers onScreen = orderedWindowList(kWindowListOnScreenOnly);
  EXPECT_EQ(onScreen, (Numbers{strip, one, two}));
  EXPECT_EQ(entry(strip)->layer, kDockWindowLayer);
  EXPECT_EQ(entry(one)->layer, kNormalWindowLayer);
  // A window given without the options that name it changes nothing.
  EXPECT_EQ(orderedWindowList(kWindowListOnScreenOnly, one), onScreen);
  // In front of and behind a window: the windows shown there, itself on request.
  EXPECT_EQ(orderedWindowList(kWindowListAboveWindow, two), (Numbers{strip, one}));
  EXPECT_EQ(orderedWindowList(kWindowListBelowWindow | kWindowListIncludingWindow, one),
            (Numbers{one, two}));
  EXPECT_EQ(orderedWindowList(kWindowListBelowWindow, two), (Numbers{}));
  // The given window alone, shown or not (what a capture of it asks for).
  EXPECT_EQ(orderedWindowList(kWindowListIncludingWindow, three), (Numbers{three}));
  EXPECT_EQ(orderedWindowList(kWindowListIncludingWindow, 0xdead), (Numbers{}));

  auto info = entry(one);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->ownerPid, editor.pid);
  EXPECT_EQ(info->ownerName, "Editor");
  EXPECT_EQ(info->name, "One");
  ASSERT_TRUE(info->bounds);
  EXPECT_EQ(info->bounds, desk->platform.windowServer->windowBounds(one));
  // The list follows a new title, a move and a raise as they happen.
  desk->retitle(one, "Uno");
  desk->moveFromOutside(one, 40);
  ASSERT_TRUE(desk->settle([&] {
    auto now = entry(one);
    return now && now->name == "Uno" && now->bounds &&
           now->bounds->origin.x == info->bounds->origin.x + 40;
  })) << entry(one)->name.value_or("?");
  ASSERT_TRUE(clickAndWait(two));
  EXPECT_TRUE(desk->settle([&] {
    return orderedWindowList(shown) == Numbers{two, one};
  })) << ::testing::PrintToString(orderedWindowList(shown));
  // A full-screen window with the focus comes in front of the dock. Without
  // the focus it goes back among the others, behind the window that took it
  // (metacity keeps it in front while its application has the focus, so the
  // focus goes to another application; openbox and metacity put it directly
  // behind that window, icewm and fluxbox behind the others as well).
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(viewer.windows.size(), 1u);
  const uint32_t picture = viewer.windows[0];
  ASSERT_TRUE(desk->settle([&] { return focused(picture); }));
  ASSERT_EQ(window(picture)->setBool(ax::kFullScreen, true), AXError::success);
  EXPECT_TRUE(desk->settle([&] {
    return window(picture)->readBool(ax::kFullScreen).value == true &&
           orderedWindowList(kWindowListOnScreenOnly).front() == picture;
  })) << ::testing::PrintToString(orderedWindowList(kWindowListOnScreenOnly));
  desk->quiesce();
  if (GetParam() == "x11")
    TESSELLON_E2E_SKIP_UNDER("metacity",
                             "it leaves a full-screen window in front of the docks now and then "
                             "when another application's window takes the focus");
  ASSERT_TRUE(clickAndWait(one));
  EXPECT_TRUE(desk->settle([&] {
    const Numbers now = orderedWindowList(kWindowListOnScreenOnly);
    return now.size() == 4 && now[0] == strip && now[1] == one &&
           std::set<uint32_t>(now.begin() + 2, now.end()) == std::set<uint32_t>{picture, two};
  })) << ::testing::PrintToString(orderedWindowList(kWindowListOnScreenOnly));
}

// A window the application takes off the screen without closing it (to its
// tray icon) is gone for the desktop until it shows again: its element reads
// as gone, its application ends with it, and it comes back under its number
// as a new window, activated, which the element from before names again.
TEST_P(BothBackends, AWindowTakenOffTheScreenIsGoneUntilItShowsAgain) {
  auto player = desk->launch("Player", {{"Library"}, {"Queue"}});
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  ASSERT_EQ(player.windows.size(), 2u);
  ASSERT_EQ(viewer.windows.size(), 1u);
  const uint32_t library = player.windows[0], queue = player.windows[1];
  std::vector<std::pair<std::string, uint32_t>> heard;
  auto observer = observe(player.pid, access().applicationElement(player.pid),
                          {ax::kWindowCreated, ax::kUIElementDestroyed},
                          [&heard](const AXElementRef& element, const std::string& name) {
                            heard.emplace_back(name, element->windowNumber().value_or(0));
                          });
  ASSERT_TRUE(observer);
  ASSERT_TRUE(clickAndWait(library));
  desk->quiesce();
  const AXElementRef before = window(library);
  notices.clear();

  desk->withdraw(library);
  ASSERT_TRUE(desk->settle([&] { return !windowList(kWindowListAll).count(library); }));
  desk->quiesce();
  EXPECT_EQ(before->readString(ax::kTitle).error, AXError::invalidElement);
  EXPECT_EQ(listedTitles(player.pid), (std::set<std::string>{"Queue"}));
  EXPECT_EQ(heard,
            (std::vector<std::pair<std::string, uint32_t>>{{ax::kUIElementDestroyed, library}}));
  // The focus passes on as when a window closes: to the window focused before.
  EXPECT_TRUE(desk->settle([&] { return focused(viewer.windows[0]); }));
  EXPECT_EQ(frontmost(), viewer.pid);

  desk->withdraw(queue);
  ASSERT_TRUE(desk->settle(
      [&] { return count(WorkspaceEvent::didTerminateApplication, player.pid) == 1; }));
  EXPECT_FALSE(work().runningApplication(player.pid));

  heard.clear();
  desk->showAgain(library);
  ASSERT_TRUE(desk->settle([&] {
    return windowList(kWindowListOnScreenOnly).count(library) && frontmost() == player.pid;
  }));
  desk->quiesce();
  EXPECT_EQ(count(WorkspaceEvent::didLaunchApplication, player.pid), 1);
  EXPECT_EQ(listedTitles(player.pid), (std::set<std::string>{"Library"}));
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, uint32_t>>{{ax::kWindowCreated, library}}));
  EXPECT_TRUE(focused(library));
  EXPECT_EQ(frontOnScreen(), library);
  // The element from before answers again: the same window of the same process.
  EXPECT_EQ(before->readString(ax::kTitle).value, "Library");
  EXPECT_TRUE(before->isEqual(*window(library)));
}

// A full-screen window stays in front of the docks while its dialog has the
// focus, the dialog in front of it, and while it has the focus back.
TEST_P(BothBackends, AFullScreenWindowStaysInFrontOfTheDocksWhileItsDialogHasTheFocus) {
  if (GetParam() == "x11") {
    for (const char* wm : {"icewm", "xfwm4"})
      TESSELLON_E2E_SKIP_UNDER(wm,
                               "it puts a full-screen window behind the docks once its dialog "
                               "has the focus");
    TESSELLON_E2E_SKIP_UNDER("metacity",
                             "it leaves the full-screen window in front of its dialog now and "
                             "then, as the two map and take the focus");
  }
  auto tools = desk->launch("Tools", {{"Strip", "dock"}});
  auto editor = desk->launch("Editor", {{"Main"}, {"Dialog", "normal", 0, false, 0}});
  ASSERT_EQ(tools.windows.size(), 1u);
  ASSERT_EQ(editor.windows.size(), 2u);
  const uint32_t strip = tools.windows[0], main = editor.windows[0];
  ASSERT_TRUE(desk->settle([&] { return focused(main); }));
  ASSERT_EQ(window(main)->setBool(ax::kFullScreen, true), AXError::success);
  ASSERT_TRUE(desk->settle([&] { return frontOnScreen() == main; }));
  desk->quiesce();
  auto frontThree = [&] {
    auto numbers = orderedWindowList(kWindowListOnScreenOnly);
    numbers.resize(std::min<size_t>(numbers.size(), 3));
    return numbers;
  };

  const uint32_t dialog = desk->show(editor, 1);
  ASSERT_TRUE(desk->settle([&] { return focused(dialog); }));
  EXPECT_TRUE(desk->settle([&] {
    return frontThree() == std::vector<uint32_t>{dialog, main, strip};
  })) << ::testing::PrintToString(frontThree());

  desk->close(dialog);
  ASSERT_TRUE(desk->settle([&] { return focused(main); }));
  desk->quiesce();
  EXPECT_EQ(frontThree(), (std::vector<uint32_t>{main, strip}));
}

// A panel's strut keeps the top of the primary screen while the panel is on
// the screen: the visible frame ends at it, the change is announced, and the
// whole visible frame comes back when the panel is taken off the screen,
// shown again, and closed.
TEST_P(BothBackends, APanelsStrutKeepsItsStripOfTheScreenWhileThePanelIsThere) {
  Screens& screens = *desk->platform.screens;
  // What the window manager's own panels keep (icewm's task bar) is read by now.
  desk->quiesce();
  const ScreenInfo primary = screens.screens().at(0);
  int announced = 0;
  const int token = screens.addChangeObserver([&] { ++announced; });
  auto visible = [&] { return screens.screens().at(0).visibleFrame; };
  // Below the panel; the rest of the visible frame as it was.
  Rect kept = primary.visibleFrame;
  kept.size.height = std::min(kept.maxY(), primary.frame.maxY() - 40) - kept.minY();

  // Each step: the visible frame becomes `expected`, and the change is announced.
  auto expectAfter = [&](const char* what, const std::function<void()>& step,
                         const Rect& expected) {
    announced = 0;
    step();
    EXPECT_TRUE(desk->settle([&] { return visible() == expected && announced > 0; }))
        << what << ": " << ::testing::PrintToString(visible());
  };

  uint32_t strip = 0;
  expectAfter(
      "opened",
      [&] {
        auto tools = desk->launch("Tools", {{.title = "Strip", .type = "dock", .strutTop = 40}});
        ASSERT_EQ(tools.windows.size(), 1u);
        strip = tools.windows[0];
      },
      kept);
  ASSERT_NE(strip, 0u);
  expectAfter(
      "withdrawn", [&] { desk->withdraw(strip); }, primary.visibleFrame);
  expectAfter(
      "shown again", [&] { desk->showAgain(strip); }, kept);
  expectAfter(
      "closed", [&] { desk->close(strip); }, primary.visibleFrame);
  screens.removeChangeObserver(token);
}

// A capture shows a window's own pixels while it shows, covered or not, and
// nothing while it is minimized or on a desktop not shown, as the window list
// has it; through either capture path.
TEST_P(BothBackends, ACaptureShowsAWindowOwnPixelsOnlyWhileItShows) {
  constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff;
  WindowOrder here{"Here"}, there{"There", "normal", 1};
  here.fill = kRed;
  there.fill = kBlue;
  auto app = desk->launch("Editor", {here, there});
  WindowOrder cover{"Cover"};
  cover.fill = kGreen;
  auto viewer = desk->launch("Viewer", {cover});
  ASSERT_EQ(app.windows.size(), 2u);
  ASSERT_EQ(viewer.windows.size(), 1u);
  const uint32_t covered = app.windows[0], away = app.windows[1], front = viewer.windows[0];

  // The viewer's window over the editor's, a little larger all round; the
  // editor's first put clear of the screen's edges, which a window manager
  // keeps the cover inside.
  auto below = window(covered), above = window(front);
  const Point origin{200, 150};
  ASSERT_EQ(below->setPoint(ax::kPosition, origin), AXError::success);
  ASSERT_TRUE(desk->settle([&] { return below->readPoint(ax::kPosition).value == origin; }));
  const Size size = *below->readSize(ax::kSize).value;
  ASSERT_EQ(above->setPoint(ax::kPosition, Point{origin.x - 20, origin.y - 20}), AXError::success);
  ASSERT_EQ(above->setSize(ax::kSize, Size{size.width + 40, size.height + 40}), AXError::success);
  ASSERT_TRUE(clickAndWait(front));
  ASSERT_TRUE(desk->settle([&] {
    return frontOnScreen() == front &&
           above->readPoint(ax::kPosition).value == Point{origin.x - 20, origin.y - 20};
  })) << "in front "
      << frontOnScreen() << " (the cover " << front << "), the cover at "
      << above->readPoint(ax::kPosition).value.value_or(Point{}).x << ","
      << above->readPoint(ax::kPosition).value.value_or(Point{}).y << ", asked at " << origin.x - 20
      << "," << origin.y - 20;
  desk->quiesce();

  WindowServer& server = *desk->platform.windowServer;
  // Each image the window's own: its colour, none of the cover's.
  auto showsOnly = [](const PixelImage& image, uint32_t rgb) {
    return image.isValid() && image.width > 16 && image.height > 16 &&
           image.pixels[image.pixels.size() / 2] == (0xff000000u | rgb) &&
           std::count(image.pixels.begin(), image.pixels.end(), 0xff000000u | kGreen) == 0;
  };
  auto image = server.createWindowImage(covered);
  ASSERT_TRUE(image);
  EXPECT_TRUE(showsOnly(*image, kRed));
  auto listed = server.captureWindowList({covered, away, front});
  ASSERT_EQ(listed.size(), 2u) << "the window on the other desktop has no picture";
  EXPECT_TRUE(showsOnly(listed[0], kRed));
  EXPECT_EQ(listed[1].pixels[listed[1].pixels.size() / 2], 0xff000000u | kGreen);
  EXPECT_FALSE(server.createWindowImage(away));

  desk->minimizeFromOutside(covered);
  ASSERT_TRUE(desk->settle([&] { return minimized(covered); }));
  desk->quiesce();
  EXPECT_FALSE(server.createWindowImage(covered));
  EXPECT_TRUE(server.captureWindowList({covered}).empty());

  desk->switchDesktop(1);
  // The window manager maps the frames of the desktop shown and unmaps those
  // of the one left in steps (metacity the cover's a while later under load):
  // the whole switch is waited for.
  ASSERT_TRUE(desk->settle([&] {
    auto shown = windowList(kWindowListOnScreenOnly);
    return shown.count(away) && !shown.count(front);
  }));
  desk->quiesce();
  image = server.createWindowImage(away);
  ASSERT_TRUE(image) << "shown now";
  EXPECT_TRUE(showsOnly(*image, kBlue));
  EXPECT_FALSE(server.createWindowImage(front)) << "on the desktop left";
  EXPECT_TRUE(server.captureWindowList({front}).empty());
}

// A dialog takes the focus as it opens while its own window or another of its
// application's has it: made as GTK and Qt make them (all an application's
// windows in one window group, each stamped with the time of the last input
// the application saw), openbox (by the group) and metacity (by the time) let
// it in front with the focus, and fluxbox and xfwm4 focus every new dialog. Opened
// while another application's window has the focus, it shows directly behind
// that window (icewm: in front of it), and nothing is activated. icewm never
// focuses a dialog whose window is in the background.
TEST_P(BothBackends, ADialogOpensWithTheFocusOnlyWhileItsApplicationHasIt) {
  if (GetParam() == "x11")
    for (const char* wm : {"fluxbox", "xfwm4"})
      TESSELLON_E2E_SKIP_UNDER(wm, "it focuses every new dialog, as every new window");
  const bool icewm = GetParam() == "x11" && windowManagerName() == "icewm";
  struct Case {
    const char* name;
    int focusedBefore;  // 0: the dialog's window, 1: another of its application's, 2: another
                        // application's
  };
  const Case cases[] = {
      {"its window focused", 0},
      {"another window of its application focused", 1},
      {"another application's window focused", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto asToolkits = [](WindowOrder order) {
      order.grouped = true;
      order.userTime = "input";
      return order;
    };
    auto editor = desk->launch("Editor", {asToolkits({"Main"}), asToolkits({"Other"}),
                                          asToolkits({"Find", "normal", 0, false, 0})});
    auto viewer = desk->launch("Viewer", {{"Picture"}});
    ASSERT_EQ(editor.windows.size(), 3u);
    const uint32_t main = editor.windows[0], picture = viewer.windows[0];
    const uint32_t focusedBefore = std::vector<uint32_t>{main, editor.windows[1], picture}.at(
        static_cast<size_t>(c.focusedBefore));
    for (uint32_t w : {picture, editor.windows[1], main, focusedBefore})
      ASSERT_TRUE(clickAndWait(w));
    // Every activation handled before the press: metacity stamps one with the
    // time it handles it, and a dialog stamped earlier does not take the focus.
    desk->quiesce();
    desk->pressIn(focusedBefore);  // the user works in it
    desk->quiesce();
    notices.clear();
    std::vector<uint32_t> focusNotices;
    auto observer = watchFocus(editor.pid, &focusNotices);

    const uint32_t find = desk->show(editor, 2);
    if (c.focusedBefore == 0 || (c.focusedBefore == 1 && !icewm)) {
      EXPECT_TRUE(desk->settle([&] { return focused(find); }));
      desk->quiesce();
      EXPECT_EQ(frontOnScreen(), find);
      EXPECT_EQ(frontmost(), editor.pid);
      EXPECT_EQ(keyWindow(editor.pid, ax::kFocusedWindow), find);
    } else {
      ASSERT_TRUE(desk->settle([&] { return windowList(kWindowListOnScreenOnly).count(find); }));
      desk->quiesce();
      EXPECT_TRUE(focused(focusedBefore));
      EXPECT_FALSE(focused(find));
      const auto order = orderedWindowList(kWindowListOnScreenOnly);
      ASSERT_GE(order.size(), 2u);
      // icewm puts it in front of the focused window, still without the focus.
      EXPECT_EQ(order[0], icewm ? find : focusedBefore);
      EXPECT_EQ(order[1], icewm ? focusedBefore : find) << "next to the focused window";
      EXPECT_EQ(frontmost(), c.focusedBefore == 1 ? editor.pid : viewer.pid);
      EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, editor.pid), 0);
      EXPECT_TRUE(focusNotices.empty()) << ::testing::PrintToString(focusNotices);
      EXPECT_EQ(keyWindow(editor.pid, ax::kFocusedWindow),
                c.focusedBefore == 1 ? focusedBefore : find);
    }
    observer = nullptr;
    desk->quit(editor);
    desk->quit(viewer);
  }
}

// A splash screen or a notification opens in front of the other windows
// whichever application is frontmost; the splash screen takes no focus.
TEST_P(BothBackends, ASplashScreenOrNotificationOpensInFront) {
  if (GetParam() == "x11")
    TESSELLON_E2E_SKIP_UNDER("fluxbox", "it opens a splash screen behind the focused window");
  auto viewer = desk->launch("Viewer", {{"Picture"}});
  auto editor =
      desk->launch("Editor", {{"Splash", "splash", 0, false}, {"Toast", "notification", 0, false}});
  ASSERT_EQ(editor.windows.size(), 2u);
  const uint32_t picture = viewer.windows[0];
  ASSERT_TRUE(clickAndWait(picture));
  desk->quiesce();
  notices.clear();

  const uint32_t splash = desk->show(editor, 0);
  ASSERT_TRUE(desk->settle([&] { return frontOnScreen() == splash; }))
      << "front: " << frontOnScreen();
  desk->quiesce();
  EXPECT_EQ(frontmost(), viewer.pid);
  EXPECT_TRUE(focused(picture));
  EXPECT_EQ(count(WorkspaceEvent::didActivateApplication, editor.pid), 0);

  // (openbox also focuses a notification, the others do not.)
  const uint32_t toast = desk->show(editor, 1);
  EXPECT_TRUE(desk->settle([&] { return frontOnScreen() == toast; }))
      << "front: " << frontOnScreen();
}

}  // namespace
}  // namespace tessellon::testing::e2e
