// The device commands and reads end to end: qor-uploader against the
// simulated board over a pseudo-terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"
#include "support/sim_process.h"

namespace qor::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// What a run prints after the banner and the identification of the default
// simulated board.
std::string after_identification(const std::string& out) {
  const std::string seam = "CPU Type: Vessa -  Board Type: KDV\n";
  auto at = out.find(seam);
  return at == std::string::npos ? out : out.substr(at + seam.size());
}

TEST(DeviceCommandsEndToEnd, MemoryReadShowsWhatTheBoardHolds) {
  SimProcess sim;
  // The raw tokens put three bytes into the board's memory at 011234.
  ProgramResult write = run_uploader(
      {"-d", sim.port(), "-r", "-m", "raw", "--hex-string", "55 aa 02 341201 0300 a1b2c3"});
  ASSERT_EQ(write.status, 0) << write.out;
  ASSERT_TRUE(sim.wait_for_log("# closed"));

  ProgramResult read = run_uploader({"-d", sim.port(), "-r", "-m", "read", "-a", "011234", "-l", "3"});
  EXPECT_EQ(read.status, 0) << read.out;
  EXPECT_EQ(after_identification(read.out), "Reading from memory...\n11234:\tA1 B2 C3\n");
}

TEST(DeviceCommandsEndToEnd, FailedClearIsReportedAndTheRunSucceeds) {
  SimProcess sim({"--clear-reply", "FF"});
  ProgramResult run = run_uploader({"-d", sim.port(), "-r", "-m", "clear"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(after_identification(run.out), "Clearing flash...\nClear Failed\n");
}

TEST(DeviceCommandsEndToEnd, VerboseRawShowsTheEchoAndTheReplyOnOneLine) {
  SimProcess sim;
  ProgramResult run =
      run_uploader({"-d", sim.port(), "-r", "-vv", "-m", "raw", "--hex-string", "55 aa"});
  EXPECT_EQ(run.status, 0) << run.out;
  // The board acknowledges the preamble after its second byte.
  EXPECT_THAT(run.out, HasSubstr("\n55  \naa  CC\n"));
}

TEST(DeviceCommandsEndToEnd, CheckAndExecuteReachTheBoardInWireOrder) {
  SimProcess sim;
  ProgramResult check =
      run_uploader({"-d", sim.port(), "-r", "-m", "check", "-a", "001000", "-l", "300"});
  EXPECT_EQ(check.status, 0);
  EXPECT_THAT(check.out, EndsWith("Checking flash...\nOK\n"));
  ASSERT_TRUE(sim.wait_for_log("# closed"));

  ProgramResult execute = run_uploader({"-d", sim.port(), "-r", "-m", "execute", "-a", "011234"});
  EXPECT_EQ(execute.status, 0);
  EXPECT_THAT(execute.out, EndsWith("Executing program at address 011234 in memory\n"));
  ASSERT_TRUE(sim.wait_for_log("06 341201"));
  EXPECT_THAT(sim.commands(), ::testing::Contains("0A 001000 012C00"));
}

TEST(DeviceCommandsEndToEnd, TooLongReadIsRefusedBeforeThePortOpens) {
  SimProcess sim;
  ProgramResult run = run_uploader({"-d", sim.port(), "-m", "read", "-a", "000000", "-l", "65536"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(sim.commands().empty());
  EXPECT_THAT(sim.log_lines(), ::testing::Not(::testing::Contains("# opened")));
}

}  // namespace
}  // namespace qor::testing
