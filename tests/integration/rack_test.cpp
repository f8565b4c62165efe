// Several boards at once end to end: four simulated boards flashed by one
// run, with a port missing, a board that stores a wrong byte and a board that
// stops answering among them; Ctrl+C in the middle of their uploads; reads
// saved to a file per board; and the progress of every board at once on a
// terminal.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program/zbin_writer.h"
#include "run/board_file_name.h"
#include "support/console_pty.h"
#include "support/deadlines.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string CUT_SHORT = "Upload interrupted: the program on the board is incomplete";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line before the summary belongs to exactly one of `names`, whole.
void expect_lines_of_one_board(const std::string& text, const std::vector<std::string>& names) {
  for (const std::string& line : lines_of(text)) {
    if (line.starts_with("#=#") || line.starts_with("BOARD ") || !line.starts_with("[")) continue;
    int owners = 0;
    for (const std::string& name : names)
      if (line.starts_with("[" + name + "] ") || line == "[" + name + "]") ++owners;
    EXPECT_EQ(owners, 1) << line;
    for (const std::string& name : names)
      EXPECT_EQ(line.find("[" + name + "]", 1), std::string::npos) << line;
  }
}

// The summary row of a board: its name first.
std::string summary_row(const std::string& out, const std::string& name) {
  for (const std::string& line : lines_of(out))
    if (line.starts_with(name + " ")) return line;
  return {};
}

TEST(Rack, FourBoardsFlashedOneMissingOneStoringAWrongByte) {
  const ZbinFile program(stream({record(0x8000, counting(2000, 5)), record(0, {})}));
  std::vector<std::unique_ptr<SimProcess>> sims;
  sims.push_back(std::make_unique<SimProcess>());
  sims.push_back(std::make_unique<SimProcess>());
  sims.push_back(std::make_unique<SimProcess>(std::vector<std::string>{"--corrupt-flash", "0x10"}));
  const std::string missing = "/dev/qor-rack-missing";
  std::vector<std::string> args{"-r", "-m", "write", "-k", "--verify", program.path()};
  std::vector<std::string> names;
  for (const auto& sim : sims) {
    args.insert(args.begin(), {"-d", sim->port()});
    names.push_back(sim->port());
  }
  args.insert(args.begin(), {"-d", missing});
  names.push_back(missing);

  const ProgramResult run = run_uploader(args);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  expect_lines_of_one_board(run.out, names);
  expect_lines_of_one_board(run.err, names);
  for (std::size_t good : {std::size_t{0}, std::size_t{1}}) {
    EXPECT_TRUE(sims[good]->wait_for_log("# closed"));
    EXPECT_THAT(summary_row(run.out, sims[good]->port()), HasSubstr("  ok  "));
    EXPECT_THAT(run.out, HasSubstr(fmt::format("[{}] Verified 2000 bytes", sims[good]->port())));
  }
  EXPECT_THAT(summary_row(run.out, sims[2]->port()), HasSubstr("Error: Verify failed"));
  EXPECT_THAT(summary_row(run.out, missing),
              HasSubstr(fmt::format("Could not open serial port {}", missing)));
  EXPECT_THAT(run.err, HasSubstr(fmt::format("[{0}] Could not open serial port {0}\n", missing)));
}

