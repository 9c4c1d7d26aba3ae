// Running applications, their names, activation, hiding and notices, and the
// window server's list and captures, against real clients under openbox.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "e2e_fixture.h"
#include "platform/x11/x11_screens.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"
#include "support/scoped_environment.h"

namespace tessellon::testing::e2e {
namespace {

// Whether this system lets an unprivileged process make a user and process
// namespace of its own, as sandboxes do.
bool processNamespacesAllowed() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(::unshare(CLONE_NEWUSER | CLONE_NEWPID) == 0 ? 0 : 1);
  int status = 1;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

class WorkspaceE2E : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    if (HasFatalFailure()) return;
    // A desktop entry that names the Viewer class's application.
    dataHome = std::filesystem::temp_directory_path() /
               ("tessellon-e2e-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dataHome / "applications");
    std::ofstream(dataHome / "applications" / "org.example.Viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Picture "
           "Viewer\nStartupWMClass=Viewer\nExec=viewer\n";
    environment.set("XDG_DATA_HOME", dataHome.string());
    environment.set("XDG_DATA_DIRS", (dataHome / "none").string());
    screens = std::make_shared<X11Screens>(x);
    desktop = std::make_shared<X11Desktop>(x, screens);
    work = std::make_shared<X11Workspace>(desktop);
    server = std::make_shared<X11WindowServer>(desktop);
    for (auto event :
         {WorkspaceEvent::didLaunchApplication, WorkspaceEvent::didTerminateApplication,
          WorkspaceEvent::didActivateApplication, WorkspaceEvent::didHideApplication,
          WorkspaceEvent::didUnhideApplication}) {
      work->addObserver(event, [this](const WorkspaceNotification& n) {
        notices.emplace_back(n.event, n.application ? n.application->processIdentifier : -1);
      });
    }
  }
  void TearDown() override {
    server.reset();
    work.reset();
    desktop.reset();
    screens.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dataHome, ignored);
    environment.restore();  // a later session's window manager finds its themes again
    E2ETest::TearDown();
  }
  std::unique_ptr<TestClient> launch(const std::vector<std::string>& args) {
    return launchTracked(*desktop, args);
  }
  bool noticed(WorkspaceEvent event, int32_t pid) {
    return std::find(notices.begin(), notices.end(), std::make_pair(event, pid)) != notices.end();
  }

