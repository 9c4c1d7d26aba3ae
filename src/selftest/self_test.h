// The "--self-test" run: the program's own checks, reported on standard output
// and through the exit status.
#pragma once

namespace tessellon {

// Runs every check; returns 0 when all passed, 1 otherwise.
int runSelfTests();

}  // namespace tessellon
