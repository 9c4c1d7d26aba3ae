// The self-test's bookkeeping and report: counting before evaluation,
// fixture failures without a count, the PASS and FAIL lines and the status.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "selftest/self_test.h"
#include "selftest/self_test_checks.h"

namespace tessellon {
namespace {

// Drives a SelfTestRun with small hand-made conditions and compares what it reports. reportOf
// hands the run two temporary files in place of the real output streams, contents rewinds and
// reads them back, and a Report carries both texts with the status. The report tests compare the
// text of whole lines, so a change of wording, order or line ends in the report fails here. The
// last test instead runs the program's own layout checks on a fresh run.
std::string contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
  return text;
}

struct Report {
  int32_t status;
  std::string out;
  std::string err;
};

Report reportOf(const SelfTestRun& run) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  // The order matters: a braced list is evaluated left to right, so report writes both files
  // before contents reads them.
  Report r{run.report(out, err), contents(out), contents(err)};
  std::fclose(out);
  std::fclose(err);
  return r;
}

TEST(SelfTestRun, PassingRunPrintsOneLineWithTheCount) {
  SelfTestRun run;
  int evaluations = 0;
  // The counter rises to 3 only if check calls each condition exactly once.
  for (int i = 0; i < 3; ++i) run.check([&] { return ++evaluations > 0; }, "never");
  EXPECT_EQ(evaluations, 3);
  Report r = reportOf(run);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[Tessellon Self-Test] PASS (3 checks)\n");
  EXPECT_EQ(r.err, "");
}

TEST(SelfTestRun, FailuresAreListedInOrderWithRepeatsAndNoCount) {
  SelfTestRun run;
  run.check([] { return false; }, "first");
  run.check([] { return true; }, "fine");
  run.check([] { return false; }, "first");
  // Adds a FAIL line but no count: three checks ran, two failed, and three lines come out.
  run.fixtureFailed("fixture broke");
  EXPECT_EQ(run.checkCount(), 3);
  Report r = reportOf(run);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "[Tessellon Self-Test] FAIL: first\n[Tessellon Self-Test] FAIL: first\n"
            "[Tessellon Self-Test] FAIL: fixture broke\n");
}

TEST(SelfTestRun, AThrowingConditionFailsItsCheckAndTheRunGoesOn) {
  SelfTestRun run;
  std::optional<int> missing;
  std::vector<int> empty;
  // value() on an empty optional throws, as does at(3) on an empty vector below; both must end as
  // plain failures.
  run.check([&] { return missing.value() == 1; }, "missing optional");
  run.check([&] { return empty.at(3) == 1; }, "missing element");
  run.check([] { return true; }, "fine");
  EXPECT_EQ(run.checkCount(), 3);
  Report r = reportOf(run);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "[Tessellon Self-Test] FAIL: missing optional\n"
            "[Tessellon Self-Test] FAIL: missing element\n");
}

TEST(SelfTestRun, AFixtureFailureAloneFailsTheRun) {
  SelfTestRun run;
  run.check([] { return true; }, "fine");
  run.fixtureFailed("Legacy WindowSlot JSON failed to decode");
  Report r = reportOf(run);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(run.checkCount(), 1);
  EXPECT_EQ(r.err, "[Tessellon Self-Test] FAIL: Legacy WindowSlot JSON failed to decode\n");
}

TEST(SelfTestChecks, LayoutModelChecksCountFifteenAndPass) {
  SelfTestRun run;
  runLayoutModelChecks(run);
  EXPECT_EQ(run.checkCount(), 15);
  EXPECT_TRUE(run.failures().empty()) << (run.failures().empty() ? "" : run.failures().front());
}

}  // namespace
}  // namespace tessellon