  std::filesystem::path dataHome;
  ScopedEnvironment environment;
  std::shared_ptr<X11Screens> screens;
  std::shared_ptr<X11Desktop> desktop;
  std::shared_ptr<X11Workspace> work;
  std::shared_ptr<X11WindowServer> server;
  std::vector<std::pair<WorkspaceEvent, int32_t>> notices;
};

TEST_F(WorkspaceE2E, GroupsWindowsByProcessAndNamesApplications) {
  auto editor = launch({"--window", "--class", "editor,Editor", "--window", "--class",
                        "editor,Editor", "--type", "dialog"});
  auto viewer = launch({"--window", "--class", "viewer,Viewer"});
  auto palette = launch({"--window", "--class", "palette,Palette", "--type", "utility"});
  ASSERT_TRUE(editor && viewer && palette);

  auto apps = work->runningApplications();
  auto find = [&](int32_t pid) {
    auto it =
        std::find_if(apps.begin(), apps.end(), [&](auto& a) { return a.processIdentifier == pid; });
    return it == apps.end() ? std::optional<RunningApplication>() : *it;
  };
  auto e = find(editor->pid()), v = find(viewer->pid()), p = find(palette->pid());
  ASSERT_TRUE(e && v && p);
  EXPECT_EQ(std::count_if(apps.begin(), apps.end(),
                          [&](auto& a) { return a.processIdentifier == editor->pid(); }),
            1);
  EXPECT_EQ(e->localizedName, "Editor");
  EXPECT_EQ(e->bundleIdentifier, "editor");
  EXPECT_EQ(e->activationPolicy, ActivationPolicy::regular);
  EXPECT_EQ(v->localizedName, "Picture Viewer");
  EXPECT_EQ(v->bundleIdentifier, "org.example.Viewer");
  EXPECT_EQ(v->bundlePath, (dataHome / "applications" / "org.example.Viewer.desktop").string());
  EXPECT_EQ(p->activationPolicy, ActivationPolicy::accessory);  // no normal window
  auto self = find(work->currentProcessId());                   // this program is listed too
  ASSERT_TRUE(self);
  EXPECT_EQ(self->bundleIdentifier, "com.quendrix.Tessellon");
  EXPECT_EQ(self->activationPolicy, ActivationPolicy::accessory);
  EXPECT_EQ(work->fullPathForApplication("picture viewer"), v->bundlePath);
  EXPECT_FALSE(work->fullPathForApplication("No Such Application"));
  EXPECT_FALSE(work->runningApplication(999999));
  EXPECT_FALSE(work->sendActivateRequest(0));
}

TEST_F(WorkspaceE2E, NamesAnApplicationInstalledWhileRunning) {
  auto editor = launch({"--window", "--class", "editor,Editor"});
  ASSERT_TRUE(editor);
  ASSERT_TRUE(work->runningApplication(editor->pid()));  // the desktop entries are read now
  EXPECT_EQ(work->runningApplication(editor->pid())->localizedName, "Editor");
  EXPECT_FALSE(work->fullPathForApplication("Sketch Pad"));

  // Installed as sandboxed applications are: the entry is a link into the application's tree.
  namespace fs = std::filesystem;
  const fs::path apps = dataHome / "applications", entry = apps / "org.example.Sketch.desktop";
  fs::create_directories(dataHome / "app/org.example.Sketch");
  std::ofstream(dataHome / "app/org.example.Sketch/org.example.Sketch.desktop")
      << "[Desktop Entry]\nType=Application\nName=Sketch Pad\nExec=sketch\n";
  fs::create_symlink("../app/org.example.Sketch/org.example.Sketch.desktop", entry);
  // The folder's time moves on even within the clock's resolution.
  fs::last_write_time(apps, fs::last_write_time(apps) + std::chrono::seconds(10));

  auto sketch = launch({"--window", "--class", "sketch,Sketch"});
  ASSERT_TRUE(sketch);
  auto app = work->runningApplication(sketch->pid());
  ASSERT_TRUE(app);
  EXPECT_EQ(app->localizedName, "Sketch Pad");
  EXPECT_EQ(app->bundleIdentifier, "org.example.Sketch");
  EXPECT_EQ(app->bundlePath, entry.string());
  EXPECT_EQ(work->fullPathForApplication("sketch pad"), entry.string());
  EXPECT_EQ(work->runningApplication(editor->pid())->localizedName, "Editor");
}

TEST_F(WorkspaceE2E, ActivatesHidesAndUnhidesWithNotices) {
  auto editor = launch({"--window", "--class", "editor,Editor"});
  auto viewer = launch({"--window", "--class", "viewer,Viewer"});
  ASSERT_TRUE(editor && viewer);
  // The window manager focuses the newest window first.
  ASSERT_TRUE(waitFor([&] {
    auto front = work->frontmostApplication();
    return front && front->processIdentifier == viewer->pid();
  }));
  notices.clear();
  ASSERT_TRUE(work->activate(editor->pid(), kActivateIgnoringOtherApps));
  ASSERT_TRUE(
      waitFor([&] { return noticed(WorkspaceEvent::didActivateApplication, editor->pid()); }));
  ASSERT_TRUE(work->frontmostApplication());
  EXPECT_EQ(work->frontmostApplication()->processIdentifier, editor->pid());
  EXPECT_TRUE(work->runningApplication(editor->pid())->isActive);
  EXPECT_FALSE(work->runningApplication(viewer->pid())->isActive);

  ASSERT_TRUE(work->hide(editor->pid()));
  ASSERT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didHideApplication, editor->pid()); }));
  EXPECT_TRUE(work->runningApplication(editor->pid())->isHidden);
  EXPECT_TRUE(session->hasState(editor->window(0), "_NET_WM_STATE_HIDDEN"));

  ASSERT_TRUE(work->unhide(editor->pid()));
  ASSERT_TRUE(
      waitFor([&] { return noticed(WorkspaceEvent::didUnhideApplication, editor->pid()); }));
  EXPECT_FALSE(work->runningApplication(editor->pid())->isHidden);
  EXPECT_FALSE(work->activate(999999, 0));
}

TEST_F(WorkspaceE2E, IconsFromTheWindowAndFromDesktopEntries) {
  // Written before the desktop entries are first read.
  QImage red(4, 4, QImage::Format_ARGB32);
  red.fill(0xffff0000);
  ASSERT_TRUE(red.save(QString::fromStdString((dataHome / "red.png").string())));
  auto entry = [&](const std::string& id, const std::string& icon) {
    auto path = dataHome / "applications" / (id + ".desktop");
    std::ofstream(path) << "[Desktop Entry]\nName=" << id << "\nIcon=" << icon << "\n";
    return path.string();
  };
  std::string good = entry("painter", (dataHome / "red.png").string());
  std::string escaping = entry("sneaky", "../../../../" + (dataHome / "red").string());

  auto image = work->iconForFile(good);
  ASSERT_TRUE(image && image->isValid());
  EXPECT_EQ(image->width, 4);
  EXPECT_EQ(image->pixels[0], 0xffff0000u);
  EXPECT_FALSE(work->iconForFile(escaping));
  EXPECT_FALSE(work->iconForFile("/no/such/entry.desktop"));

  // _NET_WM_ICON holds straight alpha; icons are handed out premultiplied.
  auto viewer = launch({"--window", "--class", "viewer,Viewer", "--icon", "16:80ff0000"});
  ASSERT_TRUE(viewer);
  auto icon = work->applicationIcon(viewer->pid());
  ASSERT_TRUE(icon && icon->isValid());
  EXPECT_EQ(icon->width, 16);
  EXPECT_EQ(icon->pixels[0], 0x80800000u);
  EXPECT_FALSE(work->applicationIcon(999999));
}

