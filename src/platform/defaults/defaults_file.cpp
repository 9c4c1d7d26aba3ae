// One defaults domain's file: loading, atomic replacement, moving a damaged
// file aside, and the process-wide registry that lets every object of a
// domain share one in-memory copy.
#include "platform/defaults/defaults_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "base/log.h"
#include "platform/defaults/defaults_codec.h"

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

// Far beyond any settings this program writes; reading more would let a
// stray file take gigabytes of memory once parsed.
constexpr off_t kMaxFileSize = off_t{32} * 1024 * 1024;
constexpr const char* kTooLarge = "larger than 32 MiB";

// Reads the whole file, at most kMaxFileSize bytes (it may grow after its size
// was checked); false with errno set on failure, EFBIG when it holds more.
bool readAll(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (out.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxFileSize)) {
      errno = EFBIG;
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

// How a log line names a file type that is not a regular file.
const char* fileTypeName(mode_t mode) {
  if (S_ISDIR(mode)) return "folder";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISCHR(mode)) return "character device";
  if (S_ISBLK(mode)) return "block device";
  if (S_ISSOCK(mode)) return "socket";
  if (S_ISLNK(mode)) return "symbolic link";
  return "unknown type";
}

std::string notRegularReason(mode_t mode) {
  return std::string("not a regular file (") + fileTypeName(mode) + ")";
}

std::atomic<uint64_t> temporaryCounter{0};

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// As many as the kernel follows in one path.
constexpr int kMaxLinkHops = 40;
constexpr const char* kLinksLeadNowhere = "symbolic links that never reach a file";

// Where `path` leads once symbolic links are followed. The last link's target
// need not exist (a save creates it). 0 or the errno: ELOOP for links that
// loop or chain beyond kMaxLinkHops.
int followLinks(const std::string& path, std::string& out) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st {};
    bool isLink = false;
    if (::lstat(current.c_str(), &st) == 0)
      isLink = S_ISLNK(st.st_mode);
    else if (errno != ENOENT && errno != ENOTDIR)
      return errno;
    if (!isLink) {
      if (hop > 0) {
        // Named plainly in log lines: through the real folder, without "..".
        if (char* real = ::realpath(folderOf(current).c_str(), nullptr)) {
          current = std::string(real) + "/" + nameOf(current);
          std::free(real);
        }
      }
      out = current;
      return 0;
    }
    char text[PATH_MAX];
    ssize_t n = ::readlink(current.c_str(), text, sizeof text);
    if (n < 0) return errno;
    if (n == 0 || static_cast<size_t>(n) == sizeof text) return ENAMETOOLONG;
    std::string next(text, static_cast<size_t>(n));
    if (next[0] == '/') {
      current = next;
    } else {
      current = folderOf(current);
      current += '/';
      current += next;
    }
  }
  return ELOOP;
}

}  // namespace

bool DefaultsDomainFile::FileIdentity::operator==(const FileIdentity& o) const {
  if (exists != o.exists) return false;
  if (!exists) return true;
  return device == o.device && inode == o.inode && size == o.size &&
         modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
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
  target_.clear();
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

void DefaultsDomainFile::setValues(const DefaultsDictionary& values) {
  std::lock_guard lock(mutex_);
  ensureFreshLocked();
  bool changed = unsaved_;
  for (const auto& [key, value] : values) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) continue;
    values_[key] = value;
    changed = true;
  }
  if (changed) saveLocked();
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
  target_ = path_;  // a link is gone: the next save writes a file of the domain's own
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

std::string DefaultsDomainFile::shownPathLocked() const {
  if (target_.empty() || target_ == path_) return path_;
  return path_ + " (a symbolic link to " + target_ + ")";
}

// An existing file that cannot be read is never replaced: changes stay in memory.
void DefaultsDomainFile::blockUnreadable(const std::string& reason) {
  blocked_ = true;
  logLine("Defaults: cannot read " + shownPathLocked() + ": " + reason +
          "; it is left untouched and changes to the domain " + domain_ +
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
    logLine("Defaults: no home folder to keep the domain " + domain_ +
            " in; its changes last only for this run");
    return;
  }
  path_ = folder_ + "/" + domain_ + ".json";
  target_ = path_;

  constexpr int kAttempts = 3;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    // A link is followed here, on purpose, and only the file it leads to is
    // opened; that file is what a save replaces, so the link stays.
    if (int error = followLinks(path_, target_)) {
      blockUnreadable(error == ELOOP ? kLinksLeadNowhere : errnoText(error));
      return;
    }
    if (attempt == 1) removeStaleTemporaryFilesLocked();
    // Non-blocking, so a FIFO in the file's place cannot hold the load (and
    // the domain's lock) forever; the type is checked on what was opened.
    int fd = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      if (error == ENOENT || error == ENOTDIR) {  // nothing stored yet
        if (target_ != path_)
          logLine("Defaults: " + path_ + " is a symbolic link to " + target_ +
                  ", which does not exist yet; the domain " + domain_ +
                  " starts empty and is saved there");
        return;
      }
      // Replaced by a link since it was followed: follow again.
      if (error == ELOOP && attempt < kAttempts) continue;
      // Sockets cannot be opened at all; say what is there rather than why.
      struct stat st {};
      bool odd = ::lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
      blockUnreadable(odd ? notRegularReason(st.st_mode) : errnoText(error));
      return;
    }
    struct stat st {};
    std::string text;
    std::string problem;
    if (::fstat(fd, &st) != 0) {
      problem = errnoText(errno);
    } else if (!S_ISREG(st.st_mode)) {
      problem = notRegularReason(st.st_mode);
    } else if (st.st_size > kMaxFileSize) {
      problem = kTooLarge;
    } else {
      text.reserve(static_cast<size_t>(st.st_size));
      if (!readAll(fd, text)) problem = errno == EFBIG ? kTooLarge : errnoText(errno);
    }
    ::close(fd);
    if (!problem.empty()) {
      blockUnreadable(problem);
      return;
    }
    seen_ = identityOf(st);

    std::string reason;
    try {
      values_ = defaults_codec::decodeDomainText(text);
      return;
    } catch (const json::DecodeError& e) {
      reason = e.what();
    }
    values_.clear();
    // Replaced while we read it: read the new file rather than move it aside.
    if (attempt < kAttempts && !(identityOfPath(path_) == seen_)) continue;
    if (!moveAsideLocked(reason)) blocked_ = true;
    seen_ = identityOfPath(path_);
    return;
  }
}

