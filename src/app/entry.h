// The program's start: argument handling, the self-test switch, the Qt
// application and its clean shutdown on signals.
#pragma once

#include <string>
#include <vector>

namespace tessellon {

// True when "--self-test" is one of the arguments, spelled exactly so.
bool wantsSelfTest(const std::vector<std::string>& arguments);

int runProgram(int argc, char** argv);

}  // namespace tessellon