// Icons up to 1024 pixels a side are taken; a window whose only icon is
// 512 pixels a side (as applications that hand over their launcher icon set)
// has that one, not none.
TEST_F(WorkspaceE2E, ALargeWindowIconIsReadWhole) {
  auto viewer = launch({"--window", "--class", "viewer,Viewer", "--icon", "512:ff00ff00"});
  ASSERT_TRUE(viewer);
  auto icon = work->applicationIcon(viewer->pid());
  ASSERT_TRUE(icon && icon->isValid());
  EXPECT_EQ(icon->width, 512);
  EXPECT_EQ(icon->pixels.back(), 0xff00ff00u);
}

// The status menu asks for the slots' icons on every layout switch: an icon
// (or a window's lack of one) is read from the server once, and read again
// only once the client changes it, whatever the link's latency.
TEST_F(WorkspaceE2E, AWindowIconIsReadOnceUntilItChanges) {
  auto viewer = launch({"--window", "--class", "viewer,Viewer", "--icon", "16:80ff0000"});
  auto plain = launch({"--window", "--class", "plain,Plain"});
  ASSERT_TRUE(viewer && plain);
  ASSERT_TRUE(waitFor([&] { return work->applicationIcon(viewer->pid()).has_value(); }));
  // (Some window managers give a window without one an icon of their own.)
  const bool plainHasIcon = work->applicationIcon(plain->pid()).has_value();
  const uint64_t before = x->roundTrips();
  ASSERT_TRUE(work->applicationIcon(viewer->pid()));
  EXPECT_EQ(work->applicationIcon(viewer->pid())->width, 16);
  EXPECT_EQ(work->applicationIcon(plain->pid()).has_value(), plainHasIcon);
  EXPECT_EQ(x->roundTrips(), before);

  // A new icon, written as a client writes it, is the one handed out next.
  xcb_connection_t* c = session->connection();
  std::vector<uint32_t> icon{8, 8};
  icon.insert(icon.end(), 64, 0xff0000ffu);
  const xcb_atom_t iconAtom = session->atom("_NET_WM_ICON");
  ASSERT_NE(iconAtom, static_cast<xcb_atom_t>(XCB_ATOM_NONE));
  for (uint32_t window : {viewer->window(0), plain->window(0)})
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, iconAtom, XCB_ATOM_CARDINAL, 32,
                        static_cast<uint32_t>(icon.size()), icon.data());
  xcb_flush(c);
  EXPECT_TRUE(waitFor([&] {
    auto a = work->applicationIcon(viewer->pid());
    auto b = work->applicationIcon(plain->pid());
    return a && a->width == 8 && b && b->width == 8;
  }));
}

TEST_F(WorkspaceE2E, SwitchingVirtualDesktopsIsASpaceChange) {
  int changes = 0;
  work->addObserver(WorkspaceEvent::activeSpaceDidChange, [&](const WorkspaceNotification& n) {
    EXPECT_FALSE(n.application);
    ++changes;
  });
  ASSERT_EQ(session->run({"xdotool", "set_desktop", "1"}), 0);
  ASSERT_TRUE(waitFor([&] { return changes == 1; }));
  ASSERT_EQ(session->run({"xdotool", "set_desktop", "0"}), 0);
  ASSERT_TRUE(waitFor([&] { return changes == 2; }));
}

TEST_F(WorkspaceE2E, AnnouncesLaunchAndTermination) {
  auto viewer =
      launch({"--window", "--class", "viewer,Viewer", "--window", "--class", "viewer,Viewer"});
  ASSERT_TRUE(viewer);
  int32_t pid = viewer->pid();
  ASSERT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didLaunchApplication, pid); }));
  // Closing one of two windows is not a termination; closing the last is.
  ASSERT_TRUE(viewer->command("destroy 0"));
  ASSERT_TRUE(waitFor([&] { return !desktop->isClient(viewer->window(0)); }));
  EXPECT_FALSE(noticed(WorkspaceEvent::didTerminateApplication, pid));
  viewer->quit();
  ASSERT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didTerminateApplication, pid); }));
  EXPECT_FALSE(work->runningApplication(pid));
}

