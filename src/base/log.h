// The two diagnostic outputs of the program: "[Tessellon] " lines on standard
// output, and the activation log appended to /tmp/tessellon_activation.log.
#pragma once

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

// Where the activation log lives; tests may point it elsewhere.
std::string activationLogPath();
void setActivationLogPathForTesting(std::string path);

// Opens `path` for appending the way every fixed /tmp file of the program is
// opened: O_NOFOLLOW, mode 0600, refused when owned by someone else.
// Returns the file descriptor, or -1.
int openPrivateFileForAppend(const std::string& path);
int openPrivateFileForWrite(const std::string& path);

}  // namespace tessellon
