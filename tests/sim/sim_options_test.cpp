#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "link/hex.h"
#include "sim/board_identity.h"

namespace qor::sim {
namespace {

SimOptions parse(std::vector<std::string> args) { return parse_sim_options(args); }

TEST(SimOptionsTest, IdentityOptionsBuildTheRecord) {
  Identity expected{BootloaderKind::pxn, 0x7F, BoardKind::juvrel, 'C'};
  // Both ways of giving a value, "--cpu 7f" and "--board=juvrel", are mixed in one call. The CPU
  // is hex without a prefix, so 7f must give 0x7F. The expected record comes from
  // identification_record() too, so this checks the parsing and not the record's layout.
  EXPECT_EQ(parse({"--bootloader", "pxn", "--cpu", "7f", "--board=juvrel", "--variant", "C"})
                .board.identity,
            identification_record(expected));
  // No options at all must equal the record of a default Identity.
  EXPECT_EQ(parse({}).board.identity, identification_record({}));
}

TEST(SimOptionsTest, InfoGivesTheExactRecordEvenEmpty) {
  // An empty --info is a value, not a missing option: it must win over --cpu and leave a record of
  // no bytes.
  EXPECT_EQ(parse({"--info", "", "--cpu", "brontel"}).board.identity, Bytes{});
  EXPECT_EQ(parse({"--info", "00 01 ff"}).board.identity, (Bytes{0x00, 0x01, 0xFF}));
}

TEST(SimOptionsTest, FaultAndLineOptions) {
  SimOptions o = parse({"--ack", "00", "--clear-reply", "0000", "--write-flash-reply", "",
                        "--read-extra", "5", "--hangup-after-bytes", "7", "--pace", "--baud",
                        "9600", "--check-fail", "--sync-silent", "--link", "/tmp/x"});
  EXPECT_EQ(o.board.ack, Bytes{0x00});
  EXPECT_EQ(o.board.clear_reply, (Bytes{0x00, 0x00}));
  // Empty is a valid reply here, while an empty --ack is refused in the table below; having no
  // acknowledgement is asked for with --no-ack.
  EXPECT_EQ(o.board.write_flash_reply, Bytes{});
  EXPECT_EQ(o.board.read_extra, 5u);
  EXPECT_EQ(o.hangup_after_bytes, 7u);
  EXPECT_TRUE(o.pace && o.board.check_fail && o.board.sync_silent);
  EXPECT_EQ(o.baud, 9600);
  EXPECT_EQ(o.link, "/tmp/x");
  EXPECT_TRUE(parse({"--no-ack"}).board.ack.empty());
}

TEST(SimOptionsTest, NewFaultOptions) {
  SimOptions o = parse({"--stall-after-bytes", "0", "--stream", "--flash-write-time", "300",
                        "--corrupt-flash", "0x7fff", "--corrupt-flash=16", "--drop-memory-writes"});
  // Zero is accepted here, unlike for --hangup-after-bytes, where the table below refuses it.
  EXPECT_EQ(o.stall_after_bytes, 0u);
  EXPECT_TRUE(o.stream);
  EXPECT_EQ(o.board.flash_write_time, std::chrono::milliseconds(300));
  // A repeated option adds to the list in the order given, and the offsets may be hex or decimal.
  // 0x7fff is 32767, the last offset of the default flash; 32768 is refused below.
  EXPECT_EQ(o.board.corrupt_flash, (std::vector<std::size_t>{0x7FFF, 16}));
  EXPECT_TRUE(o.board.drop_memory_writes);
  // Without them the board is as before.
  SimOptions plain = parse({});
  EXPECT_FALSE(plain.stall_after_bytes || plain.stream || plain.board.drop_memory_writes);
  EXPECT_EQ(plain.board.flash_write_time, std::chrono::milliseconds(0));
  EXPECT_TRUE(plain.board.corrupt_flash.empty());
  // The offset is checked against the flash size, wherever --flash-size stands.
  EXPECT_EQ(parse({"--corrupt-flash", "99", "--flash-size", "100"}).board.corrupt_flash,
            std::vector<std::size_t>{99});
}

TEST(SimOptionsTest, CountedFaultsTakeNOrNColonCount) {
  struct Case {
    std::vector<std::string> args;
    CountedFault BoardConfig::*fault;
    std::uint64_t first;
    std::uint64_t count;
  };
  const std::vector<Case> good = {
      {{"--drop-ack", "2"}, &BoardConfig::drop_ack, 2, 1},
      {{"--drop-ack", "2:3"}, &BoardConfig::drop_ack, 2, 3},
      {{"--cut-read=1:1"}, &BoardConfig::cut_read, 1, 1},
      {{"--miss-info", "18446744073709551615"}, &BoardConfig::miss_info, UINT64_MAX, 1},
      {{"--miss-verdict", "5:18446744073709551615"}, &BoardConfig::miss_verdict, 5, UINT64_MAX},
  };
  for (const auto& c : good) {
    const CountedFault fault = parse(c.args).board.*c.fault;
    EXPECT_EQ(fault.first, c.first) << c.args.back();
    EXPECT_EQ(fault.count, c.count) << c.args.back();
  }
  const BoardConfig plain = parse({}).board;
  for (auto field : {&BoardConfig::drop_ack, &BoardConfig::cut_read, &BoardConfig::miss_info,
                     &BoardConfig::miss_verdict})
    EXPECT_FALSE((plain.*field).hits(1));

  for (std::string value : {"", "0", "0:1", "1:0", ":", "1:", ":2", "x", "1:2:3", "-1", "+1", " 1",
                            "1.5", "1:x", "18446744073709551616"}) {
    for (std::string option : {"--drop-ack", "--cut-read", "--miss-info", "--miss-verdict"}) {
      try {
        parse({option, value});
        ADD_FAILURE() << option << " " << value;
      } catch (const UsageError& e) {
        EXPECT_EQ(e.what(), option + " needs N or N:COUNT, numbers from 1") << value;
      }
    }
  }
  try {
    parse({"--cut-read", "1", "--cut-read", "2"});
    ADD_FAILURE() << "--cut-read twice";
  } catch (const UsageError& e) {
    EXPECT_STREQ(e.what(), "--cut-read may be given only once");
  }
}

TEST(SimOptionsTest, RunProgramStartsTheBoardInItsProgram) {
  EXPECT_FALSE(parse({}).board.start_in_program);
  EXPECT_TRUE(parse({"--run-program"}).board.start_in_program);
}

TEST(SimOptionsTest, ResetLineNamesTheWireAndHowItResets) {
  EXPECT_FALSE(parse({}).reset_line);
  const SimOptions o =
      parse({"--reset-line", "rts-inverted", "--reset-edge", "--line-bridge", "/s"});
  EXPECT_EQ(o.reset_line, ResetWire::rts_inverted);
  EXPECT_TRUE(o.reset_edge);
  EXPECT_EQ(o.line_bridge, "/s");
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
      {"--stall-after-bytes", "-1"},
      {"--stall-after-bytes", ""},
      {"--stream=1"},
      {"--flash-write-time", "600001"},
      {"--flash-write-time", "0.5"},
      {"--corrupt-flash", "32768"},  // one past the default flash
      {"--corrupt-flash", "0x"},
      {"--corrupt-flash", "x10"},
      {"--corrupt-flash", "100", "--flash-size", "100"},
      {"--drop-memory-writes=yes"},
      {"--stall"},  // long options are never abbreviated
      {"--run"},
      {"--run-prog"},
      {"--run-program=1"},
      {"--reset-line", "dsr"},
      {"--reset-line", "DTR"},
      {"--reset-line", "dtr-inv"},
      {"--reset-edge"},  // without --reset-line
      {"--reset-line", "rts", "--reset-edge=1"},
      {"--line-bridge"},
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
                           "--stall-after-bytes",
                           "--stream",
                           "--flash-write-time",
                           "--corrupt-flash",
                           "--drop-memory-writes",
                           "--run-program",
                           "--drop-ack",
                           "--cut-read",
                           "--miss-info",
                           "--miss-verdict",
                           "# stalled",
                           "# dropped ack",
                           "# cut reply",
                           "# missed info",
                           "# missed verdict",
                           "--version",
                           "SIGUSR1",
                           "SIGUSR2"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
  EXPECT_TRUE(parse({"-h"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
}

}  // namespace
}  // namespace qor::sim
