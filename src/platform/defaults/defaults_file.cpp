// One defaults domain's file: loading, atomic replacement, moving a damaged
// file aside, and the process-wide registry that lets every object of a
// domain share one in-memory copy.
#include "platform/defaults/defaults_file.h"

#include "platform/defaults/defaults_codec.h"
#include "base/log.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <vector>

namespace tessellon {
namespace {

std::string errnoText(int error) { return std::strerror(error); }

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::shared_ptr<DefaultsDomainFile>>& registry() {
  static std::map<std::string, std::shared_ptr<DefaultsDomainFile>> r;
  return r;
}

// Creates every missing folder of `folder` with mode 0700; "" or the reason.
std::string ensureFolder(const std::string& folder) {
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    std::string prefix = folder.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0700) == 0) continue;
    int error = errno;
    struct stat st {};
    if (error == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (error == EEXIST) error = ENOTDIR;
    return "cannot create the folder " + prefix + ": " + errnoText(error);
  }
  return {};
}

// Flushes a rename or unlink in `folder` to disk; 0 or the errno.
int syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads the whole file; false with errno set on failure.
bool readAll(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

std::atomic<uint64_t> temporaryCounter{0};

}  // namespace

bool DefaultsDomainFile::FileIdentity::operator==(const FileIdentity& o) const {
  if (exists != o.exists) return false;
  if (!exists) return true;
  return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
         modified.tv_nsec == o.modified.tv_nsec;
}

DefaultsDomainFile::FileIdentity DefaultsDomainFile::identityOf(const struct stat& st) {
  FileIdentity id;
  id.exists = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modified = st.st_mtim;
  return id;
}

DefaultsDomainFile::FileIdentity DefaultsDomainFile::identityOfPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return identityOf(st);
}

DefaultsDomainFile::DefaultsDomainFile(std::string domain, bool persistent)
    : domain_(std::move(domain)), persistent_(persistent) {}

std::shared_ptr<DefaultsDomainFile> DefaultsDomainFile::forDomain(const std::string& domain) {
  std::lock_guard lock(registryMutex());
  auto& slot = registry()[domain];
  if (!slot) slot = std::make_shared<DefaultsDomainFile>(domain, true);
  return slot;
}

void DefaultsDomainFile::forgetAllForTesting() {
  std::vector<std::shared_ptr<DefaultsDomainFile>> files;
  {
    std::lock_guard lock(registryMutex());
    for (auto& [name, file] : registry()) files.push_back(file);
  }
  for (auto& file : files) {
    std::lock_guard lock(file->mutex_);
    file->forgetLocked();
  }
}

void DefaultsDomainFile::forgetLocked() {
  loaded_ = false;
  folder_.clear();
  path_.clear();
  values_.clear();
  unsaved_ = false;
  blocked_ = false;
  seen_ = {};
  lastSaveError_.clear();
}

std::optional<DefaultsValue> DefaultsDomainFile::value(const std::string& key) {
  std::lock_guard lock(mutex_);
  ensureFreshLocked();
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

DefaultsDictionary DefaultsDomainFile::contents() {
  std::lock_guard lock(mutex_);
  ensureFreshLocked();
  return values_;
}

void DefaultsDomainFile::set(const std::string& key, const DefaultsValue& value) {
  std::lock_guard lock(mutex_);
  ensureFreshLocked();
  auto it = values_.find(key);
  if (it != values_.end() && it->second == value && !unsaved_) return;
  values_[key] = value;
  saveLocked();
}

void DefaultsDomainFile::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  ensureFreshLocked();
  if (values_.erase(key) == 0 && !unsaved_) return;
  saveLocked();
}

void DefaultsDomainFile::replaceAll(const DefaultsDictionary& values) {
  std::lock_guard lock(mutex_);
  ensureFreshLocked();
  values_ = values;
  saveLocked();
}

void DefaultsDomainFile::erase() {
  std::lock_guard lock(mutex_);
  ensureFreshLocked();
  values_.clear();
  unsaved_ = false;
  if (!persistent_ || path_.empty()) return;
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    int error = errno;
    unsaved_ = true;  // a later save still replaces the file with the emptied domain
    logLine("Defaults: could not delete " + path_ + ": " + errnoText(error));
    return;
  }
  syncFolder(folder_);
  blocked_ = false;
  seen_ = {};
}

void DefaultsDomainFile::ensureFreshLocked() {
  if (!loaded_) {
    loadLocked();
    return;
  }
  // Unsaved changes win over the file: reloading would drop them.
  if (!persistent_ || blocked_ || unsaved_ || path_.empty()) return;
  if (!(identityOfPath(path_) == seen_)) loadLocked();
}

// An existing file that cannot be read is never replaced: changes stay in memory.
void DefaultsDomainFile::blockUnreadable(int error) {
  blocked_ = true;
  logLine("Defaults: cannot read " + path_ + ": " + errnoText(error) + "; changes to the domain " + domain_ +
          " last only for this run");
}

