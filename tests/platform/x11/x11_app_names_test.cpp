// Desktop entries as the names of X clients.
#include "platform/x11/x11_app_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace tessellon {
namespace {

namespace fs = std::filesystem;

// Checks how an X window's instance and class strings lead to an application's name, id and path
// by way of desktop entries. The first tests parse entries from text and add them to a
// DesktopEntryIndex directly; the fixture's tests write .desktop files under a temporary root and
// load them with fromFolders. Lookups go through match, byName, byPath or identityFor, which falls
// back to the window's own strings when no entry fits. An index built from folders scans them
// again on a miss once a folder's time has moved, and scans() makes that visible.
DesktopEntryIndex sampleIndex() {
  DesktopEntryIndex index;
  const std::pair<const char*, const char*> files[] = {
      {"org.gnome.TextEditor", "[Desktop Entry]\nName=Text Editor\nName[de]=Texteditor\nExec=x\n"},
      {"firefox-esr",
       "[Desktop Entry]\nName=Firefox ESR\nStartupWMClass=Firefox-esr\nIcon=firefox-esr\n"},
      {"code",
       "[Desktop Entry]\nName=Visual Studio Code\nStartupWMClass=Code\n[Desktop Action "
       "new]\nName=New Window\n"},
      {"gimp", "[Desktop Entry]\nName=GNU Image Manipulation Program\n"},
  };
  // An entry that does not parse is left out without a word, so a broken sample shows up as a
  // failed match in the tests that use it, not here.
  for (auto [id, text] : files)
    if (auto entry =
            parseDesktopEntry(text, id, std::string("/usr/share/applications/") + id + ".desktop"))
      index.add(*entry);
  return index;
}

TEST(X11AppNames, ParsesTheDesktopEntryGroupOnly) {
  auto code = parseDesktopEntry(
      "[Desktop Entry]\nName=Visual Studio Code\nStartupWMClass=Code\n"
      "[Desktop Action new]\nName=New Window\n",
      "code", "/p/code.desktop");
  // The action's Name follows the entry's own, so a parser that ignored group headers and kept the
  // last value would give "New Window".
  ASSERT_TRUE(code);
  EXPECT_EQ(code->name, "Visual Studio Code");  // not the action's name
  EXPECT_EQ(code->startupWMClass, "Code");
  EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nExec=x\n", "x", "/p"));               // no name
  EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nName=A\nHidden=true\n", "a", "/p"));  // deleted
  EXPECT_FALSE(parseDesktopEntry("Name=Loose\n", "loose", "/p"));  // outside the group
  // An old entry written in Latin-1 keeps its last letter, as a replacement.
  auto latin1 = parseDesktopEntry("[Desktop Entry]\nName=Caf\xE9\n", "cafe", "/p");
  ASSERT_TRUE(latin1);
  // 0xE9 is a letter in Latin-1, but in UTF-8 it opens a three-byte sequence. The newline after it
  // cannot continue one, so the lone byte is invalid and turns into a single U+FFFD while the
  // entry stays usable.
  EXPECT_EQ(latin1->name, "Caf\uFFFD");
}

TEST(X11AppNames, MatchesWmClassToEntriesElseFallsBack) {
  auto index = sampleIndex();
  struct Case {
    const char* instance;
    const char* cls;
    const char* name;
    const char* bundle;
  };
  // The class may equal an id whatever its case (Gimp and gimp) or the whole last dotted part of
  // one (TextEditor in org.gnome.TextEditor). Editor is only the tail of that part, so it falls
  // back to the class as the name. With an empty class the instance serves as both name and
  // bundle.
  const Case cases[] = {
      {"Navigator", "Firefox-esr", "Firefox ESR", "firefox-esr"},       // StartupWMClass
      {"code", "Code", "Visual Studio Code", "code"},                   // StartupWMClass, any case
      {"gimp-2.10", "Gimp", "GNU Image Manipulation Program", "gimp"},  // the entry's id
      {"gnome-text-editor", "TextEditor", "Text Editor",
       "org.gnome.TextEditor"},                  // reverse-domain id
      {"editor", "Editor", "Editor", "editor"},  // the end of an id's last part: no match
      {"xterm", "XTerm", "XTerm", "xterm"},      // no entry: WM_CLASS
      {"only-instance", "", "only-instance", "only-instance"},
  };
  for (const auto& c : cases) {
    AppIdentity id = identityFor(index, c.instance, c.cls);
    EXPECT_EQ(id.name, c.name) << c.cls;
    EXPECT_EQ(id.bundleIdentifier, c.bundle) << c.cls;
  }
  // With both strings empty there is nothing to fall back on, so the name is absent rather than an
  // empty string.
  EXPECT_FALSE(identityFor(index, "", "").name);
  EXPECT_EQ(identityFor(index, "code", "Code").path, "/usr/share/applications/code.desktop");
  // Blanks around the name and its case do not count: "  text editor " finds "Text Editor".
  ASSERT_TRUE(index.byName("  text editor "));
  EXPECT_EQ(index.byName("text editor")->id, "org.gnome.TextEditor");
  EXPECT_FALSE(index.byName("Texteditor"));  // localized names are not matched
}

// With case ignored, neither string can simply go first. Class first would give crx_cadlk/Chromium
// to the browser's entry; instance first would give xterm/UXTerm to XTerm's. Both pairs have to
// come out right together, so a change to the order of matching should be checked against all four
// cases.
TEST(X11AppNames, StartupWMClassNamesAWebAppByItsInstanceAndOtherwiseByItsClass) {
  // A browser's web app: WM_CLASS ("crx_<id>", "Chromium"); the browser's entry
  // names the class in its StartupWMClass, the web app's entry the instance.
  // Debian's xterm package: uxterm runs "xterm -class UXTerm", so its windows
  // are ("xterm", "UXTerm"), while xterm's own are ("xterm", "XTerm").
  DesktopEntryIndex index;
  index.add(
      *parseDesktopEntry("[Desktop Entry]\nName=Chromium Web Browser\nStartupWMClass=chromium\n",
                         "chromium", "/usr/share/applications/chromium.desktop"));
  index.add(*parseDesktopEntry("[Desktop Entry]\nName=ChatGPT\nStartupWMClass=crx_cadlk\n",
                               "chrome-cadlk-Default", "/home/u/chrome-cadlk-Default.desktop"));
  // The id debian-xterm equals neither string of the window, so only StartupWMClass can lead to
  // this entry.
  index.add(*parseDesktopEntry("[Desktop Entry]\nName=XTerm\nStartupWMClass=XTerm\n",
                               "debian-xterm", "/usr/share/applications/debian-xterm.desktop"));
  index.add(*parseDesktopEntry("[Desktop Entry]\nName=UXTerm\nStartupWMClass=UXTerm\n",
                               "debian-uxterm", "/usr/share/applications/debian-uxterm.desktop"));
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"crx_cadlk", "Chromium", "ChatGPT"},
      {"chromium", "Chromium", "Chromium Web Browser"},
      {"xterm", "XTerm", "XTerm"},
      {"xterm", "UXTerm", "UXTerm"},
  };
  for (const auto& [instance, cls, name] : cases)
    EXPECT_EQ(identityFor(index, instance, cls).name, std::string(name)) << instance << ", " << cls;
}

