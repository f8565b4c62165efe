// --fast end to end: against the simulated board, a run with --fast prints
// the same text and puts the same bytes on the wire as the run without it;
// only the waiting differs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board_run.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor::testing {
namespace {

struct Session {
  std::vector<ProgramResult> runs;
  std::vector<std::string> wire;  // what the board received, command by command
};

// A flash write, then a read of the flash and of the memory, on a board that
// takes 300 ms to program its flash.
Session write_and_read_back(const ZbinFile& file, const std::vector<std::string>& extra) {
  SimProcess sim({"--flash-write-time", "300"});
  Session session;
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-m", "write", "-k", "-x", file.path()},
        {"-m", "read", "-k", "-l", "3100"},
        {"-m", "read", "-a", "000100", "-l", "20"},
        {"-m", "check", "-a", "008000", "-l", "16"},
        {"-m", "raw", "--hex-string", "55 aa 04"}}) {
    args.insert(args.end(), extra.begin(), extra.end());
    session.runs.push_back(run_on_board(sim, args));
  }
  session.wire = sim.commands();
  return session;
}

TEST(FastReplies, SameOutputAndWireBytesAsWithoutFast) {
  const ZbinFile file(
      stream({record(0x8000, counting(3000, 5)), record(0x8C00, filled(40, 0x5A))}));
  const Session slow = write_and_read_back(file, {});
  for (const auto& extra :
       {std::vector<std::string>{"--fast"}, {"--reply-gap", "40"}, {"--fast", "--reply-gap=5"}}) {
    SCOPED_TRACE(extra.back());
    const Session fast = write_and_read_back(file, extra);
    ASSERT_EQ(fast.runs.size(), slow.runs.size());
    for (std::size_t i = 0; i < slow.runs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(fast.runs[i].status, 0) << fast.runs[i].out << fast.runs[i].err;
      EXPECT_EQ(fast.runs[i].out, slow.runs[i].out);
      EXPECT_EQ(fast.runs[i].err, slow.runs[i].err);
    }
    EXPECT_EQ(fast.wire, slow.wire);
  }
  EXPECT_NE(slow.runs[0].out.find("Written Successfully\n"), std::string::npos) << slow.runs[0].out;
}

// A board that answers the clear with 00 and two bytes more: with --fast the
// reply ends after its one byte, and the two bytes are dropped before the
// write's preamble instead of being taken for its acknowledgement.
TEST(FastReplies, BytesBeyondAFixedReplyAreDiscardedBeforeTheNextPreamble) {
  SimProcess sim({"--clear-reply", "00EEEE"});
  ZbinFile file(stream({record(0x8000, counting(64, 1))}));
  const ProgramResult run =
      run_uploader({"-d", sim.port(), "-r", "-v", "--fast", "-m", "write", "-k", file.path()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("\nCleared Successfully\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Discarded 2 stray bytes waiting before the preamble\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Written Successfully\n"), std::string::npos) << run.out;
}

// A reply gap shorter than three bytes take on the line is raised, and -v
// says so once, before the reset; the identification comes whole.
TEST(FastReplies, ReplyGapShorterThanTheLineAllowsIsRaisedAndToldWithVerbose) {
  SimProcess sim;
  const std::string raised = "Reply gap raised from 1 ms to 4 ms: 3 bytes take 3.1 ms at 9600 baud\n";
  const struct {
    std::vector<std::string> args;
    bool told;
  } cases[] = {
      {{"-v", "--reply-gap", "1"}, true},
      {{"-v", "--reply-gap", "4"}, false},
      {{"--reply-gap", "1"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args{"-d", sim.port(), "-b", "9600", "-m", "none"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult run = run_uploader(args);
    EXPECT_TRUE(sim.wait_for_log("# closed"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Running QOR Bootloader\n"), std::string::npos) << run.out;
    const auto at = run.out.find(raised);
    EXPECT_EQ(at != std::string::npos, c.told) << run.out;
    if (c.told) {
      EXPECT_LT(at, run.out.find("Resetting the device")) << run.out;
    }
  }
}

}  // namespace
}  // namespace qor::testing
