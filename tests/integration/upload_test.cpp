// Uploads end to end: qor-uploader writes a Z-bin file to the simulated board
// over a pseudo-terminal, then a second run reads the memory or flash back
// with -m read and the dump is compared with the file.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "link/hex.h"
#include "support/board_run.h"
#include "support/dumped_bytes.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct UploadTest : ::testing::Test {
  SimProcess sim;

  ProgramResult uploader(std::vector<std::string> args) {
    return run_on_board(sim, std::move(args));
  }
  Bytes read_memory(std::uint32_t address, std::size_t length) {
    ProgramResult run = uploader(
        {"-m", "read", "-a", fmt::format("{:06X}", address), "-l", std::to_string(length)});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return dumped_bytes(run.out);
  }
  Bytes read_flash(std::size_t length) {
    ProgramResult run = uploader({"-m", "read", "-k", "-l", std::to_string(length)});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return dumped_bytes(run.out);
  }
};

TEST_F(UploadTest, MemoryUploadLandsRecordByRecord) {
  const Bytes first = counting(300, 7), second = counting(5000, 1), third = filled(16, 0xA5);
  ZbinFile file(stream({record(0x001000, first), record(0x02F000, second), record(0x001100, third),
                        record(0, {}), record(0x003000, {0xEE})}));
  ProgramResult run = uploader({"-m", "write", file.path()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("Writing contents of " + file.path() +
                                 " to memory...\n"
                                 "Writing 0x012C (300) bytes to address 0x001000\n"
                                 "Writing 0x1388 (5000) bytes to address 0x02F000\n"
                                 "Writing 0x0010 (16) bytes to address 0x001100\n"));
  EXPECT_EQ(run.err, "");

  // The third record overwrote part of the first; nothing after the end
  // record was sent.
  Bytes expected = first;
  std::copy(third.begin(), third.end(), expected.begin() + 0x100);
  EXPECT_EQ(read_memory(0x001000, first.size()), expected);
  EXPECT_EQ(read_memory(0x02F000, second.size()), second);
  EXPECT_EQ(read_memory(0x003000, 1), Bytes{0x00});
}

TEST_F(UploadTest, FlashUploadWritesTheAssembledImage) {
  const Bytes code = counting(4000, 3), table = filled(100, 0x42), patch = {0xDE, 0xAD};
  ZbinFile file(stream({record(0x8000, code), record(0x9000, table), record(0x8010, patch),
                        record(0x8000 + 0x1100, {})}));
  ProgramResult run = uploader({"-m", "write", "-k", file.path()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("Clearing flash...\n\nCleared Successfully\n"
                                 "Writing contents of " +
                                 file.path() +
                                 " to flash...\n"
                                 "Written Successfully\n"));

  // The image ends where the last record (zero-length, at 0x9100) is: 0x1100
  // bytes, with the gap between the records zero and the patch over the code.
  Bytes expected(0x1100, 0x00);
  std::copy(code.begin(), code.end(), expected.begin());
  std::copy(table.begin(), table.end(), expected.begin() + 0x1000);
  std::copy(patch.begin(), patch.end(), expected.begin() + 0x10);
  // Past the image the flash is still erased.
  EXPECT_EQ(read_flash(expected.size() + 2), stream({expected, Bytes{0xFF, 0xFF}}));
}

TEST_F(UploadTest, MemoryUploadWithExecuteStartsTheProgram) {
  ZbinFile file(stream({record(0x001000, counting(64)), record(0, {})}));
  ProgramResult run = uploader({"-m", "write", "-x", file.path()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("\nExecuting program at address 0x001000 in memory\n"));
  EXPECT_THAT(sim.commands(), ::testing::Contains("06 001000"));
}

TEST_F(UploadTest, BrokenFileIsRefusedBeforeAnythingIsSent) {
  struct Case {
    std::vector<std::string> mode;
    Bytes records;
    std::string message;
  };
  const Case cases[] = {
      {{"-m", "write"},
       stream({record(0x1000, {1, 2}), record(0x1002, {3}, 9)}),
       "ends inside the record at byte offset 9 (0x9): it announces 9 data bytes, the file holds "
       "1"},
      {{"-m", "write", "-k"},
       stream({record(0x8000, {1, 2}), record(0x8000 + 29999, {3, 4})}),
       "the record at byte offset 9 (0x9), 2 bytes at address 0x00F52F, reaches outside the flash "
       "image 0x8000 to 0xF52F"},
  };
  for (const Case& c : cases) {
    ZbinFile file(c.records);
    std::vector<std::string> args = c.mode;
    args.push_back(file.path());
    ProgramResult run = uploader(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("Error: File " + file.path()));
    EXPECT_THAT(run.out, HasSubstr(c.message));
    EXPECT_THAT(run.out, Not(HasSubstr("Running QOR Bootloader")));
  }
  // Not even the identification went out.
  EXPECT_EQ(sim.commands(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qor::testing