// Processes whose windows name one application (a terminal that runs one
// per window) are one application, named by the first process's id, until
// the last of them has closed its windows.
TEST_F(WorkspaceE2E, ProcessesOfOneApplicationAreOneApplication) {
  auto first = launch({"--window", "--class", "xterm,XTerm"});
  auto second =
      launch({"--window", "--class", "xterm,XTerm", "--window", "--class", "xterm,XTerm"});
  auto viewer = launch({"--window", "--class", "viewer,Viewer"});
  ASSERT_TRUE(first && second && viewer);
  const int32_t app = first->pid();
  auto isListed = [&](int32_t pid) {
    auto apps = work->runningApplications();
    return std::count_if(apps.begin(), apps.end(),
                         [&](const auto& a) { return a.processIdentifier == pid; });
  };
  EXPECT_EQ(isListed(app), 1);
  EXPECT_EQ(isListed(second->pid()), 0);
  EXPECT_EQ(isListed(viewer->pid()), 1);  // another application keeps its own
  EXPECT_EQ(desktop->pidOf(second->window(1)), app);
  EXPECT_EQ(desktop->windowsOf(app).size(), 3u);
  EXPECT_EQ(desktop->windowsOf(viewer->pid()).size(), 1u);
  ASSERT_TRUE(work->runningApplication(app));
  EXPECT_EQ(work->runningApplication(app)->localizedName, "XTerm");
  ASSERT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didLaunchApplication, app); }));
  EXPECT_FALSE(noticed(WorkspaceEvent::didLaunchApplication, second->pid()));

  // The first process goes: the application runs on with the second's windows.
  // The server hands a new client the window ids of one gone: the window
  // manager lets the closed windows go before the next client starts, or its
  // window would count as managed under the old entry of the list.
  auto windowManagerCaughtUp = [&] { return session->waitForWindowManager([this] { pump(); }); };
  first->quit();
  ASSERT_TRUE(waitFor([&] { return desktop->windowsOf(app).size() == 2u; }));
  EXPECT_TRUE(work->runningApplication(app));
  // A third process joins it still.
  ASSERT_TRUE(windowManagerCaughtUp());
  auto third = launch({"--window", "--class", "xterm,XTerm"});
  ASSERT_TRUE(third);
  EXPECT_EQ(desktop->pidOf(third->window(0)), app);
  second->quit();
  ASSERT_TRUE(waitFor([&] { return desktop->windowsOf(app).size() == 1u; }));
  EXPECT_FALSE(noticed(WorkspaceEvent::didTerminateApplication, app));

  // The last one goes: the application terminates, and the next process of
  // the same class starts an application of its own.
  third->quit();
  ASSERT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didTerminateApplication, app); }));
  EXPECT_FALSE(work->runningApplication(app));
  ASSERT_TRUE(windowManagerCaughtUp());
  auto fourth = launch({"--window", "--class", "xterm,XTerm"});
  ASSERT_TRUE(fourth);
  EXPECT_EQ(desktop->pidOf(fourth->window(0)), fourth->pid());
  EXPECT_EQ(isListed(fourth->pid()), 1);
}

// One process serving several applications (an office suite's text
// documents and spreadsheets) is an application for each: the first under
// the process's id, the others under ids no process has.
TEST_F(WorkspaceE2E, AProcessServingSeveralApplicationsIsOneForEach) {
  auto suite = launch({"--window", "--class", "suite,Writer", "--title", "Letter", "--window",
                       "--class", "suite,Calc", "--title", "Sums", "--window", "--class",
                       "suite,Writer", "--title", "Report", "--unmapped", "1"});
  ASSERT_TRUE(suite);
  const int32_t writer = desktop->pidOf(suite->window(0)), calc = desktop->pidOf(suite->window(1));
  EXPECT_EQ(writer, suite->pid());
  EXPECT_GE(calc, 1 << 22);
  ASSERT_TRUE(work->runningApplication(writer) && work->runningApplication(calc));
  EXPECT_EQ(work->runningApplication(writer)->localizedName, "Writer");
  EXPECT_EQ(work->runningApplication(calc)->localizedName, "Calc");
  EXPECT_EQ(desktop->windowsOf(writer), std::vector<xcb_window_t>{suite->window(0)});
  EXPECT_EQ(desktop->windowsOf(calc), std::vector<xcb_window_t>{suite->window(1)});
  ASSERT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didLaunchApplication, calc); }));

  // Each hides alone.
  ASSERT_TRUE(work->hide(calc));
  ASSERT_TRUE(waitFor([&] { return desktop->isMinimized(suite->window(1)); }));
  EXPECT_TRUE(work->runningApplication(calc)->isHidden);
  EXPECT_FALSE(work->runningApplication(writer)->isHidden);
  EXPECT_FALSE(desktop->isMinimized(suite->window(0)));

  // The first one's last window closes: it terminates, the other runs on, and
  // the process's next text document is under the process's id again.
  ASSERT_TRUE(suite->command("destroy 0"));
  ASSERT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didTerminateApplication, writer); }));
  EXPECT_TRUE(work->runningApplication(calc));
  notices.clear();
  ASSERT_TRUE(suite->command("map 2"));
  ASSERT_TRUE(waitFor([&] { return desktop->isClient(suite->window(2)); }));
  EXPECT_EQ(desktop->pidOf(suite->window(2)), suite->pid());
  EXPECT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didLaunchApplication, suite->pid()); }));
  EXPECT_EQ(desktop->pidOf(suite->window(1)), calc);
}

