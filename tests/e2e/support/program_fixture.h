// The real program run as a child process against the test's X session, with
// a temporary home whose stored settings a test writes before the start.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "e2e_fixture.h"
#include "model/named_layout.h"

namespace tessellon::testing::e2e {

inline constexpr const char* kSetupDone = "[Tessellon] Setup completed successfully.";

// Output lines until the program exits or `seconds` pass.
inline std::vector<std::string> linesOf(ChildProcess& program, double seconds) {
  std::vector<std::string> lines;
  while (auto line = program.readLine(seconds)) lines.push_back(*line);
  return lines;
}

inline std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

class ProgramE2E : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    if (HasFatalFailure()) return;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessellon-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home = pattern;
    std::filesystem::create_directories(defaultsFile().parent_path());
  }
  void TearDown() override {
    program.reset();
    trayHost.reset();
    if (!home.empty()) std::filesystem::remove_all(home);
    E2ETest::TearDown();
  }

  std::filesystem::path defaultsFile() const {
    return std::filesystem::path(home) / "config/tessellon/defaults/com.quendrix.Tessellon.json";
  }
  void writeDefaults(const std::string& json) { std::ofstream(defaultsFile()) << json; }
  // Stores `layouts` with the bars off (a window's frame is its slot's whole
  // rectangle) and Option+1, Option+2 and so on as the keys of the layouts
  // `keyed` names, in that order; `settings` goes before the layouts (e.g.
  // R"("autoSwitchLayoutOnActivation": true, )").
  void writeLayoutsWithOptionKeys(const std::vector<NamedLayout>& layouts,
                                  const std::vector<std::string>& keyed,
                                  const std::string& settings = "") {
    static constexpr int kDigitKeyCodes[] = {18, 19, 20, 21};
    ASSERT_LE(keyed.size(), std::size(kDigitKeyCodes));
    std::string keys;
    for (size_t i = 0; i < keyed.size(); ++i)
      keys += (i ? ", " : "") + json::dumpStrict(keyed[i]) + R"(: {"keyCode": )" +
              std::to_string(kDigitKeyCodes[i]) +
              R"(, "modifierFlagsRaw": 524288, "characters": ")" + std::to_string(i + 1) + R"("})";
    writeDefaults(R"({"enableOverlays": false, )" + settings + R"("savedLayouts": {"$json": )" +
                  json::dumpStrict(json::encode(layouts)) + R"(}, "layoutShortcuts": {"$json": {)" +
                  keys + "}}}");
  }
  // A layout of two columns on the primary monitor, `left` and `right` the
  // applications in them.
  static NamedLayout twoColumns(const std::string& id, const std::string& name,
                                const std::string& left, const std::string& right) {
    return NamedLayout(
        id, name,
        GridConfig{2, 1, {WindowSlot(0, left, 0, 1, 0, 1), WindowSlot(1, right, 1, 1, 0, 1)}});
  }
  // Editor's "Notes" and Mail's "Inbox", overlapping near the primary
  // monitor's top left corner; a fatal failure when either does not start.
  void launchEditorAndMail(std::unique_ptr<TestClient>& editor, std::unique_ptr<TestClient>& mail) {
    editor = session->launch({"--window", "--class", "editor,Editor", "--title", "Notes", "--size",
                              "300x200", "--pos", "40,40"});
    ASSERT_TRUE(editor);
    mail = session->launch({"--window", "--class", "mail,Mail", "--title", "Inbox", "--size",
                            "350x250", "--pos", "120,120"});
    ASSERT_TRUE(mail);
  }
  std::string readDefaults() const {
    std::ifstream in(defaultsFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Starts the program and collects its output until the start-up is done.
  void start(const std::string& qtPlatform = "offscreen",
             const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env{"DISPLAY=" + session->display(),
                                 "QT_QPA_PLATFORM=" + qtPlatform,
                                 "WAYLAND_DISPLAY=",
                                 "XDG_SESSION_TYPE=x11",
                                 "HOME=" + home + "/home",
                                 "XDG_CONFIG_HOME=" + home + "/config"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    program =
        std::make_unique<ChildProcess>(std::vector<std::string>{TESSELLON_PROGRAM}, env, true);
    std::optional<std::string> line;
    while ((line = program->readLine(15))) {
      output.push_back(*line);
      if (*line == kSetupDone) return;
    }
    FAIL() << "no end of start-up; output:\n" << program->drainOutput();
  }
  bool printed(const std::string& line) const {
    return std::find(output.begin(), output.end(), line) != output.end();
  }
  // Stops the program with SIGTERM; true when it exits 0 and says it stopped.
  bool stopsCleanly() {
    ::kill(program->pid(), SIGTERM);
    auto lines = linesOf(*program, 10);
    auto status = program->waitForExit(10);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 &&
           std::find(lines.begin(), lines.end(), "[Tessellon] Tessellon stopped.") != lines.end();
  }

  // ---- A tray host (trayer, an XEmbed tray) for the status item
  // Starts trayer at the top right of the primary monitor and waits until it
  // shows; the program started afterwards docks its icon there. Without a
  // session bus Qt uses the XEmbed tray.
  bool startTrayHost() {
    trayHost = std::make_unique<ChildProcess>(
        std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                 "request", "--height", "28", "--SetDockType", "true",
                                 "--transparent", "false"},
        session->environment(), false);
    return waitFor([&] { return !windowsOfClass("trayer").empty(); });
  }
  // A tray to dock in: the window manager's own where it has one (icewm's
  // task bar and fluxbox's toolbar hold the tray selection, so trayer could
  // not start there), else trayer.
  bool useTrayHost() {
    const std::string wm = windowManagerName();
    if (wm == "icewm" || wm == "fluxbox") return waitFor([&] { return trayOwned(); });
    return startTrayHost();
  }
  bool trayOwned() {
    xcb_connection_t* c = session->connection();
    const xcb_atom_t tray = session->atom("_NET_SYSTEM_TRAY_S0");
    if (tray == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, tray), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    free(owner);
    return owned;
  }
  static std::vector<std::string> trayEnvironment() {
    return {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tessellon-e2e-bus"};
  }
  // Viewable windows, anywhere in the tree, whose WM_CLASS names `name`
  // (instance or class, any case), with their rectangles in root coordinates.
  struct FoundWindow {
    uint32_t id = 0;
    XRect rect;
  };
  std::vector<FoundWindow> windowsOfClass(const std::string& name) {
    std::vector<FoundWindow> found;
    collectWindowsOfClass(session->root(), lowered(name), found);
    return found;
  }
  // ---- End of the tray host

  std::string home;
  std::unique_ptr<ChildProcess> trayHost;

 private:
  void collectWindowsOfClass(uint32_t parent, const std::string& name,
                             std::vector<FoundWindow>& found) {
    xcb_connection_t* c = session->connection();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    for (int i = 0; i < count; ++i) {
      const xcb_window_t w = children[i];
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
      const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      free(attributes);
      if (!viewable) continue;
      xcb_get_property_reply_t* property = xcb_get_property_reply(
          c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
      std::string classes;
      if (property)
        classes.assign(static_cast<const char*>(xcb_get_property_value(property)),
                       static_cast<size_t>(xcb_get_property_value_length(property)));
      free(property);
      std::replace(classes.begin(), classes.end(), '\0', ' ');
      if (lowered(classes).find(name) != std::string::npos) {
        if (auto rect = session->rootRect(w)) found.push_back({w, *rect});
      }
      collectWindowsOfClass(w, name, found);
    }
    free(tree);
  }

 protected:
  std::unique_ptr<ChildProcess> program;
  std::vector<std::string> output;
};

}  // namespace tessellon::testing::e2e
