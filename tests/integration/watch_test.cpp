// --watch end to end: qor-uploader uploads a Z-bin file to the simulated
// board, starts it and turns into a terminal (its console a pseudo-terminal);
// rewriting the file, or Ctrl+R after the menu key, uploads it again on the
// same port. The simulated board goes back to its bootloader on 55 AA, as a
// real one does on the reset pulse.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/console_pty.h"
#include "support/deadlines.h"
#include "support/keys.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/terminal_session.h"
#include "support/uploader_texts.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

Bytes program(const Bytes& data) { return stream({record(0x001000, data), record(0, {})}); }

void write_file(const std::string& path, const Bytes& records) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.put('Z');
  file.write(reinterpret_cast<const char*>(records.data()),
             static_cast<std::streamsize>(records.size()));
}

// A new file written beside the old one and renamed over it, as editors and
// build tools do.
void replace_file(const std::string& path, const Bytes& records) {
  write_file(path + ".new", records);
  ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

std::string upper_hex(const Bytes& bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) text += fmt::format("{:02X}", byte);
  return text;
}

// The simulated board's log line for a memory write of `data` to 0x001000.
std::string memory_write(const Bytes& data) {
  return fmt::format("02 001000 {:02X}{:02X} {}", data.size() & 0xFF, data.size() >> 8,
                     upper_hex(data));
}

