// --verify and -o end to end: qor-uploader against the simulated board,
// with boards that store the wrong bytes, or hang up halfway.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program/zbin_writer.h"
#include "support/board_run.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

Bytes bytes_of(const fs::path& file) {
  std::string text = read_whole(file);
  return Bytes(text.begin(), text.end());
}

// A scratch directory for the saved files, removed at the end.
struct Scratch {
  fs::path dir = fs::temp_directory_path() /
                 fmt::format("qor-output-{}-{}", ::getpid(),
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Scratch() {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

// A program with a gap, overlapping records and a record in another bank.
const Bytes FIRST = counting(300, 7), SECOND = filled(5000, 0x3C), PATCH = filled(16, 0xA5);
Bytes memory_program() {
  return stream(
      {record(0x001000, FIRST), record(0x02F000, SECOND), record(0x001100, PATCH), record(0, {})});
}
Bytes flash_program() {
  return stream(
      {record(0x8000, counting(4000, 3)), record(0x9000, filled(100, 0x42)), record(0, {})});
}

TEST(VerifyEndToEnd, MemoryWriteVerifiedBeforeTheProgramStarts) {
  SimProcess sim;
  ZbinFile file(memory_program());
  ProgramResult run = run_on_board(sim, {"-m", "write", "--verify", "-x", file.path()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // 300 + 5000 bytes: the patch lies inside the first record.
  EXPECT_THAT(run.out, HasSubstr("Writing 0x0010 (16) bytes to address 0x001100\n"
                                 "Verified 5300 bytes\n"
                                 "\nExecuting program at address 0x001000 in memory\n"));
  EXPECT_EQ(run.err, "");
  // One read for each run of written memory (bytes as on the wire: address
  // low, high, bank; length low, high), then the start.
  const std::vector<std::string> commands = sim.commands();
  const std::vector<std::string> tail(commands.end() - 3, commands.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"03 001000 2C01", "03 00F002 8813", "06 001000"}));
}

TEST(VerifyEndToEnd, FlashWriteVerified) {
  SimProcess sim;
  ZbinFile file(flash_program());
  ProgramResult run = run_on_board(sim, {"-m", "write", "-k", "--verify", file.path()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("Written Successfully\nVerified 4196 bytes\n"));
}

TEST(VerifyEndToEnd, CorruptedFlashByteIsCaughtAndNothingStarts) {
  SimProcess sim({"--corrupt-flash", "0x123"});
  ZbinFile file(flash_program());
  ProgramResult run = run_on_board(sim, {"-m", "write", "-k", "--verify", "-x", file.path()});
  EXPECT_EQ(run.status, 1);
  // Offset 0x123 held 0x26 (3 + 0x123, wrapped); the board stored its complement.
  EXPECT_THAT(run.out, HasSubstr("Written Successfully\n"
                                 "Error: Verify failed at address 008123: wrote 26, read D9\n"
                                 "Error: 1 of 4196 bytes differ\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("Executing")));
  EXPECT_THAT(sim.commands(), Not(Contains("0B")));
}

TEST(VerifyEndToEnd, DroppedMemoryWritesAreCaught) {
  SimProcess sim({"--drop-memory-writes"});
  ZbinFile file(memory_program());
  ProgramResult run = run_on_board(sim, {"-m", "write", "--verify", "-x", file.path()});
  EXPECT_EQ(run.status, 1);
  // The board's memory is still zero; FIRST has a single zero byte (7 + 249).
  EXPECT_THAT(run.out, HasSubstr("Error: Verify failed at address 001000: wrote 07, read 00\n"
                                 "Error: 5299 of 5300 bytes differ\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("Executing")));
  EXPECT_THAT(sim.commands(), Not(Contains("06 001000")));
}

TEST(VerifyEndToEnd, BoardThatHangsUpDuringTheReadBackFails) {
  // Identification (3 bytes), the write (8 + 3 bytes), then the preamble of
  // the read-back: the board goes away before it answers, which ends the run
  // with the port named (a board that only falls silent gets the verify's own
  // "read nothing" lines, as the unit tests show).
  SimProcess sim({"--hangup-after-bytes", "16"});
  ZbinFile file(stream({record(0x001000, {1, 2, 3}), record(0, {})}));
  ProgramResult run = run_on_board(sim, {"-m", "write", "--verify", file.path()}, "# hangup");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr("Error: serial port " + sim.port() + " is gone ("));
  EXPECT_THAT(run.out, Not(HasSubstr("Verified")));
}

TEST(OutputEndToEnd, SavedFlashClonesOntoAFreshBoard) {
  Scratch scratch;
  const std::string saved = scratch.path("board.bin"), again = scratch.path("again.raw");
  {
    SimProcess sim;
    ZbinFile file(flash_program());
    ASSERT_EQ(run_on_board(sim, {"-m", "write", "-k", file.path()}).status, 0);
    ProgramResult run = run_on_board(sim, {"-m", "read", "-k", "-l", "30000", "-o", saved});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("Reading from flash... \nStarting at address 0x0000\n"
                                   "Saved 30000 bytes to " +
                                   saved + "\n"));
    EXPECT_THAT(run.out, Not(HasSubstr(":\t")));  // no dump
  }
  SimProcess fresh;
  ProgramResult write = run_on_board(fresh, {"-m", "write", "-k", "--verify", saved});
  ASSERT_EQ(write.status, 0) << write.out << write.err;
  EXPECT_THAT(write.out, HasSubstr("Verified 30000 bytes\n"));
  ProgramResult read = run_on_board(fresh, {"-m", "read", "-k", "-l", "30000", "-o", again});
  ASSERT_EQ(read.status, 0) << read.out << read.err;
  const Bytes saved_file = bytes_of(saved);
  EXPECT_EQ(saved_file, zbin_file_bytes(0x8000, bytes_of(again)));
  EXPECT_EQ(scratch.names().size(), 2u);  // no temporary files left
}

TEST(OutputEndToEnd, MemoryReadSavedAtItsAddress) {
  Scratch scratch;
  SimProcess sim;
  ZbinFile file(memory_program());
  ASSERT_EQ(run_on_board(sim, {"-m", "write", file.path()}).status, 0);
  const std::string saved = scratch.path("mem.bin");
  ProgramResult run =
      run_on_board(sim, {"-m", "read", "-a", "02F000", "-l", "5000", "--output", saved});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("Reading from memory...\nSaved 5000 bytes to " + saved + "\n"));
  EXPECT_EQ(bytes_of(saved), zbin_file_bytes(0x02F000, SECOND));
}

TEST(OutputEndToEnd, ShortReadSavesNothingAndKeepsTheOldFile) {
  Scratch scratch;
  const std::string saved = scratch.path("board.bin");
  std::ofstream(saved) << "the backup from yesterday";
  // Identification (3 bytes), then the whole read command (8): the board
  // hangs up instead of answering, which ends the run with the port named.
  SimProcess sim({"--hangup-after-bytes", "11"});
  ProgramResult run =
      run_on_board(sim, {"-m", "read", "-a", "001000", "-l", "100", "-o", saved}, "# hangup");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr("Error: serial port " + sim.port() + " is gone ("));
  EXPECT_THAT(run.out, Not(HasSubstr("Saved")));
  EXPECT_EQ(read_whole(saved), "the backup from yesterday");
  EXPECT_EQ(scratch.names(), std::vector<std::string>{"board.bin"});
}

TEST(OutputEndToEnd, FileThatCannotBeCreatedIsRefusedBeforeThePortOpens) {
  Scratch scratch;
  SimProcess sim;
  const std::string bad = scratch.path("missing/board.bin");
  ProgramResult run =
      run_uploader({"-d", sim.port(), "-r", "-m", "read", "-k", "-l", "16", "-o", bad});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr("Error: Cannot create " + bad + ": No such file or directory\n"));
  EXPECT_THAT(sim.log_lines(), Not(Contains("# opened")));
}

TEST(OutputEndToEnd, NewOptionsOnlyWithTheirMode) {
  SimProcess sim;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string text;
  };
  const Case cases[] = {
      {{"-m", "read", "-k", "-l", "16", "--verify"},
       2,
       "qor-uploader: error: --verify reads back a write: it needs mode write (-m write)\n"},
      {{"-m", "clear", "-o", "x.bin"},
       2,
       "qor-uploader: error: -o/--output saves a read: it needs mode read (-m read)\n"},
      {{"--attach", "--verify"},
       2,
       "qor-uploader: error: --verify reads back a write: it needs mode write (-m write)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-d", sim.port(), "-r"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramResult run = run_uploader(args);
    EXPECT_EQ(run.status, c.status) << c.args.back();
    EXPECT_THAT(run.err, HasSubstr(c.text)) << c.args.back();
    EXPECT_THAT(run.err, HasSubstr("usage: qor-uploader")) << c.args.back();
  }
  EXPECT_THAT(sim.log_lines(), Not(Contains("# opened")));
}

}  // namespace
}  // namespace qor::testing
