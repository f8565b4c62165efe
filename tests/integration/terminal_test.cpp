// qor-uploader --terminal end to end: its standard input is a pseudo-terminal
// (the console), its serial port the simulated board, whose greeting program
// (started with -m execute) echoes every byte it receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/console_pty.h"
#include "support/keys.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/terminal_session.h"

namespace qor::testing {
namespace {

using ::testing::EndsWith;

// Expected standard error text at the start of a terminal run, up to the point where the user
// first types. The first test compares it as a whole, so one extra or reworded line in the
// program's start text fails there.
std::string start_lines(const std::string& port) {
  return "--- Terminal on " + port +
         "  115200,8,N,1 ---\n"
         "--- Quit: Ctrl+] | Menu: Ctrl+T | Help: Ctrl+T followed by Ctrl+H ---\n";
}

// The session is left before standard error is compared: only the finished run holds the complete
// text, and the exact match also proves that nothing else was printed between the start lines and
// the exit line.
TEST(TerminalEndToEnd, TypedLineComesBackAndExitRestoresTheConsole) {
  TerminalSession s;
  ASSERT_TRUE(s.ready) << s.program->err();
  // Enter goes out as CR LF by default and the board echoes both bytes, hence "\r\n" below.
  s.type("hi\n");
  ASSERT_TRUE(s.shows("hi\r\n"));
  ProgramResult run = s.leave();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, start_lines(s.sim.port()) + "\n--- exit ---\n");
  EXPECT_TRUE(s.console.restored());
}

TEST(TerminalEndToEnd, EndOfLineModesBothWays) {
  struct Case {
    std::string eol;
    std::string shown;  // Enter, echoed by the board, as the console gets it
  };
  // With crlf both bytes come back and are shown unchanged. A lone CR from the board is shown as a
  // line feed, so CR and lf look the same on the console. The mixed spelling also checks that
  // names are taken in upper and lower case.
  for (const Case& c : {Case{"crlf", "<\r\n>"}, Case{"CR", "<\n>"}, Case{"lf", "<\n>"}}) {
    SCOPED_TRACE(c.eol);
    TerminalSession s({"--eol", c.eol});
    ASSERT_TRUE(s.ready) << s.program->err();
    s.type("<\n>");
    EXPECT_TRUE(s.shows(c.shown));
    EXPECT_EQ(s.leave().status, 0);
  }
}

TEST(TerminalEndToEnd, RawPassesControlCodesTheDefaultFilterShowsThem) {
  struct Case {
    std::vector<std::string> options;
    std::string shown;
  };
  // The default filter replaces a control code with its Unicode control picture, 0x2400 plus the
  // code: ESC is 0x1B, so U+241B appears.
  for (const Case& c : {Case{{"--raw"}, "<\x1b>"}, Case{{}, "<\u241b>"}}) {
    TerminalSession s(c.options);
    ASSERT_TRUE(s.ready) << s.program->err();
    s.type("<\x1b>");
    EXPECT_TRUE(s.shows(c.shown)) << s.program->out();
    EXPECT_EQ(s.leave().status, 0);
  }
}

TEST(TerminalEndToEnd, EchoWithColorize) {
  TerminalSession s({"-e", "-f", "colorize"});
  ASSERT_TRUE(s.ready) << s.program->err();
  // One key gives two copies of the letter, the local echo and the board's echo, told apart by
  // their colours.
  s.type("k");
  EXPECT_TRUE(s.shows("\x1b[31mk"));
  EXPECT_TRUE(s.shows("\x1b[37mk"));
  const ProgramResult run = s.leave();
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, EndsWith("\x1b[0m"));  // the colour reset at the end
}

TEST(TerminalEndToEnd, MenuKeysWithoutPrompts) {
  TerminalSession s;
  ASSERT_TRUE(s.ready) << s.program->err();
  s.type(MENU_KEY + MENU_KEY);  // sent, echoed by the board, shown as a control picture
  // Ctrl+T is 0x14, so its control picture is U+2414.
  EXPECT_TRUE(s.shows("\u2414"));
  s.type(MENU_KEY + "z");
  EXPECT_TRUE(s.says("--- unknown menu character u'z' --\n"));
  s.type(MENU_KEY + "r");  // a pseudo-terminal takes the call and has no RTS to change
  EXPECT_TRUE(s.says("--- RTS inactive ---\n"));
  s.type(MENU_KEY + "x");
  EXPECT_TRUE(s.says("--- hex display on ---\n"));
  // Three presses go once round the cycle from the default CRLF: LF, CR and CRLF again.
  for (int i = 0; i < 3; ++i) s.type(MENU_KEY + CTRL_L);
  EXPECT_TRUE(s.says("--- EOL: LF ---\n--- EOL: CR ---\n--- EOL: CRLF ---\n"));
  s.type(MENU_KEY + "h");
  EXPECT_TRUE(s.says("\n---\n--- Ctrl+]   Exit program\n"));
  s.type(MENU_KEY + "\t");
  EXPECT_TRUE(s.says("\n--- Settings: " + s.sim.port() + "  115200,8,N,1\n"));
  EXPECT_TRUE(s.says("--- hardware flow control: active\n"));
  EXPECT_TRUE(s.says("--- filters: default\n"));
  const ProgramResult run = s.leave();
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.err, EndsWith("\n--- exit ---\n"));
}

