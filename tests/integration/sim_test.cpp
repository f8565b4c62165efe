// qor-board-sim as a process, over its pseudo-terminal, with a raw client.
#include <gmock/gmock.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "link/hex.h"
#include "support/raw_serial_client.h"
#include "support/sim_process.h"
#include "support/spaced_hex.h"

namespace qor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Both directions are hex text, so a failed comparison shows the bytes. The request is written
// whole before anything is read, and the reply is what read_reply gathers with its default wait.
std::string exchange(RawSerialClient& client, const std::string& bytes) {
  client.write(hex(bytes));
  return separate_hex(client.read_reply());
}

// The greeting ends in CR LF. It is kept in the spaced form that exchange returns, so a test can
// put the acknowledgement CC in front of it.
const std::string GREETING_HEX = separate_hex(Bytes{
    'H', 'e', 'l', 'l', 'o', ' ', 'f', 'r', 'o', 'm', ' ', 't', 'h', 'e', ' ', 's', 'i',  'm',
    'u', 'l', 'a', 't', 'e', 'd', ' ', 'Q', 'O', 'R', ' ', 'b', 'o', 'a', 'r', 'd', '\r', '\n'});

TEST(SimProcessTest, NamesItsPortKeepsTheLinkAndStopsCleanly) {
  // The process id keeps test processes running at the same time from using one link name.
  const std::string link = "/tmp/qor-sim-test-link-" + std::to_string(::getpid());
  SimProcess sim({"--link", link});
  EXPECT_TRUE(sim.port().starts_with("/dev/"));
  EXPECT_EQ(std::filesystem::read_symlink(link), sim.port());
  ProgramResult end = sim.stop();
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.out, sim.port() + "\n");
  // symlink_status looks at the link itself. Plain exists would follow it to the vanished port and
  // report false even if the link had been left behind.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

// --run-program: a board already running its program talks on its own and
// echoes; the count starts again once the port was closed.
TEST(SimProcessTest, RunProgramSendsATickLineEverySecondAndEchoes) {
  SimProcess sim({"--run-program"});
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    RawSerialClient client(sim.port());
    std::string got;
    // One deadline covers both loops of a session, so a silent board fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The pieces are gathered first because a tick line can be split between two reads.
    while (got.find("tick 2\r\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      const Bytes chunk = client.read_reply(std::chrono::milliseconds(100));
      got.append(chunk.begin(), chunk.end());
    }
    EXPECT_TRUE(got.starts_with("tick 1\r\ntick 2\r\n")) << got;
    client.write({'h', 'i'});
    std::string echoed;
    // The echo is searched for anywhere in the text, since tick lines go on arriving around it.
    while (echoed.find("hi") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      const Bytes chunk = client.read_reply(std::chrono::milliseconds(100));
      echoed.append(chunk.begin(), chunk.end());
    }
    EXPECT_NE(echoed.find("hi"), std::string::npos) << echoed;
    client.close();
    ASSERT_TRUE(sim.wait_for_log("# closed"));
  }
}

TEST(SimProcessTest, AnswersTheProtocolAndLogsWhatItReceived) {
  SimProcess sim({"--board", "juvrel", "--variant", "B", "--cpu", "brontel"});
  RawSerialClient client(sim.port());
  EXPECT_EQ(exchange(client, "55 AA 04"),
            "CC 4A 55 56 42 01 00 00 00 00 00 00 00 00 00 00 00 51 4F 52");
  // The stray 41 before the preamble gets no answer and appears in the log as a byte of its own.
  // The write that follows is still understood.
  EXPECT_EQ(exchange(client, "41 55 AA 02 001000 0300 010203"), "CC");
  // Four bytes are read where three were written. The last comes back as 00, memory the board had
  // not yet been given a value for.
  EXPECT_EQ(exchange(client, "55 AA 03 001000 0400"), "CC 01 02 03 00");
  EXPECT_THAT(sim.commands(),
              ElementsAre("04", "byte 41", "02 001000 0300 010203", "03 001000 0400"));
}

TEST(SimProcessTest, EveryOpeningMeetsTheBootloaderWithNothingLeftOver) {
  SimProcess sim;
  {
    RawSerialClient first(sim.port());
    first.write(hex("55 AA 06 001000"));  // the greeting is never read
    // Waiting for the command in the log makes sure the board took it before the close. Otherwise
    // there might be no greeting left over to test with.
    ASSERT_TRUE(sim.wait_for_log("06 001000"));
  }
  ASSERT_TRUE(sim.wait_for_log("# closed"));
  RawSerialClient second(sim.port());
  // A leftover greeting would stand in front of CC 00 and fail this comparison.
  EXPECT_EQ(exchange(second, "55 AA 00"), "CC 00");
}

