// The check groups of the self-test, in the order the run calls them.
#pragma once

#include "selftest/self_test.h"

namespace tessellon {

// The layout data model on its own: value types only, no manager, no domain.
void runLayoutModelChecks(SelfTestRun& run);

}  // namespace tessellon