// A window that names no application (no WM_CLASS) is its process's: the
// process is one application whichever of its windows opened first.
TEST_F(WorkspaceE2E, AWindowWithoutAClassIsItsProcesssApplication) {
  for (bool namelessFirst : {true, false}) {
    SCOPED_TRACE(namelessFirst ? "the nameless window first" : "the named window first");
    std::vector<std::string> nameless{"--window", "--class", "plain,none", "--title", "Plain"};
    std::vector<std::string> named{"--window", "--class", "viewer,Viewer", "--title", "Picture"};
    // The second window is mapped once the first is a client.
    auto args = namelessFirst ? nameless : named;
    const auto& second = namelessFirst ? named : nameless;
    args.insert(args.end(), second.begin(), second.end());
    args.insert(args.end(), {"--unmapped", "1"});
    auto viewer = launch(args);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer->command("map 1"));
    ASSERT_TRUE(waitFor([&] { return desktop->isClient(viewer->window(1)); }));
    const int32_t pid = viewer->pid();
    EXPECT_EQ(desktop->pidOf(viewer->window(0)), pid);
    EXPECT_EQ(desktop->pidOf(viewer->window(1)), pid);
    auto apps = work->runningApplications();
    EXPECT_EQ(std::count_if(apps.begin(), apps.end(),
                            [&](const auto& a) { return a.processIdentifier != getpid(); }),
              1);
    ASSERT_TRUE(work->runningApplication(pid));
    EXPECT_EQ(work->runningApplication(pid)->localizedName, "Picture Viewer");
    viewer->quit();
    ASSERT_TRUE(waitFor([&] { return desktop->clients().empty(); }));
  }
}

// _NET_WM_PID names a process of the machine the client runs on: a client
// shown from another machine names one there, never this program nor a
// process here. Its windows are one application, apart from a process with
// the same id here or on a third machine; a client naming this machine in
// another case or with its domain is taken at its word.
TEST_F(WorkspaceE2E, AClientOfAnotherMachineNamesAProcessThere) {
  auto editor = launch({"--window", "--class", "editor,Editor"});
  ASSERT_TRUE(editor);
  const std::string here = std::to_string(editor->pid()), self = std::to_string(::getpid());
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  std::string thisMachine = host;
  for (char& c : thisMachine) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Windows without a class join their process's application.
  auto far =
      launch({"--window", "--class", "plain,none",  "--machine", "far.example", "--pid", here,
              "--window", "--class", "plain,none",  "--machine", "far.example", "--pid", here,
              "--window", "--class", "clock,Clock", "--machine", "far.example", "--pid", self});
  auto near = launch({"--window", "--class", "plain,none", "--machine", "near.example", "--pid",
                      here, "--window", "--class", "editor,Editor", "--machine",
                      thisMachine + ".example", "--pid", here});
  ASSERT_TRUE(far && near);
  const int32_t plain = desktop->pidOf(far->window(0)), clock = desktop->pidOf(far->window(2)),
                nearPlain = desktop->pidOf(near->window(0));
  const std::set<int32_t> distinct{editor->pid(), ::getpid(), plain, clock, nearPlain};
  EXPECT_EQ(distinct.size(), 5u);
  EXPECT_GT(std::min({plain, clock, nearPlain}), 0);
  EXPECT_EQ(desktop->pidOf(far->window(1)), plain);
  EXPECT_EQ(desktop->pidOf(near->window(1)), editor->pid());
  ASSERT_TRUE(work->runningApplication(clock));
  EXPECT_EQ(work->runningApplication(clock)->localizedName, "Clock");  // not this program
  EXPECT_EQ(work->runningApplications().size(), 5u);
  far->quit();
  EXPECT_TRUE(waitFor([&] {
    return noticed(WorkspaceEvent::didTerminateApplication, plain) &&
           noticed(WorkspaceEvent::didTerminateApplication, clock);
  }));
  EXPECT_TRUE(work->runningApplication(editor->pid()));
}