TEST(SimProcessTest, ExclusiveModeOfAProgramEndsWithItsClose) {
  SimProcess sim;
  {
    RawSerialClient first(sim.port());
    ASSERT_EQ(::ioctl(first.fd(), TIOCEXCL), 0);
  }
  ASSERT_TRUE(sim.wait_for_log("# closed"));
  RawSerialClient second(sim.port());
  // The start value -1 shows that the 0 checked below was really written by the ioctl.
  int exclusive = -1;
  // The flag is asked for directly because a privileged process may open a port in exclusive mode
  // anyway, so a successful open alone would not prove it was cleared.
  ASSERT_EQ(::ioctl(second.fd(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
}

TEST(SimProcessTest, GreetingProgramEchoesUntilReset) {
  SimProcess sim;
  RawSerialClient client(sim.port());
  EXPECT_EQ(exchange(client, "55 AA 0B"), "CC " + GREETING_HEX);
  // The same three bytes tell who is listening: the program echoes them, the bootloader answers CC
  // 00 as it does after the reset below.
  EXPECT_EQ(exchange(client, "55 AA 00"), "55 AA 00");
  sim.send_signal(SIGUSR1);
  ASSERT_TRUE(sim.wait_for_log("# reset"));
  EXPECT_EQ(exchange(client, "55 AA 00"), "CC 00");
}

TEST(SimProcessTest, HangUpMakesThePortVanish) {
  for (bool by_signal : {true, false}) {
    std::string link = "/tmp/qor-sim-test-hangup-" + std::to_string(::getpid());
    std::vector<std::string> options = {"--link", link};
    // The preamble 55 AA uses two of the three bytes, so the hang-up falls on the command byte.
    if (!by_signal) options.insert(options.end(), {"--hangup-after-bytes", "3"});
    SimProcess sim(options);
    RawSerialClient client(sim.port());
    EXPECT_EQ(exchange(client, "55 AA"), "CC");
    if (by_signal)
      sim.send_signal(SIGUSR2);
    else
      client.write(hex("04"));  // the third byte: its answer is never sent
    EXPECT_THAT(client.read_reply(std::chrono::seconds(5)), IsEmpty());
    EXPECT_TRUE(client.hung_up());
    // The link went first: a path that exists now is a new board's.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    // A board that hung up ends by itself.
    EXPECT_EQ(sim.ended().status, 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_EQ(sim.log_lines().back(), "# hangup");
  }
}

TEST(SimProcessTest, PacedBoardGivesTheSameAnswers) {
  SimProcess sim({"--pace", "--baud", "115200", "--read-extra", "2"});
  RawSerialClient client(sim.port());
  Bytes block(200);
  // The values 0 to 199 are all different, so a lost, doubled or swapped byte shows in the
  // comparison.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
  client.write(hex("55 AA 02 000001 C800"));
  client.write(block);
  EXPECT_EQ(separate_hex(client.read_reply()), "CC");
  client.write(hex("55 AA 03 000001 C800"));
  // The answer is the acknowledgement, the 200 bytes (C8 00, low byte first) and two zero bytes
  // that --read-extra 2 adds.
  Bytes expected{0xCC};
  expected.insert(expected.end(), block.begin(), block.end());
  expected.insert(expected.end(), {0x00, 0x00});
  EXPECT_EQ(client.read_reply(), expected);
}

// Reads what arrives until `count` bytes came or the time is up.
Bytes read_bytes(int fd, std::size_t count, std::chrono::milliseconds limit) {
  Bytes got;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    // Waiting in slices of 50 ms lets the loop look at the deadline even when nothing arrives.
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    std::uint8_t buffer[4096];
    // No more than the missing bytes are taken, so what follows stays in the port for the next
    // call. The tests below rely on this to read one answer in parts.
    ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    // End of input or a read error ends the wait early with a short result, so callers compare the
    // size or the content.
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

TEST(SimProcessTest, FlashWriteTimeHoldsTheVerdictAndWhatFollows) {
  for (bool paced : {false, true}) {
    std::vector<std::string> options = {"--flash-write-time", "1000"};
    if (paced) options.insert(options.end(), {"--pace", "--baud", "115200"});
    SimProcess sim(options);
    RawSerialClient client(sim.port());
    // The sync behind the image waits for the board to finish writing.
    client.write(hex("55 AA 07 008000 020000 1122 55 AA 00"));
    EXPECT_EQ(separate_hex(read_bytes(client.fd(), 1, std::chrono::seconds(5))), "CC") << paced;
    pollfd verdict{client.fd(), POLLIN, 0};
    // 300 ms is well inside the write time of 1000 ms, so a byte arriving now would be a verdict
    // given too early.
    EXPECT_EQ(::poll(&verdict, 1, 300), 0) << paced;  // still writing
    // The first 00 is the verdict on the image. CC 00 answers the sync that was sent along with it
    // and had to wait.
    EXPECT_EQ(separate_hex(read_bytes(client.fd(), 3, std::chrono::seconds(5))), "00 CC 00")
        << paced;
    EXPECT_EQ(exchange(client, "55 AA 08 000000 020000"), "CC 11 22") << paced;
  }
}

// Splits what a streaming board sent into its count (00 01 .. FF 00 ..) and
// the bytes that broke into it; returns those.
Bytes outside_the_count(const Bytes& got) {
  Bytes extra;
  // The count is taken up at the first byte, whatever its value, and wraps from FF to 00 by itself
  // in 8 bits. For 05 06 CC 00 07 the expected value stays at 07 while CC and 00 are set aside,
  // and then 07 matches.
  std::uint8_t expected = got.empty() ? 0 : got[0];
  for (std::uint8_t byte : got) {
    if (byte == expected)
      ++expected;
    else
      extra.push_back(byte);
  }
  return extra;
}

TEST(SimProcessTest, StreamingBoardTalksWithoutEndAndStillAnswers) {
  for (bool paced : {false, true}) {
    std::vector<std::string> options = {"--stream"};
    if (paced) options.insert(options.end(), {"--pace", "--baud", "115200"});
    SimProcess sim(options);
    for (int opening = 0; opening < 2; ++opening) {
      RawSerialClient client(sim.port());
      // A paced line carries roughly 11500 bytes a second at 115200 baud, so it is asked for far
      // less than the unpaced one to stay within the five seconds.
      const std::size_t some = paced ? 600 : 20000;
      Bytes first = read_bytes(client.fd(), some, std::chrono::seconds(5));
      ASSERT_EQ(first.size(), some) << paced;
      EXPECT_EQ(first[0], 0x00) << paced << opening;  // each opening starts the count afresh
      EXPECT_THAT(outside_the_count(first), IsEmpty()) << paced << opening;
      // An answer goes out between two chunks of the stream.
      client.write(hex("55 AA 00"));
      Bytes more = read_bytes(client.fd(), paced ? 1200 : 200000, std::chrono::seconds(5));
      // The last byte of the first read goes in front so that the count is also checked across the
      // two reads. After 600 bytes it is 0x57, and the next must be 0x58.
      more.insert(more.begin(), first.back());
      EXPECT_EQ(separate_hex(outside_the_count(more)), "CC 00") << paced;
      client.close();
      ASSERT_TRUE(sim.wait_for_log("# closed"));
    }
    EXPECT_THAT(sim.commands(), ElementsAre("00", "00"));
  }
}

// What the board sent before it hangs up reaches the reader, in order and
// once, even when it still waits in the port at the hang-up.
TEST(SimProcessTest, HangUpComesAfterTheReaderHasEveryByteSent) {
  SimProcess sim({"--stream"});
  RawSerialClient client(sim.port());
  Bytes got = read_bytes(client.fd(), 20000, std::chrono::seconds(5));
  ASSERT_EQ(got.size(), 20000u);
  int waiting = 0;  // the reader pauses: the stream piles up in the port
  while (waiting == 0) ASSERT_EQ(::ioctl(client.fd(), TIOCINQ, &waiting), 0);
  sim.send_signal(SIGUSR2);
  ::usleep(300'000);  // time for a board that does not wait to hang up
  const Bytes rest = client.read_reply(std::chrono::seconds(5));
  EXPECT_TRUE(client.hung_up());
  EXPECT_GE(rest.size(), static_cast<std::size_t>(waiting));
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_THAT(outside_the_count(got), IsEmpty());
  EXPECT_EQ(sim.ended().status, 0);
}

TEST(SimProcessTest, StalledLineBlocksTheWriterOnceTheBufferIsFull) {
  SimProcess sim({"--stall-after-bytes", "5"});
  RawSerialClient client(sim.port());
  EXPECT_EQ(exchange(client, "55 AA 00"), "CC 00");
  // The fourth and fifth bytes are the last the board reads: it still answers them.
  EXPECT_EQ(exchange(client, "55 AA 04"), "CC");
  ASSERT_TRUE(sim.wait_for_log("# stalled"));
  // On a stalled line a blocking write would never return. The other flags of the descriptor are
  // kept.
  ASSERT_EQ(::fcntl(client.fd(), F_SETFL, ::fcntl(client.fd(), F_GETFL) | O_NONBLOCK), 0);
  // Write until the port takes nothing more for a while: the kernel may still
  // move a little from one buffer to another after the first refusal.
  const Bytes block(4096, 0x41);
  std::size_t taken = 0;
  for (;;) {
    ssize_t n = ::write(client.fd(), block.data(), block.size());
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
      // 16 MiB is far more than the port buffers hold, so reaching it means that somebody is still
      // reading. The limit also keeps the loop from running forever.
      ASSERT_LT(taken, std::size_t{16} << 20) << "the board goes on reading";
      continue;
    }
    ASSERT_EQ(errno, EAGAIN);
    pollfd room{client.fd(), POLLOUT, 0};
    // If room appears within 300 ms the loop writes again. Only a full 300 ms without room counts
    // as blocked.
    if (::poll(&room, 1, 300) == 0) break;  // the writer would block
  }
  // The 04 lies beyond the fifth byte, so the board never read it and logs only the first command.
  EXPECT_THAT(sim.commands(), ElementsAre("00"));
}

TEST(SimProcessTest, RefusesABadCommandLine) {
  ProgramResult result = run_program(QOR_SIM_PATH, {"--cpu", "zz"});
  EXPECT_EQ(result.status, 2);
  // Standard output is where the port name is printed, so a refused start must leave it empty.
  EXPECT_THAT(result.out, IsEmpty());
  EXPECT_NE(result.err.find("--cpu"), std::string::npos);
}

}  // namespace
}  // namespace qor::testing