TEST(Rack, AllBoardsSucceedingEndWithStatusZero) {
  const ZbinFile program(stream({record(0x8000, counting(500, 1)), record(0, {})}));
  SimProcess first, second;
  const ProgramResult run = run_uploader(
      {"-d", first.port(), "-d", second.port(), "-r", "-m", "write", "-k", program.path()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  for (const SimProcess* sim : {&first, &second}) {
    EXPECT_TRUE(sim->wait_for_log("# closed"));
    EXPECT_THAT(summary_row(run.out, sim->port()), ::testing::ContainsRegex("Vessa / KDV +ok "));
  }
}

// `count` simulated boards started with the same options, and their ports.
struct Rack {
  Rack(std::size_t count, const std::vector<std::string>& options) {
    for (std::size_t i = 0; i < count; ++i) sims.push_back(std::make_unique<SimProcess>(options));
  }
  std::vector<std::string> ports() const {
    std::vector<std::string> names;
    for (const auto& sim : sims) names.push_back(sim->port());
    return names;
  }
  // -d for every board, then `rest`.
  std::vector<std::string> args(const std::vector<std::string>& rest) const {
    std::vector<std::string> all;
    for (const auto& sim : sims) all.insert(all.end(), {"-d", sim->port()});
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  }
  std::vector<std::unique_ptr<SimProcess>> sims;
};

std::string hex_of(const Bytes& bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) text += fmt::format("{:02X}", byte);
  return text;
}

// The board's log line of a flash write of the whole `image`, every byte in it.
std::string flash_write_entry(const Bytes& image) {
  const std::size_t n = image.size();
  return fmt::format("07 008000 {:02X}{:02X}{:02X} {}", n & 0xFF, (n >> 8) & 0xFF, n >> 16,
                     hex_of(image));
}

// Output that only a terminal should get: carriage returns redrawing a line,
// escapes, a progress count.
void expect_plain_lines(const std::string& text) {
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_THAT(text, Not(HasSubstr(" bytes/s")));
}

// A board still waiting for its port is interrupted too, but had no upload
// to cut short: no notice for it.
TEST(Rack, CtrlCStopsEveryBoardAndSaysEachUploadWasCutShort) {
  const ZbinFile program(stream({record(0x8000, filled(29000, 0x5A)), record(0, {})}));
  const Rack rack(4, {"--pace"});
  const std::string waiting = "/dev/qor-rack-not-yet";
  ProgramProcess run(QOR_UPLOADER_PATH, rack.args({"-d", waiting, "--wait", "60", "-r", "-m",
                                                   "write", "-k", program.path()}));
  for (const std::string& port : rack.ports())
    ASSERT_TRUE(run.wait_for_out(fmt::format("[{}] Writing contents", port), TEXT_TIMEOUT))
        << run.out();
  std::this_thread::sleep_for(500ms);  // into the data, which takes seconds
  run.send_signal(SIGINT);
  const ProgramResult result = run.wait();

  EXPECT_EQ(result.status, 130) << result.out << result.err;
  expect_lines_of_one_board(result.out, rack.ports());
  expect_lines_of_one_board(result.err, rack.ports());
  expect_plain_lines(result.out);
  expect_plain_lines(result.err);
  for (const std::string& port : rack.ports()) {
    EXPECT_THAT(result.err, HasSubstr(fmt::format("[{}] {}\n", port, CUT_SHORT)));
    EXPECT_THAT(summary_row(result.out, port), HasSubstr("interrupted: upload cut short"));
  }
  EXPECT_THAT(result.err, Not(HasSubstr(fmt::format("[{}] {}", waiting, CUT_SHORT))));
  EXPECT_THAT(summary_row(result.out, waiting), ::testing::ContainsRegex(" interrupted +0 "));
  EXPECT_THAT(result.out, Not(HasSubstr("Written Successfully")));
}

// timeout(1) or a cancelled CI job stop the boards as Ctrl+C does, the run
// says how it ended (the result last, with --json), and the program then ends
// by the signal.
TEST(Rack, EndingSignalStopsEveryBoardThenEndsTheProgramByIt) {
  const ZbinFile program(stream({record(0x8000, filled(29000, 0x5A)), record(0, {})}));
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const Rack rack(2, {"--pace"});
    ProgramProcess run(QOR_UPLOADER_PATH,
                       rack.args({"-r", "-m", "write", "-k", program.path(), "--json"}));
    for (const std::string& port : rack.ports())
      ASSERT_TRUE(run.wait_for_err(fmt::format("[{}] Writing contents", port), TEXT_TIMEOUT))
          << run.err();
    std::this_thread::sleep_for(500ms);  // into the data, which takes seconds
    run.send_signal(sig);
    const ProgramResult result = run.wait();

    EXPECT_EQ(result.signal, sig) << result.err;
    for (const std::string& port : rack.ports())
      EXPECT_THAT(result.err, HasSubstr(fmt::format("[{}] {}\n", port, CUT_SHORT)));
    const std::vector<std::string> lines = lines_of(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(),
                ::testing::StartsWith(R"({"event":"result","ok":false,"status":130,)"));
  }
}

struct LostBoard {
  const char* name;
  const char* option;  // of the board that stops answering, after 3000 bytes
};

void PrintTo(const LostBoard& lost, std::ostream* os) { *os << lost.name; }

class RackLostBoard : public ::testing::TestWithParam<LostBoard> {};

