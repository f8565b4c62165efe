/*
 * Checks how parse_arguments matches long option names: in full, by abbreviation, ambiguously or
 * not at all. The rows write into the fixture's fields, which the tests then read.
 */
#include "cmdline/option_table.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// A table with a row recognised only in full, beside one it shares a prefix with.
class OptionTable : public ::testing::Test {
 protected:
  std::vector<OptionSpec> table() {
    return {
        {.kind = OptionKind::Counter,
         .short_name = 'v',
         .long_name = "verbose",
         .apply = [this](auto) { ++verbose; }},
        {.long_name = "version", .exact_only = true, .apply = [this](auto) { version = true; }},
        {.long_name = "raw", .apply = [this](auto) { raw = true; }},
        {.long_name = "raw-mode", .apply = [this](auto) { raw_mode = true; }},
    };
  }
  // The table is built anew for each call, but the fields keep their values, so counts add up
  // within one test.
  bool parse(std::vector<std::string> args) {
    auto rows = table();
    return parse_arguments(rows, args);
  }
  int verbose = 0;
  bool version = false, raw = false, raw_mode = false;
};

TEST_F(OptionTable, ExactOnlyRowLeavesAbbreviationsAlone) {
  // "--ver" and "--v" also begin "version", but that row takes no abbreviations, so all three
  // count as verbose.
  parse({"--ver", "--verb", "--v"});
  EXPECT_EQ(verbose, 3);
  EXPECT_FALSE(version);
  parse({"--version"});
  EXPECT_TRUE(version);
  EXPECT_EQ(verbose, 3);
  // Only "version" begins this way, and it must be written in full.
  EXPECT_THROW(parse({"--versi"}), UsageError);
}

TEST_F(OptionTable, ExactNameWinsOverLongerNames) {
  parse({"--raw"});
  EXPECT_TRUE(raw);
  EXPECT_FALSE(raw_mode);
  // The trailing dash rules out "raw" and leaves one match.
  parse({"--raw-"});
  EXPECT_TRUE(raw_mode);
  try {
    parse({"--ra"});
    FAIL() << "no error";
  } catch (const UsageError& e) {
    EXPECT_STREQ(e.what(), "ambiguous option: --ra could match --raw, --raw-mode");
  }
}

TEST_F(OptionTable, NoPositionalRowRefusesPlainArguments) {
  EXPECT_THROW(parse({"file"}), UsageError);
}

}  // namespace
}  // namespace qor
