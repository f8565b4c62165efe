// The menu commands, run on the test thread as "tx" would run them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "support/keys.h"
#include "support/terminal_fixture.h"
#include "terminal/terminal_log.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using testing::console_keys;
using testing::CTRL_F;
using testing::CTRL_U;
using testing::EXIT_KEY;
using testing::MENU_KEY;

// Most tests call handle_menu_key directly, as if the menu key had just been typed, and compare
// the messages and port calls once it returns. Tests that need both threads call start() or make()
// and type the keys instead, waiting for a text to appear before they go on.
class TerminalMenu : public testing::TerminalFixture {
 protected:
  // The expected texts rest on these settings: CRLF is where the end-of-line cycle begins, and
  // "default" is the filter name offered in the prompt. Tests that need other settings call
  // make_stopped or make again.
  void SetUp() override { make_stopped(EolMode::crlf, {"default"}); }
};

TEST_F(TerminalMenu, MenuAndExitCharactersAreSentThemselves) {
  // After the menu key, 20 (0x14, Ctrl+T) and 29 (0x1D, Ctrl+]) lose their special meaning and go
  // to the line as plain bytes.
  terminal->handle_menu_key(20);
  terminal->handle_menu_key(29);
  // Bytes for the line are handed over to be written, so the port's record is complete only after
  // this wait.
  ASSERT_TRUE(terminal->wait_until_sent());
  EXPECT_EQ(port.writes_hex(), "14 1D");
  EXPECT_EQ(console->written(), "");  // echo is off
  EXPECT_EQ(message_text(), "");
}

TEST_F(TerminalMenu, MenuCharacterEchoedUnchanged) {
  make_stopped(EolMode::crlf, {"colorize"}, /*echo=*/true);
  terminal->handle_menu_key(20);
  // A typed "k" under "colorize" is echoed with a colour sequence before it, but here the bare
  // 0x14 is expected: this echo goes round the filters. It is also there as soon as the call
  // returns, before the wait for the port.
  EXPECT_EQ(console->written(), "\x14");
  ASSERT_TRUE(terminal->wait_until_sent());
  EXPECT_EQ(port.writes_hex(), "14");
}

TEST_F(TerminalMenu, UnknownKey) {
  terminal->handle_menu_key(U'z');
  // A control character is reported by its key: 0x0b plus 0x40 is 0x4b, the letter K. A printable
  // one such as z is shown quoted instead.
  terminal->handle_menu_key(0x0b);
  EXPECT_EQ(message_text(),
            "--- unknown menu character u'z' --\n--- unknown menu character Ctrl+K --\n");
}

TEST_F(TerminalMenu, EndOfLineCyclesAndChangesWhatEnterSends) {
  // Starting from CRLF, three presses go through LF and CR and back to CRLF; the fourth, below,
  // shows that the cycle starts over at LF.
  for (int i = 0; i < 3; ++i) terminal->handle_menu_key(0x0c);
  EXPECT_EQ(message_text(), "--- EOL: LF ---\n--- EOL: CR ---\n--- EOL: CRLF ---\n");
  terminal->handle_menu_key(0x0c);
  EXPECT_EQ(terminal->eol(), EolMode::lf);
}

TEST_F(TerminalMenu, EchoAndBreakToggle) {
  // The two toggles are interleaved (0x05 is echo, 0x02 is BREAK) to show that each keeps its own
  // state. Only the BREAK presses reach the port, hence two changes there and BREAK inactive at
  // the end.
  terminal->handle_menu_key(0x05);
  terminal->handle_menu_key(0x02);
  terminal->handle_menu_key(0x05);
  terminal->handle_menu_key(0x02);
  EXPECT_EQ(message_text(),
            "--- local echo active ---\n--- BREAK active ---\n"
            "--- local echo inactive ---\n--- BREAK inactive ---\n");
  EXPECT_EQ(port.break_changes, 2);
  EXPECT_FALSE(port.break_condition());
}