// Applications folders in a throw-away folder.
class X11AppNamesFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessellon-apps-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer it is given, so the pattern has to be a writable
    // string, and root can be taken from it only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  // Permissions come back before the removal: a folder that cannot be listed cannot be emptied,
  // and remove_all would leave it behind. Errors go to the ignored code, so a failed cleanup
  // neither throws nor fails the test.
  void TearDown() override {
    std::error_code ignored;
    for (const auto& folder : locked)
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ignored);
    fs::remove_all(root, ignored);
  }
  // Lines in more land in the same [Desktop Entry] group, as they follow Name directly. The
  // temporary stream closes at the end of its statement, so the file is complete before a scan
  // reads it. The path is returned so that a call can serve as the target of link.
  fs::path write(const fs::path& file, const std::string& name,
                 const std::string& more = "") const {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\n" << more;
    return file;
  }
  // The target is stored as given: a relative one is resolved from the link's own folder, not from
  // the working directory.
  fs::path link(const fs::path& at, const fs::path& target) const {
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
    return at;
  }
  // Marks a folder changed (its time moves on) even within the clock's resolution.
  static void touch(const fs::path& folder) {
    fs::last_write_time(folder, fs::last_write_time(folder) + std::chrono::seconds(10));
  }

  fs::path root;
  // Folders a test has taken the permissions from. A test must add them here, or TearDown cannot
  // remove the tree.
  std::vector<fs::path> locked;
};

