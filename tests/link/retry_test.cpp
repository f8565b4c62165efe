// The recovery before a retry on its own, over a fake port on a fake clock:
// when the reset pulse is sent, and how long the line is left to fall
// silent before the board is synchronised again.
#include "link/retry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_env.h"
#include "support/fake_port.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using testing::FakeEnv;
using testing::FakePort;

struct RecoverTest : ::testing::Test {
  FakePort port;
  FakeEnv env;
  std::ostringstream text;
  Output out{text};

  RecoverTest() { port.clock = &env.time; }
  QORSerial link(bool may_reset) {
    QORSerial made(port, 0, out, env, ReplyPolicy{});
    made.set_retries(3, may_reset);
    return made;
  }
};

TEST_F(RecoverTest, TheResetPulseComesFromTheThirdTryOnUnlessTheBoardIsLeftAlone) {
  struct Case {
    int next;
    bool may_reset, pulsed;
  };
  for (const Case& c : {Case{2, true, false}, Case{3, true, true}, Case{4, true, true},
                        Case{3, false, false}}) {
    SCOPED_TRACE(c.next * 10 + c.may_reset);
    port.reset();
    port.clock = &env.time;
    text.str("");
    std::vector<std::string> events;
    port.events = &events;
    // The sync's acknowledgement and verdict, after the line's silence.
    port.arrive(env.time + 150ms, "CC");
    port.arrive(env.time + 150ms, "00");
    QORSerial l = link(c.may_reset);
    retry_detail::recover(l, "the identification", c.next,
                          RunError("Error: no answer", FailureKind::no_answer));
    const auto dtr = std::count(events.begin(), events.end(), "DTR inactive");
    EXPECT_EQ(dtr, c.pulsed ? 2 : 0);
    EXPECT_EQ(text.str().find(", after a reset pulse") != std::string::npos, c.pulsed) << text.str();
    EXPECT_EQ(port.write_tokens(), (std::vector<std::string>{"55", "AA", "00"}));
  }
}

// The reset before a later try is the run's sequence, told step by step
// when -v asked for it.
TEST_F(RecoverTest, TheResetBeforeALaterTryIsTheRunsSequence) {
  std::vector<std::string> events;
  port.events = &events;
  port.arrive(env.time + 150ms, "CC");
  port.arrive(env.time + 150ms, "00");
  QORSerial l = link(true);
  std::string fault;
  l.set_reset(*parse_reset_sequence("R1 W20 R0", fault), true);
  retry_detail::recover(l, "a read", 3, RunError("Error: cut", FailureKind::no_answer));
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 2),
            (std::vector<std::string>{"RTS active", "RTS inactive"}));
  EXPECT_EQ(text.str(),
            "Retrying a read (try 3 of 4, after a reset pulse): Error: cut\n"
            "Reset step R1: RTS active\nReset step W20: wait 20 ms\n"
            "Reset step R0: RTS inactive\n");
}

// A board that still sends, a byte every 60 ms, is left until it has been
// silent for the whole wait after its last byte, however long it went on:
// the acknowledgement read after it is the board's answer, not its noise.
TEST_F(RecoverTest, TheSilenceWaitStartsAgainAtEachByte) {
  const auto start = env.time;
  for (int i = 1; i <= 5; ++i) port.arrive(start + i * 60ms, "FF");
  port.arrive(start + 600ms, "CC");
  port.arrive(start + 600ms, "00");
  QORSerial l = link(false);
  EXPECT_NO_THROW(
      retry_detail::recover(l, "a read", 2, RunError("Error: cut", FailureKind::no_answer)));
  EXPECT_EQ(port.write_tokens(), (std::vector<std::string>{"55", "AA", "00"}));
  EXPECT_EQ(text.str(), "Retrying a read (try 2 of 4): Error: cut\n");
}

}  // namespace
}  // namespace qor