TEST_F(TerminalMenu, FilterEdit) {
  const std::string listing =
      "\n--- Available Filters:\n"
      "---   colorize   = Apply different colors for received and echo\n"
      "---   debug      = Print what is sent and received\n"
      "---   default    = remove typical terminal control codes from input\n"
      "---   direct     = do-nothing: forward all data unchanged\n"
      "---   nocontrol  = Remove all control codes, incl. CR+LF\n"
      "---   printable  = Show decimal code for all non-ASCII characters and replace most "
      "control codes";
  struct Case {
    std::string line;
    std::vector<std::string> filters;
    std::string report;
  };
  // Names are split at white space and taken in either case. One unknown name refuses the whole
  // line: "debug nothing" leaves "default" in force and does not switch to "debug". Bytes beyond
  // ASCII are reported as escapes, and an empty line keeps the filters as they are.
  const Case cases[] = {
      {"  Debug\tCOLORIZE ", {"debug", "colorize"}, "--- filters: debug colorize\n"},
      {"debug nothing", {"default"}, "--- unknown filter: 'nothing'\n--- filters: default\n"},
      {"caf\xc3\xa9", {"default"}, "--- unknown filter: 'caf\\xc3\\xa9'\n--- filters: default\n"},
      {"", {"default"}, "--- filters: default\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case needs its own terminal: the first one ends with "debug colorize", which the next
    // prompt would offer in place of "default", and the console counts below are exact for a
    // single prompt.
    make_stopped(EolMode::crlf, {"default"});
    answer_lines({c.line});
    // Only the text added after this point is compared, so messages of earlier cases do not
    // matter.
    const std::string before = message_text();
    terminal->handle_menu_key(0x06);
    EXPECT_EQ(message_text().substr(before.size()),
              listing + "\n--- Enter new filter name(s) [default]: " + c.report);
    EXPECT_EQ(terminal->filters(), c.filters);
    EXPECT_EQ(console->cleanups(), 1);  // the line was read with the console normal
    // The terminal was never started, so this one setup is the return to raw mode after the name
    // was read.
    EXPECT_EQ(console->setups(), 1);
  }
}

TEST_F(TerminalMenu, NewFiltersApplyToEcho) {
  // "default" echoes a space as it is, "nocontrol" as its picture.
  make(EolMode::crlf, {"default"}, /*echo=*/true);
  // The answer must be in place before the keys are typed, because the transmitting thread asks
  // for it as soon as it handles Ctrl+F. The space typed after that is then echoed through the new
  // filter.
  answer_lines({"nocontrol"});
  console->type(console_keys(MENU_KEY + CTRL_F + " "));  // edit filters; then a space
  ASSERT_TRUE(console->wait_for("\xe2\x90\xa3"));        // U+2423
  leave();
  EXPECT_EQ(console->written(), "\xe2\x90\xa3");
  // Seeing the echo does not prove that the byte has reached the port, so the write is waited for
  // separately.
  ASSERT_TRUE(terminal->wait_until_sent());
  EXPECT_EQ(port.writes_hex(), "20");
}

TEST_F(TerminalMenu, EncodingChange) {
  // Each key press below takes one answer, in this order. The first shows that blanks around a
  // name are dropped, the second that an unknown name changes nothing, the third that an empty
  // answer keeps the encoding in use.
  answer_lines({" latin1 ", "no-such-codec", ""});
  terminal->handle_menu_key(0x01);
  terminal->handle_menu_key(0x01);
  terminal->handle_menu_key(0x01);
  // One answer sets both directions. The same two lines also follow a refused name and an empty
  // answer, where they report the encoding still in force, latin1.
  const std::string after_latin1 =
      "--- serial input encoding: latin1\n--- serial output encoding: latin1\n";
  EXPECT_EQ(message_text(), "\n--- Enter new encoding name [UTF-8]: " + after_latin1 +
                                "\n--- Enter new encoding name [latin1]: "
                                "--- invalid encoding name: no-such-codec\n" +
                                after_latin1 +
                                "\n--- Enter new encoding name [latin1]: " + after_latin1);
}

TEST_F(TerminalMenu, MenuCharacterSentInTheLineEncoding) {
  // In latin1 the menu character 0xe9 is one byte.
  make_stopped({.encoding = "latin1", .filters = {"default"}, .menu_character = 0xe9});
  // In UTF-8 the character 0xe9 would go out as the two bytes C3 A9; the single E9 shows that the
  // menu character passes through the line's encoder.
  terminal->handle_menu_key(0xe9);
  ASSERT_TRUE(terminal->wait_until_sent());
  EXPECT_EQ(port.writes_hex(), "E9");
}

TEST_F(TerminalMenu, SendFileInBlocksWithDots) {
  const std::string path = ::testing::TempDir() + "terminal_menu_upload.bin";
  {
    // The inner block closes the stream, so that all bytes are in the file before the terminal
    // opens it.
    std::ofstream file(path, std::ios::binary);
    // Each byte holds its own offset modulo 256, so the first byte of a block tells where it was
    // cut: the second block starts at offset 1024, and 1024 % 256 is 0.
    for (int i = 0; i < 2500; ++i) file.put(static_cast<char>(i % 256));
  }
  // The carriage return at the end of the answer must not become part of the file name; the
  // messages below show the path without it.
  answer_lines({path + "\r"});
  terminal->handle_menu_key(0x15);
  // No wait is needed before looking at the port, since the call returns only when the file is
  // sent. The 2500 bytes make blocks of 1024, 1024 and 452, with one dot for each.
  EXPECT_EQ(message_text(), "\n--- File to upload: --- Sending file " + path +
                                " ---\n...\n--- File " + path + " sent ---\n");
  ASSERT_EQ(port.writes.size(), 3u);
  EXPECT_EQ(port.writes[0].size(), 1024u);
  EXPECT_EQ(port.writes[2].size(), 452u);
  EXPECT_EQ(port.writes[1][0], 1024 % 256);
  std::remove(path.c_str());
}

TEST_F(TerminalMenu, SendFileErrors) {
  // An empty name gives up quietly: after the first prompt there is no error text, only the next
  // prompt.
  answer_lines({"", "/no/such/file"});
  terminal->handle_menu_key(0x15);
  terminal->handle_menu_key(0x15);
  EXPECT_EQ(message_text(),
            "\n--- File to upload: "
            "\n--- File to upload: --- ERROR opening file /no/such/file: No such file or "
            "directory ---\n");
  EXPECT_TRUE(port.writes.empty());
}

TEST_F(TerminalMenu, SendFileRefusesWhatIsNotARegularFile) {
  // A directory is the case tried on every platform; the FIFO is added in front of it where mkfifo
  // exists.
  std::vector<std::string> names{::testing::TempDir()};
#ifndef _WIN32
  // A FIFO without a writer would hold the open forever.
  const std::string fifo = ::testing::TempDir() + "terminal_menu_fifo";
  // A FIFO left behind by an interrupted run would make mkfifo fail, because the name would
  // already exist.
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  names.insert(names.begin(), fifo);
#endif
  // The answers are taken in the order of names, so the loop below can pair each key press with
  // the name it reports.
  answer_lines(names);
  std::string expected;
  for (const std::string& name : names) {
    terminal->handle_menu_key(0x15);
    expected +=
        "\n--- File to upload: --- ERROR opening file " + name + ": not a regular file ---\n";
  }
  EXPECT_EQ(message_text(), expected);
  EXPECT_TRUE(port.writes.empty());
#ifndef _WIN32
  std::remove(fifo.c_str());
#endif
}

// The line takes nothing: the exit key, typed while the file is being sent,
// stops the send and ends the terminal (the console is raw again during the
// send, so the key arrives).
TEST_F(TerminalMenu, ExitKeyStopsAFileSendThatIsStuck) {
  const std::string path = ::testing::TempDir() + "terminal_menu_stuck.bin";
  { std::ofstream(path, std::ios::binary) << std::string(5000, 'x'); }
  // The stall is set before the terminal starts, so not even the first of the file's 1024-byte
  // blocks can get through.
  port.stall_writes(true);
  answer_lines({path});
  start();
  console->type(console_keys(MENU_KEY + CTRL_U));
  // The exit key may be typed only once the send is under way; sent earlier, it could arrive while
  // the file name is still being asked for and would not test the stuck write.
  ASSERT_TRUE(wait_for_message("--- Sending file"));
  console->type(console_keys(EXIT_KEY));
  terminal->join(true);
  terminal->join();
  EXPECT_EQ(message_text().find("sent ---"), std::string::npos) << message_text();
  // The blocked write can end only by being cancelled, which is what lets the two joins above
  // return.
  EXPECT_GE(port.write_cancels, 1);
  EXPECT_GE(console->setups(), 2);  // raw at the start, and again after the name
  std::remove(path.c_str());
}

// "Sent" must mean the bytes have left: each block is drained out of the
// port before its dot is shown, and no dot runs ahead of its drain.
TEST_F(TerminalMenu, FileSendDrainsEachBlockBeforeItsDot) {
  // 2058 bytes make three blocks of 1024, 1024 and 10, so three drains and three dots are
  // expected.
  const std::string path = ::testing::TempDir() + "terminal_menu_drained.bin";
  { std::ofstream(path, std::ios::binary) << std::string(2 * 1024 + 10, 'd'); }
  // Counts dots only on the progress line, because the path in the line above has one of its own
  // in ".bin". The search finds the " ---\n" that closes the "Sending file" line; those five
  // characters hold no dot, and from + 5 is where the progress line begins. Without a newline
  // after it yet, the count runs to the end of the text; without the "Sending file" line it is
  // zero.
  const auto dots = [this] {
    const std::string text = message_text();
    const std::size_t from = text.find(" ---\n", text.find("--- Sending file"));
    if (from == std::string::npos) return std::size_t{0};
    const std::size_t to = text.find("\n", from + 5);
    return static_cast<std::size_t>(std::count(
        text.begin() + static_cast<std::ptrdiff_t>(from),
        to == std::string::npos ? text.end() : text.begin() + static_cast<std::ptrdiff_t>(to),
        '.'));
  };
  std::vector<std::string> events;
  port.events = &events;
  std::vector<std::size_t> dots_at_drain_end;
  // Runs inside each flush and so holds the drain open. With the right order no dot appears and
  // the loop waits its full 50 times 4 ms, about 200 ms for each block; an early dot ends the wait
  // and is recorded.
  port.on_flush = [&] {
    // A dot that came early (the block counted before its drain ends) has
    // time to show here.
    const std::size_t before = dots();
    for (int i = 0; i < 50 && dots() == before; ++i) std::this_thread::sleep_for(4ms);
    dots_at_drain_end.push_back(dots());
  };
  answer_lines({path});
  start();
  console->type(console_keys(MENU_KEY + CTRL_U));
  ASSERT_TRUE(wait_for_message(" sent ---\n"));
  leave();
  // When a drain ends, only the blocks before it have their dots: none at the first, one at the
  // second, two at the third. The third dot comes after the last drain, so the final count is 3.
  EXPECT_EQ(dots_at_drain_end, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(dots(), 3u);
  std::vector<std::string> kinds;
  // Keeps the word before the first space, which drops the details of an event. An event without a
  // space is kept whole, because substr then runs to the end.
  for (const std::string& event : events) kinds.push_back(event.substr(0, event.find(' ')));
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"write", "flush", "write", "flush", "write", "flush"}));
  std::remove(path.c_str());
}

