// The whole run in-process, against a fake port that logs what happens on
// the line together with the run's pauses, in order.
#include "cli/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/board_record.h"
#include "support/fake_env.h"
#include "support/uploader_texts.h"
#include "support/zbin_builder.h"

namespace qor {
namespace {

using testing::answer_as_board;
using testing::BANNER;
using testing::FakeEnv;
using testing::FakePort;
using testing::qor_record;
using testing::record;
using testing::stream;
using Events = std::vector<std::string>;

// A QOR board record: board JUV, variant A, CPU Vessa.
const Bytes INFO = qor_record("JUV", 'A', 0x02);

Events writes(std::initializer_list<const char*> tokens) {
  Events events;
  for (const char* token : tokens) events.push_back(std::string("write ") + token);
  return events;
}

Events concat(std::initializer_list<Events> parts) {
  Events all;
  for (const Events& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct RunTest : ::testing::Test {
  FakeEnv env;

  int run(std::vector<std::string> args) { return run_uploader(args, env); }
  // The board acknowledges each preamble and answers the identification,
  // then each of `replies` in turn.
  void board(std::vector<Bytes> replies = {}) {
    env.prepare_port = [replies](FakePort& port) { answer_as_board(port, INFO, replies); };
  }
};

const Events RESET_PULSE{"DTR inactive", "sleep 300ms", "DTR active",
                         "sleep 300ms",  "DTR inactive", "sleep 300ms"};
const Events IDENTIFY = writes({"55", "AA", "04"});

TEST_F(RunTest, ResetPulseComesBeforeTheFirstByte) {
  board({{0x00}});
  EXPECT_EQ(run({"-d", "/dev/fake0", "-m", "clear"}), 0);
  EXPECT_EQ(env.events, concat({{"open"}, RESET_PULSE, IDENTIFY, writes({"55", "AA", "09"}),
                                {"close"}}));
  EXPECT_EQ(env.output.str(), BANNER +
                                  "Running QOR Bootloader\n"
                                  "CPU Type: Vessa -  Board Type: Juvrel A\n"
                                  "Clearing flash...\n"
                                  "Cleared Successfully\n");
  EXPECT_EQ(env.error.str(), "");
}

TEST_F(RunTest, NoResetLeavesTheLinesAlone) {
  board();
  EXPECT_EQ(run({"-d", "/dev/fake0", "-r", "-m", "none"}), 0);
  EXPECT_EQ(env.events, concat({{"open"}, IDENTIFY, {"close"}}));
}

TEST_F(RunTest, FlashWriteThenStartThenTerminal) {
  const std::string path = ::testing::TempDir() + "run_test_flash.bin";
  {
    const Bytes records = stream({record(0x008000, {0xA1, 0xA2}), record(0, {})});
    std::ofstream file(path, std::ios::binary);
    file.put('Z');
    file.write(reinterpret_cast<const char*>(records.data()),
               static_cast<std::streamsize>(records.size()));
  }
  board({{0x00}, {0x00}, {}});  // clear, write, start
  EXPECT_EQ(run({"-d", "/dev/fake0", "-m", "write", "-k", "-x", "-t", path}), 1);
  std::filesystem::remove(path);
  // Clear, then the image (address 00 80 00, length 2, the two bytes); the
  // verdict is read 2 s after the image has left the port; then the start
  // from flash. The terminal comes last and, with no terminal on standard
  // input here, refuses.
  EXPECT_EQ(env.events,
            concat({{"open"}, RESET_PULSE, IDENTIFY, writes({"55", "AA", "09"}),
                    writes({"55", "AA", "07", "00", "80", "00", "02", "00", "00", "A1", "A2"}),
                    {"flush", "sleep 0ms", "flush", "sleep 2000ms"}, writes({"55", "AA", "0B"})}));
  EXPECT_EQ(env.output.str(),
            BANNER +
                "Running QOR Bootloader\n"
                "CPU Type: Vessa -  Board Type: Juvrel A\n"
                "Clearing flash...\n"
                "\nCleared Successfully\n"
                "Writing contents of " + path + " to flash...\n"
                "Written Successfully\n"
                "Executing program at address 0x00 in flash\n");
  EXPECT_EQ(env.error.str(), "Error: standard input is not a terminal; the terminal needs one\n");
}

TEST_F(RunTest, AnyOtherFailureIsOneErrorLineAndStatusOne) {
  env.prepare_port = [](FakePort&) { throw std::runtime_error("the console went away"); };
  EXPECT_EQ(run({"-d", "/dev/fake0", "-m", "none"}), 1);
  EXPECT_EQ(env.error.str(), "Error: the console went away\n");
  EXPECT_TRUE(env.events.empty());
}

}  // namespace
}  // namespace qor
