// Log lines and the activation log.
#include "base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>

namespace tessellon {
namespace {

// Built on first use, so logging during static initialisation finds it ready. It is not recursive:
// code holding it must not call logLine or the path functions.
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}

std::string& activationPathStorage() {
  static std::string path = "/tmp/tessellon_activation.log";
  return path;
}

// Opened without blocking (a FIFO at the path must not hang us) and without
// truncating: the descriptor is checked first, so a file that is not ours is
// never touched.
int openPrivate(const std::string& path, bool truncate) {
  // The mode 0600 applies only when this call creates the file; an existing one keeps its own,
  // hence the check below.
  int fd = ::open(
      path.c_str(),
      O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (truncate ? 0 : O_APPEND), 0600);
  if (fd < 0) return -1;
  struct stat st {};
  // Mode 0644 passes; 0664 and 0666 are refused.
  bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  int statusFlags = ours ? ::fcntl(fd, F_GETFL) : -1;
  // Clearing just the non-blocking bit keeps O_APPEND, and truncation comes last, once the other
  // checks have passed.
  if (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0 ||
      (truncate && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::function<double()>& logClock() {
  static std::function<double()> clock;
  return clock;
}

double currentWallTime() {
  if (const auto& clock = logClock()) return clock();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The clock is not guarded by logMutex, so install it before other threads read the time. An empty
// function brings back the system clock.
void setLogClock(std::function<double()> wallTime) { logClock() = std::move(wallTime); }

std::string formatCurrentTime(const char* strftimeFormat, bool utc) {
  std::time_t t = static_cast<std::time_t>(currentWallTime());
  std::tm tm{};
  if (utc)
    gmtime_r(&t, &tm);
  else
    localtime_r(&t, &tm);
  char buf[64];
  // A return of 0 means the text did not fit in the 64 bytes or was empty; the buffer may then be
  // unspecified, so it is not read.
  if (std::strftime(buf, sizeof buf, strftimeFormat, &tm) == 0) return {};
  return buf;
}

void logLine(std::string_view message) {
  std::lock_guard lock(logMutex());
  std::cout << "[Tessellon] " << message << '\n' << std::flush;
}

int openPrivateFileForAppend(const std::string& path) { return openPrivate(path, false); }

int openPrivateFileForWrite(const std::string& path) { return openPrivate(path, true); }

std::string activationLogPath() {
  std::lock_guard lock(logMutex());
  return activationPathStorage();
}

void setActivationLogPathForTesting(std::string path) {
  std::lock_guard lock(logMutex());
  activationPathStorage() = std::move(path);
}

void activationLog(std::string_view message) {
  // "2026-12-12 12:45:49 +0000": always UTC, whatever the session's zone.
  std::string line =
      "[" + formatCurrentTime("%Y-%m-%d %H:%M:%S %z", true) + "] " + std::string(message) + "\n";
  int fd = openPrivateFileForAppend(activationLogPath());
  if (fd < 0) return;
  // The whole line goes out in one call on an O_APPEND descriptor, so it starts at the file's
  // current end even when another process has just appended.
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace tessellon