TEST_F(TerminalMenu, HelpText) {
  // The backspace character is 0x08, which is what Ctrl+H sends, so it asks for help like the
  // letter.
  for (char32_t key : {U'h', U'H', U'?', U'\b'}) terminal->handle_menu_key(key);
  const std::string help = terminal->get_help_text();
  EXPECT_EQ(message_text(), help + help + help + help);
  // The port layer names itself with the program's version.
  const std::string expected_start =
      std::string("\n--- qor-port (") + QOR_VERSION +
      ") - terminal - help\n---\n"
      "--- Ctrl+]   Exit program\n"
      "--- Ctrl+T   Menu escape key, followed by:\n"
      "--- Menu keys:\n"
      "---    Ctrl+T  Send the menu character itself to remote\n"
      "---    Ctrl+]  Send the exit character itself to remote\n"
      "---    Ctrl+I  Show info\n"
      "---    Ctrl+U  Upload file (prompt will be shown)\n"
      "---    Ctrl+A  encoding\n"
      "---    Ctrl+F  edit filters\n"
      "---    b       baud rate (prompt will be shown)\n"
      "---    p       pulse DTR: reset the board\n"
      "---    k       BREAK for 250 ms\n"
      "---    g       log file: start (prompt will be shown) or stop\n"
      "--- Toggles:\n"
      "---    Ctrl+B  BREAK\n"
      "---    Ctrl+E  echo  Ctrl+L  EOL\n"
      "---    d       DTR\n"
      "---    r       RTS\n"
      "---    t       timestamps\n"
      "---    x       hex display\n"
      "--- (the letters in either case)\n"
      "---\n";
  EXPECT_EQ(help, expected_start);
}

