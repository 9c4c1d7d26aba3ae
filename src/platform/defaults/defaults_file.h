// The file-backed contents of one defaults domain, shared by every
// UserDefaults object of that domain in the process (see forDomain).
//
// The file is read on first use, and again before a read or write when it has
// changed on disk (inode, size or modification time differ from what this
// process last read or wrote) and memory holds nothing unsaved. Every change
// replaces the file atomically: a fresh temporary file in the same folder
// (0600), flushed to disk, renamed over the old one, and the folder flushed.
// A file that cannot be read as a domain is moved aside, never overwritten;
// when even that fails, or the folder cannot be written, changes stay in
// memory for this run and a log line says so. Anything in the file's place
// that is not a regular file (a folder, a FIFO, a device, a socket), and a
// file larger than 32 MiB, is left where it is: the open never blocks, the
// domain starts empty, and its changes stay in memory. A change that would
// make the file larger than that is not written either (the file keeps what
// it held) and stays in memory for this run.
//
// A domain file may be a symbolic link (settings kept under version control
// elsewhere): the link is followed on purpose, and what it leads to is read,
// replaced through a temporary file in its own folder, and moved aside there
// when damaged, so the link stays. A link whose target does not exist yet
// reads as an empty domain, and the first save creates the target (never a
// missing folder of it); links that loop are refused like an unreadable file.
// Deleting a domain deletes the link, never what it leads to.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/defaults/user_defaults.h"

namespace tessellon {

class DefaultsDomainFile {
 public:
  // `persistent` false: a memory-only domain that never touches the disk.
  DefaultsDomainFile(std::string domain, bool persistent);

  // The one shared object of a domain in this process; the name must already
  // have been checked with UserDefaults::isValidDomainName.
  static std::shared_ptr<DefaultsDomainFile> forDomain(const std::string& domain);
  // Forgets what every domain holds in memory, so the next use reads the file
  // again (from the storage folder of that moment), as a fresh process would.
  static void forgetAllForTesting();

  const std::string& domain() const { return domain_; }

  std::optional<DefaultsValue> value(const std::string& key);
  DefaultsDictionary contents();

  // Keys and values are checked with defaults_codec::requireStorable by the caller.
  void set(const std::string& key, const DefaultsValue& value);
  // Several keys in one replacement of the file: a kill leaves all or none.
  void setValues(const DefaultsDictionary& values);
  void remove(const std::string& key);
  void replaceAll(const DefaultsDictionary& values);
  // Deletes the file and empties the domain.
  void erase();

 private:
  struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileIdentity& o) const;
  };

  static FileIdentity identityOf(const struct stat& st);
  static FileIdentity identityOfPath(const std::string& path);

  void ensureFreshLocked();
  void loadLocked();
  void blockUnreadable(const std::string& reason);
  void removeStaleTemporaryFilesLocked();
  std::string shownPathLocked() const;  // the file as log lines name it
  bool moveAsideLocked(const std::string& reason);
  void saveLocked();
  void noteSaveFailureLocked(const std::string& reason);
  void forgetLocked();

  std::mutex mutex_;
  const std::string domain_;
  const bool persistent_;
  bool loaded_ = false;
  std::string folder_;  // resolved when the domain is loaded
  std::string path_;
  std::string target_;  // the file read and replaced: path_, or where its links lead
  DefaultsDictionary values_;
  bool unsaved_ = false;  // memory holds changes the file lacks
  bool blocked_ = false;  // the file could not be read or moved aside: never write it
  FileIdentity seen_;
  std::string lastSaveError_;
};

}  // namespace tessellon