// Behind a link the file is moved aside beside its target; the link stays.
bool DefaultsDomainFile::moveAsideLocked(const std::string& reason) {
  std::string base = target_ + ".damaged-" + formatCurrentTime("%Y%m%dT%H%M%SZ", true);
  std::string aside = base;
  struct stat st {};
  for (int n = 1; ::lstat(aside.c_str(), &st) == 0; ++n) aside = base + "-" + std::to_string(n);
  if (::rename(target_.c_str(), aside.c_str()) != 0) {
    int error = errno;
    logLine("Defaults: " + shownPathLocked() + " is damaged (" + reason +
            ") and could not be moved aside (" + errnoText(error) +
            "); it is left untouched and changes to the domain " + domain_ +
            " last only for this run");
    return false;
  }
  syncFolder(folderOf(target_));
  logLine("Defaults: " + shownPathLocked() + " is damaged (" + reason + "); moved it aside to " +
          aside + " and started the domain " + domain_ + " empty");
  return true;
}

// Temporary files are named "<file>.tmp-<pid>-<n>" beside the file (behind a
// link, its target); one whose writer is gone was left by a crash or a kill
// and is never renamed into place.
void DefaultsDomainFile::removeStaleTemporaryFilesLocked() {
  std::string folder = folderOf(target_);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::string prefix = nameOf(target_) + ".tmp-";
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = name.substr(prefix.size());
    long pid = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (ec != std::errc() || pid <= 0 || end == rest.data() + rest.size() || *end != '-') continue;
    bool writerGone =
        pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
    if (writerGone) stale.emplace_back(name);
  }
  ::closedir(dir);
  for (const auto& name : stale) {
    std::string path = folder;
    path += '/';
    path += name;
    ::unlink(path.c_str());
  }
}

void DefaultsDomainFile::saveLocked() {
  unsaved_ = true;
  if (!persistent_ || blocked_ || path_.empty()) return;

  std::string text = defaults_codec::domainFileText(values_);
  // A file that a load would refuse would lose the whole domain at the next
  // start: the old file stays, and the changes stay in memory.
  if (text.size() > static_cast<size_t>(kMaxFileSize)) {
    noteSaveFailureLocked(std::string("the file would be ") + kTooLarge);
    return;
  }
  if (std::string problem = ensureFolder(folder_); !problem.empty()) {
    noteSaveFailureLocked(problem);
    return;
  }
  // Behind a link the target is replaced, in its own folder, so the link stays.
  std::string temporary = target_ + ".tmp-" + std::to_string(::getpid()) + "-" +
                          std::to_string(temporaryCounter.fetch_add(1));
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    noteSaveFailureLocked("cannot create a temporary file next to " + target_ + ": " +
                          errnoText(errno));
    return;
  }
  struct stat st {};
  std::string failure;
  if (::fchmod(fd, 0600) != 0 || !writeAll(fd, text) || ::fsync(fd) != 0 || ::fstat(fd, &st) != 0)
    failure = "cannot write a temporary file next to " + target_ + ": " + errnoText(errno);
  if (::close(fd) != 0 && failure.empty())
    failure = "cannot write a temporary file next to " + target_ + ": " + errnoText(errno);
  if (failure.empty() && ::rename(temporary.c_str(), target_.c_str()) != 0)
    failure = "cannot replace " + target_ + ": " + errnoText(errno);
  if (!failure.empty()) {
    ::unlink(temporary.c_str());
    noteSaveFailureLocked(failure);
    return;
  }
  std::string folder = folderOf(target_);
  if (int error = syncFolder(folder))
    logLine("Defaults: could not flush the folder " + folder + ": " + errnoText(error));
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
  logLine(
      "Defaults: could not save the domain " + domain_ + " (" + reason +
      "); its values stay in memory for this run and are saved with the next change that succeeds");
}

}  // namespace tessellon