TEST_F(TerminalMenu, SettingsDisplay) {
  // 0x09 is Ctrl+I. The port reports no modem status yet, so the display has no line for CTS, DSR,
  // RI and CD.
  terminal->handle_menu_key(0x09);
  const std::string common =
      "--- software flow control: inactive\n"
      "--- hardware flow control: inactive\n"
      "--- serial input encoding: UTF-8\n"
      "--- serial output encoding: UTF-8\n"
      "--- EOL: CRLF\n"
      "--- filters: default\n"
      "--- log file: none\n"
      "--- timestamps: inactive\n"
      "--- hex display: inactive\n";
  EXPECT_EQ(message_text(),
            "\n--- Settings: /dev/fake0  9600,8,N,1\n"
            "--- RTS: active    DTR: inactive  BREAK: inactive\n" +
                common);
  // Once the port has a modem status, the extra line appears between the output lines and the
  // common part. The states are padded to one width, hence the blanks after the last "active".
  port.modem_ = ModemStatus{.cts = true, .dsr = false, .ri = false, .cd = true};
  const std::string before = message_text();
  terminal->dump_port_settings();
  EXPECT_EQ(message_text().substr(before.size()),
            "\n--- Settings: /dev/fake0  9600,8,N,1\n"
            "--- RTS: active    DTR: inactive  BREAK: inactive\n"
            "--- CTS: active    DSR: inactive  RI: inactive  CD: active  \n" +
                common);
}

