// Desktop entries as the source of application names.
#include "platform/x11/x11_app_names.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/text.h"

namespace tessellon {

std::optional<DesktopEntry> parseDesktopEntry(const std::string& text, const std::string& id,
                                              const std::string& path) {
  DesktopEntry entry;
  entry.id = id;
  entry.path = path;
  bool inGroup = false, hidden = false;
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

DesktopEntryIndex DesktopEntryIndex::fromEnvironment() {
  namespace fs = std::filesystem;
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

  DesktopEntryIndex index;
  for (const auto& base : bases) {
    std::error_code ec;
    fs::path folder = fs::path(base) / "applications";
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec) || it->path().extension() != ".desktop") continue;
      // Desktop-file ids of subfolders join the parts with "-".
      std::string id = fs::relative(it->path(), folder, ec).replace_extension().string();
      for (char& c : id)
        if (c == '/') c = '-';
      std::ifstream in(it->path());
      std::stringstream text;
      text << in.rdbuf();
      if (auto entry = parseDesktopEntry(text.str(), id, it->path().string())) index.add(*entry);
    }
  }
  return index;
}

void DesktopEntryIndex::add(DesktopEntry entry) {
  size_t at = entries_.size();
  std::string id = lowercased(entry.id), wmClass = lowercased(entry.startupWMClass);
  if (byId_.count(id)) return;  // an earlier folder's entry of the same id wins
  entries_.push_back(std::move(entry));
  byId_[id] = at;
  if (!wmClass.empty() && !byWmClass_.count(wmClass)) byWmClass_[wmClass] = at;
}

const DesktopEntry* DesktopEntryIndex::match(const std::string& instance,
                                             const std::string& cls) const {
  for (const std::string& key : {lowercased(cls), lowercased(instance)}) {
    if (key.empty()) continue;
    if (auto it = byWmClass_.find(key); it != byWmClass_.end()) return &entries_[it->second];
  }
  for (const std::string& key : {lowercased(cls), lowercased(instance)}) {
    if (key.empty()) continue;
    if (auto it = byId_.find(key); it != byId_.end()) return &entries_[it->second];
    // Reverse-domain ids ("org.example.Editor") end with the class.
    for (const auto& [id, at] : byId_)
      if (id.size() > key.size() + 1 && id.ends_with("." + key)) return &entries_[at];
  }
  return nullptr;
}

const DesktopEntry* DesktopEntryIndex::byName(const std::string& name) const {
  std::string wanted = normalizedName(name);
  for (const auto& entry : entries_)
    if (normalizedName(entry.name) == wanted) return &entry;
  return nullptr;
}

const DesktopEntry* DesktopEntryIndex::byPath(const std::string& path) const {
  for (const auto& entry : entries_)
    if (entry.path == path) return &entry;
  return nullptr;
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
