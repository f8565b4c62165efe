// Ports on other machines end to end: the built qor-uploader on the
// simulated board through a real ser2net on loopback, each case once with
// Telnet and the COM-PORT-OPTION (rfc2217://) and once as raw TCP
// (socket://); and against a scripted server and bad names, what a real
// server cannot show.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/hex.h"
#include "port/tcp_socket.h"
#include "program/zbin_writer.h"
#include "support/board_run.h"
#include "support/deadlines.h"
#include "support/dumped_bytes.h"
#include "support/loopback_sockets.h"
#include "support/private_network.h"
#include "support/run_program.h"
#include "support/scripted_telnet_server.h"
#include "support/ser2net_process.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/terminal_session.h"
#include "support/uploader_texts.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

enum class Scheme { rfc2217, socket };

std::string url_of(const Ser2netProcess& server, Scheme scheme) {
  return scheme == Scheme::rfc2217 ? server.rfc2217_url() : server.socket_url();
}

std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at += piece.size())
    ++n;
  return n;
}

std::size_t log_count(const SimProcess& sim, const std::string& line) {
  const std::vector<std::string> lines = sim.log_lines();
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

bool wait_for_log_count(const SimProcess& sim, const std::string& line, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + LOG_TIMEOUT;
  while (log_count(sim, line) < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string repeated(const std::string& text, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

std::string terminal_start_lines(const std::string& port) {
  return "--- Terminal on " + port +
         "  115200,8,N,1 ---\n"
         "--- Quit: Ctrl+] | Menu: Ctrl+T | Help: Ctrl+T followed by Ctrl+H ---\n";
}

// The simulated board behind ser2net, reached by one scheme. Over Telnet the
// run resets the board as on a local port (the pulse goes as SET-CONTROL
// requests, which ser2net on a pseudo-terminal takes and leaves unanswered);
// raw TCP carries no reset pulse, so there the board is left running (-r).
class RemoteBoard {
 public:
  explicit RemoteBoard(Scheme scheme, std::vector<std::string> sim_options = {},
                       Ser2netOptions ser2net_options = {})
      : scheme_(scheme), sim(std::move(sim_options)), ser2net(sim.port(), ser2net_options) {}

  std::string url() const { return url_of(ser2net, scheme_); }
  std::vector<std::string> args(std::vector<std::string> more) const {
    std::vector<std::string> all = {"-d", url()};
    if (scheme_ == Scheme::socket) all.push_back("-r");
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  // One run, then a wait until ser2net has closed the board's port again, so
  // that the next run meets the bootloader.
  ProgramResult run(std::vector<std::string> more) {
    const std::size_t closed = log_count(sim, "# closed");
    ProgramResult result = run_uploader(args(std::move(more)));
    EXPECT_TRUE(wait_for_log_count(sim, "# closed", closed + 1));
    return result;
  }

 private:
  Scheme scheme_;

 public:
  SimProcess sim;
  Ser2netProcess ser2net;
};

class NetworkPortTest : public ::testing::TestWithParam<Scheme> {
 protected:
  Scheme scheme() const { return GetParam(); }
};

TEST_P(NetworkPortTest, IdentifiesTheBoard) {
  RemoteBoard board(scheme());
  const ProgramResult run = board.run({"-m", "identify"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, BANNER + "Running QOR Bootloader\nCPU Type: Vessa -  Board Type: KDV\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(board.sim.commands(), std::vector<std::string>{"04"});
}

// A server on an IPv6 address, named in brackets.
TEST_P(NetworkPortTest, IdentifiesTheBoardOverIpv6) {
  try {
    std::uint16_t free_port = 0;
    ::close(listen_on_loopback(true, free_port));
  } catch (const std::exception& error) {
    GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
  }
  RemoteBoard board(scheme(), {}, Ser2netOptions{.ipv6 = true});
  ASSERT_THAT(board.url(), HasSubstr("://[::1]:"));
  const ProgramResult run = board.run({"-m", "identify"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, BANNER + "Running QOR Bootloader\nCPU Type: Vessa -  Board Type: KDV\n");
  EXPECT_EQ(run.err, "");
}

// With -v the run tells once that raw TCP leaves the line to its server;
// over Telnet it has nothing to tell and resets the board.
TEST_P(NetworkPortTest, VerboseRunSaysWhatRawTcpCannotCarry) {
  RemoteBoard board(scheme());
  const std::string url = board.url();
  const ProgramResult run = board.run({"-m", "identify", "-v"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string opened = BANNER + "Opening serial port " + url +
                             ", with baudrate - 115200, rtscts - True \nSerial " + url +
                             " port opened\n";
  const std::string note = url +
                           " is raw TCP: the line settings, DTR, RTS and BREAK stay as its server "
                           "sets them, so the reset pulse does not reach the board (reset it by "
                           "hand with -s, or leave it running with -r)\n";
  if (scheme() == Scheme::socket) {
    EXPECT_THAT(run.out, StartsWith(opened + note + "Running QOR Bootloader\n"));
    EXPECT_EQ(count_of(run.out, " is raw TCP"), 1u) << run.out;
  } else {
    EXPECT_THAT(run.out, StartsWith(opened + "Resetting the device\nDevice has been reset\n"));
    EXPECT_THAT(run.out, Not(HasSubstr(" is raw TCP")));
  }
}

// Every byte value travels (0xFF is Telnet's escape): the board gets the
// same commands as over a local port, and the read-back agrees.
TEST_P(NetworkPortTest, MemoryUploadVerifiedArrivesAsOverALocalPort) {
  ZbinFile file(stream({record(0x001000, counting(300, 7)), record(0x02F000, filled(600, 0xFF)),
                        record(0x001100, filled(16, 0xA5)), record(0, {})}));
  RemoteBoard board(scheme());
  const ProgramResult run = board.run({"-m", "write", "--verify", file.path()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, EndsWith("Writing 0x0010 (16) bytes to address 0x001100\n"
                                "Verified 900 bytes\n"));
  EXPECT_EQ(run.err, "");

  SimProcess local;
  ASSERT_EQ(run_on_board(local, {"-m", "write", "--verify", file.path()}).status, 0);
  EXPECT_EQ(board.sim.commands(), local.commands());
}

// A board that sends at a slow line's pace (4 ms a byte): its replies reach
// the client a byte or two at a time through the server, and the
// identification, the verdicts and a read of 0xFF-rich memory are put
// together whole, --fast's reply gap included.
TEST_P(NetworkPortTest, RepliesArrivingInPiecesAreReadWhole) {
  const Bytes data = stream({filled(24, 0xFF), counting(16, 5), filled(24, 0xFF)});
  ZbinFile file(stream({record(0x001000, data), record(0, {})}));
  RemoteBoard board(scheme(), {"--pace", "--baud", "2400"});
  // Without and with --fast, which ends a reply at a gap in the line.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-m", "identify"}, {"-m", "identify", "--fast"}}) {
    SCOPED_TRACE(args.size());
    const ProgramResult identify = board.run(args);
    EXPECT_EQ(identify.status, 0) << identify.err;
    EXPECT_EQ(identify.out,
              BANNER + "Running QOR Bootloader\nCPU Type: Vessa -  Board Type: KDV\n");
  }
  const ProgramResult write = board.run({"-m", "write", "--verify", "--fast", file.path()});
  ASSERT_EQ(write.status, 0) << write.out << write.err;
  EXPECT_THAT(write.out, EndsWith("Verified 64 bytes\n"));
  const ProgramResult read = board.run({"-m", "read", "--fast", "-a", "001000", "-l", "64"});
  ASSERT_EQ(read.status, 0) << read.out << read.err;
  EXPECT_EQ(dumped_bytes(read.out), data);
}

// A flash image written and verified, read back as a dump and into a file:
// the dump is the image, the file writes the image back, and the board got
// the same bytes as over a local port.
TEST_P(NetworkPortTest, FlashUploadVerifiedReadBackAndSaved) {
  const Bytes code = counting(4000, 3), table = filled(100, 0x42);
  ZbinFile file(stream({record(0x8000, code), record(0x9000, table), record(0, {})}));
  Bytes image(0x1064, 0x00);
  std::copy(code.begin(), code.end(), image.begin());
  std::copy(table.begin(), table.end(), image.begin() + 0x1000);
  TempFolder folder("qor-network-read-");
  const std::string saved = (folder.path / "flash.bin").string();
  const std::vector<std::vector<std::string>> runs = {
      {"-m", "write", "-k", "--verify", file.path()},
      {"-m", "read", "-k", "-l", std::to_string(image.size() + 2)},
      {"-m", "read", "-k", "-l", std::to_string(image.size()), "-o", saved}};

  RemoteBoard board(scheme());
  const ProgramResult write = board.run(runs[0]);
  ASSERT_EQ(write.status, 0) << write.out << write.err;
  EXPECT_THAT(write.out, EndsWith("Written Successfully\nVerified 4196 bytes\n"));
  const ProgramResult dump = board.run(runs[1]);
  ASSERT_EQ(dump.status, 0) << dump.out << dump.err;
  EXPECT_EQ(dumped_bytes(dump.out), stream({image, Bytes{0xFF, 0xFF}}));
  const ProgramResult save = board.run(runs[2]);
  ASSERT_EQ(save.status, 0) << save.out << save.err;
  EXPECT_THAT(save.out, EndsWith("Saved 4196 bytes to " + saved + "\n"));
  const Bytes expected = zbin_file_bytes(0x8000, image);
  EXPECT_EQ(read_whole(saved), std::string(expected.begin(), expected.end()));

  SimProcess local;
  for (const auto& args : runs) ASSERT_EQ(run_on_board(local, args).status, 0);
  EXPECT_EQ(board.sim.commands(), local.commands());
}

// The board's program started, then the terminal on it: what is typed
// reaches the board and its echo comes back.
TEST_P(NetworkPortTest, TerminalTypesAndShowsTheBoardsEcho) {
  std::unique_ptr<Ser2netProcess> server;
  std::string url;
  TerminalSession s({}, {}, [&](const std::string& port) {
    server = std::make_unique<Ser2netProcess>(port);
    return url = url_of(*server, scheme());
  });
  ASSERT_TRUE(s.ready) << s.program->err();
  s.type("hi\n");
  ASSERT_TRUE(s.shows("hi\r\n"));
  const ProgramResult run = s.leave();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, terminal_start_lines(url) + "\n--- exit ---\n");
  EXPECT_TRUE(s.console.restored());
  const std::vector<std::string> commands = s.sim.commands();
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(std::vector(commands.end() - 4, commands.end()),
            (std::vector<std::string>{"byte 68", "byte 69", "byte 0D", "byte 0A"}));
}

// The summary row of a board: its name first.
std::string summary_row_of(const std::string& out, const std::string& name) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(name + " ")) return line;
  return {};
}

// In a run on several boards, a board on another machine is a board like
// the others: the bytes on its line are counted, and Ctrl+C stops its upload
// at once, through either scheme.
TEST(NetworkPortRack, BoardsOnOtherMachinesCountTheirBytesAndStopOnCtrlC) {
  SimProcess local;
  RemoteBoard telnet(Scheme::rfc2217), raw(Scheme::socket);
  const ProgramResult read = run_uploader({"-d", local.port(), "-d", telnet.url(), "-d", raw.url(),
                                           "-r", "-m", "read", "-a", "001000", "-l", "4000"});
  EXPECT_EQ(read.status, 0) << read.out << read.err;
  for (const std::string& name : {local.port(), telnet.url(), raw.url()})
    EXPECT_THAT(summary_row_of(read.out, name), ::testing::ContainsRegex(" ok +40[0-9][0-9] "))
        << read.out;

  const ZbinFile program(stream({record(0x8000, filled(29000, 0x5A)), record(0, {})}));
  RemoteBoard paced(Scheme::rfc2217, {"--pace"}), paced_raw(Scheme::socket, {"--pace"});
  ProgramProcess write(QOR_UPLOADER_PATH, {"-d", paced.url(), "-d", paced_raw.url(), "-r", "-m",
                                           "write", "-k", program.path()});
  for (const std::string& name : {paced.url(), paced_raw.url()})
    ASSERT_TRUE(write.wait_for_out(fmt::format("[{}] Writing contents", name), TEXT_TIMEOUT))
        << write.out();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // into the data: seconds of it
  write.send_signal(SIGINT);
  const ProgramResult stopped = write.wait();
  EXPECT_EQ(stopped.status, 130) << stopped.out << stopped.err;
  for (const std::string& name : {paced.url(), paced_raw.url()})
    EXPECT_THAT(summary_row_of(stopped.out, name), HasSubstr("interrupted: upload cut short"))
        << stopped.out;
  EXPECT_THAT(stopped.out, Not(HasSubstr("Written Successfully")));
}

// Raw TCP carries no line control: a run that would reset the board neither
// claims the pulse with -v nor says its third try comes after one.
TEST(NetworkPortSocket, NoResetIsClaimedWhereThePulseCannotGo) {
  RemoteBoard board(Scheme::socket, {"--drop-ack", "1:2"});
  const ProgramResult run =
      run_uploader({"-d", board.url(), "-v", "-m", "none", "--retries", "3"});
  const std::string all = run.out + run.err;
  EXPECT_EQ(run.status, 0) << all;
  EXPECT_THAT(all, HasSubstr(" is raw TCP:"));
  EXPECT_THAT(all, HasSubstr("(try 3 of 4)")) << all;
  EXPECT_THAT(all, Not(HasSubstr("Resetting the device")));
  EXPECT_THAT(all, Not(HasSubstr("after a reset pulse")));
}

// Raw TCP carries no line control: the menu's line commands say so rather
// than claim a pulse, a BREAK or a rate that never reached the board.
TEST(NetworkPortSocket, MenuLineCommandsSayTheyDoNotTravel) {
  std::unique_ptr<Ser2netProcess> server;
  TerminalSession s({}, {}, [&](const std::string& port) {
    server = std::make_unique<Ser2netProcess>(port);
    return server->socket_url();
  });
  ASSERT_TRUE(s.ready) << s.program->err();
  s.type(MENU_KEY + "p");
  EXPECT_TRUE(s.says("--- DTR does not travel through socket:// ---\n"));
  s.type(MENU_KEY + "k");
  EXPECT_TRUE(s.says("--- BREAK does not travel through socket:// ---\n"));
  s.type(MENU_KEY + "b");
  EXPECT_TRUE(s.says("--- The baud rate does not travel through socket:// ---\n"));
  s.type(MENU_KEY + "\x09");  // Ctrl+I: the settings
  EXPECT_TRUE(s.says("  115200,8,N,1\n"));
  EXPECT_EQ(s.leave().status, 0);
}

// Waits until standard error ends with the text; false when the time runs out.
bool err_ends_with(const ProgramProcess& program, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + TEXT_TIMEOUT;
  while (!program.err().ends_with(text)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// ser2net goes away and comes back on its port: with --reconnect the
// terminal waits for it, connects again and goes on. The board runs its
// program again once the server has let go of its port (--run-program), and
// the uploader's preamble takes it to its bootloader (--reset-on-preamble).
//
// While ser2net shuts down it may still take a connection (its listening
// socket outlives the connections it closes), which ends as it ends: the
// terminal is then back and lost once more before the server has gone.
TEST_P(NetworkPortTest, TerminalReconnectsAcrossAServerRestart) {
  std::unique_ptr<Ser2netProcess> server;
  std::string url;
  TerminalSession s({"--reconnect"}, {"--run-program", "--reset-on-preamble"},
                    [&](const std::string& port) {
                      server = std::make_unique<Ser2netProcess>(port);
                      return url = url_of(*server, scheme());
                    });
  ASSERT_TRUE(s.ready) << s.program->err();
  s.type("one");
  ASSERT_TRUE(s.shows("one"));
  const std::string lost = "\n--- serial port " + url + " lost, waiting for it ---\n";
  const std::string back = "--- serial port " + url + " back ---\n";
  server->stop();
  ASSERT_TRUE(err_ends_with(*s.program, lost)) << s.program->err();
  server->restart();
  ASSERT_TRUE(err_ends_with(*s.program, back)) << s.program->err();
  s.type("two");
  EXPECT_TRUE(s.shows("two")) << s.program->out();
  const ProgramResult run = s.leave();
  EXPECT_EQ(run.status, 0);
  const std::string start = terminal_start_lines(url), exit = "\n--- exit ---\n";
  ASSERT_THAT(run.err, StartsWith(start));
  ASSERT_THAT(run.err, EndsWith(exit));
  std::string between = run.err.substr(start.size(), run.err.size() - start.size() - exit.size());
  EXPECT_EQ(between.size() % (lost + back).size(), 0u) << run.err;
  EXPECT_EQ(between, repeated(lost + back, between.size() / (lost + back).size())) << run.err;
  EXPECT_TRUE(s.console.restored());
}

// The server goes away while a program is on its way to a board that takes
// it in at the line's pace (the first record has arrived, the second is on
// its way; a connection that ends after the last record has left is not
// seen, as the data goes without an answer): the run ends with the one line of a port that is gone,
// on its output, and status 1.
TEST_P(NetworkPortTest, ServerGoneDuringAnUploadEndsTheRunWithOneLine) {
  ZbinFile file(stream(
      {record(0x001000, counting(2000, 1)), record(0x002000, counting(15000, 5)), record(0, {})}));
  RemoteBoard board(scheme(), {"--pace"});
  ProgramProcess upload(QOR_UPLOADER_PATH, board.args({"-m", "write", "--verify", file.path()}));
  const auto first_arrived = [&] {
    for (const std::string& line : board.sim.log_lines())
      if (line.starts_with("02 001000 D007 ")) return true;
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + TEXT_TIMEOUT;
  while (!first_arrived() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(first_arrived()) << upload.out() << upload.err();
  // Into the second record, which takes more than a second at the line's pace.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  board.ser2net.stop();
  const ProgramResult run = upload.wait();
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  const std::string gone = "Error: serial port " + board.url() + " is gone (";
  EXPECT_THAT(run.out, StartsWith(BANNER + "Running QOR Bootloader\n"));
  EXPECT_THAT(run.out, HasSubstr("Writing 0x3A98 (15000) bytes to address 0x002000\n" + gone));
  EXPECT_EQ(count_of(run.out, gone), 1u) << run.out;
  EXPECT_EQ(run.out.find('\n', run.out.find(gone)), run.out.size() - 1) << run.out;
  EXPECT_THAT(run.out, EndsWith(")\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("Verified")));
  EXPECT_EQ(run.err, "");
  // The second record was cut short on its way (or just before it, on a slow
  // machine: after its preamble).
  ASSERT_TRUE(board.sim.wait_for_log("# closed"));
  const std::vector<std::string> log = board.sim.log_lines();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.starts_with("# incomplete");
  })) << ::testing::PrintToString(log);
}

// The last record is handed to the connection at once (it fits in the
// buffers on the way) and drains on the far side for a second: the server
// gone then is found when the line time has passed, not taken for a success.
TEST_P(NetworkPortTest, ServerGoneWhileTheLastRecordDrainsEndsTheRun) {
  ZbinFile file(stream({record(0x002000, counting(15000, 5)), record(0, {})}));
  RemoteBoard board(scheme(), {"--pace"});
  ProgramProcess upload(QOR_UPLOADER_PATH, board.args({"-m", "write", file.path()}));
  ASSERT_TRUE(
      upload.wait_for_out("Writing 0x3A98 (15000) bytes to address 0x002000\n", TEXT_TIMEOUT))
      << upload.out() << upload.err();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  board.ser2net.stop();
  const ProgramResult run = upload.wait();
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_THAT(run.out, EndsWith("Writing 0x3A98 (15000) bytes to address 0x002000\nError: serial "
                                "port " +
                                board.url() +
                                " is gone (the connection was closed by the other "
                                "end)\n"));
  EXPECT_EQ(run.err, "");
}

// A board that sends at 2400 baud behind the server, while the program's
// line runs at 115200: with the shortest reply gap asked for, the pauses
// the road puts inside the identification do not end it, and the board is
// told for what it is, also under --strict; -v says the gap was raised.
TEST_P(NetworkPortTest, FastIdentificationIsNotCutByTheRoadsPauses) {
  RemoteBoard board(scheme(), {"--pace", "--baud", "2400"});
  const ProgramResult run = board.run({"--fast", "--reply-gap", "1", "--strict", "-v", "-m", "none"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("Running QOR Bootloader\nCPU Type: Vessa -  Board Type: KDV\n"));
  EXPECT_THAT(run.out,
              HasSubstr("Reply gap raised from 1 ms to 250 ms for the network on the way\n"));
}

// The board's port goes away behind the server once a read has been asked
// for: with --fast as without, the run ends on the line of a port that is
// gone, not with a short dump taken for the board's answer.
TEST_P(NetworkPortTest, BoardGoneBeforeItsReadEndsTheRun) {
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast);
    // The identification (55 AA 04), then the read's 55 AA 03 and five bytes.
    RemoteBoard board(scheme(), {"--hangup-after-bytes", "11"});
    std::vector<std::string> args{"-m", "read", "-a", "001000", "-l", "16"};
    if (fast) args.push_back("--fast");
    const ProgramResult run = run_uploader(board.args(args));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("Reading from memory...\nError: serial port " + board.url() +
                                   " is gone ("))
        << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, NetworkPortTest,
                         ::testing::Values(Scheme::rfc2217, Scheme::socket),
                         [](const ::testing::TestParamInfo<Scheme>& param) {
                           return param.param == Scheme::rfc2217 ? "rfc2217" : "socket";
                         });

// The terminal's file send to a board behind ser2net while the server stops
// reading now and then (SIGSTOP), in a network whose connections keep a few
// KiB: each pause holds the write past its stall limit, the terminal goes on
// from what the port reported as written, and the board receives the file
// unchanged, its 0xFF padding and all. A stop between the two bytes of an
// escaped 0xFF, resent whole, would cost the server the byte after it.
TEST(NetworkPortStalls, FileSentThroughServerStallsArrivesUnchanged) {
  std::thread body([] {
    if (auto why = enter_private_network_with_small_buffers()) GTEST_SKIP() << *why;
    std::unique_ptr<Ser2netProcess> server;
    TerminalSession s({"--raw"}, {}, [&](const std::string& port) {
      server = std::make_unique<Ser2netProcess>(port);
      return server->rfc2217_url();
    });
    ASSERT_TRUE(s.ready) << s.program->err();

    Bytes sent;
    for (int block = 0; block < 192; ++block) {
      sent.insert(sent.end(), 511, 0xFF);
      sent.push_back(static_cast<std::uint8_t>('A' + block % 26));
    }
    TempFolder folder("qor-stalls-");
    const std::string path = (folder.path / "padded.bin").string();
    write_whole(path, std::string(sent.begin(), sent.end()));

    s.type(MENU_KEY + CTRL_U);
    ASSERT_TRUE(s.says("\n--- File to upload: "));
    // The server pauses from the start, and between pauses runs only a few
    // milliseconds, so that each pause meets a full connection.
    server->send_signal(SIGSTOP);
    s.type(path + "\n");
    const std::string done = "--- File " + path + " sent ---\n";
    for (int pause = 0; pause < 6 && s.program->err().find(done) == std::string::npos; ++pause) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2600));  // past the stall limit
      server->send_signal(SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      server->send_signal(SIGSTOP);
    }
    server->send_signal(SIGCONT);
    EXPECT_TRUE(s.says(done)) << s.program->err();

    auto received = [&] {
      Bytes bytes;
      for (const std::string& command : s.sim.commands())
        if (command.starts_with("byte ")) bytes.push_back(static_cast<std::uint8_t>(std::stoul(command.substr(5), nullptr, 16)));
      return bytes;
    };
    const auto deadline = std::chrono::steady_clock::now() + LOG_TIMEOUT;
    while (received().size() < sent.size() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Bytes got = received();
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent) << "first difference at byte "
                             << std::mismatch(got.begin(), got.end(), sent.begin(), sent.end()).first - got.begin();
    EXPECT_EQ(s.leave().status, 0);
  });
  body.join();
}

// A server that takes the connection and never says a word: one line after
// the banner, once the negotiation's time is up.
TEST(NetworkPortServer, SilentServerEndsTheRunWithOneLine) {
  ScriptedServer server;
  const std::string url = server.url("rfc2217");
  const ProgramResult run = run_uploader({"-d", url, "-m", "identify"});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, BANNER);
  EXPECT_EQ(run.err,
            "Error: serial port " + url + " did not answer the Telnet negotiation within 3 s\n");
  EXPECT_EQ(server.connections(), 1);
}

// ser2net with one client per port tells a second client that the port is
// in use and closes: the run says what the server said, not that the port
// is gone, and the board's port is never opened for it.
TEST(NetworkPortServer, BusyServerIsNamedWithWhatItSaid) {
  for (const Scheme scheme : {Scheme::rfc2217, Scheme::socket}) {
    SCOPED_TRACE(static_cast<int>(scheme));
    SimProcess sim;
    Ser2netProcess server(sim.port(), Ser2netOptions{.kick_old_user = false});
    const int holder = connect_to(  // the client that has the port
        server.host(), scheme == Scheme::rfc2217 ? server.rfc2217_port() : server.raw_port());
    ASSERT_TRUE(sim.wait_for_log("# opened"));
    const std::string url = url_of(server, scheme);
    const ProgramResult run = run_uploader({"-d", url, "-m", "none", "-r", "--json"});
    EXPECT_EQ(run.status, 1);
    const std::string line =
        "Error: the port server " + url + " refused the connection: Port already in use";
    EXPECT_EQ(run.err, BANNER + line + "\n");  // with --json, the banner goes to stderr
    EXPECT_THAT(run.out, HasSubstr(R"("error":{"kind":"port","message":")" + line + "\"}}"));
    EXPECT_EQ(sim.commands(), std::vector<std::string>{});
    ::close(holder);
  }
}

// ser2net set to give the port to the newest client drops the run a moment
// after it came, while its reset pulse runs (a terminal elsewhere that
// connects again at once does that to every run): the run says the server
// gave the port away, not only that the port is gone.
TEST(NetworkPortServer, RunDroppedForAnotherClientRightAfterItCameSaysSo) {
  SimProcess sim;
  Ser2netProcess server(sim.port());  // kicks off the older client
  ProgramProcess run(QOR_UPLOADER_PATH, {"-d", server.rfc2217_url(), "-m", "none"});
  ASSERT_TRUE(sim.wait_for_log("# opened"));
  const int newer = connect_to(server.host(), server.rfc2217_port());
  const ProgramResult result = run.wait();
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_THAT(result.out, HasSubstr("\nError: serial port " + server.rfc2217_url() + " is gone ("));
  EXPECT_THAT(result.out, EndsWith("; the port server gave the port to another client)\n"));
  ::close(newer);
}

// A server that takes no connection: it listens on loopback with its queue
// filled by connections it never accepts, so that the system drops every
// new one's request and a connect waits for its limit.
class FullQueueServer {
 public:
  FullQueueServer() : listener_(listen_on_loopback(false, port_)) {
    if (::listen(listener_, 0) != 0) throw std::runtime_error("listening with no queue");
    for (int i = 0; i < 4; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port_);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      queued_.push_back(fd);
    }
  }
  ~FullQueueServer() {
    for (int fd : queued_) ::close(fd);
    ::close(listener_);
  }
  FullQueueServer(const FullQueueServer&) = delete;
  FullQueueServer& operator=(const FullQueueServer&) = delete;

  std::string url(const char* scheme) const {
    return fmt::format("{}://127.0.0.1:{}", scheme, port_);
  }

 private:
  std::uint16_t port_ = 0;
  int listener_;
  std::vector<int> queued_;
};

// A server whose queue of connections is full takes none: each SYN is
// dropped and a connection waits for its limit. --wait 1 ends with the wait
// (its tries and the open after it each given what is left), not after the
// 5 s connection limit of every try. The run is stopped at 6 s, which a
// wait of one second never reaches.
TEST(NetworkPortServer, WaitOnAServerThatTakesNoConnectionEndsWithTheWait) {
  const FullQueueServer server;
  for (const char* scheme : {"rfc2217", "socket"}) {
    const std::string url = server.url(scheme);
    ProgramProcess run(QOR_UPLOADER_PATH, {"-d", url, "--wait", "1", "-m", "none", "-r"},
                       ProgramOptions{.timeout = std::chrono::seconds(6)});
    const ProgramResult result = run.wait();
    EXPECT_FALSE(result.timed_out) << scheme;
    EXPECT_EQ(result.status, 1) << scheme;
    EXPECT_EQ(result.err, "Could not open serial port " + url + "\n");
  }
}

// Ctrl+C while the boards' connections are still being made (each to a
// server that takes none, whose limit is seconds away) stops them there:
// every board is interrupted, none fails to open its port.
TEST(NetworkPortRack, CtrlCWhileConnectingInterruptsTheBoards) {
  const FullQueueServer telnet_server, raw_server;
  const std::string telnet = telnet_server.url("rfc2217"), raw = raw_server.url("socket");
  ProgramProcess run(QOR_UPLOADER_PATH, {"-d", telnet, "-d", raw, "-v", "-m", "none", "-r"});
  for (const std::string& name : {telnet, raw})
    ASSERT_TRUE(run.wait_for_out(fmt::format("[{}] Opening serial port {}", name, name),
                                 TEXT_TIMEOUT))
        << run.out();
  run.send_signal(SIGINT);
  const ProgramResult result = run.wait();
  EXPECT_EQ(result.status, 130) << result.out << result.err;
  for (const std::string& name : {telnet, raw})
    EXPECT_THAT(summary_row_of(result.out, name), ::testing::ContainsRegex(" interrupted +0 "))
        << result.out;
  EXPECT_THAT(result.out + result.err, Not(HasSubstr("Could not open serial port")));
}

// A scheme in capitals names the same kind of port.
TEST(NetworkPortNames, SchemesAreCaseInsensitive) {
  RemoteBoard board(Scheme::rfc2217);
  std::string url = board.url();
  for (std::size_t i = 0; i < 7; ++i)
    if (url[i] >= 'a' && url[i] <= 'z') url[i] = static_cast<char>(url[i] - 'a' + 'A');
  ASSERT_TRUE(url.starts_with("RFC2217://")) << url;
  const ProgramResult run = run_uploader({"-d", url, "-m", "identify"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, BANNER + "Running QOR Bootloader\nCPU Type: Vessa -  Board Type: KDV\n");
}

// A name with control characters names no port: a usage error, the name
// shown escaped, so that a newline cannot split the line nor an escape
// sequence reach the terminal.
TEST(NetworkPortNames, ControlCharactersInANameAreShownEscaped) {
  const ProgramResult run = run_uploader({"-d", "/dev/tty\nUSB0\x1b[2J", "-m", "identify"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, EndsWith("argument -d/--device: not a port name (it holds control "
                                "characters): '/dev/tty\\x0aUSB0\\x1b[2J'\n"));
  EXPECT_EQ(run.out, BANNER);
}

// Names that are not HOST:PORT, or whose host cannot be: one line after the
// banner, before any connection.
TEST(NetworkPortNames, BadNameEndsTheRunWithOneLine) {
  const std::string impossible = std::string(64, 'a') + ".invalid";  // a label too long
  const std::optional<std::string> no_host = lookup_host(impossible, 4001);
  ASSERT_TRUE(no_host.has_value());
  struct Case {
    std::string name, line;
  };
  const Case cases[] = {
      {"rfc2217://127.0.0.1",
       "Error: bad port name rfc2217://127.0.0.1: no port number; write rfc2217://HOST:PORT"},
      {"socket://127.0.0.1:0",
       "Error: bad port name socket://127.0.0.1:0: port 0 is out of range (1 to 65535); write "
       "socket://HOST:PORT"},
      {"rfc2217://localhost:70000",
       "Error: bad port name rfc2217://localhost:70000: port 70000 is out of range (1 to 65535); "
       "write rfc2217://HOST:PORT"},
      {"socket://[::1:4001",
       "Error: bad port name socket://[::1:4001: no ']' after the IPv6 address; write "
       "socket://HOST:PORT"},
      {"rfc2217://" + impossible + ":4001",
       fmt::format("Error: cannot find the host {} of rfc2217://{}:4001 ({})", impossible,
                   impossible, *no_host)},
      // The scheme's case does not matter; its slashes do.
      {"SOCKET://127.0.0.1:0",
       "Error: bad port name SOCKET://127.0.0.1:0: port 0 is out of range (1 to 65535); write "
       "socket://HOST:PORT"},
      {"rfc2217:127.0.0.1:4001",
       "Error: bad port name rfc2217:127.0.0.1:4001: the scheme needs // after its colon; write "
       "rfc2217://HOST:PORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult run = run_uploader({"-d", c.name, "-m", "identify", "-r"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, BANNER + c.line + "\n");
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace qor::testing