// The line commands, in the order the port sees their calls: the reset
// pulse (inactive, active, inactive), DTR and RTS toggled, a timed BREAK; a
// BREAK held with Ctrl+B is left alone by the timed one.
TEST_F(TerminalMenu, LineCommandsReachThePortInOrder) {
  std::vector<std::string> events;
  port.events = &events;
  // The upper-case K falls between two Ctrl+B presses, while BREAK is held. It must cause no port
  // call, since ending its own timed BREAK would also end the held one; the last two events
  // therefore come from Ctrl+B alone.
  for (char32_t key : {U'p', U'd', U'D', U'r', U'R', U'k', U'\x02', U'K', U'\x02'})
    terminal->handle_menu_key(key);
  EXPECT_EQ(events, (std::vector<std::string>{
                        "DTR inactive", "DTR active", "DTR inactive",  // p
                        "DTR active", "DTR inactive",                  // d D
                        "RTS inactive", "RTS active",                  // r R
                        "BREAK active", "BREAK inactive",              // k
                        "BREAK active", "BREAK inactive",              // Ctrl+B, K, Ctrl+B
                    }));
  EXPECT_EQ(message_text(),
            "--- DTR pulsed: the board resets ---\n"
            "--- DTR active ---\n--- DTR inactive ---\n"
            "--- RTS inactive ---\n--- RTS active ---\n"
            "--- BREAK sent (250 ms) ---\n"
            "--- BREAK active ---\n"
            "--- BREAK is active: nothing sent (Ctrl+B ends it) ---\n"
            "--- BREAK inactive ---\n");
}

