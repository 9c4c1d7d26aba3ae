// The program's start: argument handling, the self-test switch, the Qt
// application, the launch handler and its clean shutdown on signals.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessellon {

class TessellonManager;

// True when "--self-test" is one of the arguments, spelled exactly so.
bool wantsSelfTest(const std::vector<std::string>& arguments);

// The Qt platform plug-in the program must run on, given QT_QPA_PLATFORM as
// set (none when unset): the windows are placed and given their traits
// through X11, so no choice or a Wayland one becomes "xcb" (XWayland in a
// Wayland session); any other choice (xcb, offscreen for tests) stands.
// None: keep what is set.
std::optional<std::string> requiredQtPlatform(const std::optional<std::string>& chosen);

// The process's arguments, the program path included, as the entry saw them
// (empty before it runs).
const std::vector<std::string>& processArguments();

// Reads an environment variable; none when it is not set (the empty string counts as set).
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// The launch handler's work after the start-up sequence: exactly one launch
// path (the permission assistant, the designer or the metrics fixture when
// an environment variable asks for it, else the initial layout flow), then
// the further fixtures that environment variables ask for.
void runLaunchPaths(TessellonManager& manager, const EnvironmentReader& environment);

int runProgram(int argc, char** argv);

}  // namespace tessellon
