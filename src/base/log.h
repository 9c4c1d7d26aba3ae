// The two diagnostic outputs of the program: "[Tessellon] " lines on standard
// output, and the activation log appended to /tmp/tessellon_activation.log.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tessellon {

// Writes "[Tessellon] <message>" and a newline to standard output.
void logLine(std::string_view message);

// Appends "[<date>] <message>" to the activation log. The file is opened
// without following symbolic links, created 0600, and refused when another
// user owns it; failures are silent (diagnostics must never break the caller).
void activationLog(std::string_view message);

// The main queue's wall-clock time through a strftime format, in UTC or local time.
std::string formatCurrentTime(const char* strftimeFormat, bool utc);

// The clock that log stamps and formatCurrentTime read, in wall-clock seconds
// since 1970. The dispatch layer installs its main queue's clock, so tests that
// drive time see it; until then the system clock.
void setLogClock(std::function<double()> wallTime);

// Where the activation log lives; tests may point it elsewhere.
std::string activationLogPath();
void setActivationLogPathForTesting(std::string path);

// Opens `path` the way every fixed /tmp file of the program is opened:
// without following a symbolic link or waiting on a FIFO, created 0600, and
// refused unless it is a regular file of ours that neither group nor others
// may write. The write variant empties the file only once it has passed.
// Returns the file descriptor, or -1.
int openPrivateFileForAppend(const std::string& path);
int openPrivateFileForWrite(const std::string& path);

}  // namespace tessellon