// The pulse holds each of its steps for 300 ms, the last one too, and the
// timed BREAK is held for its 250 ms, as the run's own pulse does.
TEST_F(TerminalMenu, LineCommandsHoldEachStep) {
  using namespace std::chrono_literals;
  std::vector<std::string> events;
  std::vector<std::chrono::steady_clock::time_point> at;
  port.events = &events;
  port.event_times = &at;
  // The k is there to measure the last step of the pulse: its "BREAK active" is the next event
  // after the final "DTR inactive", so the gap between the two shows how long that step was held.
  for (char32_t key : {U'p', U'k'}) terminal->handle_menu_key(key);
  // This must stop the test on a mismatch, as the lines below index the times by event number.
  // Only lower bounds are checked there, because a busy machine may stretch any step.
  ASSERT_EQ(events, (std::vector<std::string>{"DTR inactive", "DTR active", "DTR inactive",
                                              "BREAK active", "BREAK inactive"}));
  EXPECT_GE(at[1] - at[0], 300ms);  // inactive
  EXPECT_GE(at[2] - at[1], 300ms);  // active
  EXPECT_GE(at[3] - at[2], 300ms);  // inactive again, before anything else
  EXPECT_GE(at[4] - at[3], 250ms);  // BREAK
}

// The menu's reset is the run's sequence (--reset), with the held line
// states set again after it; none sends nothing.
TEST_F(TerminalMenu, ResetSendsTheRunsSequence) {
  struct Case {
    const char* sequence;
    std::vector<std::string> events;
    const char* message;
  };
  for (const Case& c : {
           // U10 makes two calls, DTR active and RTS inactive. W5 makes none, R0 sets RTS inactive
           // once more though it already is, and B1 and B0 switch BREAK: five events from five
           // steps.
           Case{"U10 W5 R0 B1 B0",
                {"DTR active", "RTS inactive", "RTS inactive", "BREAK active", "BREAK inactive"},
                "--- reset sequence sent: the board resets ---\n"},
           Case{"none", {}, "--- the reset sequence is none: nothing sent ---\n"},
       }) {
    SCOPED_TRACE(c.sequence);
    std::string fault;
    TerminalSettings settings;
    // The result is dereferenced unchecked, so each sequence in the table must be one that parses,
    // "none" included.
    settings.reset = *parse_reset_sequence(c.sequence, fault);
    make_stopped(settings);
    const std::size_t before = message_text().size();
    std::vector<std::string> events;
    port.events = &events;
    terminal->handle_menu_key(U'p');
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(message_text().substr(before), c.message);
  }
}

// On a port whose line control goes nowhere, each line command says so and
// changes nothing: no call reaches the port, the rate stays.
TEST_F(TerminalMenu, LineCommandsOnAPortWithoutLineControlSaySo) {
  std::vector<std::string> events;
  port.events = &events;
  port.line_control = false;
  const long rate = port.settings().baudrate;
  // No answer is queued for the b, and no prompt is expected: the baud rate command finds out that
  // the port has no line control before it asks for a rate.
  for (char32_t key : {U'p', U'd', U'r', U'k', U'\x02', U'b'}) terminal->handle_menu_key(key);
  EXPECT_EQ(events, std::vector<std::string>{});
  EXPECT_EQ(port.settings().baudrate, rate);
  EXPECT_EQ(message_text(),
            "--- DTR does not travel through /dev/fake0 ---\n"
            "--- DTR does not travel through /dev/fake0 ---\n"
            "--- RTS does not travel through /dev/fake0 ---\n"
            "--- BREAK does not travel through /dev/fake0 ---\n"
            "--- BREAK does not travel through /dev/fake0 ---\n"
            "--- The baud rate does not travel through /dev/fake0 ---\n");
}

