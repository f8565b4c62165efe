#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include "link/hex.h"
#include "sim/board_identity.h"

namespace qor::sim {
namespace {

SimOptions parse(std::vector<std::string> args) { return parse_sim_options(args); }

TEST(SimOptionsTest, IdentityOptionsBuildTheRecord) {
  Identity expected{BootloaderKind::pxn, 0x7F, BoardKind::juvrel, 'C'};
  EXPECT_EQ(parse({"--bootloader", "pxn", "--cpu", "7f", "--board=juvrel", "--variant", "C"})
                .board.identity,
            identification_record(expected));
  EXPECT_EQ(parse({}).board.identity, identification_record({}));
}

TEST(SimOptionsTest, InfoGivesTheExactRecordEvenEmpty) {
  EXPECT_EQ(parse({"--info", "", "--cpu", "brontel"}).board.identity, Bytes{});
  EXPECT_EQ(parse({"--info", "00 01 ff"}).board.identity, (Bytes{0x00, 0x01, 0xFF}));
}

TEST(SimOptionsTest, FaultAndLineOptions) {
  SimOptions o = parse({"--ack", "00", "--clear-reply", "0000", "--write-flash-reply", "",
                        "--read-extra", "5", "--hangup-after-bytes", "7", "--pace", "--baud",
                        "9600", "--check-fail", "--sync-silent", "--link", "/tmp/x"});
  EXPECT_EQ(o.board.ack, Bytes{0x00});
  EXPECT_EQ(o.board.clear_reply, (Bytes{0x00, 0x00}));
  EXPECT_EQ(o.board.write_flash_reply, Bytes{});
  EXPECT_EQ(o.board.read_extra, 5u);
  EXPECT_EQ(o.hangup_after_bytes, 7u);
  EXPECT_TRUE(o.pace && o.board.check_fail && o.board.sync_silent);
  EXPECT_EQ(o.baud, 9600);
  EXPECT_EQ(o.link, "/tmp/x");
  EXPECT_TRUE(parse({"--no-ack"}).board.ack.empty());
}

TEST(SimOptionsTest, RefusesWhatItCannotUse) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"--ack"},
      {"--ack", ""},
      {"--ack", "ABC"},
      {"--cpu", "0102"},
      {"--variant", "AB"},
      {"--board", "x"},
      {"--baud", "0"},
      {"--read-extra", "-1"},
      {"--pace=1"},
      {"--hangup-after-bytes", "0"},
      {"--info", "zz"},
  };
  for (const auto& args : bad) EXPECT_THROW(parse(args), UsageError) << args[0];
}

TEST(SimOptionsTest, HelpNamesEveryOption) {
  const std::string help = sim_help();
  for (const char* name : {"--link",
                           "--log",
                           "--baud",
                           "--pace",
                           "--bootloader",
                           "--cpu",
                           "--board",
                           "--variant",
                           "--info",
                           "--flash-size",
                           "--ack",
                           "--no-ack",
                           "--silent",
                           "--sync-silent",
                           "--clear-reply",
                           "--check-fail",
                           "--write-flash-reply",
                           "--read-extra",
                           "--hangup-after-bytes",
                           "--reset-on-preamble",
                           "--version",
                           "SIGUSR1",
                           "SIGUSR2"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
  EXPECT_TRUE(parse({"-h"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
}

}  // namespace
}  // namespace qor::sim
