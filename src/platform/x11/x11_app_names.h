// Names and identifiers of X clients: the desktop entry that matches a
// window's WM_CLASS (through StartupWMClass, else the entry's id), giving the
// application's name, bundle identifier and path; WM_CLASS stands in when no
// entry matches.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessellon {

struct DesktopEntry {
  std::string id;    // name in the applications folder without ".desktop", subfolders joined by "-"
  std::string path;  // the .desktop file as found in the folder (a link is not resolved)
  std::string name;  // Name=
  std::string startupWMClass;
  std::string icon;
};

// Parses the [Desktop Entry] group of one file's text; none without a Name.
std::optional<DesktopEntry> parseDesktopEntry(const std::string& text, const std::string& id,
                                              const std::string& path);

// The desktop entries of the applications folders. The folders are read when
// the index is made; a lookup that finds nothing reads them again first if one
// of them changed since (an application installed or removed), so a hit costs
// no file access and a miss a few stats. An entry handed out is good until the
// next lookup.
class DesktopEntryIndex {
 public:
  // Reads the applications folders of XDG_DATA_HOME and XDG_DATA_DIRS (earlier wins).
  static DesktopEntryIndex fromEnvironment();
  // Reads these applications folders (earlier wins).
  static DesktopEntryIndex fromFolders(std::vector<std::string> folders);
  void add(DesktopEntry entry);

  // The entry of a window with this WM_CLASS (instance, class).
  const DesktopEntry* match(const std::string& instance, const std::string& cls) const;
  // The entry whose Name is `name` (compared case-insensitively).
  const DesktopEntry* byName(const std::string& name) const;
  const DesktopEntry* byPath(const std::string& path) const;

  // How often the folders were read.
  int scans() const { return scans_; }

 private:
  // A folder read and its modification time then; none when it was missing.
  struct Seen {
    std::filesystem::path folder;
    std::optional<std::filesystem::file_time_type> modified;
  };
  struct Entries {
    std::vector<DesktopEntry> list;
    std::map<std::string, size_t> byWmClass;  // lower-cased StartupWMClass
    std::map<std::string, size_t> byId;       // lower-cased id
    std::set<std::string> deleted;            // lower-cased ids an entry with Hidden=true deletes
    void add(DesktopEntry entry);
  };

  void scan() const;
  bool rescanIfChanged() const;
  template <class Find>
  const DesktopEntry* lookup(Find find) const;
  const DesktopEntry* findMatch(const std::string& instance, const std::string& cls) const;

  std::vector<std::string> folders_;
  // Lookups keep the index current, so what they may rebuild is mutable.
  mutable Entries entries_;
  mutable std::vector<Seen> seen_;  // the folders and every subfolder entered
  mutable int scans_ = 0;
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
