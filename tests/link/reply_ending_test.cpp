#include "link/reply_ending.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/run_error.h"
#include "link/commands.h"
#include "link/hex.h"
#include "link/qor_serial.h"
#include "support/fake_env.h"
#include "support/fake_port.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using testing::FakeEnv;
using testing::FakePort;

// A link over a fake port whose replies arrive at set times on the fake
// clock; every time below counts from the start of the exchange.
struct ReplyEndingTest : ::testing::Test {
  FakePort port;
  FakeEnv env;
  std::ostringstream text;
  Output out{text};
  Env::Clock::time_point start = env.time;

  ReplyEndingTest() { port.clock = &env.time; }
  QORSerial link(bool fast, int verbose = 0) {
    return QORSerial(port, verbose, out, env, ReplyPolicy{.fast = fast, .gap = 25ms});
  }
  void arrive(Env::Clock::duration after, std::string_view hex) { port.arrive(start + after, hex); }
  Env::Clock::duration elapsed() const { return env.time - start; }
};

TEST_F(ReplyEndingTest, FixedLengthEndsWithItsLastByte) {
  arrive(300ms, "01 02");
  arrive(310ms, "03 04");
  arrive(320ms, "05");  // one more than asked
  EXPECT_EQ(separate_hex(link(true).read_reply(4)), "01 02 03 04");
  EXPECT_EQ(elapsed(), 310ms);
  // The byte too many is still waiting, and ends the reply without --fast.
  port.reset();
  port.clock = &env.time;
  start = env.time;
  arrive(300ms, "01 02 03 04");
  arrive(320ms, "05");
  EXPECT_EQ(separate_hex(link(false).read_reply(4)), "01 02 03 04 05");
  EXPECT_EQ(elapsed(), 320ms + 800ms);
}

TEST_F(ReplyEndingTest, ShortOrMissingFixedLengthReplyWaitsTheReadTimeout) {
  arrive(100ms, "01 02");
  EXPECT_EQ(separate_hex(link(true).read_reply(4)), "01 02");
  EXPECT_EQ(elapsed(), 100ms + 800ms);
  start = env.time;
  EXPECT_EQ(link(true).read_reply(1), Bytes{});
  EXPECT_EQ(elapsed(), 800ms);
}

// An identification sent in two bursts: one reply while the pause between
// them is no longer than the gap, two once it is longer.
TEST_F(ReplyEndingTest, GapEndsAReplyOnlyAfterAPauseLongerThanTheGap) {
  const struct {
    Env::Clock::duration pause;
    std::string reply;
    Env::Clock::duration ends;
  } cases[] = {
      {1ms, "4B 44 56 41 02 00 00 00 00 00", 50ms + 1ms + 25ms},
      {25ms, "4B 44 56 41 02 00 00 00 00 00", 50ms + 25ms + 25ms},
      {26ms, "4B 44 56 41 02", 50ms + 25ms},
      {200ms, "4B 44 56 41 02", 50ms + 25ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pause.count()));
    port.reset();
    port.clock = &env.time;
    start = env.time;
    arrive(50ms, "4B 44 56 41 02");
    arrive(50ms + c.pause, "00 00 00 00 00");
    EXPECT_EQ(separate_hex(link(true).read_serial()), c.reply);
    EXPECT_EQ(elapsed(), c.ends);
  }
}

// At 9600 baud the bytes of one burst come a byte's time (1.04 ms) apart:
// a gap of 1 ms, which the command line accepts, would end the
// identification after its first byte, and the rest would be taken for the
// next reply. The link raises the gap to three bytes' time (4 ms).
TEST_F(ReplyEndingTest, GapIsNeverShorterThanThreeBytesTakeOnTheLine) {
  ASSERT_EQ(port.settings().baudrate, 9600);
  const Bytes burst{0x4B, 0x44, 0x56, 0x41, 0x02, 0x00, 0x51, 0x4F, 0x52, 0x00};
  const auto byte_time = 1042us;
  for (std::size_t i = 0; i < burst.size(); ++i)
    arrive(50ms + static_cast<int>(i) * byte_time, hex_byte(burst[i]));
  QORSerial l(port, 0, out, env, ReplyPolicy{.fast = true, .gap = 1ms});
  EXPECT_EQ(separate_hex(l.read_serial()), separate_hex(burst));
  const auto last = 50ms + 9 * byte_time;
  EXPECT_GE(elapsed(), last + 4ms);
  EXPECT_LE(elapsed(), last + 5ms);
}