TEST(TerminalEndToEnd, MenuPrompts) {
  TerminalSession s;
  ASSERT_TRUE(s.ready) << s.program->err();

  s.type(MENU_KEY + CTRL_F);
  ASSERT_TRUE(s.says("--- Enter new filter name(s) [default]: ")) << s.program->err();
  // One unknown name rejects the whole line: debug is not applied either, and the filters stay at
  // default.
  s.type("debug nothing\n");
  EXPECT_TRUE(s.says("--- unknown filter: 'nothing'\n--- filters: default\n"));

  s.type(MENU_KEY + CTRL_A);
  ASSERT_TRUE(s.says("--- Enter new encoding name [UTF-8]: "));
  s.type("no-such-codec\n");
  EXPECT_TRUE(
      s.says("--- invalid encoding name: no-such-codec\n"
             "--- serial input encoding: UTF-8\n"));
  // The prompt still offers UTF-8, which shows that the refused name changed nothing.
  s.type(MENU_KEY + CTRL_A);
  ASSERT_TRUE(s.says("--- Enter new encoding name [UTF-8]: "));
  s.type("latin1\n");
  EXPECT_TRUE(s.says("--- serial output encoding: latin1\n"));
  s.type("<\u00e9>");  // typed as UTF-8, sent as the one byte E9, shown as é again
  EXPECT_TRUE(s.shows("<\u00e9>")) << s.program->out() << s.program->err();

  const std::string path = ::testing::TempDir() + "terminal_upload_2500.txt";
  {
    // The inner block closes the stream, so all 2500 bytes are in the file before the terminal
    // opens it.
    std::ofstream file(path, std::ios::binary);
    // Fifty lines of 49 letters and a line feed. The total length matters for the three progress
    // dots expected below.
    for (int i = 0; i < 2500; ++i) file.put(i % 50 == 49 ? '\n' : 'f');
  }
  s.type(MENU_KEY + CTRL_U);
  ASSERT_TRUE(s.says("\n--- File to upload: "));
  s.type(path + "\n");
  EXPECT_TRUE(s.says("--- Sending file " + path + " ---\n...\n--- File " + path + " sent ---\n"));
  // The line feed follows the letters directly, although Enter would send CR LF in this session:
  // file contents go out without end-of-line conversion.
  EXPECT_TRUE(s.shows(std::string(49, 'f') + "\n"));
  s.type(MENU_KEY + CTRL_U);
  ASSERT_TRUE(s.says("\n--- File to upload: "));
  // A file that cannot be opened only prints an error; the terminal goes on and still leaves with
  // status 0.
  s.type("/no/such/file\n");
  EXPECT_TRUE(s.says("--- ERROR opening file /no/such/file: No such file or directory ---\n"));

  EXPECT_EQ(s.leave().status, 0);
  EXPECT_TRUE(s.console.restored());
  std::remove(path.c_str());
}

TEST(TerminalEndToEnd, QuietLeavesOutStartAndExitLines) {
  TerminalSession s({"-q"});
  ASSERT_TRUE(s.ready) << s.program->err();
  const ProgramResult run = s.leave();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

// Unlike leaving with the exit key (status 0), so that a script can tell.
TEST(TerminalEndToEnd, UnpluggedBoardEndsTheRunWithStatusOne) {
  TerminalSession s;
  ASSERT_TRUE(s.ready) << s.program->err();
  s.expect_end_when_unplugged();
}

// The program must put the console back before it dies, and it must still die of the signal
// itself, so that its parent sees the signal and not an ordinary exit status.
TEST(TerminalEndToEnd, SignalsRestoreTheConsole) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    TerminalSession s;
    ASSERT_TRUE(s.ready) << s.program->err();
    s.program->send_signal(sig);
    const ProgramResult run = s.program->wait();
    EXPECT_EQ(run.signal, sig);
    EXPECT_TRUE(s.console.restored());
  }
}

// These runs have no terminal as standard input, yet the message is about the option: names are
// checked before the console is. The first case puts a valid filter ahead of the bad one, so
// checking only the first -f would not be enough.
TEST(TerminalEndToEnd, RefusedBeforeThePortIsOpened) {
  SimProcess sim;
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const Case cases[] = {
      {{"-f", "default", "-f", "nothing"},
       "Error: unknown filter: nothing (-f help lists the filters)\n"},
      {{"--encoding", "no-such-codec"}, "Error: unknown encoding: no-such-codec\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-d", sim.port(), "-r", "-m", "clear", "-t"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult run = run_uploader(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
  }
  // A run with -m clear that reached the board would have sent its identification first, so an
  // empty list shows that both runs stopped earlier.
  EXPECT_TRUE(sim.commands().empty());
}

// The same arguments as in the test above without the bad option, so here the check of standard
// input is the one that ends the run.
TEST(TerminalEndToEnd, StandardInputNotATerminal) {
  SimProcess sim;
  const ProgramResult run = run_uploader({"-d", sim.port(), "-r", "-m", "clear", "-t"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: standard input is not a terminal; the terminal needs one\n");
}

}  // namespace
}  // namespace qor::testing
