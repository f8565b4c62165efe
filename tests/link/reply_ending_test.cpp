#include "link/reply_ending.h"

#include <gtest/gtest.h>

#include <sstream>

#include "link/commands.h"
#include "link/hex.h"
#include "link/qor_serial.h"
#include "link/run_error.h"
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