TEST(ReplyGapForLine, IsTheWantedGapOrThreeBytesOfLineTimeIfLonger) {
  const auto line = [](long baudrate, char parity = 'N', int stopbits = 1) {
    LineSettings settings;
    settings.baudrate = baudrate;
    settings.parity = parity;
    settings.stopbits = stopbits;
    return settings;
  };
  const struct {
    std::chrono::milliseconds wanted;
    LineSettings line;
    std::chrono::milliseconds used;
  } cases[] = {
      {1ms, line(115200), 1ms},      // 0.26 ms
      {1ms, line(9600), 4ms},        // 3.13 ms
      {3ms, line(9600), 4ms},
      {4ms, line(9600), 4ms},
      {5ms, line(9600), 5ms},
      {1ms, line(9600, 'E', 2), 4ms},  // 12 bits a byte: 3.75 ms
      {1ms, line(8000, 'E', 2), 5ms},  // 4.5 ms
      {25ms, line(1200), 25ms},      // exactly 25 ms
      {25ms, line(600), 50ms},
      {25ms, line(300), 100ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line.baudrate));
    EXPECT_EQ(reply_gap_for_line(c.wanted, c.line), c.used);
  }
}

TEST_F(ReplyEndingTest, NothingWithinTheReadTimeoutIsAnEmptyReply) {
  arrive(900ms, "00");
  EXPECT_EQ(link(true).read_serial(), Bytes{});
  EXPECT_EQ(elapsed(), 800ms);
}

// The flash write's verdict is waited for from the end of the image on, for
// the board's 2 s and the read timeout, and taken the moment it comes.
TEST_F(ReplyEndingTest, VerdictIsTakenWhenItComesWithinTheBoardTimeAndTheReadTimeout) {
  const struct {
    Env::Clock::duration comes;
    std::string reply;
    Env::Clock::duration ends;
  } cases[] = {
      {1ms, "00", 1ms},       {300ms, "00", 300ms}, {2500ms, "00", 2500ms},
      {2800ms, "00", 2800ms}, {2801ms, "", 2800ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.comes.count()));
    port.reset();
    port.clock = &env.time;
    start = env.time;
    arrive(c.comes, "00");
    EXPECT_EQ(separate_hex(link(true).read_reply_after(1, 2000ms)), c.reply);
    EXPECT_EQ(elapsed(), c.ends);
  }
}

TEST_F(ReplyEndingTest, WithoutFastTheVerdictIsReadAfterTheWholeBoardTime) {
  arrive(300ms, "00");
  EXPECT_EQ(separate_hex(link(false).read_reply_after(1, 2000ms)), "00");
  EXPECT_EQ(elapsed(), 2000ms + 800ms);
}

// Bytes a board sent beyond a fixed-length reply are dropped before the next
// preamble, so the acknowledgement is the board's answer to it.
TEST_F(ReplyEndingTest, StrayBytesAreDiscardedBeforeThePreamble) {
  arrive(0ms, "AA BB");
  arrive(1ms, "CC");
  auto l = link(true, 1);
  l.write_bin_command(QOR_CLEAR_FLASH_COMMAND);
  EXPECT_EQ(port.write_tokens(), (std::vector<std::string>{"55", "AA", "09"}));
  EXPECT_EQ(text.str(), "Discarded 2 stray bytes waiting before the preamble\n");
}

TEST_F(ReplyEndingTest, DiscardingIsSilentWithoutVerboseAndAbsentWithoutFast) {
  arrive(0ms, "AA");
  arrive(1ms, "CC");
  link(true).write_bin_command(QOR_CLEAR_FLASH_COMMAND);
  EXPECT_EQ(port.write_tokens(), (std::vector<std::string>{"55", "AA", "09"}));
  EXPECT_EQ(text.str(), "");
  // Without --fast the stray byte is taken for the acknowledgement.
  port.reset();
  port.clock = &env.time;
  start = env.time;
  arrive(0ms, "AA");
  arrive(1ms, "CC");
  EXPECT_THROW(link(false, 1).write_bin_command(QOR_CLEAR_FLASH_COMMAND), RunError);
}

TEST_F(ReplyEndingTest, PortErrorKeepsWhatCameBefore) {
  arrive(10ms, "01 02");
  port.fail_read("read failed: Input/output error");
  EXPECT_EQ(separate_hex(link(true).read_reply(4)), "01 02");
  EXPECT_EQ(text.str(),
            "Error reading from serial port /dev/fake0, read failed: Input/output error\n");
}

}  // namespace
}  // namespace qor
