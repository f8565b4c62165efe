/*
 * Checks both ends of a run on several boards: how one device name grows into the list of boards,
 * and how the boards' results shrink to one exit status and a summary table. The names are looked
 * up in a fixed set of ports from the test support. The results are put together by hand with two
 * small helpers, and each test then changes just the fields it is about.
 */
#include "rack/rack_run.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "support/farm_ports.h"

namespace qor {
namespace {

// Leaves the error unset, which the summary shows as ok. A test that wants a failure sets the
// error on the result afterwards.
BoardResult board(std::string name, std::string identification, std::size_t bytes) {
  BoardResult result;
  result.name = std::move(name);
  result.identification = std::move(identification);
  result.bytes = bytes;
  return result;
}

// Sets the error together with its kind, because a result counts as failed by the one and is
// sorted by the other. The name stays empty for the caller to fill in.
BoardResult failed(FailureKind kind) {
  BoardResult result;
  result.error = "Error";
  result.kind = kind;
  return result;
}

// --all: every port the name finds, each board with a name of its own, also
// the two ports of a chip that share its serial number.
TEST(EveryBoard, EachPortFoundIsABoardWithANameOfItsOwn) {
  struct Case {
    const char* device;
    std::vector<RackBoard> boards;
  };
  // A shared serial number gets the interface added (FT2DUAL-if00 and FT2DUAL-if01), the 1a86:7523
  // ports go by their device path, and a USB place is spelled out down to the interface, so
  // usb-path:1-6 yields 1-6:1.0 and 1-6:1.1.
  const Case cases[] = {
      {"usb:0403:6010",
       {{"FT2DUAL-if00", "/dev/ttyUSB5"}, {"FT2DUAL-if01", "/dev/ttyUSB6"}}},
      {"usb:0403:6001", {{"A10K3Q2X", "/dev/ttyUSB0"}, {"B20K3Q2X", "/dev/ttyUSB7"}}},
      {"usb:1a86:7523", {{"/dev/ttyUSB3", "/dev/ttyUSB3"}, {"/dev/ttyUSB4", "/dev/ttyUSB4"}}},
      {"usb-path:1-6",
       {{"usb-path:1-6:1.0", "/dev/ttyUSB5"}, {"usb-path:1-6:1.1", "/dev/ttyUSB6"}}},
      {"usb-path:1-5",
       {{"usb-path:1-5.1:1.0", "/dev/ttyUSB3"}, {"usb-path:1-5.2:1.0", "/dev/ttyUSB4"}}},
      {"usb-path:1-6:1.1", {{"usb-path:1-6:1.1", "/dev/ttyUSB6"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(every_board_of(c.device, testing::farm_ports()), c.boards) << c.device;
}

TEST(EveryBoard, ANameThatFindsNothingEndsTheRun) {
  struct Case {
    const char* device;
    std::string message;
  };
  // A well-formed place with nothing in it and a text that is no place at all get different
  // messages, but both end with status 1.
  const Case cases[] = {
      {"usb-path:2-1", "Error: no serial port matches usb-path:2-1"},
      {"usb-path:1-x",
       "Error: usb-path:1-x is not a USB place; write usb-path:BUS-PORTS[:CONFIG.INTERFACE] as "
       "--list shows it, e.g. usb-path:1-2.3:1.0"},
      {"usb:0403:7777", "Error: no serial port matches usb:0403:7777"},
  };
  for (const Case& c : cases) {
    try {
      every_board_of(c.device, testing::farm_ports());
      // Reached only when nothing was thrown, so a name that finds a board after all fails here
      // instead of passing unnoticed.
      ADD_FAILURE() << c.device;
    } catch (const RunError& error) {
      EXPECT_EQ(error.text(), c.message);
      EXPECT_EQ(error.status(), 1);
    }
  }
}

TEST(RackOutcome, StrictStatusIsTheKindsOnlyWhenEveryFailedBoardFailedAlike) {
  struct Case {
    const char* name;
    std::vector<BoardResult> results;
    int plain;
    int strict;
    FailureKind kind;
  };
  // In OneKind both failures are verify, so strict gives 6 instead of 1, and the board that passed
  // does not spoil the match. In TwoKinds verify meets no_answer, so strict stays at 1 and the
  // kind falls back to other.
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
  // Times are shown with one decimal, so 12.34 appears as 12.3 s.
  ok.seconds = std::chrono::duration<double>(12.34);
  // This board has no identification, and the table shows a dash for it.
  BoardResult lost = failed(FailureKind::port);
  lost.name = "b";
  lost.error = "Could not open serial port b";
  BoardResult stopped = board("c2", "Vessa / KDV", 7);
  stopped.error = "interrupted";
  stopped.interrupted = true;
  // Differs from the row above in name, bytes and the cut-short flag. The flag lengthens the
  // result to 29 characters, one more than the port error, and so sets the width of that column.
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