// A sandboxed application (a Flatpak's, in a process namespace of its own)
// writes its id in the sandbox to _NET_WM_PID: 2 for nearly every one, which
// here names some other process. Its window is its process here, as the
// server knows it: sandboxed applications are each their own, also a window
// without a class, and each hides alone. A _NET_WM_PID that is not the
// window's own id in its sandbox is taken at its word, also once it changes.
TEST_F(WorkspaceE2E, ASandboxedClientIsItsProcessHere) {
  if (!processNamespacesAllowed())
    GTEST_SKIP() << "this system refuses an unprivileged user and process namespace "
                    "(unshare(CLONE_NEWUSER | CLONE_NEWPID)), so no client runs sandboxed";
  ASSERT_TRUE(x->hasResourceExtension());
  auto editor = launch({"--window", "--class", "editor,Editor"});
  auto viewer = launch({"--sandbox", "--window", "--class", "viewer,Viewer"});
  auto plain = launch({"--sandbox", "--window", "--class", "plain,none", "--title", "Plain"});
  auto handed = launch(
      {"--sandbox", "--window", "--class", "plain,none", "--pid", std::to_string(editor->pid())});
  ASSERT_TRUE(editor && viewer && plain && handed);
  ASSERT_TRUE(viewer->sandboxed() && plain->sandboxed() && handed->sandboxed());
  ASSERT_EQ(viewer->sandboxed()->second, 2);
  ASSERT_EQ(plain->sandboxed()->second, 2);
  const int32_t viewerHere = viewer->sandboxed()->first, plainHere = plain->sandboxed()->first;
  EXPECT_EQ(desktop->pidOf(viewer->window(0)), viewerHere);
  EXPECT_EQ(desktop->pidOf(plain->window(0)), plainHere);
  EXPECT_EQ(desktop->pidOf(handed->window(0)), editor->pid());
  const int32_t app = desktop->pidOf(viewer->window(0));
  ASSERT_TRUE(work->runningApplication(app));
  EXPECT_EQ(work->runningApplication(app)->localizedName, "Picture Viewer");
  EXPECT_EQ(desktop->windowsOf(app), std::vector<xcb_window_t>{viewer->window(0)});

  ASSERT_TRUE(work->hide(app));
  ASSERT_TRUE(waitFor([&] { return desktop->isMinimized(viewer->window(0)); }));
  ASSERT_TRUE(waitForQuiet(0.3));
  EXPECT_FALSE(desktop->isMinimized(plain->window(0)));
  ASSERT_TRUE(work->unhide(app));

  // Another process's id, and back to its own in the sandbox.
  ASSERT_TRUE(plain->command("pid 0 4000000"));
  ASSERT_TRUE(waitFor([&] { return desktop->pidOf(plain->window(0)) == 4000000; }));
  ASSERT_TRUE(plain->command("pid 0 2"));
  EXPECT_TRUE(waitFor([&] { return desktop->pidOf(plain->window(0)) == plainHere; }));
}