TEST_F(X11AppNamesFolders, LinkedEntriesAreNamedByWhereTheyAreInTheFolder) {
  // As a sandboxed application's exported entry: a relative link into its own tree.
  const fs::path apps = root / "exports/share/applications";
  write(
      root / "app/org.example.Editor/current/export/share/applications/org.example.Editor.desktop",
      "Editor");
  // From exports/share/applications, three steps up lead to root, where app/ lies.
  link(apps / "org.example.Editor.desktop",
       "../../../app/org.example.Editor/current/export/share/applications/"
       "org.example.Editor.desktop");
  // The id has to come from the link's place, giving kde-viewer; the target's place outside the
  // folder would say nothing of kde. A subfolder joins the id with a dash.
  link(apps / "kde/viewer.desktop", write(root / "elsewhere/viewer.desktop", "Viewer"));
  write(apps / "kde/paint.desktop", "Paint");
  write(apps / "plain.desktop", "Plain");
  auto index = DesktopEntryIndex::fromFolders({apps.string()});

  const std::pair<const char*, fs::path> cases[] = {
      {"org.example.Editor", apps / "org.example.Editor.desktop"},
      {"kde-viewer", apps / "kde/viewer.desktop"},
      {"kde-paint", apps / "kde/paint.desktop"},
      {"plain", apps / "plain.desktop"},
  };
  for (const auto& [id, path] : cases) {
    // A WM_CLASS equal to the id finds the entry, read through the link.
    AppIdentity identity = identityFor(index, id, id);
    EXPECT_EQ(identity.bundleIdentifier, id) << path;
    EXPECT_EQ(identity.path, path.string()) << id;
  }
  EXPECT_EQ(identityFor(index, "org.example.Editor", "org.example.Editor").name, "Editor");
  EXPECT_EQ(identityFor(index, "kde-viewer", "kde-viewer").name, "Viewer");
  // Editor is the whole last part of this id, so it matches here, unlike the TextEditor id in
  // sampleIndex.
  EXPECT_EQ(identityFor(index, "editor", "Editor").bundleIdentifier, "org.example.Editor");
}

TEST_F(X11AppNamesFolders, AnEntryDeletedInAnEarlierFolderDeletesItsIdInTheLaterOnes) {
  // The user's folder comes first; an entry there with Hidden=true deletes the system's entry.
  const fs::path home = root / "home/applications", system = root / "system/applications";
  write(home / "org.example.Editor.desktop", "Editor", "Hidden=true\n");
  // The StartupWMClass would make this entry match editor/Editor by itself, so the lookup below
  // misses only if the deletion by id removes the whole entry.
  write(system / "org.example.Editor.desktop", "Text Editor", "StartupWMClass=Editor\n");
  write(home / "viewer.desktop", "Viewer", "Hidden=true\n");
  write(system / "viewer.desktop", "Picture Viewer");
  write(system / "paint.desktop", "Paint", "Hidden=true\n");  // deleted at its own level only
  write(home / "paint.desktop", "My Paint");
  auto index = DesktopEntryIndex::fromFolders({home.string(), system.string()});

  EXPECT_FALSE(index.match("editor", "Editor"));
  EXPECT_FALSE(index.byName("Text Editor"));
  EXPECT_FALSE(index.match("viewer", "Viewer"));
  // The name comes from the class string: had the system's entry been used, it would be "Picture
  // Viewer".
  EXPECT_EQ(identityFor(index, "viewer", "Viewer").name,
            std::string("Viewer"));  // WM_CLASS names it
  ASSERT_TRUE(index.match("paint", "Paint"));
  // The deleted paint entry is in the later folder, so it does not reach back to the user's own.
  EXPECT_EQ(index.match("paint", "Paint")->name, "My Paint");
}