void DefaultsDomainFile::loadLocked() {
  loaded_ = true;
  values_.clear();
  unsaved_ = false;
  blocked_ = false;
  seen_ = {};
  if (!persistent_) return;

  folder_ = UserDefaults::storageDirectory();
  if (folder_.empty()) {
    path_.clear();
    blocked_ = true;
    logLine("Defaults: no home folder to keep the domain " + domain_ + " in; its changes last only for this run");
    return;
  }
  path_ = folder_ + "/" + domain_ + ".json";
  removeStaleTemporaryFilesLocked(folder_);

  constexpr int kAttempts = 3;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      if (error == ENOENT || error == ENOTDIR) return;  // nothing stored yet
      blockUnreadable(error);
      return;
    }
    struct stat st {};
    std::string text;
    int error = 0;
    if (::fstat(fd, &st) != 0) {
      error = errno;
    } else if (!S_ISREG(st.st_mode)) {
      error = EISDIR;
    } else if (!readAll(fd, text)) {
      error = errno;
    }
    ::close(fd);
    if (error != 0) {
      blockUnreadable(error);
      return;
    }
    seen_ = identityOf(st);

    std::string reason;
    if (auto parsed = json::parse(text)) {
      try {
        values_ = defaults_codec::decodeDomain(*parsed);
        return;
      } catch (const json::DecodeError& e) {
        reason = e.what();
      }
    } else {
      reason = "not valid JSON";
    }
    values_.clear();
    // Replaced while we read it: read the new file rather than move it aside.
    if (attempt < kAttempts && !(identityOfPath(path_) == seen_)) continue;
    if (!moveAsideLocked(reason)) blocked_ = true;
    seen_ = identityOfPath(path_);
    return;
  }
}

bool DefaultsDomainFile::moveAsideLocked(const std::string& reason) {
  std::string base = path_ + ".damaged-" + formatCurrentTime("%Y%m%dT%H%M%SZ", true);
  std::string target = base;
  struct stat st {};
  for (int n = 1; ::lstat(target.c_str(), &st) == 0; ++n) target = base + "-" + std::to_string(n);
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    int error = errno;
    logLine("Defaults: " + path_ + " is damaged (" + reason + ") and could not be moved aside (" +
            errnoText(error) + "); it is left untouched and changes to the domain " + domain_ +
            " last only for this run");
    return false;
  }
  syncFolder(folder_);
  logLine("Defaults: " + path_ + " is damaged (" + reason + "); moved it aside to " + target +
          " and started the domain " + domain_ + " empty");
  return true;
}

// Temporary files are named "<domain>.json.tmp-<pid>-<n>"; one whose writer is
// gone was left by a crash or a kill and is never renamed into place.
void DefaultsDomainFile::removeStaleTemporaryFilesLocked(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::string prefix = domain_ + ".json.tmp-";
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = name.substr(prefix.size());
    long pid = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (ec != std::errc() || pid <= 0 || end == rest.data() + rest.size() || *end != '-') continue;
    bool writerGone = pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
    if (writerGone) stale.emplace_back(name);
  }
  ::closedir(dir);
  for (const auto& name : stale) ::unlink((folder + "/" + name).c_str());
}

void DefaultsDomainFile::saveLocked() {
  unsaved_ = true;
  if (!persistent_ || blocked_ || path_.empty()) return;

  std::string text = defaults_codec::domainFileText(values_);
  if (std::string problem = ensureFolder(folder_); !problem.empty()) {
    noteSaveFailureLocked(problem);
    return;
  }
  std::string temporary =
      path_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter.fetch_add(1));
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    noteSaveFailureLocked("cannot create a temporary file next to " + path_ + ": " + errnoText(errno));
    return;
  }
  struct stat st {};
  std::string failure;
  if (::fchmod(fd, 0600) != 0 || !writeAll(fd, text) || ::fsync(fd) != 0 || ::fstat(fd, &st) != 0)
    failure = "cannot write a temporary file next to " + path_ + ": " + errnoText(errno);
  if (::close(fd) != 0 && failure.empty())
    failure = "cannot write a temporary file next to " + path_ + ": " + errnoText(errno);
  if (failure.empty() && ::rename(temporary.c_str(), path_.c_str()) != 0)
    failure = "cannot replace " + path_ + ": " + errnoText(errno);
  if (!failure.empty()) {
    ::unlink(temporary.c_str());
    noteSaveFailureLocked(failure);
    return;
  }
  if (int error = syncFolder(folder_)) logLine("Defaults: could not flush the folder " + folder_ + ": " + errnoText(error));
  seen_ = identityOf(st);
  unsaved_ = false;
  if (!lastSaveError_.empty()) {
    lastSaveError_.clear();
    logLine("Defaults: saved the domain " + domain_ + " again");
  }
}

// Logged once per distinct reason, so a burst of failing writes is one line.
void DefaultsDomainFile::noteSaveFailureLocked(const std::string& reason) {
  unsaved_ = true;
  if (reason == lastSaveError_) return;
  lastSaveError_ = reason;
  logLine("Defaults: could not save the domain " + domain_ + " (" + reason +
          "); its values stay in memory for this run and are saved with the next change that succeeds");
}

}  // namespace tessellon
