// Ctrl+C in the middle of an upload: the progress line goes, one line says the
// upload was cut, and the program ends by the interrupt, as a shell or a
// script expects of an interrupted program.
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/console_pty.h"
#include "support/deadlines.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::EndsWith;
using ::testing::Not;
using ::testing::StartsWith;

const std::string NOTICE = "Upload interrupted: the program on the board is incomplete";

struct Upload {
  const char* name;
  std::vector<std::string> mode;
  std::uint32_t address;
  std::size_t size;  // seconds of data for the paced board at 115200 baud
};

void PrintTo(const Upload& upload, std::ostream* os) { *os << upload.name; }

const Upload UPLOADS[] = {
    {"Memory", {"-m", "write"}, 0x1000, 60000},
    {"Flash", {"-m", "write", "-k"}, 0x8000, 29000},
};

class InterruptTest : public ::testing::TestWithParam<Upload> {
 protected:
  std::vector<std::string> arguments(const std::string& port) const {
    std::vector<std::string> args = {"-d", port, "-r"};
    args.insert(args.end(), GetParam().mode.begin(), GetParam().mode.end());
    args.push_back(file_.path());
    return args;
  }

  ZbinFile file_{stream({record(GetParam().address, filled(GetParam().size, 0x5A)), record(0, {})})};
  SimProcess sim_{{"--pace"}};
};

TEST_P(InterruptTest, CtrlCOnTheConsoleErasesTheProgressLineAndSaysSo) {
  ConsolePty console;
  ProgramOptions options;
  options.stdin_fd = console.slave();
  options.controlling_terminal = true;
  options.stderr_fd = console.slave();
  ProgramProcess run(QOR_UPLOADER_PATH, arguments(sim_.port()), options);
  ASSERT_TRUE(console.wait_for(" bytes/s", TEXT_TIMEOUT)) << console.seen();
  console.type("\x03");
  ProgramResult result = run.wait();

  EXPECT_EQ(result.signal, SIGINT);
  // The tty echoes ^C only after it has sent the signal, so the echo may
  // come anywhere in the program's last output, even after the notice: it is
  // taken out before that output is compared.
  std::string shown = console.seen();
  std::size_t echoes = 0;
  for (std::size_t at; (at = shown.find("^C")) != std::string::npos; ++echoes) shown.erase(at, 2);
  EXPECT_LE(echoes, 1u);
  // After the last progress line: the line blanked and the notice in its
  // place.
  ASSERT_NE(shown.rfind(" bytes/s"), std::string::npos) << shown;
  EXPECT_THAT(shown.substr(shown.rfind(" bytes/s")),
              MatchesRegex(" bytes/s *\r\r +\r" + NOTICE + "\r\n"));
  EXPECT_THAT(result.out, Not(HasSubstr("Written Successfully")));
}

TEST_P(InterruptTest, InterruptWithoutAProgressLineLeavesOnlyTheNotice) {
  ProgramProcess run(QOR_UPLOADER_PATH, arguments(sim_.port()));
  ASSERT_TRUE(run.wait_for_out("Writing", TEXT_TIMEOUT));
  std::this_thread::sleep_for(500ms);  // into the data, which takes seconds
  run.send_signal(SIGINT);
  ProgramResult result = run.wait();

  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_EQ(result.err, NOTICE + "\n");
}

// With --json the last line of standard output is the result, written by
// the interrupt itself, and the program still ends by the signal.
TEST_P(InterruptTest, WithJsonTheLastLineIsTheResult) {
  std::vector<std::string> args = arguments(sim_.port());
  args.push_back("--json");
  ProgramProcess run(QOR_UPLOADER_PATH, args);
  ASSERT_TRUE(run.wait_for_err("Writing", TEXT_TIMEOUT));
  std::this_thread::sleep_for(500ms);  // into the data, which takes seconds
  run.send_signal(SIGINT);
  ProgramResult result = run.wait();

  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_THAT(result.err, HasSubstr(NOTICE + "\n"));
  ASSERT_FALSE(result.out.empty());
  ASSERT_EQ(result.out.back(), '\n');
  const std::string last = result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1);
  EXPECT_THAT(last, StartsWith(R"({"event":"result","ok":false,"status":130,"seconds":)"));
  EXPECT_THAT(last, EndsWith(R"(,"error":{"kind":"interrupted","message":"interrupted"}})"
                             "\n"));
  EXPECT_THAT(result.out, HasSubstr(R"({"event":"start",)"));
}

// timeout(1), a cancelled CI job or a closed terminal end the run as Ctrl+C
// does: the notice, the result line, and the end by that very signal.
TEST(EndingSignals, EndTheUploadAsCtrlCDoes) {
  const ZbinFile file(stream({record(0x1000, filled(60000, 0x5A)), record(0, {})}));
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    SimProcess sim({"--pace"});
    ProgramProcess run(QOR_UPLOADER_PATH,
                       {"-d", sim.port(), "-r", "-m", "write", file.path(), "--json"});
    ASSERT_TRUE(run.wait_for_err("Writing", TEXT_TIMEOUT));
    std::this_thread::sleep_for(500ms);  // into the data, which takes seconds
    run.send_signal(sig);
    const ProgramResult result = run.wait();

    EXPECT_EQ(result.signal, sig);
    EXPECT_THAT(result.err, EndsWith(NOTICE + "\n"));
    ASSERT_THAT(result.out, EndsWith("\n"));
    const std::string last = result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1);
    EXPECT_THAT(last, StartsWith(R"({"event":"result","ok":false,"status":130,"seconds":)"));
    EXPECT_THAT(last, EndsWith(R"(,"error":{"kind":"interrupted","message":"interrupted"}})"
                               "\n"));
  }
}

// Ctrl+C while the events wait for a reader that is slow to take them (a
// full pipe): every line that comes out is a whole event, the result last.
TEST(EndingSignals, CtrlCWhileLinesWaitOnAFullPipeLeavesWholeLines) {
  SimProcess sim;
  ProgramOptions options;
  options.hold_stdout = true;
  ProgramProcess run(
      QOR_UPLOADER_PATH,
      {"-d", sim.port(), "-r", "--json", "-m", "read", "-a", "001000", "-l", "60000"}, options);
  ASSERT_TRUE(run.wait_for_err("Reading from memory", TEXT_TIMEOUT)) << run.err();
  // The reply takes a moment; its events then fill the pipe and wait.
  ASSERT_TRUE(sim.wait_for_log("03 001000 60EA")) << ::testing::PrintToString(sim.log_lines());
  std::this_thread::sleep_for(1s);
  run.send_signal(SIGINT);
  std::this_thread::sleep_for(200ms);
  run.release_stdout();
  const ProgramResult result = run.wait();

  EXPECT_EQ(result.signal, SIGINT);
  ASSERT_THAT(result.out, EndsWith("\n"));
  std::size_t results = 0;
  std::size_t start = 0;
  for (std::size_t end; (end = result.out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = result.out.substr(start, end - start);
    EXPECT_TRUE(line.starts_with("{\"event\":\"") && line.ends_with("}")) << line.substr(0, 80);
    if (line.starts_with(R"({"event":"result",)")) ++results;
  }
  EXPECT_EQ(results, 1u);
  EXPECT_THAT(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1),
              StartsWith(R"({"event":"result","ok":false,"status":130,)"));
}

INSTANTIATE_TEST_SUITE_P(Uploads, InterruptTest, ::testing::ValuesIn(UPLOADS),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qor::testing
