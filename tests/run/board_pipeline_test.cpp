/*
 * Checks the exit status worked out from the exception that ended a run. A failed verify is 1, or
 * 6 under strict, while an interruption keeps its own status in both cases.
 */
#include "run/board_pipeline.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/run_error.h"
#include "ports/abandonable.h"

namespace qor {
namespace {

// The status of a run that `end` ended.
int status_of(std::exception_ptr end, bool strict) {
  // Both output arguments of ended_outcome() lead to this one throwaway stream, since only the
  // status is compared.
  std::ostringstream lines;
  Output out(lines);
  return ended_outcome(end, strict, out, lines).status;
}

TEST(BoardStatus, InterruptedIs130WithOrWithoutStrict) {
  const auto stopped = std::make_exception_ptr(Abandoned());
  EXPECT_EQ(status_of(stopped, false), 130);
  EXPECT_EQ(status_of(stopped, true), 130);
  const auto verify = std::make_exception_ptr(RunError("Error: Verify failed", FailureKind::verify));
  EXPECT_EQ(status_of(verify, false), 1);
  EXPECT_EQ(status_of(verify, true), 6);
  // An outcome that nothing has changed means success.
  EXPECT_EQ(RunOutcome{}.status, 0);
}

}  // namespace
}  // namespace qor
