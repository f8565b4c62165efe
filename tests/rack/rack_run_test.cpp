#include "rack/rack_run.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qor {
namespace {

BoardResult board(std::string name, std::string identification, std::size_t bytes) {
  BoardResult result;
  result.name = std::move(name);
  result.identification = std::move(identification);
  result.bytes = bytes;
  return result;
}

BoardResult failed(FailureKind kind) {
  BoardResult result;
  result.error = "Error";
  result.kind = kind;
  return result;
}

TEST(RackOutcome, StrictStatusIsTheKindsOnlyWhenEveryFailedBoardFailedAlike) {
  struct Case {
    const char* name;
    std::vector<BoardResult> results;
    int plain;
    int strict;
    FailureKind kind;
  };
  const Case cases[] = {
      {"AllOk", {BoardResult{}, BoardResult{}}, 0, 0, FailureKind::other},
      {"OneKind",
       {BoardResult{}, failed(FailureKind::verify), failed(FailureKind::verify)},
       1,
       6,
       FailureKind::verify},
      {"TwoKinds",
       {failed(FailureKind::verify), BoardResult{}, failed(FailureKind::no_answer)},
       1,
       1,
       FailureKind::other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rack_outcome(c.results, false, false).status, c.plain);
    const RackOutcome strict = rack_outcome(c.results, false, true);
    EXPECT_EQ(strict.status, c.strict);
    EXPECT_EQ(strict.kind, c.kind);
  }
}

TEST(RackSummary, ColumnsAlignedWithTheNumbersToTheRight) {
  BoardResult ok = board("/dev/ttyUSB0", "Vessa / KDV", 61452);
  ok.seconds = std::chrono::duration<double>(12.34);
  BoardResult lost = failed(FailureKind::port);
  lost.name = "b";
  lost.error = "Could not open serial port b";
  BoardResult stopped = board("c2", "Vessa / KDV", 7);
  stopped.error = "interrupted";
  stopped.interrupted = true;
  BoardResult cut = stopped;
  cut.name = "d";
  cut.bytes = 512;
  cut.upload_cut_short = true;
  EXPECT_EQ(rack_summary({ok, lost, stopped, cut}),
            "BOARD         IDENTIFICATION  RESULT                         BYTES    TIME\n"
            "/dev/ttyUSB0  Vessa / KDV     ok                             61452  12.3 s\n"
            "b             -               Could not open serial port b       0   0.0 s\n"
            "c2            Vessa / KDV     interrupted                        7   0.0 s\n"
            "d             Vessa / KDV     interrupted: upload cut short    512   0.0 s\n");
}

}  // namespace
}  // namespace qor