TEST_F(X11AppNamesFolders, AnUnreadableSubfolderIsSkippedAndTheRestRead) {
  const fs::path apps = root / "applications";
  write(apps / "locked/hidden.desktop", "Hidden");
  // Enough neighbours that some are listed after the unreadable folder.
  for (int i = 0; i < 12; ++i) {
    write(apps / ("app" + std::to_string(i) + ".desktop"), "App " + std::to_string(i));
    write(apps / ("sub" + std::to_string(i)) / "inner.desktop", "Inner " + std::to_string(i));
  }
  fs::permissions(apps / "locked", fs::perms::none, fs::perm_options::replace);
  // Recorded at once, so that TearDown can undo it even if a later assertion ends the test.
  locked.push_back(apps / "locked");
  write(root / "later/after.desktop", "After");
  // What the scan should have found; empty when it did.
  auto misses = [&]() -> std::string {
    // Each call builds a new index, so the scan runs with the rights of whichever process calls
    // misses, which the child below relies on.
    auto index = DesktopEntryIndex::fromFolders({apps.string(), (root / "later").string()});
    std::string out;
    if (!index.byName("After")) out += "After not read; ";  // the next folder is read too
    for (int i = 0; i < 12; ++i) {
      const std::string n = std::to_string(i);
      auto app = index.byName("App " + n);
      if (!app || app->id != "app" + n) out += "App " + n + " missing; ";
      auto inner = index.byName("Inner " + n);
      // The id shows that the subfolder was walked with its prefix: sub3/inner.desktop has to
      // become sub3-inner.
      if (!inner || inner->id != "sub" + n + "-inner") out += "Inner " + n + " missing; ";
    }
    if (index.byName("Hidden")) out += "Hidden read; ";
    return out;
  };
  if (::geteuid() != 0) {
    std::error_code denied;
    fs::directory_iterator probe(apps / "locked", denied);
    // A process that is not root can still hold rights that pass over folder modes; the test would
    // then prove nothing, so it is skipped.
    if (!denied) GTEST_SKIP() << "this process reads any folder, so none can be made unreadable";
    EXPECT_EQ(misses(), "");
    return;
  }
  // Root reads any folder: the scan runs in a child that gives up root first.
  const auto searchable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
  // mkdtemp makes the folder for its owner only, so the child could not even enter root after
  // changing its user.
  fs::permissions(root, searchable, fs::perm_options::replace);
  // The statement runs in a child process, so this one keeps its rights for the cleanup. The group
  // is given up before the user, since after setuid the process may no longer change its group.
  // Exit codes 2 and 3 mean the setup failed, 1 that entries were missed; the text on stderr says
  // which.
  EXPECT_EXIT(
      {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
          std::fputs("cannot give up root\n", stderr);
          std::_Exit(2);
        }
        std::error_code denied;
        fs::directory_iterator probe(apps / "locked", denied);
        if (!denied) {
          std::fputs("the locked folder is still readable\n", stderr);
          std::_Exit(3);
        }
        const std::string missed = misses();
        std::fputs(missed.c_str(), stderr);
        std::_Exit(missed.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(X11AppNamesFolders, AnApplicationInstalledLaterIsFoundOnTheNextMiss) {
  struct Case {
    const char* what;
    const char* file;  // under the second folder
    const char* id;
  };
  const Case cases[] = {
      {"into the folder", "applications/org.example.Sketch.desktop", "org.example.Sketch"},
      {"into a subfolder", "applications/tools/sketch.desktop", "tools-sketch"},
      {"into a folder made now", "missing/sketch.desktop", "sketch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path base = root / c.what;
    write(base / "first/editor.desktop", "Editor", "StartupWMClass=Editor\n");
    fs::create_directories(base / "applications/tools");
    const fs::path file = base / c.file;
    // The second folder is the first part of the file's path: "applications" for the first two
    // cases, "missing" for the third, which does not exist at the first scan.
    const std::string second = (base / fs::path(c.file).begin()->string()).string();
    auto index = DesktopEntryIndex::fromFolders({(base / "first").string(), second});
    ASSERT_EQ(index.scans(), 1);

    // Misses with no folder changed read nothing again, nor do hits.
    EXPECT_FALSE(index.match("sketch", "Sketch"));
    EXPECT_FALSE(index.byName("Sketch Pad"));
    EXPECT_FALSE(index.byPath(file.string()));
    ASSERT_TRUE(index.match("editor", "Editor"));
    EXPECT_EQ(index.scans(), 1);

    write(file, "Sketch Pad", "StartupWMClass=Sketch\n");
    // Only the folder holding the file is moved on. For tools/sketch.desktop that is the
    // subfolder, so watching the times of the top folders alone would not find the new entry.
    touch(file.parent_path());
    const DesktopEntry* found = index.match("sketch", "Sketch");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, c.id);
    EXPECT_EQ(found->name, "Sketch Pad");
    EXPECT_EQ(index.scans(), 2);
    ASSERT_TRUE(index.byName("sketch pad"));
    EXPECT_EQ(index.byPath(file.string()), index.byName("sketch pad"));
    ASSERT_TRUE(index.match("editor", "Editor"));  // what was there stays
    // This miss comes after the second scan with no folder changed since, so the count must stay
    // at 2: a rescan has to take note of the new times, or each later miss would read everything
    // again.
    EXPECT_FALSE(index.match("other", "Other"));
    EXPECT_EQ(index.scans(), 2);
  }
}

}  // namespace
}  // namespace tessellon
