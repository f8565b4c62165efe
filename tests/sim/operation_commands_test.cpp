// The command codes of the operations' table (run/operations.h) against the
// simulated board: the board answers every code a run may send and nothing
// else, and each row lists exactly the codes its operation sends, as the
// board sees them when the whole run goes on in-process with the board on
// the other end of the line.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/run.h"
#include "link/commands.h"
#include "run/operations.h"
#include "sim/board.h"
#include "sim/board_commands.h"
#include "sim/board_identity.h"
#include "support/fake_env.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor {
namespace {

using Codes = std::set<int>;  // printed as numbers when a test fails

int code_of(std::string_view hex) {
  return std::stoi(std::string(hex), nullptr, 16);
}

Codes codes_of(std::span<const std::string_view> commands) {
  Codes codes;
  for (std::string_view command : commands) codes.insert(code_of(command));
  return codes;
}

// Synchronisation (-s) and the identification belong to every run, not to
// an operation.
const Codes RUN_CODES = {code_of(QOR_SYNC_COMMAND), code_of(QOR_GET_INFO_COMMAND)};

TEST(OperationCommands, TheBoardAnswersEveryCodeARunSendsAndNoOther) {
  Codes sent = RUN_CODES;
  for (const Operation& operation : operations()) {
    const Codes codes = codes_of(operation.commands);
    sent.insert(codes.begin(), codes.end());
  }
  EXPECT_EQ(sent, Codes(sim::ANSWERED_CODES.begin(), sim::ANSWERED_CODES.end()));
}

// A port whose other end is the simulated board: what is written goes to the
// board, and its answer is the next reply to read.
class BoardPort : public testing::FakePort {
 public:
  BoardPort(sim::Board& board, std::string name, LineSettings settings)
      : FakePort(std::move(name), settings), board_(board) {}
  void write(std::span<const std::uint8_t> data) override {
    FakePort::write(data);
    Bytes answer = board_.receive(data);
    if (!answer.empty()) reply(std::move(answer));
  }

 private:
  sim::Board& board_;
};

class BoardEnv : public testing::FakeEnv {
 public:
  std::unique_ptr<SerialPort> make_port(std::string name, LineSettings settings) override {
    return std::make_unique<BoardPort>(board, std::move(name), settings);
  }
  sim::Board board{[] {
    sim::BoardConfig config;
    config.identity = sim::identification_record({});
    return config;
  }()};
};

// The command codes of the frames the board received, from its log
// ("03 001000 0400"; bytes outside a frame are "byte 41").
Codes received_codes(sim::Board& board) {
  Codes codes;
  for (const std::string& line : board.take_log())
    if (!line.starts_with("byte") && !line.starts_with("#"))
      codes.insert(code_of(line.substr(0, 2)));
  return codes;
}

TEST(OperationCommands, EachRowListsTheCodesItsOperationSends) {
  const testing::ZbinFile memory_program(testing::record(0x001000, {1, 2, 3, 4}));
  const testing::ZbinFile flash_program(testing::record(0x008000, {5, 6, 7, 8}));
  // Between them, the runs of a mode take every path that sends a command.
  const std::vector<std::vector<std::string>> runs = {
      {"-m", "read", "-a", "001000", "-l", "4"},
      {"-m", "read", "-k", "-l", "4"},
      {"-m", "write", "--verify", "-x", memory_program.path()},
      {"-m", "write", "-k", "--verify", "-x", flash_program.path()},
      {"-m", "clear"},
      {"-m", "check", "-a", "000000", "-l", "16"},
      {"-m", "execute", "-a", "001000"},
      {"-m", "execute", "-k"},
      {"-m", "raw", "--hex-string", "41 42"},
  };
  std::map<std::string, Codes> sent;
  for (std::vector<std::string> args : runs) {
    const std::string mode = args[1];
    args.insert(args.begin(), {"-d", "/dev/fake0", "-s", "1"});
    BoardEnv env;
    EXPECT_EQ(run_uploader(args, env), 0) << mode << ": " << env.error.str();
    Codes codes = received_codes(env.board);
    EXPECT_EQ(codes.count(code_of(QOR_GET_INFO_COMMAND)), 1u) << mode;
    for (int code : RUN_CODES) codes.erase(code);
    sent[mode].insert(codes.begin(), codes.end());
  }
  for (const Operation& operation : operations())
    EXPECT_EQ(sent[std::string(operation.name)], codes_of(operation.commands)) << operation.name;
}

}  // namespace
}  // namespace qor
