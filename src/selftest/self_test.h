// The "--self-test" run: the program's own checks against scratch settings
// domains and the simulated desktop, reported on standard output (PASS) or
// standard error (one FAIL line per failure) and through the exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tessellon {

// The bookkeeping of one run: every evaluated check counts, failed ones and
// failed fixtures leave their message (repeats included, in order).
class SelfTestRun {
 public:
  // Counts first, then evaluates the condition once; a condition that
  // throws counts as failed.
  void check(const std::function<bool()>& condition, const std::string& message);
  // A fixture that could not be built: a failure without a count.
  void fixtureFailed(const std::string& message);

  int64_t checkCount() const { return checkCount_; }
  const std::vector<std::string>& failures() const { return failures_; }

  // Writes the report and returns the exit status: PASS with the count on
  // `out` and 0, or one FAIL line per failure on `err` and 1.
  int32_t report(std::FILE* out, std::FILE* err) const;

 private:
  int64_t checkCount_ = 0;
  std::vector<std::string> failures_;
};

namespace TessellonSelfTests {
// Runs every check; 0 when all passed and no fixture failed, else 1.
int32_t run();
}  // namespace TessellonSelfTests

// The entry's name for the run.
inline int runSelfTests() { return TessellonSelfTests::run(); }

}  // namespace tessellon
