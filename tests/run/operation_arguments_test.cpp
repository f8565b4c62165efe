/*
 * Checks the longest length each operation takes, and which kind of program use follows from the
 * mode and the flash flag. The length cases run as one parameterised test, each row naming the
 * exact error text or none. A second test covers the program use, where only a write depends on
 * the flash flag.
 */
#include "run/operation_arguments.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

struct ArgumentCase {
  std::string mode;
  bool flash;
  long length;
  // Empty when the length must be accepted.
  std::optional<std::string> error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArgumentCase. A failing row then reads like a command line, for example "read -k -l 65536".
void PrintTo(const ArgumentCase& c, std::ostream* os) {
  *os << c.mode << (c.flash ? " -k" : "") << " -l " << c.length;
}

const std::string MEMORY_READ =
    "Error: Invalid length. A memory read takes at most 65535 (0xFFFF) bytes";
const std::string FLASH_READ =
    "Error: Invalid length. A flash read takes at most 16777215 (0xFFFFFF) bytes";
const std::string FLASH_CHECK =
    "Error: Invalid length. A flash check covers at most 16777215 (0xFFFFFF) bytes";

class OperationArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(OperationArguments, RefusesLengthsBeyondTheirField) {
  Options options;
  options.mode = parse_mode(GetParam().mode);
  options.flash = GetParam().flash;
  options.length = GetParam().length;
  EXPECT_EQ(operation_argument_error(options), GetParam().error);
}

// The rows sit on both sides of each limit. A memory read takes 0xFFFF and refuses 0x10000, the
// same 0x10000 passes with flash on, and flash refuses 0x1000000. "Read" with a capital is not the
// read mode, so its length is not judged.
INSTANTIATE_TEST_SUITE_P(
    Lengths, OperationArguments,
    ::testing::Values(ArgumentCase{"read", false, 0xFFFF, std::nullopt},
                      ArgumentCase{"read", false, 0x10000, MEMORY_READ},
                      ArgumentCase{"read", true, 0x10000, std::nullopt},
                      ArgumentCase{"read", true, 0xFFFFFF, std::nullopt},
                      ArgumentCase{"read", true, 0x1000000, FLASH_READ},
                      ArgumentCase{"check", false, 0xFFFFFF, std::nullopt},
                      ArgumentCase{"check", true, 0x1000000, FLASH_CHECK},
                      // Missing and negative lengths are the operations' own errors.
                      ArgumentCase{"read", false, 0, std::nullopt},
                      ArgumentCase{"check", false, -1, std::nullopt},
                      // Modes that do not use -l leave it alone.
                      ArgumentCase{"clear", false, 0x1000000, std::nullopt},
                      ArgumentCase{"write", true, 0x1000000, std::nullopt},
                      ArgumentCase{"Read", false, 0x10000, std::nullopt}));

TEST(ProgramUseTest, OnlyModeWriteSendsRecords) {
  // Sets only the mode and the flash flag, so the result can depend on nothing but these two and
  // the defaults.
  auto use = [](std::string_view mode, bool flash) {
    Options options;
    options.mode = parse_mode(mode);
    options.flash = flash;
    return program_use(options);
  };
  EXPECT_EQ(use("write", false), ProgramUse::memory_write);
  EXPECT_EQ(use("write", true), ProgramUse::flash_write);
  EXPECT_EQ(use("read", true), ProgramUse::any);
  EXPECT_EQ(use("raw", false), ProgramUse::any);
  // Mode names are matched with their case, so this is not a write.
  EXPECT_EQ(use("Write", false), ProgramUse::any);
}

}  // namespace
}  // namespace qor
