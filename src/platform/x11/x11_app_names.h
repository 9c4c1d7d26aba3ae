// Names and identifiers of X clients: the desktop entry that matches a
// window's WM_CLASS (through StartupWMClass, else the entry's id), giving the
// application's name, bundle identifier and path; WM_CLASS stands in when no
// entry matches.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessellon {

struct DesktopEntry {
  std::string id;    // file name without ".desktop"
  std::string path;  // the .desktop file
  std::string name;  // Name=
  std::string startupWMClass;
  std::string icon;
};

// Parses the [Desktop Entry] group of one file's text; none without a Name.
std::optional<DesktopEntry> parseDesktopEntry(const std::string& text, const std::string& id,
                                              const std::string& path);

class DesktopEntryIndex {
 public:
  // Reads the applications folders of XDG_DATA_HOME and XDG_DATA_DIRS (earlier wins).
  static DesktopEntryIndex fromEnvironment();
  void add(DesktopEntry entry);

  // The entry of a window with this WM_CLASS (instance, class).
  const DesktopEntry* match(const std::string& instance, const std::string& cls) const;
  // The entry whose Name is `name` (compared case-insensitively).
  const DesktopEntry* byName(const std::string& name) const;
  const DesktopEntry* byPath(const std::string& path) const;

 private:
  std::vector<DesktopEntry> entries_;
  std::map<std::string, size_t> byWmClass_;  // lower-cased StartupWMClass
  std::map<std::string, size_t> byId_;       // lower-cased id
};

struct AppIdentity {
  std::optional<std::string> name;
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> path;
};

// The name, bundle identifier and path of a client with this WM_CLASS.
AppIdentity identityFor(const DesktopEntryIndex& index, const std::string& instance,
                        const std::string& cls);

}  // namespace tessellon
