// Program entry: runs the self-test when asked, otherwise starts the application
// and quits cleanly on SIGINT or SIGTERM.
#include "app/entry.h"

int main(int argc, char** argv) { return tessellon::runProgram(argc, argv); }
