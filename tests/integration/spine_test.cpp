// qor-uploader end to end against the simulated board over a pseudo-terminal:
// the start of a run, the handshake and the exclusive use of the port.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <string>
#include <vector>

#include "support/deadlines.h"
#include "support/raw_serial_client.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/uploader_texts.h"

namespace qor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

TEST(SpineTest, ClearRunWithoutResetAsksTheBoardWhoItIs) {
  SimProcess sim;
  // The board serves one run after another, each from its bootloader.
  for (int run_number = 1; run_number <= 2; ++run_number) {
    ProgramResult run = run_uploader({"-d", sim.port(), "-m", "clear", "-r"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_THAT(run.out, StartsWith(BANNER + "Running QOR Bootloader\n"
                                             "CPU Type: Vessa -  Board Type: KDV\n"));
    EXPECT_THAT(run.err, IsEmpty());
    // Identification comes first, whatever the mode.
    ASSERT_FALSE(sim.commands().empty());
    EXPECT_EQ(sim.commands().front(), "04");
    ASSERT_TRUE(sim.wait_for_log("# closed"));
  }
}

TEST(SpineTest, VerboseRunOpensThePortThenResetsTheBoard) {
  SimProcess sim;
  ProgramResult run = run_uploader({"-d", sim.port(), "-m", "clear", "-v"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> out = lines(run.out);
  ASSERT_GE(out.size(), 5u) << run.out;
  EXPECT_THAT(
      std::vector(out.begin(), out.begin() + 5),
      ElementsAre(BANNER.substr(0, BANNER.size() - 1),
                  "Opening serial port " + sim.port() + ", with baudrate - 115200, rtscts - True ",
                  "Serial " + sim.port() + " port opened", "Resetting the device",
                  "Device has been reset"));
}

TEST(SpineTest, WrongAcknowledgementEndsTheRun) {
  struct Case {
    std::string ack;
    std::string shown;
  };
  for (const Case& c : {Case{"00", "0x0"}, Case{"7F", "0x7f"}, Case{"CD", "0xcd"}}) {
    SimProcess sim({"--ack", c.ack});
    ProgramResult run = run_uploader({"-d", sim.port(), "-m", "clear", "-r"});
    EXPECT_EQ(run.status, 1) << c.ack;
    EXPECT_THAT(run.out, ::testing::EndsWith("Error initializing write response. Expected 0xcc "
                                             "but got " +
                                             c.shown + "\n"));
    // Nothing follows the refused preamble: the board never saw a command.
    EXPECT_THAT(sim.commands(), IsEmpty()) << c.ack;
  }
}

TEST(SpineTest, BusyPortIsRefused) {
  SimProcess sim;
  const std::string refusal = "Could not open serial port " + sim.port() + "\n";
  {
    // Another program that holds the port the way the uploader does.
    RawSerialClient holder(sim.port());
    ASSERT_EQ(::flock(holder.fd(), LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::ioctl(holder.fd(), TIOCEXCL), 0);
    ProgramResult run = run_uploader({"-d", sim.port(), "-m", "clear", "-r"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, refusal);
    EXPECT_EQ(run.out, BANNER);
  }
  // A second uploader while the first one works: the reset pulse and a
  // silent board keep the first one on the port for seconds after it opened
  // it. Its mode names no operation, so it only asks for identification.
  SimProcess silent({"--silent"});
  ProgramProcess first(QOR_UPLOADER_PATH, {"-d", silent.port(), "-m", "none", "-v"});
  ASSERT_TRUE(first.wait_for_out("port opened", TEXT_TIMEOUT)) << first.out();
  ProgramResult second = run_uploader({"-d", silent.port(), "-m", "clear", "-r"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "Could not open serial port " + silent.port() + "\n");
  EXPECT_EQ(first.wait().status, 0) << first.wait().out;
  // Only the first uploader reached the board: one preamble, unanswered.
  EXPECT_THAT(silent.commands(), ElementsAre("byte 55", "byte AA"));
}

}  // namespace
}  // namespace qor::testing
