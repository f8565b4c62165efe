// qor-uploader end to end against a misbehaving simulated board: a board that
// goes away in the middle of an exchange and one that answers garbage.
// Whatever the board does, the program reports it and ends within the read
// timeouts. (The terminal's faults, a vanished board and signals, are in
// terminal_test.cpp; a wrong acknowledgement and a busy port in spine_test.cpp.)
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/board_record.h"
#include "support/deadlines.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/uploader_texts.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Generous deadline: a hang shows as a timed-out run, not as a slow one.
ProgramOptions deadline(std::chrono::milliseconds timeout = RUN_TIMEOUT) {
  ProgramOptions options;
  options.timeout = timeout;
  return options;
}

std::size_t count_lines_with(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// The identification exchange is 55 AA 04: three bytes before any operation.
constexpr int IDENTIFY_BYTES = 3;

// --- The board goes away ---------------------------------------------------

// The one line that ends a run whose port went away.
std::string gone_line(const std::string& port) { return "Error: serial port " + port + " is gone ("; }

// Another program that already has the board's port open (without the
// lock) would read the board's replies: a flash write would clear the flash
// and then miss its acknowledgement, the terminal would lose what the board
// prints. The run names the program and sends nothing; once it is gone the
// same run goes through.
TEST(FaultsTest, AnotherProgramHoldingThePortIsNamedAndNothingIsSent) {
  SimProcess sim;
  const ZbinFile file(stream({record(0x8000, counting(64, 1)), record(0, {})}));
  const std::vector<std::vector<std::string>> runs = {
      {"-d", sim.port(), "-m", "write", "-k", file.path()},
      {"-d", sim.port(), "--attach", "-t"},
      {"-d", sim.port(), "-m", "none", "--json"},
  };
  {
    ProgramProcess holder("/bin/cat", {sim.port()});
    ASSERT_TRUE(sim.wait_for_log("# opened"));
    const std::string line = fmt::format(
        "Error: {} is open in another program too: cat (pid {}); close it first", sim.port(),
        holder.pid());
    for (const auto& args : runs) {
      const ProgramResult run = run_uploader(args);
      EXPECT_EQ(run.status, 1) << args[2];
      EXPECT_THAT(run.err, EndsWith(line + "\n")) << args[2];
    }
    EXPECT_THAT(run_uploader(runs[2]).out, HasSubstr(R"("kind":"port","message":")" + line));
    EXPECT_EQ(sim.commands(), std::vector<std::string>{});
  }
  ASSERT_TRUE(sim.wait_for_log("# closed"));
  const ProgramResult run = run_uploader(runs[0]);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("Written Successfully"));
}

TEST(FaultsTest, BoardGoneDuringMemoryUploadEndsTheRunWithOneLine) {
  // A 64 KiB record; the board vanishes in the middle of its data: identify,
  // 55 AA 02, address (3), length (2), 100 bytes.
  ZbinFile file(stream({record(0x1000, filled(0xFFFF, 0x11)), record(0x2000, filled(200, 0x22)),
                        record(0, {})}));
  SimProcess sim({"--hangup-after-bytes", std::to_string(IDENTIFY_BYTES + 8 + 100)});
  ProgramResult run = run_uploader({"-d", sim.port(), "-m", "write", "-r", file.path()}, deadline());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_THAT(run.out, HasSubstr("Writing 0xFFFF (65535) bytes to address 0x001000\n"));
  EXPECT_EQ(count_lines_with(run.out, gone_line(sim.port())), 1u) << run.out;
  EXPECT_THAT(run.out, EndsWith(")\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("Error writing to serial port")));
  EXPECT_THAT(run.out, Not(HasSubstr("0x002000")));
}

TEST(FaultsTest, BoardGoneDuringFlashUploadEndsTheRunWithOneLine) {
  // An image larger than the pty's buffer, so writes are still going out
  // when the board vanishes after identify, clear (55 AA 09), 55 AA 07, the
  // 6 header bytes and 300 image bytes.
  ZbinFile file(stream({record(0x8000, filled(20000, 0x5A)), record(0, {})}));
  SimProcess sim({"--hangup-after-bytes", std::to_string(IDENTIFY_BYTES + 3 + 9 + 300)});
  ProgramResult run =
      run_uploader({"-d", sim.port(), "-m", "write", "-k", "-x", "-r", file.path()}, deadline());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_THAT(run.out, HasSubstr("\nCleared Successfully\n"));
  EXPECT_EQ(count_lines_with(run.out, gone_line(sim.port())), 1u) << run.out;
  EXPECT_THAT(run.out, Not(HasSubstr("Written Successfully")));
  EXPECT_THAT(run.out, Not(HasSubstr("Write Failed")));
  EXPECT_THAT(run.out, Not(HasSubstr("Executing")));
}

TEST(FaultsTest, BoardGoneBeforeAnsweringAReadDumpsNothing) {
  // The board hangs up on the last byte of the command (the read's 55 AA 03
  // and five bytes, the flash read's 55 AA 08 and six, the clear's 55 AA 09):
  // with --fast or without, and with tries to spare, the run ends on the one
  // line of a port that is gone.
  const struct {
    std::vector<std::string> args;
    int command_bytes;
    std::string before;
  } cases[] = {
      {{"-m", "read", "-a", "001000", "-l", "16"}, 8, "Reading from memory...\n"},
      {{"-m", "read", "-a", "001000", "-l", "16", "--fast"}, 8, "Reading from memory...\n"},
      {{"-m", "read", "-a", "001000", "-l", "16", "--fast", "--retries", "2"},
       8,
       "Reading from memory...\n"},
      {{"-m", "read", "-k", "-l", "16", "--fast"}, 9, "Starting at address 0x0000\n"},
      {{"-m", "clear", "--fast"}, 3, "Clearing flash...\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(::testing::PrintToString(args));
    SimProcess sim({"--hangup-after-bytes", std::to_string(IDENTIFY_BYTES + c.command_bytes)});
    args.insert(args.begin(), {"-d", sim.port(), "-r"});
    ProgramResult run = run_uploader(args, deadline());
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_THAT(run.out, HasSubstr(c.before + gone_line(sim.port())));
    EXPECT_EQ(count_lines_with(run.out, gone_line(sim.port())), 1u) << run.out;
    EXPECT_THAT(run.out, Not(HasSubstr("1000:\t")));
    EXPECT_THAT(run.out, Not(HasSubstr("Retrying")));
  }
}

// The board goes away while its flash streams back at the line's pace: the
// dump is not taken for the whole of it.
TEST(FaultsTest, BoardGoneInTheMiddleOfAFastReadEndsTheRun) {
  SimProcess sim({"--pace"});
  ProgramProcess upload(QOR_UPLOADER_PATH,
                        {"-d", sim.port(), "-r", "--fast", "-m", "read", "-k", "-l", "30000"},
                        deadline());
  ASSERT_TRUE(upload.wait_for_out("Starting at address 0x0000\n", TEXT_TIMEOUT)) << upload.out();
  std::this_thread::sleep_for(300ms);
  sim.send_signal(SIGUSR2);
  const ProgramResult run = upload.wait();
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_THAT(run.out, EndsWith(")\n"));
  EXPECT_THAT(run.out, HasSubstr("Starting at address 0x0000\n" + gone_line(sim.port())));
}

// --- The line stops taking data ----------------------------------------------

// With RTS/CTS flow control and CTS held inactive, a real port takes nothing
// more; the simulated board gets the same effect by no longer reading, so
// the pseudo-terminal's buffer fills. At 115200 baud the run gives up after
// 2.2 s without progress.
const std::string STALL_TEXT =
    "; with RTS/CTS flow control the board must drive CTS active\n";

TEST(FaultsTest, StalledMemoryUploadEndsWithTheFlowControlHint) {
  ZbinFile file(stream({record(0x1000, filled(0xFFFF, 0x11)), record(0, {})}));
  SimProcess sim({"--stall-after-bytes", std::to_string(IDENTIFY_BYTES + 8 + 100)});
  ProgramResult run = run_uploader({"-d", sim.port(), "-m", "write", "-r", file.path()}, deadline());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_THAT(run.out, HasSubstr("Error: serial port " + sim.port() + " stopped taking data ("));
  EXPECT_THAT(run.out, EndsWith(STALL_TEXT));
  EXPECT_EQ(count_lines_with(run.out, "Error"), 1u) << run.out;
}

TEST(FaultsTest, StalledFlashUploadEndsWithTheFlowControlHint) {
  ZbinFile file(stream({record(0x8000, filled(30000, 0x5A)), record(0, {})}));
  SimProcess sim({"--stall-after-bytes", std::to_string(IDENTIFY_BYTES + 3 + 9 + 300)});
  ProgramResult run =
      run_uploader({"-d", sim.port(), "-m", "write", "-k", "-x", "-r", file.path()}, deadline());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_THAT(run.out, HasSubstr("\nCleared Successfully\n"));
  EXPECT_THAT(run.out, EndsWith(STALL_TEXT));
  EXPECT_THAT(run.out, Not(HasSubstr("Written Successfully")));
  EXPECT_THAT(run.out, Not(HasSubstr("Executing")));
}

// --- The board answers garbage -----------------------------------------------

TEST(FaultsTest, ReplyFarLongerThanAskedIsDumpedWhole) {
  constexpr std::size_t EXTRA = 1 << 20;
  SimProcess sim({"--read-extra", std::to_string(EXTRA)});
  ProgramResult run = run_uploader(
      {"-d", sim.port(), "-m", "read", "-a", "000000", "-l", "16", "-r"}, deadline(120s));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  // 16 + 1 MiB bytes, 16 a row; the last row's label is 0x100000.
  EXPECT_EQ(count_lines_with(run.out, ":\t"), (16 + EXTRA) / 16);
  EXPECT_THAT(run.out, HasSubstr("\n100000:\t"));
  EXPECT_THAT(run.out, Not(HasSubstr("\n100010:\t")));
}

// A board that never falls silent (a program streaming output): the reply
// to a raw token grows until the cap, then the run ends with one line.
TEST(FaultsTest, EndlessReplyEndsAtTheCap) {
  SimProcess sim({"--stream"});
  ProgramResult run = run_uploader(
      {"-d", sim.port(), "-m", "raw", "--hex-string", "00", "-r"}, deadline(300s));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, EndsWith(fmt::format("Error: the reply on serial port {} went on past {} "
                                            "bytes without a pause: the board never falls silent "
                                            "(is a program running on it?)\n",
                                            sim.port(), (1 << 24) + (1 << 20))));
}

// The identification line for a reply cut from one of two records.
struct IdentifyCase {
  std::vector<std::uint8_t> reply;
  std::string lines;
};

IdentifyCase identify_case(std::size_t length) {
  // Even lengths: a QOR record (Juvrel B, Brontel) cut to the length; odd
  // lengths: a PXN record (Vessa, KDV).
  const std::vector<std::uint8_t> qor = qor_record("JUV", 'B', 0x01);
  std::vector<std::uint8_t> pxn{0x00, 0x00, 0x00, 0x02, 'X'};
  std::vector<std::uint8_t> full = length % 2 == 0 ? qor : pxn;
  full.resize(64, 0x33);
  IdentifyCase c{{full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)}, {}};
  if (length == 0) {
    c.lines = "Error: Unable to get Board Info\n";
  } else if (length % 2 == 0 && length >= 19) {
    c.lines = "Running QOR Bootloader\nCPU Type: Brontel -  Board Type: Juvrel B\n";
  } else if (length % 2 == 0) {
    // "Unkown Board Type" is spelt as the program has always printed it:
    // scripts match the line, so it stays as it is.
    // Without "QOR" at 16 the record reads as PXN: byte 3 'B', byte 4 0x01.
    c.lines = "Running PXN Bootloader\nUnknown CPU Type -  Unkown Board Type\n";
  } else {
    c.lines = fmt::format("Running PXN Bootloader\n{} -  {}\n",
                          length >= 4 ? "CPU Type: Vessa" : "Unknown CPU Type",
                          length >= 5 ? "Board Type: KDV" : "Unkown Board Type");
  }
  return c;
}

TEST(FaultsTest, IdentificationRecordsOfEveryLength) {
  // Each run waits out the 0.8 s silence that ends the reply; eight boards
  // at a time keep the table quick.
  constexpr std::size_t MAX = 64, PARALLEL = 8;
  for (std::size_t first = 0; first <= MAX; first += PARALLEL) {
    std::vector<std::future<void>> runs;
    for (std::size_t n = first; n < first + PARALLEL && n <= MAX; ++n) {
      runs.push_back(std::async(std::launch::async, [n] {
        const IdentifyCase c = identify_case(n);
        std::string hex;
        for (std::uint8_t b : c.reply) hex += fmt::format("{:02X}", b);
        SimProcess sim({fmt::format("--info={}", hex)});
        ProgramResult run = run_uploader({"-d", sim.port(), "-m", "none", "-r"}, deadline());
        EXPECT_EQ(run.status, 0) << "length " << n;
        EXPECT_EQ(run.out, BANNER + c.lines) << "length " << n;
      }));
    }
    for (auto& r : runs) r.get();
  }
}

}  // namespace
}  // namespace qor::testing