// The settings display shows the lines as the commands left them.
TEST_F(TerminalMenu, SettingsShowTheLinesTheMenuSet) {
  // The lines start with RTS active and DTR inactive, so one press of each key turns both round.
  terminal->handle_menu_key(U'r');
  terminal->handle_menu_key(U'd');
  const std::string before = message_text();
  terminal->handle_menu_key(0x09);
  EXPECT_NE(
      message_text().find("--- RTS: inactive  DTR: active    BREAK: inactive\n", before.size()),
      std::string::npos)
      << message_text();
}

TEST_F(TerminalMenu, BaudRateChange) {
  struct Case {
    std::string answer;
    std::vector<long> refused;  // by the port
    std::string report;
    long rate;  // the port's afterwards
  };
  // Blanks and line ends around the number are dropped, and an empty answer sets the offered rate
  // again. Zero in any spelling, a sign or letters count as no whole number above 0; a number too
  // large for the line gets a reason of its own; a rate the port itself turns down is reported
  // with the port's error. After each refusal the rate is still 9600.
  const Case cases[] = {
      {"230400", {}, "--- baud rate: 230400 ---\n", 230400},
      {" 115200\r\n", {}, "--- baud rate: 115200 ---\n", 115200},
      {"", {}, "--- baud rate: 9600 ---\n", 9600},
      {"fast", {}, "--- baud rate fast refused: not a whole number above 0 ---\n", 9600},
      {"0", {}, "--- baud rate 0 refused: not a whole number above 0 ---\n", 9600},
      {"-9600", {}, "--- baud rate -9600 refused: not a whole number above 0 ---\n", 9600},
      {"99999999999",
       {},
       "--- baud rate 99999999999 refused: not a baud rate the line can take ---\n",
       9600},
      // Past 32 bits: refused as -b refuses it, not cut to 1 baud.
      {"4294967297",
       {},
       "--- baud rate 4294967297 refused: not a baud rate the line can take ---\n",
       9600},
      {"00", {}, "--- baud rate 00 refused: not a whole number above 0 ---\n", 9600},
      {"12345",
       {12345},
       "--- baud rate 12345 refused: setting 12345 baud on /dev/fake0 failed: Invalid argument "
       "---\n",
       9600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    port.reset();
    port.refused_baudrates = c.refused;
    make_stopped(EolMode::crlf, {"default"});
    answer_lines({c.answer});
    const std::string before = message_text();
    terminal->handle_menu_key(U'b');
    EXPECT_EQ(message_text().substr(before.size()),
              "\n--- Enter new baud rate [9600]: " + c.report);
    EXPECT_EQ(port.settings().baudrate, c.rate);
    // The port outlives the terminal of each case and keeps its rate. Without this step the case
    // after 230400 would be offered [230400] where [9600] is expected.
    port.set_baudrate(9600);
  }
  // The prompt offers the rate in use; upper case works too.
  answer_lines({"57600"});
  terminal->handle_menu_key(U'B');
  answer_lines({""});
  const std::string before = message_text();
  terminal->handle_menu_key(U'b');
  EXPECT_EQ(message_text().substr(before.size()),
            "\n--- Enter new baud rate [57600]: --- baud rate: 57600 ---\n");
}

// "HH:MM:SS.mmm " becomes "@ ", so that texts with stamps compare exactly.
std::string unstamped(const std::string& text) {
  static const std::regex stamp(R"(\d\d:\d\d:\d\d\.\d\d\d )");
  return std::regex_replace(text, stamp, "@ ");
}

// Timestamps and the hex display switched while the board talks: each
// chunk after the switch is shown the new way; a line the board had begun
// is not stamped in its middle.
TEST_F(TerminalMenu, TimestampsAndHexDisplayToggledWhileRunning) {
  make(EolMode::crlf, {"direct"});
  // Waiting until the text is shown keeps it in the display mode it was sent under; otherwise the
  // next toggle could overtake it. An ASSERT in a lambda leaves only the lambda, so a failure here
  // does not end the test at once.
  const auto board_says = [this](const std::string& text, const std::string& shown) {
    port.reply(Bytes(text.begin(), text.end()));
    ASSERT_TRUE(console->wait_for(shown)) << console->written();
  };
  // The keys are handled on one thread and the board's text is shown on another, so the message is
  // awaited as the sign that the switch has been made before the board speaks again.
  const auto menu = [this](const std::string& key, const std::string& line) {
    console->type(console_keys(MENU_KEY + key));
    ASSERT_TRUE(wait_for_message(line)) << message_text();
  };
  board_says("one\nhalf", "half");
  menu("t", "--- timestamps on ---\n");
  board_says(" line\ntwo\n", "two\n");
  menu("T", "--- timestamps off ---\n");
  board_says("three\n", "three\n");
  menu("x", "--- hex display on ---\n");
  board_says("AB", "41 42 ");
  menu("X", "--- hex display off ---\n");
  board_says("C\n", "C\n");
  leave();
  // " line" finishes the "half" begun before the switch and gets no stamp, while "two" opens a
  // line with stamps on and gets one. The hex bytes end no line, so "C" follows "41 42 " directly.
  EXPECT_EQ(unstamped(console->written()), "one\nhalf line\n@ two\nthree\n41 42 C\n");
}

TEST_F(TerminalMenu, LogStartedAndStopped) {
  const std::string path = ::testing::TempDir() + "terminal_menu_log.txt";
  // A file left by an earlier run could otherwise add to what is compared at the end.
  std::remove(path.c_str());
  make(EolMode::crlf, {"direct"});
  const auto board_says = [this](const std::string& text) {
    port.reply(Bytes(text.begin(), text.end()));
    ASSERT_TRUE(console->wait_for(text)) << console->written();
  };
  board_says("before\n");
  answer_lines({path + "\r"});
  console->type(console_keys(MENU_KEY + "g"));
  ASSERT_TRUE(wait_for_message("--- logging to " + path + " ---\n")) << message_text();
  board_says("logged\n");
  console->type(console_keys(MENU_KEY + "G"));
  ASSERT_TRUE(wait_for_message("--- log stopped: " + path + " ---\n")) << message_text();
  board_says("after\n");
  leave();
  EXPECT_EQ(message_text(),
            "\n--- Log file: --- logging to " + path + " ---\n--- log stopped: " + path + " ---\n");
  std::ifstream file(path, std::ios::binary);
  std::stringstream logged;
  logged << file.rdbuf();
  // Only the text received between the two messages is in the file: neither "before" nor "after"
  // got in.
  EXPECT_EQ(logged.str(), "logged\n");
  file.close();
  std::remove(path.c_str());
}

// A log given with --log is stopped the same way; a file that cannot be
// opened is named with the reason, and no log starts.
TEST_F(TerminalMenu, LogFromTheCommandLineStopsAndBadNamesAreRefused) {
  const std::string path = ::testing::TempDir() + "terminal_menu_given_log.txt";
  // With a log already open, the first g stops it and asks for no name, which is why the answers
  // are queued only after that key press.
  terminal->set_log(std::make_unique<TerminalLog>(path));
  terminal->handle_menu_key(U'g');
  const std::string missing = ::testing::TempDir() + "no-such-folder/log.txt";
  // One answer for each press: a file in a folder that does not exist, a folder in place of a
  // file, and an empty name, which leaves the prompt without any report.
  answer_lines({missing, ::testing::TempDir(), ""});
  for (int i = 0; i < 3; ++i) terminal->handle_menu_key(U'g');
  EXPECT_EQ(message_text(), "--- log stopped: " + path +
                                " ---\n"
                                "\n--- Log file: --- cannot open log " +
                                missing +
                                ": No such file or directory ---\n"
                                "\n--- Log file: --- cannot open log " +
                                ::testing::TempDir() +
                                ": not a regular file ---\n"
                                "\n--- Log file: ");
  // The settings are asked for as well, to show that none of the three attempts left a log open.
  const std::string before = message_text();
  terminal->dump_port_settings();
  EXPECT_NE(message_text().find("--- log file: none\n", before.size()), std::string::npos);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace qor