TEST_P(RackLostBoard, TheOthersStoreTheWholeImage) {
  const Bytes image = counting(8000, 3);
  const ZbinFile program(stream({record(0x8000, image), record(0, {})}));
  Rack rack(3, {});
  rack.sims.insert(rack.sims.begin() + 1, std::make_unique<SimProcess>(
                                              std::vector<std::string>{GetParam().option, "3000"}));
  const ProgramResult run = run_uploader(rack.args({"-r", "-m", "write", "-k", program.path()}));

  EXPECT_EQ(run.status, 1) << run.out << run.err;
  expect_lines_of_one_board(run.out, rack.ports());
  expect_lines_of_one_board(run.err, rack.ports());
  const std::string lost = rack.sims[1]->port();
  EXPECT_THAT(summary_row(run.out, lost), Not(HasSubstr("  ok  ")));
  EXPECT_THAT(run.out + run.err, Not(HasSubstr(fmt::format("[{}] Written Successfully", lost))));
  for (std::size_t good : {std::size_t{0}, std::size_t{2}, std::size_t{3}}) {
    const SimProcess& sim = *rack.sims[good];
    EXPECT_TRUE(sim.wait_for_log("# closed"));
    const auto commands = sim.commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), flash_write_entry(image)), commands.end())
        << sim.port();
    EXPECT_THAT(summary_row(run.out, sim.port()), HasSubstr("  ok  "));
    EXPECT_THAT(run.out, HasSubstr(fmt::format("[{}] Written Successfully\n", sim.port())));
  }
}

const LostBoard LOST_BOARDS[] = {
    {"Stalled", "--stall-after-bytes"},
    {"HungUp", "--hangup-after-bytes"},
};

INSTANTIATE_TEST_SUITE_P(Boards, RackLostBoard, ::testing::ValuesIn(LOST_BOARDS),
                         [](const auto& param) { return std::string(param.param.name); });

// A board whose port goes away when its read has been asked for: with
// --fast as without, its row is not a success and the run ends with 1.
TEST(Rack, ABoardGoneBeforeItsReadIsNoSuccess) {
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast);
    Rack rack(1, {});
    // The identification (55 AA 04), then the read's 55 AA 03 and five bytes.
    rack.sims.push_back(
        std::make_unique<SimProcess>(std::vector<std::string>{"--hangup-after-bytes", "11"}));
    std::vector<std::string> args{"-r", "-m", "read", "-a", "001000", "-l", "16"};
    if (fast) args.push_back("--fast");
    const ProgramResult run = run_uploader(rack.args(args));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string lost = rack.sims[1]->port();
    EXPECT_THAT(summary_row(run.out, lost), Not(HasSubstr("  ok  "))) << run.out;
    EXPECT_THAT(run.out, HasSubstr("Error: serial port " + lost + " is gone (")) << run.out;
    EXPECT_THAT(summary_row(run.out, rack.sims[0]->port()), HasSubstr("  ok  "));
  }
}

TEST(Rack, ReadsSaveOneFilePerBoardWithItsOwnBytes) {
  const Rack rack(4, {});
  // Every board's memory holds bytes of its own.
  std::vector<Bytes> contents;
  for (std::size_t i = 0; i < rack.sims.size(); ++i) {
    contents.push_back(counting(16, static_cast<std::uint8_t>(0x10 * (i + 1))));
    const ZbinFile program(stream({record(0x1000, contents.back()), record(0, {})}));
    ASSERT_EQ(
        run_uploader({"-d", rack.sims[i]->port(), "-r", "-m", "write", program.path()}).status, 0);
  }
  const TempFolder dir("qor-rack-read-");
  const ProgramResult run =
      run_uploader(rack.args({"-r", "-m", "read", "-a", "001000", "-l", "16", "-o",
                              (dir.path / "dump-{name}.bin").string()}));

  EXPECT_EQ(run.status, 0) << run.out << run.err;
  expect_lines_of_one_board(run.out, rack.ports());
  expect_lines_of_one_board(run.err, rack.ports());
  for (std::size_t i = 0; i < rack.sims.size(); ++i) {
    // "/dev/pts/7" is saved as "dump-dev-pts-7.bin".
    std::string name = rack.sims[i]->port().substr(1);
    std::replace(name.begin(), name.end(), '/', '-');
    const Bytes expected = zbin_file_bytes(0x001000, contents[i]);
    EXPECT_EQ(read_whole(dir.path / ("dump-" + name + ".bin")),
              std::string(expected.begin(), expected.end()))
        << name;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                          std::filesystem::directory_iterator()),
            4);
}

