// Desktop entries as the names of X clients.
#include "platform/x11/x11_app_names.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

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
  ASSERT_TRUE(code);
  EXPECT_EQ(code->name, "Visual Studio Code");  // not the action's name
  EXPECT_EQ(code->startupWMClass, "Code");
  EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nExec=x\n", "x", "/p"));               // no name
  EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nName=A\nHidden=true\n", "a", "/p"));  // deleted
  EXPECT_FALSE(parseDesktopEntry("Name=Loose\n", "loose", "/p"));  // outside the group
}

TEST(X11AppNames, MatchesWmClassToEntriesElseFallsBack) {
  auto index = sampleIndex();
  struct Case {
    const char* instance;
    const char* cls;
    const char* name;
    const char* bundle;
  };
  const Case cases[] = {
      {"Navigator", "Firefox-esr", "Firefox ESR", "firefox-esr"},       // StartupWMClass
      {"code", "Code", "Visual Studio Code", "code"},                   // StartupWMClass, any case
      {"gimp-2.10", "Gimp", "GNU Image Manipulation Program", "gimp"},  // the entry's id
      {"gnome-text-editor", "TextEditor", "Text Editor",
       "org.gnome.TextEditor"},              // reverse-domain id
      {"xterm", "XTerm", "XTerm", "xterm"},  // no entry: WM_CLASS
      {"only-instance", "", "only-instance", "only-instance"},
  };
  for (const auto& c : cases) {
    AppIdentity id = identityFor(index, c.instance, c.cls);
    EXPECT_EQ(id.name, c.name) << c.cls;
    EXPECT_EQ(id.bundleIdentifier, c.bundle) << c.cls;
  }
  EXPECT_FALSE(identityFor(index, "", "").name);
  EXPECT_EQ(identityFor(index, "code", "Code").path, "/usr/share/applications/code.desktop");
  ASSERT_TRUE(index.byName("  text editor "));
  EXPECT_EQ(index.byName("text editor")->id, "org.gnome.TextEditor");
  EXPECT_FALSE(index.byName("Texteditor"));  // localized names are not matched
}

}  // namespace
}  // namespace tessellon
