// SerialTerminal with a fake port and a fake console: the two threads, the
// hand-over of chains and decoders, and leaving.
#include "terminal/serial_terminal.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/fake_console.h"
#include "support/fake_port.h"
#include "support/keys.h"
#include "support/terminal_fixture.h"

namespace qor {
namespace {

using testing::console_keys;
using testing::CTRL_A;
using testing::CTRL_L;
using testing::EXIT_KEY;
using testing::FakeConsole;
using testing::FakePort;
using testing::MENU_KEY;

class TerminalCore : public testing::TerminalFixture {};

TEST_F(TerminalCore, EnterFollowsTheEndOfLineMode) {
  struct Case {
    EolMode eol;
    std::string sent;
  };
  for (const Case& c :
       {Case{EolMode::crlf, "0D 0A"}, Case{EolMode::cr, "0D"}, Case{EolMode::lf, "0A"}}) {
    SCOPED_TRACE(eol_name(c.eol));
    FakePort line;
    line.set_blocking(true);
    auto fake = std::make_unique<FakeConsole>();
    FakeConsole& keys = *fake;
    SerialTerminal started(line, std::move(fake), {.filters = {"default"}, .eol = c.eol},
                           messages());
    started.start();
    keys.type(console_keys("\n" + EXIT_KEY));
    started.join(true);
    started.join();
    EXPECT_EQ(line.writes_hex(), c.sent);
  }
}

TEST_F(TerminalCore, ReceivedLineEndsWithCrModeAndDefaultFilter) {
  make(EolMode::cr, {"default"});
  port.reply({'a', '\r', '\n', 'b', 0x1b});
  ASSERT_TRUE(console->wait_for("b"));
  leave();
  EXPECT_EQ(console->written(), "a\n\nb\u241b");
}

TEST_F(TerminalCore, CrlfModeLeavesReceivedTextAlone) {
  make(EolMode::crlf, {"direct"});
  port.reply({'a', '\r', '\n', 'b'});
  ASSERT_TRUE(console->wait_for("b"));
  leave();
  EXPECT_EQ(console->written(), "a\r\nb");
}

TEST_F(TerminalCore, RawShowsBytesUnchanged) {
  make_stopped({.raw = true, .filters = {"default"}});
  start();
  port.reply({0x1b, '[', 'm', 0xff});
  ASSERT_TRUE(console->wait_for("m\xff"));
  leave();
  EXPECT_EQ(console->written(), "\x1b[m\xff");
}

TEST_F(TerminalCore, CharacterSplitBetweenReadsIsCompleted) {
  make(EolMode::crlf, {"direct"});
  port.reply({'x', 0xc3});
  port.reply({0xa9, 'y'});
  ASSERT_TRUE(console->wait_for("y"));
  leave();
  EXPECT_EQ(console->written(), "x\u00e9y");
}

TEST_F(TerminalCore, EchoAndColorize) {
  make(EolMode::crlf, {"colorize"}, /*echo=*/true);
  console->type(U"k");
  ASSERT_TRUE(console->wait_for("k"));
  port.reply({'r'});
  ASSERT_TRUE(console->wait_for("r"));
  leave();
  EXPECT_EQ(console->written(), "\x1b[31mk\x1b[37mr");
  EXPECT_EQ(port.writes_hex(), "6B");
}

TEST_F(TerminalCore, DebugTracesEnterAfterTheEndOfLine) {
  make(EolMode::crlf, {"debug"});
  console->type(U"\n");
  leave();
  EXPECT_EQ(port.writes_hex(), "0D 0A");
  EXPECT_EQ(message_text(), " [TX:u'\\r\\n'] ");
}

TEST_F(TerminalCore, ExitKeyCancelsTheBlockedPortRead) {
  // The fake's read blocks until cancelled: without the cancel join() would
  // never return. The reader must be in its read before the exit key, or it
  // may end without one.
  make(EolMode::crlf, {"default"});
  ASSERT_TRUE(port.wait_until_reading());
  leave();
  EXPECT_GE(port.cancels, 1);
  EXPECT_EQ(console->setups(), 1);
  EXPECT_FALSE(terminal->port_failed());
  EXPECT_TRUE(port.writes.empty());
}

TEST_F(TerminalCore, PortErrorEndsBothThreads) {
  make(EolMode::crlf, {"default"});
  port.fail_read("read failed: Input/output error");
  terminal->join(true);  // "tx" ends because the reader woke it
  terminal->join();
  EXPECT_EQ(message_text(), "\n--- serial port error: read failed: Input/output error ---\n");
  EXPECT_TRUE(terminal->port_failed());
}

TEST_F(TerminalCore, WriteErrorEndsTheTerminal) {
  make(EolMode::crlf, {"default"});
  port.fail_writes("write failed: Input/output error");
  console->type(U"a");
  terminal->join(true);
  terminal->join();
  EXPECT_EQ(message_text(), "\n--- transmitter stopped: write failed: Input/output error ---\n");
  EXPECT_TRUE(terminal->port_failed());
}

TEST_F(TerminalCore, ChainsAndDecodersReplacedWhileReceiving) {
  // Run under ThreadSanitizer: "tx" publishes new chains and decoders while
  // "rx" is decoding.
  make(EolMode::crlf, {"default"});
  for (int i = 0; i < 200; ++i) port.reply({'a', 'b', '\r', '\n'});
  for (int i = 0; i < 30; ++i) console->type(console_keys(MENU_KEY + CTRL_L));  // next end of line
  answer_lines(std::vector<std::string>(10, "latin1"));
  for (int i = 0; i < 10; ++i) console->type(console_keys(MENU_KEY + CTRL_A));  // encoding
  port.reply({'Z'});
  ASSERT_TRUE(console->wait_for("Z"));
  leave();
  EXPECT_EQ(terminal->input_encoding(), "latin1");
}

// A line that takes nothing: the typed text waits in the port writer, and
// the exit key still ends the terminal, cancelling the stuck write (a
// terminal that waited for it would hang the test).
TEST_F(TerminalCore, ExitKeyLeavesWhileAPortWriteIsStuck) {
  port.stall_writes(true);
  make(EolMode::crlf, {"direct"});
  console->type(U"abc");
  leave();
  EXPECT_GE(port.write_cancels, 1);
  EXPECT_TRUE(port.writes.empty());
}

TEST_F(TerminalCore, PortThatFailsToWriteEndsTheTerminal) {
  port.fail_writes("write failed: Input/output error", PortError::Kind::gone);
  make(EolMode::crlf, {"direct"});
  console->type(U"a");
  terminal->join(true);
  terminal->join();
  EXPECT_NE(message_text().find("--- transmitter stopped: write failed: Input/output error ---"),
            std::string::npos)
      << message_text();
}

}  // namespace
}  // namespace qor
