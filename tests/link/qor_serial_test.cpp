#include "link/qor_serial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "base/run_error.h"
#include "link/commands.h"
#include "link/hex.h"
#include "support/fake_port.h"

namespace qor {
namespace {

using testing::FakePort;

struct LinkFixture : ::testing::Test {
  FakePort port;
  std::ostringstream text;
  Output out{text};
  QORSerial link(int verbose = 0) { return QORSerial(port, verbose, out, system_env()); }
};

using LinkTest = LinkFixture;

TEST_F(LinkTest, AcknowledgedCommandThenReply) {
  port.reply_hex("CC");
  port.reply_hex("00");
  auto l = link();
  l.write_bin_command("00");
  Bytes reply = l.read_serial();
  EXPECT_EQ(separate_hex(reply), "00");
  EXPECT_EQ(port.write_tokens(), (std::vector<std::string>{"55", "AA", "00"}));
  EXPECT_EQ(text.str(), "");
}

// The exception carries the message, the exit status and the stream to print on, so text is still
// empty here. Code 04 is held back because the preamble was not accepted.
TEST_F(LinkTest, WrongAcknowledgementEndsRun) {
  port.reply_hex("00");
  auto l = link();
  try {
    l.write_bin_command("04");
    FAIL() << "no RunError";
  } catch (const RunError& e) {
    EXPECT_EQ(e.status(), 1);
    EXPECT_EQ(e.stream(), MessageStream::output);
    EXPECT_STREQ(e.what(), "Error initializing write response. Expected 0xcc but got 0x0");
  }
  EXPECT_EQ(text.str(), "");
  EXPECT_EQ(port.write_tokens(), (std::vector<std::string>{"55", "AA"}));
}

TEST_F(LinkTest, WrongAcknowledgementShowsValueWithoutLeadingZeros) {
  port.reply_hex("7F");
  try {
    link().write_bin_command("04");
    FAIL() << "no RunError";
  } catch (const RunError& e) {
    EXPECT_STREQ(e.what(), "Error initializing write response. Expected 0xcc but got 0x7f");
  }
}

// A verdict that was waited for in vain and comes before the next
// acknowledgement is that verdict; once a preamble has been acknowledged,
// nothing is due any more and a wrong acknowledgement ends the run again.
TEST_F(LinkTest, LateReplyBeforeTheAcknowledgementIsNotTakenForIt) {
  auto l = link(1);
  EXPECT_TRUE(l.read_reply_after(1, std::chrono::milliseconds(0)).empty());
  port.reply_hex("00");
  port.reply_hex("CC");
  l.write_bin_command("00");
  EXPECT_EQ(port.write_tokens(), (std::vector<std::string>{"55", "AA", "00"}));
  EXPECT_EQ(text.str(), "Took 0x0 for the late reply to the command before\n");
  port.reply_hex("00");
  EXPECT_THROW(l.write_bin_command("00"), RunError);
}

// Under --strict a byte after the acknowledgement, where nothing is due,
// ends the step before the code goes out.
TEST_F(LinkTest, StrictRefusesAByteAfterTheAcknowledgement) {
  port.reply_hex("CC CC");
  auto l = link();
  l.set_strict(true);
  EXPECT_THROW(l.write_bin_command("04"), RunError);
  EXPECT_EQ(port.write_tokens(), (std::vector<std::string>{"55", "AA"}));
  EXPECT_EQ(text.str(),
            "Error reading from serial port /dev/fake0, 1 byte more than the acknowledgement "
            "arrived\n");
}

TEST_F(LinkTest, SilentBoardSendsNoCode) {
  auto l = link();
  l.write_bin_command("04");
  EXPECT_EQ(port.write_tokens(), (std::vector<std::string>{"55", "AA"}));
  EXPECT_EQ(text.str(),
            "Error reading from serial port /dev/fake0, no acknowledgement byte arrived within "
            "the read timeout\n");
  EXPECT_TRUE(l.read_serial().empty());
}

// Only the block's code 03 is held back; address and length still follow. Both go low byte first:
// 34 12 01 is 0x011234 and 20 00 is 32.
TEST_F(LinkTest, BlockGoesOnAfterUnansweredPreamble) {
  std::vector<std::string> address{"34", "12", "01"}, length{"20", "00"};
  link().write_bin_block("03", address, length);
  EXPECT_EQ(port.write_tokens(), (std::vector<std::string>{"55", "AA", "34", "12", "01", "20", "00"}));
}

// A token is echoed with one space behind it and a second one pending. The next output writes the
// pending space first, which gives "55  AA " with one still owed after AA.
TEST_F(LinkTest, EchoAtVerbosityTwoLeavesSpacePending) {
  auto l = link(2);
  l.write_serial("55");
  l.write_serial("AA");
  EXPECT_EQ(text.str(), "55  AA ");
  EXPECT_TRUE(out.space_pending());
  out.line("Running QOR Bootloader");
  EXPECT_EQ(text.str(), "55  AA  Running QOR Bootloader\n");
}

// An odd digit count, non-hex letters and a half-valid pair are each refused whole: no byte goes
// out and, even at verbosity 2, no echo appears.
TEST_F(LinkTest, BadTokensAreReportedAndNotSent) {
  for (std::string token : {"5", "zz", "0x"}) {
    text.str("");
    link(2).write_serial(token);
    EXPECT_EQ(text.str(), "Error writing to serial port /dev/fake0\n") << token;
  }
  EXPECT_TRUE(port.writes.empty());
}

TEST_F(LinkTest, EmptyTokenWritesNothingAndEchoesASpace) {
  link(2).write_serial("");
  EXPECT_TRUE(port.writes.empty());
  EXPECT_EQ(text.str(), " ");
}

TEST_F(LinkTest, MultiByteTokenIsOneWrite) {
  link().write_serial("55aa04");
  ASSERT_EQ(port.writes.size(), 1u);
  EXPECT_EQ(port.writes_hex(), "55 AA 04");
}

TEST_F(LinkTest, FailedWriteIsReported) {
  port.fail_writes("Input/output error");
  link(2).write_serial("55");
  EXPECT_EQ(text.str(), "Error writing to serial port /dev/fake0\n");
}

// The silence after 03 is a read that brings nothing, and that ends the reply, so 04 stays out of
// it.
TEST_F(LinkTest, ReplyCollectsChunksUntilSilence) {
  port.reply_hex("01 02");
  port.reply_hex("03");
  port.silence();
  port.reply_hex("04");
  EXPECT_EQ(separate_hex(link().read_serial()), "01 02 03");
}

TEST_F(LinkTest, ReadErrorKeepsWhatArrived) {
  port.reply_hex("01");
  port.fail_read("Input/output error");
  EXPECT_EQ(separate_hex(link().read_serial()), "01");
  EXPECT_EQ(text.str(), "Error reading from serial port /dev/fake0, Input/output error\n");
}

TEST(SeparateHex, UpperCasePairsWithSingleSpaces) {
  EXPECT_EQ(separate_hex(Bytes{0x00, 0x1A, 0xFF}), "00 1A FF");
  EXPECT_EQ(separate_hex(Bytes{}), "");
}

// A following line() turns the pending space into a real one, added to the item's own, so two
// stand before "Board". With nothing following, finish() ends the line instead.
TEST(OutputRule, PendingSpaceBecomesLineEndAtFinish) {
  std::ostringstream s;
  Output o(s);
  o.item("CPU Type: Vessa - ");
  o.line("Board Type: KDV");
  o.item("x ");
  o.finish();
  EXPECT_EQ(s.str(), "CPU Type: Vessa -  Board Type: KDV\nx \n");
}

}  // namespace
}  // namespace qor
