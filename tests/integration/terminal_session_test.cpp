// The terminal that stays open, end to end against the simulated board:
// --attach, --log, --timestamps and --reconnect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/console_pty.h"
#include "support/deadlines.h"
#include "support/keys.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/terminal_session.h"
#include "support/uploader_texts.h"

namespace qor::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string temp_path(const std::string& name) {
  const std::string path = ::testing::TempDir() + name + "-" + std::to_string(::getpid());
  std::remove(path.c_str());
  return path;
}

// Standard output without the start banner: what the terminal showed.
std::string after_banner(const std::string& out) { return out.substr(out.find('\n') + 1); }

// The uploader on `port` with the console a pseudo-terminal, once its console
// is raw (the terminal runs).
class Uploader {
 public:
  explicit Uploader(std::vector<std::string> args) {
    program = std::make_unique<ProgramProcess>(
        QOR_UPLOADER_PATH, std::move(args),
        ProgramOptions{.stdin_fd = console.slave(), .controlling_terminal = true});
    ready = console.wait_raw();
  }
  bool says(std::string_view text) { return program->wait_for_err(text, TEXT_TIMEOUT); }
  ProgramResult leave() {
    console.type(EXIT_KEY);
    return program->wait();
  }

  ConsolePty console;
  std::unique_ptr<ProgramProcess> program;
  bool ready = false;
};

TEST(TerminalAttach, NothingGoesOnTheLineBeforeTheFirstKey) {
  SimProcess sim;
  Uploader u({"--attach", "-d", sim.port()});
  ASSERT_TRUE(u.ready) << u.program->err();
  ASSERT_TRUE(u.says("--- Quit: Ctrl+] | Menu: Ctrl+T"));
  std::this_thread::sleep_for(300ms);  // time for anything sent to arrive
  EXPECT_THAT(sim.commands(), IsEmpty());
  u.console.type("x");
  ASSERT_TRUE(sim.wait_for_log("byte 78"));
  const ProgramResult run = u.leave();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(after_banner(run.out), "");  // no identification, nothing from the board
  EXPECT_EQ(sim.commands(), std::vector<std::string>{"byte 78"});
  EXPECT_TRUE(u.console.restored());
}

// A binary stream, logged with --raw on the console too: the log holds the
// stream's bytes in order, all that reached the console at least, whichever
// way the terminal ends.
TEST(TerminalLog, BinaryStreamLoggedUnchangedHoweverTheTerminalEnds) {
  enum class End { exit_key, sigterm, sighup, port_lost };
  for (End end : {End::exit_key, End::sigterm, End::sighup, End::port_lost}) {
    SCOPED_TRACE(static_cast<int>(end));
    SimProcess sim({"--stream"});
    const std::string log = temp_path("qor-stream.log");
    {
      std::ofstream earlier(log, std::ios::binary);
      earlier << "earlier\n";
    }
    Uploader u({"--attach", "-q", "--raw", "--log", log, "-d", sim.port()});
    ASSERT_TRUE(u.ready) << u.program->err();
    while (u.program->out().size() < 300'000) std::this_thread::sleep_for(5ms);
    switch (end) {
      case End::exit_key: u.console.type(EXIT_KEY); break;
      case End::sigterm: u.program->send_signal(SIGTERM); break;
      case End::sighup: u.program->send_signal(SIGHUP); break;
      case End::port_lost: sim.send_signal(SIGUSR2); break;
    }
    const ProgramResult run = u.program->wait();
    EXPECT_FALSE(run.timed_out);
    if (end == End::exit_key) {
      EXPECT_EQ(run.status, 0);
    }
    if (end == End::port_lost) {
      EXPECT_EQ(run.status, 1) << run.err;
    }
    const std::string shown = after_banner(run.out);
    const std::string logged = read_whole(log);
    ASSERT_TRUE(logged.starts_with("earlier\n"));  // appended to
    const std::string stream = logged.substr(8);
    ASSERT_GE(stream.size(), shown.size());
    EXPECT_TRUE(stream.starts_with(shown)) << "the console got bytes the log lacks";
    // Ended from inside, the terminal shows the last chunk it logged.
    if (end == End::exit_key || end == End::port_lost) {
      EXPECT_EQ(stream, shown);
    }
    std::size_t broken = 0;
    for (std::size_t i = 1; i < stream.size(); ++i)
      if (static_cast<unsigned char>(stream[i]) !=
          static_cast<unsigned char>(stream[i - 1] + 1))
        ++broken;
    EXPECT_EQ(broken, 0u) << "the log is not the board's counting stream";
    std::remove(log.c_str());
  }
}

TEST(TerminalLog, FileThatCannotBeOpenedStopsTheRunBeforeThePort) {
  SimProcess sim;
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--attach"}, {"-m", "clear", "-t"}}) {
    args.insert(args.end(), {"-d", sim.port(), "--log", "/no/such/dir/board.log"});
    const ProgramResult run = run_uploader(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "Error: cannot open log file /no/such/dir/board.log: No such file or directory\n");
  }
  EXPECT_THAT(sim.log_lines(), IsEmpty());  // the port was never opened
}

