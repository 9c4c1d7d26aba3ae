// Desktop entries as the source of application names.
#include "platform/x11/x11_app_names.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/text.h"

namespace tessellon {

namespace {

// The entry of one file's text; `hidden` tells whether it says Hidden=true.
std::optional<DesktopEntry> parseEntry(const std::string& text, const std::string& id,
                                       const std::string& path, bool& hidden) {
  DesktopEntry entry;
  entry.id = id;
  entry.path = path;
  bool inGroup = false;
  hidden = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inGroup) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
    // Only the unlocalized keys: names are matched as the system reports them.
    if (key == "Name")
      entry.name = value;
    else if (key == "StartupWMClass")
      entry.startupWMClass = value;
    else if (key == "Icon")
      entry.icon = value;
    else if (key == "Hidden" && value == "true")
      hidden = true;
  }
  if (entry.name.empty() || hidden) return std::nullopt;
  return entry;
}

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(const std::string& text, const std::string& id,
                                              const std::string& path) {
  bool hidden = false;
  return parseEntry(text, id, path, hidden);
}

DesktopEntryIndex DesktopEntryIndex::fromEnvironment() {
  std::vector<std::string> bases;
  const char* home = std::getenv("XDG_DATA_HOME");
  if (home && *home)
    bases.push_back(home);
  else if (const char* h = std::getenv("HOME"))
    bases.push_back(std::string(h) + "/.local/share");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string all = (dirs && *dirs) ? dirs : "/usr/local/share:/usr/share";
  std::istringstream split(all);
  for (std::string dir; std::getline(split, dir, ':');)
    if (!dir.empty()) bases.push_back(dir);
  for (auto& base : bases) base = (std::filesystem::path(base) / "applications").string();
  return fromFolders(std::move(bases));
}

DesktopEntryIndex DesktopEntryIndex::fromFolders(std::vector<std::string> folders) {
  DesktopEntryIndex index;
  index.folders_ = std::move(folders);
  index.scan();
  return index;
}

namespace {

std::optional<std::filesystem::file_time_type> modifiedTime(const std::filesystem::path& folder) {
  std::error_code ec;
  auto time = std::filesystem::last_write_time(folder, ec);
  if (ec) return std::nullopt;
  return time;
}

}  // namespace

void DesktopEntryIndex::scan() const {
  namespace fs = std::filesystem;
  ++scans_;
  entries_ = {};
  seen_.clear();
  for (const auto& base : folders_) {
    const fs::path folder(base);
    // Each folder by itself: one that cannot be listed (unreadable, or gone
    // while an application is installed) loses only what is in it.
    std::vector<fs::path> pending{folder};
    while (!pending.empty()) {
      fs::path dir = std::move(pending.back());
      pending.pop_back();
      // Taken before the listing, so a change while listing is seen next time.
      seen_.push_back({dir, modifiedTime(dir)});
      std::error_code ec;
      // A listing that fails stops at its first error, never retrying it.
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        // Links to folders are not followed (links to files are read), so the walk has no cycles.
        if (it->is_directory(entryError) && !it->is_symlink(entryError)) {
          pending.push_back(it->path());
          continue;
        }
        if (it->path().extension() != ".desktop" || !it->is_regular_file(entryError)) continue;
        // The id is the entry's name in the folder, subfolders joined with "-",
        // never where a link leads (the exported entries of sandboxed
        // applications are links into each application's own tree).
        std::string id = it->path().lexically_relative(folder).replace_extension().string();
        for (char& c : id)
          if (c == '/') c = '-';
        std::ifstream in(it->path());
        std::stringstream text;
        text << in.rdbuf();
        bool hidden = false;
        if (auto entry = parseEntry(text.str(), id, it->path().string(), hidden))
          entries_.add(std::move(*entry));
        else if (hidden)
          // Deleted at this level: the later folders' entry of the id is gone too.
          entries_.deleted.insert(lowercased(id));
      }
    }
  }
}

bool DesktopEntryIndex::rescanIfChanged() const {
  // Adding, removing or renaming an entry changes its folder's time.
  for (const auto& seen : seen_) {
    if (modifiedTime(seen.folder) == seen.modified) continue;
    scan();
    return true;
  }
  return false;
}

template <class Find>
const DesktopEntry* DesktopEntryIndex::lookup(Find find) const {
  if (const DesktopEntry* entry = find()) return entry;
  return rescanIfChanged() ? find() : nullptr;
}

void DesktopEntryIndex::add(DesktopEntry entry) { entries_.add(std::move(entry)); }

void DesktopEntryIndex::Entries::add(DesktopEntry entry) {
  size_t at = list.size();
  std::string id = lowercased(entry.id), wmClass = lowercased(entry.startupWMClass);
  // An earlier folder's entry of the same id wins, also one that deletes it.
  if (byId.count(id) || deleted.count(id)) return;
  list.push_back(std::move(entry));
  byId[id] = at;
  if (!wmClass.empty() && !byWmClass.count(wmClass)) byWmClass[wmClass] = at;
}

const DesktopEntry* DesktopEntryIndex::match(const std::string& instance,
                                             const std::string& cls) const {
  return lookup([&] { return findMatch(instance, cls); });
}

const DesktopEntry* DesktopEntryIndex::findMatch(const std::string& instance,
                                                 const std::string& cls) const {
  const auto& [list, byWmClass, byId, deleted] = entries_;
  // An entry naming the instance exactly comes first: a browser's web app is
  // ("crx_<id>", "Chromium"), and its entry names the instance while the
  // browser's names the class. Else the class before the instance: uxterm's
  // windows are ("xterm", "UXTerm"), and xterm's entry says "XTerm".
  if (!instance.empty())
    if (auto it = byWmClass.find(lowercased(instance));
        it != byWmClass.end() && list[it->second].startupWMClass == instance)
      return &list[it->second];
  for (const std::string& key : {lowercased(cls), lowercased(instance)}) {
    if (key.empty()) continue;
    if (auto it = byWmClass.find(key); it != byWmClass.end()) return &list[it->second];
  }
  for (const std::string& key : {lowercased(cls), lowercased(instance)}) {
    if (key.empty()) continue;
    if (auto it = byId.find(key); it != byId.end()) return &list[it->second];
    // Reverse-domain ids ("org.example.Editor") end with the class.
    for (const auto& [id, at] : byId)
      if (id.size() > key.size() + 1 && id.ends_with("." + key)) return &list[at];
  }
  return nullptr;
}

const DesktopEntry* DesktopEntryIndex::byName(const std::string& name) const {
  std::string wanted = normalizedName(name);
  return lookup([&]() -> const DesktopEntry* {
    for (const auto& entry : entries_.list)
      if (normalizedName(entry.name) == wanted) return &entry;
    return nullptr;
  });
}

const DesktopEntry* DesktopEntryIndex::byPath(const std::string& path) const {
  return lookup([&]() -> const DesktopEntry* {
    for (const auto& entry : entries_.list)
      if (entry.path == path) return &entry;
    return nullptr;
  });
}

AppIdentity identityFor(const DesktopEntryIndex& index, const std::string& instance,
                        const std::string& cls) {
  AppIdentity identity;
  if (const DesktopEntry* entry = index.match(instance, cls)) {
    identity.name = entry->name;
    identity.bundleIdentifier = entry->id;
    identity.path = entry->path;
    return identity;
  }
  std::string fallback = cls.empty() ? instance : cls;
  if (!fallback.empty()) {
    identity.name = fallback;
    identity.bundleIdentifier = lowercased(fallback);
  }
  return identity;
}

}  // namespace tessellon
