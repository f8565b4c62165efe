// qor-uploader --terminal end to end against lines that stop and boards that
// go away, and under signals: the terminal can always be left, and the
// console always comes back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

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

namespace qor::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// The bytes of the run before the terminal: identification (55 AA 04) and
// the execute command (55 AA 03 and the address).
constexpr int BYTES_BEFORE_TERMINAL = 3 + 6;

// The board stops reading after a few typed bytes: the typed text fills the
// line and the write sticks; the exit key still ends the terminal.
TEST(TerminalFaults, ExitKeyLeavesWhileTypedTextIsStuck) {
  TerminalSession s({}, {"--stall-after-bytes", std::to_string(BYTES_BEFORE_TERMINAL + 4)});
  ASSERT_TRUE(s.ready) << s.program->err();
  // Far more than the line's buffer, typed a little at a time.
  const std::string text(32, 'a');
  for (int i = 0; i < 800; ++i) {
    s.console.type(text);
    std::this_thread::sleep_for(2ms);
  }
  std::this_thread::sleep_for(300ms);
  s.console.type(EXIT_KEY);
  const ProgramResult run = s.program->wait();
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, EndsWith("\n--- exit ---\n"));
  EXPECT_TRUE(s.console.restored());
}

TEST(TerminalFaults, ExitKeyStopsAFileSendThatIsStuck) {
  TerminalSession s({}, {"--stall-after-bytes", std::to_string(BYTES_BEFORE_TERMINAL + 100)});
  ASSERT_TRUE(s.ready) << s.program->err();
  const std::string path = ::testing::TempDir() + "terminal_faults_64k.bin";
  { std::ofstream(path, std::ios::binary) << std::string(64 * 1024, 'f'); }
  s.console.type(MENU_KEY + CTRL_U);
  ASSERT_TRUE(s.says("\n--- File to upload: "));
  s.console.type(path + "\n");
  ASSERT_TRUE(s.says("--- Sending file " + path + " ---\n"));
  ASSERT_TRUE(s.console.wait_raw());  // raw again during the send
  std::this_thread::sleep_for(300ms);
  s.console.type(EXIT_KEY);
  const ProgramResult run = s.program->wait();
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr(" sent ---")));
  EXPECT_THAT(run.err, EndsWith("\n--- exit ---\n"));
  EXPECT_TRUE(s.console.restored());
  std::remove(path.c_str());
}

TEST(TerminalFaults, SendingWhatIsNotARegularFileIsRefused) {
  TerminalSession s;
  ASSERT_TRUE(s.ready) << s.program->err();
  s.console.type(MENU_KEY + CTRL_U);
  ASSERT_TRUE(s.says("\n--- File to upload: "));
  s.console.type("/dev/null\n");
  EXPECT_TRUE(s.says("--- ERROR opening file /dev/null: not a regular file ---\n"));
  s.console.type(EXIT_KEY);
  EXPECT_EQ(s.program->wait().status, 0);
}

// The board goes away while a menu prompt waits for its line: the terminal
// ends without an answer to the prompt.
TEST(TerminalFaults, PortErrorEndsAWaitingMenuPrompt) {
  for (const std::string& key : {CTRL_U, CTRL_F, CTRL_A}) {
    SCOPED_TRACE(static_cast<int>(key[0]));
    TerminalSession s;
    ASSERT_TRUE(s.ready) << s.program->err();
    s.console.type(MENU_KEY + key);
    ASSERT_TRUE(s.says(": "));
    std::this_thread::sleep_for(100ms);
    s.expect_end_when_unplugged();
  }
}

TEST(TerminalFaults, SigpipeRestoresTheConsole) {
  TerminalSession s;
  ASSERT_TRUE(s.ready) << s.program->err();
  s.program->send_signal(SIGPIPE);
  const ProgramResult run = s.program->wait();
  EXPECT_EQ(run.signal, SIGPIPE);
  EXPECT_TRUE(s.console.restored());
}

// SIGTSTP gives the console back while the program is stopped; after
// SIGCONT it is raw again and the terminal goes on working.
TEST(TerminalFaults, StopAndContinue) {
  TerminalSession s;
  ASSERT_TRUE(s.ready) << s.program->err();
  s.program->send_signal(SIGTSTP);
  std::this_thread::sleep_for(200ms);
  s.program->send_signal(SIGCONT);
  ASSERT_TRUE(s.console.wait_raw());
  s.console.type("hi\n");
  EXPECT_TRUE(s.program->wait_for_out("hi\r\n", TEXT_TIMEOUT));
  s.console.type(EXIT_KEY);
  const ProgramResult run = s.program->wait();
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(s.console.restored());
}

}  // namespace
}  // namespace qor::testing