TEST(TerminalTimestamps, LinesStampedOnConsoleAndInTheLog) {
  SimProcess sim;
  const std::string log = temp_path("qor-stamped.log");
  Uploader u({"-d", sim.port(), "-r", "-m", "execute", "-a", "001000", "-t", "--timestamps",
              "--log", log});
  ASSERT_TRUE(u.ready) << u.program->err();
  ASSERT_TRUE(u.program->wait_for_out(GREETING, TEXT_TIMEOUT));
  u.console.type("one\n");
  ASSERT_TRUE(u.program->wait_for_out("one\r\n", TEXT_TIMEOUT));
  u.console.type(MENU_KEY + "\t");
  ASSERT_TRUE(u.says("--- timestamps: active\n"));
  const ProgramResult run = u.leave();
  EXPECT_EQ(run.status, 0);
  const std::regex stamped(
      R"(\d\d:\d\d:\d\d\.\d\d\d Hello from the simulated QOR board\r\n)"
      R"(\d\d:\d\d:\d\d\.\d\d\d one\r\n)");
  EXPECT_TRUE(std::regex_search(run.out, stamped)) << run.out;
  // The log has the same stamped lines, from the first byte on.
  const std::string logged = read_whole(log);
  std::smatch first;
  ASSERT_TRUE(std::regex_search(run.out, first, stamped));
  EXPECT_THAT(logged, EndsWith(run.out.substr(static_cast<std::size_t>(first.position(0)))));
  EXPECT_TRUE(std::regex_search(logged, std::regex(R"(^\d\d:\d\d:\d\d\.\d\d\d )"))) << logged;
  std::remove(log.c_str());
}

TEST(TerminalReconnect, WaitsForTheBoardOnTheSamePathAndGoesOn) {
  const std::string link = temp_path("qor-reconnect-link");
  auto first = std::make_unique<SimProcess>(
      std::vector<std::string>{"--link", link, "--hangup-after-bytes", "3"});
  Uploader u({"--attach", "--reconnect", "-d", link});
  ASSERT_TRUE(u.ready) << u.program->err();
  u.console.type(MENU_KEY + "\t");
  ASSERT_TRUE(u.says("--- reconnect: active\n"));
  u.console.type("abc");
  ASSERT_TRUE(u.says("--- serial port " + link + " lost, waiting for it ---\n"));
  first->ended();
  u.console.type("lost");  // nobody to take it: dropped, the terminal goes on

  SimProcess second({"--link", link});
  ASSERT_TRUE(u.says("--- serial port " + link + " back ---\n"));
  u.console.type("hi");
  ASSERT_TRUE(second.wait_for_log("byte 69"));
  EXPECT_EQ(second.commands(), (std::vector<std::string>{"byte 68", "byte 69"}));

  // Gone again, and the user leaves while the terminal waits.
  second.send_signal(SIGUSR2);
  ASSERT_TRUE(u.says(" back ---\n\n--- serial port " + link + " lost, waiting for it ---\n"));
  const ProgramResult run = u.leave();
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.err, EndsWith(" lost, waiting for it ---\n\n--- exit ---\n"));
  EXPECT_TRUE(u.console.restored());
}

}  // namespace
}  // namespace qor::testing