std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// The commands the board received, without the bytes outside frames (typed
// text reaching the running program).
std::size_t frames(const std::vector<std::string>& lines) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [](const std::string& line) { return !line.starts_with("byte"); }));
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class WatchSession {
 public:
  explicit WatchSession(const Bytes& first, std::vector<std::string> sim_options = {},
                        std::vector<std::string> extra = {"--watch"})
      : sim(with_reset_on_preamble(std::move(sim_options))), file(program(first)) {
    std::vector<std::string> args = {"-d", sim.port(), "-r", "-m", "write", "-x", "-t"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file.path());
    uploader = std::make_unique<ProgramProcess>(
        QOR_UPLOADER_PATH, args,
        ProgramOptions{.timeout = 60s, .stdin_fd = console.slave(), .controlling_terminal = true});
    ready = console.wait_raw() && greetings(1);
  }

  // Waits until standard output holds the greeting n times.
  bool greetings(std::size_t n) { return eventually([&] { return count(uploader->out(), GREETING) >= n; }); }
  bool says(const std::string& text, std::size_t n = 1) {
    return eventually([&] { return count(uploader->err(), text) >= n; });
  }
  bool logged(const std::string& line, std::size_t n = 1) {
    return eventually([&] { return count(sim.commands(), line) >= n; });
  }
  template <class Condition>
  static bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    do {
      if (condition()) return true;
      std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  ProgramResult leave() {
    console.type(EXIT_KEY);
    return uploader->wait();
  }

  SimProcess sim;
  ZbinFile file;
  ConsolePty console;
  std::unique_ptr<ProgramProcess> uploader;
  bool ready = false;

 private:
  static std::vector<std::string> with_reset_on_preamble(std::vector<std::string> options) {
    options.push_back("--reset-on-preamble");
    return options;
  }
};

// Rewritten in place and renamed over: each time the board gets the new
// bytes and runs them, and typed text reaches it again afterwards.
TEST(Watch, AChangedFileIsUploadedAgainAndTheTerminalGoesOn) {
  const Bytes first = counting(16, 1), second = counting(16, 0x40), third = counting(20, 0x80);
  WatchSession session(first);
  ASSERT_TRUE(session.ready) << session.uploader->out() << session.uploader->err();
  ASSERT_TRUE(session.logged(memory_write(first)));

  write_file(session.file.path(), program(second));
  ASSERT_TRUE(session.says("--- terminal resumed ---\n")) << session.uploader->err();
  EXPECT_TRUE(session.logged(memory_write(second)));
  EXPECT_TRUE(session.greetings(2));
  EXPECT_THAT(session.uploader->err(),
              HasSubstr("--- re-uploading " + session.file.path() + " ---\n"));
  session.console.type("ping");
  EXPECT_TRUE(session.uploader->wait_for_out("ping", TEXT_TIMEOUT));

  replace_file(session.file.path(), program(third));
  ASSERT_TRUE(session.says("--- terminal resumed ---\n", 2)) << session.uploader->err();
  EXPECT_TRUE(session.logged(memory_write(third)));
  EXPECT_TRUE(session.greetings(3));
  session.console.type("pong");
  EXPECT_TRUE(session.uploader->wait_for_out("pong", TEXT_TIMEOUT));

  const ProgramResult end = session.leave();
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_THAT(end.err, EndsWith("\n--- exit ---\n"));
  // Each content went up once: settling waits for the writes to end.
  EXPECT_EQ(count(session.sim.commands(), memory_write(second)), 1u);
  EXPECT_EQ(count(session.sim.commands(), "06 001000"), 3u);
}

TEST(Watch, CtrlRUploadsAgainAndHasAHelpLine) {
  const Bytes data = counting(16, 3);
  WatchSession session(data);
  ASSERT_TRUE(session.ready) << session.uploader->err();
  session.console.type(MENU_KEY + CTRL_R);
  ASSERT_TRUE(session.says("--- terminal resumed ---\n")) << session.uploader->err();
  EXPECT_TRUE(session.logged(memory_write(data), 2));
  EXPECT_TRUE(session.greetings(2));
  session.console.type(MENU_KEY + "h");
  EXPECT_TRUE(session.says("---    Ctrl+U  Upload file (prompt will be shown)\n"
                           "---    Ctrl+R  Upload the program file again\n"
                           "---    Ctrl+A  encoding\n"));
  EXPECT_EQ(session.leave().status, 0);
}

TEST(Watch, WithoutWatchCtrlRIsAnUnknownMenuCharacter) {
  WatchSession session(counting(4, 1), {}, {});
  ASSERT_TRUE(session.ready) << session.uploader->err();
  session.console.type(MENU_KEY + CTRL_R);
  EXPECT_TRUE(session.says("--- unknown menu character Ctrl+R --\n"));
  session.console.type(MENU_KEY + "h");
  EXPECT_TRUE(session.says("---    Ctrl+U  Upload file (prompt will be shown)\n"
                           "---    Ctrl+A  encoding\n"));
  EXPECT_EQ(session.leave().status, 0);
}

// A broken rewrite is refused before anything is sent; the terminal goes on
// and the next good version is uploaded.
TEST(Watch, AMalformedRewriteIsRefusedAndTheTerminalGoesOn) {
  const Bytes data = counting(16, 5), fixed = counting(16, 0x60);
  WatchSession session(data);
  ASSERT_TRUE(session.ready) << session.uploader->err();
  const std::size_t commands = frames(session.sim.commands());

  write_file(session.file.path(), record(0x001000, counting(8, 0), 100));
  ASSERT_TRUE(session.says("--- terminal resumed ---\n")) << session.uploader->err();
  EXPECT_EQ(frames(session.sim.commands()), commands);
  EXPECT_THAT(session.uploader->out(), HasSubstr("Error"));
  session.console.type("still here");
  EXPECT_TRUE(session.uploader->wait_for_out("still here", TEXT_TIMEOUT));
  EXPECT_EQ(frames(session.sim.commands()), commands);

  write_file(session.file.path(), program(fixed));
  ASSERT_TRUE(session.says("--- terminal resumed ---\n", 2)) << session.uploader->err();
  EXPECT_TRUE(session.logged(memory_write(fixed)));
  EXPECT_EQ(session.leave().status, 0);
}

// A large file on a line paced at 115200 baud takes seconds: the exit key
// ends the program in the middle of it, with the console restored, and says
// (as Ctrl+C in the middle of an upload does) that the board's program is
// incomplete.
TEST(Watch, TheExitKeyAbandonsARunningUploadAndSaysItIsIncomplete) {
  const Bytes big = counting(60000, 9);
  WatchSession session(counting(16, 1), {"--pace"});
  ASSERT_TRUE(session.ready) << session.uploader->err();
  write_file(session.file.path(), program(big));
  ASSERT_TRUE(session.says("--- re-uploading "));
  ASSERT_TRUE(session.uploader->wait_for_out("Writing 0xEA60 (60000) bytes", 20s))
      << session.uploader->out();
  const ProgramResult end = session.leave();
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_FALSE(end.timed_out);
  EXPECT_THAT(end.err, EndsWith("\nUpload interrupted: the program on the board is incomplete\n"
                                "\n--- exit ---\n"));
  EXPECT_THAT(end.err, Not(HasSubstr("--- terminal resumed ---")));
  EXPECT_TRUE(session.console.restored());
  EXPECT_EQ(count(session.sim.commands(), "06 001000"), 1u);
}

// Leaving before the data goes out (here while the identification waits
// 0.8 s for the end of the reply) says nothing of an incomplete program.
TEST(Watch, TheExitKeyBeforeTheDataSaysNothingOfAnIncompleteProgram) {
  WatchSession session(counting(16, 1), {"--pace"});
  ASSERT_TRUE(session.ready) << session.uploader->err();
  session.console.type(MENU_KEY + CTRL_R);
  ASSERT_TRUE(session.says("--- re-uploading "));
  const ProgramResult end = session.leave();
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_THAT(end.err, EndsWith("---\n\n--- exit ---\n"));
  EXPECT_THAT(end.err, Not(HasSubstr("incomplete")));
}

// Some editors remove the file and then write the new one: the removal is
// waited out, and only the new file goes up.
TEST(Watch, ARemovedFileIsWaitedForAndUploadedWhenWrittenAgain) {
  const Bytes first = counting(16, 1), second = counting(16, 0x30);
  WatchSession session(first);
  ASSERT_TRUE(session.ready) << session.uploader->err();
  std::remove(session.file.path().c_str());
  std::this_thread::sleep_for(700ms);  // past the quiet time: no upload of a missing file
  write_file(session.file.path(), program(second));
  ASSERT_TRUE(session.says("--- terminal resumed ---\n")) << session.uploader->err();
  EXPECT_TRUE(session.logged(memory_write(second)));
  EXPECT_TRUE(session.greetings(2));
  const ProgramResult end = session.leave();
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_EQ(count(end.err, "--- re-uploading "), 1u) << end.err;
  EXPECT_THAT(end.out, Not(HasSubstr("Error"))) << end.out;
}

// A --watch --reconnect terminal on a simulated board under a fixed path,
// running `data`. lose_board() unplugs that board; new_board() puts another
// one under the same path.
struct ReconnectingWatch {
  ReconnectingWatch(const std::string& name, const Bytes& data)
      : link(unused_path(name)),
        file(program(data)),
        board(new_board()),
        uploader(QOR_UPLOADER_PATH,
                 {"-d", link, "-r", "-m", "write", "-x", "-t", "--watch", "--reconnect",
                  file.path()},
                 ProgramOptions{.timeout = 60s, .stdin_fd = console.slave(),
                                .controlling_terminal = true}) {}
  ~ReconnectingWatch() { std::remove(link.c_str()); }

  bool running() { return console.wait_raw() && uploader.wait_for_out(GREETING, TEXT_TIMEOUT); }
  bool lose_board() {
    board->send_signal(SIGUSR2);  // the board hangs up
    if (!uploader.wait_for_err(" lost, waiting for it ---\n", TEXT_TIMEOUT)) return false;
    board->ended();
    return true;
  }
  std::unique_ptr<SimProcess> new_board() {
    return std::make_unique<SimProcess>(
        std::vector<std::string>{"--link", link, "--reset-on-preamble"});
  }

  std::string link;
  ZbinFile file;
  std::unique_ptr<SimProcess> board;
  ConsolePty console;
  ProgramProcess uploader;

 private:
  static std::string unused_path(const std::string& name) {
    std::string path = ::testing::TempDir() + name + std::to_string(::getpid());
    std::remove(path.c_str());
    return path;
  }
};

// With --reconnect the board can go away and come back under the same path;
// a re-upload after that goes to the board that came back.
TEST(Watch, WithReconnectTheReuploadGoesToTheBoardThatCameBack) {
  const Bytes data = counting(16, 9);
  ReconnectingWatch run("qor-watch-link-", data);
  ASSERT_TRUE(run.running()) << run.uploader.err();
  ASSERT_TRUE(run.lose_board()) << run.uploader.err();
  const auto second = run.new_board();
  ASSERT_TRUE(run.uploader.wait_for_err(" back ---\n", TEXT_TIMEOUT)) << run.uploader.err();

  run.console.type(MENU_KEY + CTRL_R);
  ASSERT_TRUE(run.uploader.wait_for_err("--- terminal resumed ---\n", 20s)) << run.uploader.err();
  EXPECT_EQ(count(second->commands(), memory_write(data)), 1u) << run.uploader.err();
  EXPECT_THAT(run.uploader.err(), Not(HasSubstr("Error")));
  run.console.type(EXIT_KEY);
  const ProgramResult end = run.uploader.wait();
  EXPECT_EQ(end.status, 0) << end.err;
}

// A change saved while the board is away, or Ctrl+R then, is held and goes
// to the board that comes back.
TEST(Watch, WithReconnectARequestWhileTheBoardIsAwayGoesUpWhenItIsBack) {
  for (const bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "Ctrl+R" : "file saved");
    const Bytes data = counting(16, 9), saved = counting(16, 0x50);
    ReconnectingWatch run("qor-watch-away-", data);
    ASSERT_TRUE(run.running()) << run.uploader.err();
    ASSERT_TRUE(run.lose_board()) << run.uploader.err();
    const Bytes expected = by_key ? data : saved;
    if (by_key)
      run.console.type(MENU_KEY + CTRL_R);
    else
      write_file(run.file.path(), program(saved));
    std::this_thread::sleep_for(500ms);  // the request is made while the board is away
    const auto second = run.new_board();
    ASSERT_TRUE(run.uploader.wait_for_err(" back ---\n", TEXT_TIMEOUT)) << run.uploader.err();
    ASSERT_TRUE(run.uploader.wait_for_err("--- terminal resumed ---\n", 20s)) << run.uploader.err();
    EXPECT_EQ(count(second->commands(), memory_write(expected)), 1u) << run.uploader.err();
    EXPECT_TRUE(run.uploader.wait_for_out(GREETING, TEXT_TIMEOUT));
    run.console.type(EXIT_KEY);
    const ProgramResult end = run.uploader.wait();
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_THAT(end.err, Not(HasSubstr("failed"))) << end.err;
    EXPECT_THAT(end.out, Not(HasSubstr("Error"))) << end.out;
    EXPECT_EQ(count(end.err, "--- re-uploading "), 1u) << end.err;
  }
}

TEST(Watch, NeedsModeWriteAFileAndTheTerminal) {
  const std::vector<std::vector<std::string>> cases = {
      {"-d", "/dev/null", "-m", "write", "--watch", "prog.bin"},
      {"-d", "/dev/null", "-m", "read", "-t", "--watch", "prog.bin"},
      {"-d", "/dev/null", "-m", "write", "-t", "--watch"},
  };
  for (const auto& args : cases) {
    const ProgramResult run = run_uploader(args);
    EXPECT_EQ(run.status, 2) << fmt::format("{}", fmt::join(args, " "));
    EXPECT_THAT(run.err, EndsWith("error: --watch needs mode write (-m write), a FILENAME and the "
                                  "terminal (-t)\n"));
  }
  // Only the full name is --watch.
  EXPECT_EQ(run_uploader({"-d", "/dev/null", "-m", "write", "-t", "--wat", "prog.bin"}).status, 2);
}

}  // namespace
}  // namespace qor::testing