// Two names that make the same file name ("x:1" and "x/1" both give
// "...-x-1"): the run is refused before either board's port is opened.
TEST(Rack, TwoBoardsSavingToOneFileAreRefusedBeforeAnyPortOpens) {
  const TempFolder dir("qor-rack-same-file-");
  std::filesystem::create_directory(dir.path / "x");
  const std::string first = (dir.path / "x:1").string(), second = (dir.path / "x" / "1").string();
  SimProcess a({"--link", first}), b({"--link", second});
  const ProgramResult run =
      run_uploader({"-d", first, "-d", second, "-r", "-m", "read", "-a", "001000", "-l", "16",
                    "-o", (dir.path / "dump-{name}.bin").string()});
  const std::string file = (dir.path / ("dump-" + file_safe_name(second) + ".bin")).string();
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr("Error: two boards would save to " + file + "\n"));
  for (const SimProcess* sim : {&a, &b}) EXPECT_EQ(sim->log_lines(), std::vector<std::string>{});
}

// One board named twice, by the same text or by a path and a usb: name with
// that serial number: the run is refused before any board's port is opened.
TEST(Rack, ABoardNamedTwiceIsRefusedBeforeAnyPortOpens) {
  struct Case {
    const char* name;
    std::vector<std::string> devices;  // PORT: the board's port
    int status;
    std::string message;  // on standard error for a usage error, else output
  };
  const Case cases[] = {
      {"SameText",
       {"PORT", "PORT"},
       2,
       "qor-uploader: error: the board PORT is named more than once\n"},
      {"PathAndSerialNumber",
       {"PORT", "A9X3", "usb:0403:6001:A9X3"},
       2,
       "qor-uploader: error: the board A9X3 is named more than once\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimProcess sim;
    const auto with_port = [&](std::string text) {
      if (const auto at = text.find("PORT"); at != std::string::npos)
        text.replace(at, 4, sim.port());
      return text;
    };
    std::vector<std::string> args;
    for (const std::string& device : c.devices) args.insert(args.end(), {"-d", with_port(device)});
    args.insert(args.end(), {"-r", "-m", "read", "-a", "001000", "-l", "16"});
    const ProgramResult run = run_uploader(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_THAT(c.status == 2 ? run.err : run.out, HasSubstr(with_port(c.message)));
    EXPECT_EQ(sim.log_lines(), std::vector<std::string>{});
  }
}

// A board's BYTES are what crossed its line both ways: a read's reply too.
// The summary's identification is the board's, decoded, not scraped from the
// printed line: a CPU type this program does not know shows as "?", beside
// the board type it does.
TEST(Rack, TheSummaryTakesTheIdentificationFromTheBoard) {
  SimProcess unknown_cpu({"--cpu", "7F"}), juvrel({"--board", "juvrel", "--variant", "B"});
  const ProgramResult run = run_uploader(
      {"-d", unknown_cpu.port(), "-d", juvrel.port(), "-r", "-m", "none"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(summary_row(run.out, unknown_cpu.port()), ::testing::ContainsRegex(" \\? / KDV +ok "))
      << run.out;
  EXPECT_THAT(summary_row(run.out, juvrel.port()), ::testing::ContainsRegex(" Vessa / Juvrel B +ok "))
      << run.out;
}

TEST(Rack, SummaryCountsTheBytesReadAsWellAsWritten) {
  const Rack rack(2, {});
  const ProgramResult run =
      run_uploader(rack.args({"-r", "-m", "read", "-a", "001000", "-l", "4000"}));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  for (const std::string& port : rack.ports())
    EXPECT_THAT(summary_row(run.out, port), ::testing::ContainsRegex(" ok +40[0-9][0-9] "))
        << run.out;
}

// A board whose port goes away fails as a port: with --strict, when it is
// the only board that failed, the run ends with the port's status.
TEST(Rack, ABoardWhosePortIsLostFailsAsAPort) {
  const ZbinFile program(stream({record(0x8000, counting(8000, 3)), record(0, {})}));
  SimProcess good, lost({"--hangup-after-bytes", "3000"});
  const ProgramResult run = run_uploader({"--strict", "-d", good.port(), "-d", lost.port(), "-r",
                                          "-m", "write", "-k", program.path()});
  EXPECT_EQ(run.status, 3) << run.out << run.err;
  EXPECT_THAT(summary_row(run.out, good.port()), HasSubstr("  ok  "));
}

// Escape sequences taken out, so that what a line says can be compared.
std::string without_escapes(std::string text) {
  for (std::size_t at; (at = text.find('\x1b')) != std::string::npos;) {
    std::size_t end = at + 1;
    if (end < text.size() && text[end] == '[') {
      ++end;
      while (end < text.size() && !(text[end] >= '@' && text[end] <= '~')) ++end;
    }
    text.erase(at, std::min(end + 1, text.size()) - at);
  }
  return text;
}

TEST(Rack, OnATerminalEveryBoardsProgressShowsAtOnceAndGoesAtTheEnd) {
  const ZbinFile program(stream({record(0x8000, filled(6000, 0x5A)), record(0, {})}));
  const Rack rack(3, {"--pace"});
  ConsolePty console;
  ProgramOptions options;
  options.stdin_fd = console.slave();
  options.stderr_fd = console.slave();
  ProgramProcess process(QOR_UPLOADER_PATH, rack.args({"-r", "-m", "write", "-k", program.path()}),
                         options);
  const ProgramResult run = process.wait();
  const std::string shown = console.seen();

  EXPECT_EQ(run.status, 0) << run.out << shown;
  expect_lines_of_one_board(run.out, rack.ports());
  expect_plain_lines(run.out);
  for (const std::string& port : rack.ports())
    EXPECT_THAT(shown, ::testing::ContainsRegex(fmt::format("\r\\[{}\\] [0-9]+/6000 bytes", port)))
        << shown;
  // Several boards' lines on screen at once: a block of more than one line.
  EXPECT_THAT(shown, ::testing::ContainsRegex("bytes/s\x1b\\[K\r?\n\r\\["));
  // The block erased at the end: nothing drawn after the last erasure.
  const std::size_t last_line = shown.rfind(" bytes/s");
  ASSERT_NE(last_line, std::string::npos) << shown;
  EXPECT_NE(shown.find("\x1b[J", last_line), std::string::npos) << shown.substr(last_line);
  // On the console, every piece of a line between carriage returns belongs
  // to one board.
  std::string pieces = without_escapes(shown);
  std::replace(pieces.begin(), pieces.end(), '\r', '\n');
  expect_lines_of_one_board(pieces, rack.ports());
}

// With --json and standard output on the same terminal as standard error,
// the block would erase JSON lines: no block is drawn, and every JSON line
// stays on the screen whole.
TEST(Rack, JsonLinesOnTheTerminalGetNoProgressBlockOverThem) {
  const ZbinFile program(stream({record(0x8000, filled(6000, 0x5A)), record(0, {})}));
  const Rack rack(2, {"--pace"});
  ConsolePty console;
  ProgramOptions options;
  options.stdin_fd = console.slave();
  options.stdout_fd = console.slave();
  options.stderr_fd = console.slave();
  ProgramProcess process(QOR_UPLOADER_PATH,
                         rack.args({"-r", "-m", "write", "-k", "--json", program.path()}), options);
  const ProgramResult run = process.wait();
  const std::string shown = console.seen();
  EXPECT_EQ(run.status, 0) << shown;
  EXPECT_EQ(shown.find("\x1b["), std::string::npos) << shown;
  EXPECT_THAT(shown, HasSubstr(R"({"event":"result","ok":true)")) << shown;
}

TEST(Rack, CtrlCOnTheConsoleErasesTheProgressBlockAndSaysWhichUploadsWereCutShort) {
  const ZbinFile program(stream({record(0x8000, filled(29000, 0x5A)), record(0, {})}));
  const Rack rack(3, {"--pace"});
  ConsolePty console;
  ProgramOptions options;
  options.stdin_fd = console.slave();
  options.controlling_terminal = true;
  options.stderr_fd = console.slave();
  ProgramProcess process(QOR_UPLOADER_PATH, rack.args({"-r", "-m", "write", "-k", program.path()}),
                         options);
  // Every board's line in the block, then Ctrl+C.
  for (const std::string& port : rack.ports())
    ASSERT_TRUE(console.wait_for(fmt::format("\r[{}] ", port), TEXT_TIMEOUT)) << console.seen();
  console.type("\x03");
  const ProgramResult run = process.wait();
  const std::string shown = console.seen();

  EXPECT_EQ(run.status, 130) << run.out << shown;
  const std::size_t last_line = shown.rfind(" bytes/s");
  ASSERT_NE(last_line, std::string::npos) << shown;
  // The block erased after its last line was drawn; each board's line said
  // above it as the board stopped.
  const std::string after = shown.substr(last_line);
  EXPECT_NE(after.find("\x1b[J"), std::string::npos) << after;
  for (const std::string& port : rack.ports())
    EXPECT_THAT(shown, HasSubstr(fmt::format("[{}] {}\r\n", port, CUT_SHORT)));
  std::string pieces = without_escapes(shown);
  std::replace(pieces.begin(), pieces.end(), '\r', '\n');
  expect_lines_of_one_board(pieces, rack.ports());
}

}  // namespace
}  // namespace qor::testing
