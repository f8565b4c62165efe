// qor-board-sim as a process, over its pseudo-terminal, with a raw client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "link/hex.h"
#include "support/raw_serial_client.h"
#include "support/sim_process.h"

namespace qor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

Bytes hex(std::string text) {
  std::erase(text, ' ');
  return *parse_hex_token(text);
}

std::string exchange(RawSerialClient& client, const std::string& bytes) {
  client.write(hex(bytes));
  return separate_hex(client.read_reply());
}

const std::string GREETING_HEX = separate_hex(Bytes{
    'H', 'e', 'l', 'l', 'o', ' ', 'f', 'r', 'o', 'm', ' ', 't', 'h', 'e', ' ', 's', 'i',  'm',
    'u', 'l', 'a', 't', 'e', 'd', ' ', 'Q', 'O', 'R', ' ', 'b', 'o', 'a', 'r', 'd', '\r', '\n'});

TEST(SimProcessTest, NamesItsPortKeepsTheLinkAndStopsCleanly) {
  const std::string link = "/tmp/qor-sim-test-link-" + std::to_string(::getpid());
  SimProcess sim({"--link", link});
  EXPECT_TRUE(sim.port().starts_with("/dev/"));
  EXPECT_EQ(std::filesystem::read_symlink(link), sim.port());
  ProgramResult end = sim.stop();
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.out, sim.port() + "\n");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(SimProcessTest, AnswersTheProtocolAndLogsWhatItReceived) {
  SimProcess sim({"--board", "juvrel", "--variant", "B", "--cpu", "brontel"});
  RawSerialClient client(sim.port());
  EXPECT_EQ(exchange(client, "55 AA 04"),
            "CC 4A 55 56 42 01 00 00 00 00 00 00 00 00 00 00 00 51 4F 52");
  EXPECT_EQ(exchange(client, "41 55 AA 02 001000 0300 010203"), "CC");
  EXPECT_EQ(exchange(client, "55 AA 03 001000 0400"), "CC 01 02 03 00");
  EXPECT_THAT(sim.commands(),
              ElementsAre("04", "byte 41", "02 001000 0300 010203", "03 001000 0400"));
}

TEST(SimProcessTest, EveryOpeningMeetsTheBootloaderWithNothingLeftOver) {
  SimProcess sim;
  {
    RawSerialClient first(sim.port());
    first.write(hex("55 AA 06 001000"));  // the greeting is never read
    ASSERT_TRUE(sim.wait_for_log("06 001000"));
  }
  ASSERT_TRUE(sim.wait_for_log("# closed"));
  RawSerialClient second(sim.port());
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
  int exclusive = -1;
  ASSERT_EQ(::ioctl(second.fd(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
}

TEST(SimProcessTest, GreetingProgramEchoesUntilReset) {
  SimProcess sim;
  RawSerialClient client(sim.port());
  EXPECT_EQ(exchange(client, "55 AA 0B"), "CC " + GREETING_HEX);
  EXPECT_EQ(exchange(client, "55 AA 00"), "55 AA 00");
  sim.send_signal(SIGUSR1);
  ASSERT_TRUE(sim.wait_for_log("# reset"));
  EXPECT_EQ(exchange(client, "55 AA 00"), "CC 00");
}

TEST(SimProcessTest, HangUpMakesThePortVanish) {
  for (bool by_signal : {true, false}) {
    std::string link = "/tmp/qor-sim-test-hangup-" + std::to_string(::getpid());
    std::vector<std::string> options = {"--link", link};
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
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
  client.write(hex("55 AA 02 000001 C800"));
  client.write(block);
  EXPECT_EQ(separate_hex(client.read_reply()), "CC");
  client.write(hex("55 AA 03 000001 C800"));
  Bytes expected{0xCC};
  expected.insert(expected.end(), block.begin(), block.end());
  expected.insert(expected.end(), {0x00, 0x00});
  EXPECT_EQ(client.read_reply(), expected);
}

TEST(SimProcessTest, RefusesABadCommandLine) {
  ProgramResult result = run_program(QOR_SIM_PATH, {"--cpu", "zz"});
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.out, IsEmpty());
  EXPECT_NE(result.err.find("--cpu"), std::string::npos);
}

}  // namespace
}  // namespace qor::testing