// A window that names another application once shown (an office suite's
// start window that becomes a text document's) moves to that application, as
// the task bar moves it: the application it left ends when that was its last
// window, and the one it comes to begins when it had none. Hiding and
// activating reach the windows an application has now.
TEST_F(WorkspaceE2E, AWindowThatChangesClassMovesToThatApplication) {
  auto suite = launch({"--window", "--class", "suite,Start", "--title", "Start", "--window",
                       "--class", "suite,Calc", "--title", "Sums", "--window", "--class",
                       "suite,Writer", "--title", "Report", "--unmapped", "1"});
  ASSERT_TRUE(suite);
  const int32_t first = suite->pid(), calc = desktop->pidOf(suite->window(1));
  ASSERT_EQ(desktop->pidOf(suite->window(0)), first);
  ASSERT_GE(calc, 1 << 22);
  ASSERT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didLaunchApplication, calc); }));

  // The start window shows a text document: it was its application's one
  // window, so the start application ends and the text documents' one begins
  // under the process's id, and the next text document joins it.
  notices.clear();
  ASSERT_TRUE(suite->command("class 0 suite,Writer"));
  ASSERT_TRUE(waitFor([&] {
    auto app = work->runningApplication(first);
    return app && app->localizedName == "Writer";
  }));
  ASSERT_TRUE(suite->command("map 2"));
  ASSERT_TRUE(waitFor([&] { return desktop->isClient(suite->window(2)); }));
  EXPECT_EQ(desktop->pidOf(suite->window(2)), first);
  EXPECT_EQ(desktop->pidOf(suite->window(0)), first);
  EXPECT_TRUE(waitFor([&] {
    return noticed(WorkspaceEvent::didTerminateApplication, first) &&
           noticed(WorkspaceEvent::didLaunchApplication, first);
  }));

  // The spreadsheet window, active, becomes a text document's: the
  // spreadsheets' application had no other window and ends, and the text
  // documents' one is frontmost.
  // (The window manager may still activate the window just mapped.)
  ASSERT_TRUE(waitForQuiet(0.5));
  desktop->activate(suite->window(1));
  ASSERT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didActivateApplication, calc); }));
  ASSERT_TRUE(waitForQuiet(0.5));
  ASSERT_EQ(desktop->activeWindow(), suite->window(1));
  notices.clear();
  ASSERT_TRUE(suite->command("class 1 suite,Writer"));
  ASSERT_TRUE(waitFor([&] { return desktop->pidOf(suite->window(1)) == first; }));
  EXPECT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didTerminateApplication, calc); }));
  EXPECT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didActivateApplication, first); }));
  EXPECT_FALSE(work->runningApplication(calc));
  ASSERT_TRUE(work->frontmostApplication());
  EXPECT_EQ(work->frontmostApplication()->processIdentifier, first);
  EXPECT_EQ(desktop->windowsOf(first).size(), 3u);
  EXPECT_FALSE(noticed(WorkspaceEvent::didLaunchApplication, first));

  // Hiding the text documents' application reaches all three windows.
  ASSERT_TRUE(work->hide(first));
  EXPECT_TRUE(waitFor([&] {
    return desktop->isMinimized(suite->window(0)) && desktop->isMinimized(suite->window(1)) &&
           desktop->isMinimized(suite->window(2));
  }));
  EXPECT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didHideApplication, first); }));
  ASSERT_TRUE(work->unhide(first));
  ASSERT_TRUE(waitFor([&] { return !desktop->isMinimized(suite->window(1)); }));

  // And back: a spreadsheets' application begins again, under a new id.
  notices.clear();
  ASSERT_TRUE(suite->command("class 1 suite,Calc"));
  ASSERT_TRUE(waitFor([&] { return desktop->pidOf(suite->window(1)) != first; }));
  const int32_t calcAgain = desktop->pidOf(suite->window(1));
  EXPECT_GE(calcAgain, 1 << 22);
  EXPECT_NE(calcAgain, calc);
  EXPECT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didLaunchApplication, calcAgain); }));
  EXPECT_EQ(desktop->windowsOf(first).size(), 2u);
  suite->quit();
  EXPECT_TRUE(waitFor([&] {
    return noticed(WorkspaceEvent::didTerminateApplication, first) &&
           noticed(WorkspaceEvent::didTerminateApplication, calcAgain);
  }));
}

// Without X-Resource a window that sets no _NET_WM_PID has no process until it
// sets one: its application begins then, and one whose window changes process
// ends as its last window closed.
class NoResourceWorkspaceE2E : public WorkspaceE2E {
 protected:
  void SetUp() override {
    options.disabledExtensions = {"X-Resource"};
    WorkspaceE2E::SetUp();
  }
};

TEST_F(NoResourceWorkspaceE2E, AWindowThatChangesProcessMovesToItsApplication) {
  ASSERT_FALSE(x->hasResourceExtension());
  auto late = launch({"--window", "--class", "late,Late", "--pid", "none"});
  ASSERT_TRUE(late);
  EXPECT_EQ(desktop->pidOf(late->window(0)), 0);
  const int32_t pid = late->pid();
  ASSERT_TRUE(late->command("pid 0 " + std::to_string(pid)));
  ASSERT_TRUE(waitFor([&] { return desktop->pidOf(late->window(0)) == pid; }));
  EXPECT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didLaunchApplication, pid); }));
  ASSERT_TRUE(work->runningApplication(pid));

  // Another process id (the window handed to another process).
  const int32_t other = 4000000;
  ASSERT_TRUE(late->command("pid 0 " + std::to_string(other)));
  ASSERT_TRUE(waitFor([&] { return desktop->pidOf(late->window(0)) == other; }));
  EXPECT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didTerminateApplication, pid); }));
  EXPECT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didLaunchApplication, other); }));
  EXPECT_FALSE(work->runningApplication(pid));
  late->quit();
  EXPECT_TRUE(waitFor([&] { return noticed(WorkspaceEvent::didTerminateApplication, other); }));
}

