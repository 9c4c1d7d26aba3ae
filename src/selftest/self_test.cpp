// Self-test driver.
#include "selftest/self_test.h"

#include <iostream>

namespace tessellon {

int runSelfTests() {
  std::cerr << "[Tessellon Self-Test] FAIL: no checks are built yet\n";
  return 1;
}

}  // namespace tessellon