TEST_F(WorkspaceE2E, WindowListIsFrontToBackWithBoundsAndCaptures) {
  auto a = launch({"--window", "--class", "editor,Editor", "--title", "Back", "--size", "300x200"});
  auto b =
      launch({"--window", "--class", "viewer,Viewer", "--title", "Front", "--size", "320x240"});
  ASSERT_TRUE(a && b);
  desktop->activate(b->window(0));
  ASSERT_TRUE(waitFor([&] {
    auto list = server->windowList(kWindowListOnScreenOnly);
    return list && list->size() == 2 && list->front().windowNumber == b->window(0);
  }));
  auto list = *server->windowList(kWindowListOnScreenOnly);
  EXPECT_EQ(list[0].name, "Front");
  EXPECT_EQ(list[0].ownerPid, b->pid());
  EXPECT_EQ(list[0].ownerName, "Picture Viewer");
  EXPECT_EQ(list[0].layer, kNormalWindowLayer);
  auto frame = session->outerFrame(b->window(0)).value();
  EXPECT_EQ(list[0].bounds, Rect(frame.x, frame.y, frame.width, frame.height));
  EXPECT_EQ(server->windowBounds(b->window(0)), list[0].bounds);

  auto below = server->windowList(kWindowListBelowWindow, b->window(0));
  ASSERT_TRUE(below && below->size() == 1);
  EXPECT_EQ(below->front().windowNumber, a->window(0));
  auto above =
      server->windowList(kWindowListAboveWindow | kWindowListIncludingWindow, a->window(0));
  ASSERT_TRUE(above && above->size() == 2);

  // A minimized window leaves the on-screen list but stays in the full one.
  desktop->minimize(a->window(0));
  ASSERT_TRUE(waitFor([&] { return server->windowList(kWindowListOnScreenOnly)->size() == 1; }));
  EXPECT_EQ(server->windowList(kWindowListAll)->size(), 2u);

  // The client paints itself white: the capture is its client area in white.
  auto image = server->createWindowImage(b->window(0));
  ASSERT_TRUE(image && image->isValid());
  EXPECT_EQ(image->width, 320);
  EXPECT_EQ(image->height, 240);
  EXPECT_EQ(image->pixels[image->pixels.size() / 2], 0xffffffffu);
  EXPECT_FALSE(server->createWindowImage(a->window(0)));  // minimized: nothing to read
  EXPECT_EQ(server->captureWindowList({b->window(0), 12345}).size(), 1u);
}

// A window manager may keep another desktop's windows mapped (and any is
// still unmapping them just after the switch): such a window is not shown,
// so it has no capture, as it has no place in the on-screen list.
TEST_F(WorkspaceE2E, AWindowOnADesktopNotShownHasNoCaptureThoughItsFrameIsMapped) {
  auto a = launch({"--window", "--class", "editor,Editor", "--size", "300x200"});
  ASSERT_TRUE(a);
  const uint32_t window = a->window(0);
  ASSERT_TRUE(waitFor([&] { return server->createWindowImage(window).has_value(); }));
  ASSERT_EQ(session->cardinals(window, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0});

  // The desktop shown changes while the window manager leaves the frames
  // as they are.
  session->pauseWindowManager(true);
  const uint32_t other = 1;
  xcb_change_property(session->connection(), XCB_PROP_MODE_REPLACE, session->root(),
                      session->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &other);
  xcb_flush(session->connection());
  EXPECT_TRUE(waitFor([&] {
    auto list = server->windowList(kWindowListOnScreenOnly);
    return list && list->empty();
  }));
  EXPECT_TRUE(session->isMapped(session->topLevelOf(window)));
  EXPECT_FALSE(server->createWindowImage(window));
  EXPECT_TRUE(server->captureWindowList({window}).empty());
  session->pauseWindowManager(false);
}

TEST_F(WorkspaceE2E, OurOwnWindowsAreListedUnderTheProgramsName) {
  // A window that names this process as its owner stands in for our own panels.
  auto own = launch({"--window", "--class", "tessellon,tessellon", "--title", "Bar", "--pid",
                     std::to_string(::getpid())});
  ASSERT_TRUE(own);
  std::optional<WindowInfo> entry;
  ASSERT_TRUE(waitFor([&] {
    auto list = server->windowList(kWindowListAll);
    if (!list) return false;
    for (const auto& info : *list)
      if (info.windowNumber == own->window(0)) entry = info;
    return entry.has_value();
  }));
  EXPECT_EQ(entry->ownerPid, static_cast<int32_t>(::getpid()));
  EXPECT_EQ(entry->ownerName, "Tessellon");
}

}  // namespace
}  // namespace tessellon::testing::e2e
