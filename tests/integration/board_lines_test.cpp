// qor-uploader, unchanged, driving the simulated board's control lines
// through the test bridge: the reset pulse as the board's reset circuit
// sees it, and a board that resets only when its line says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/console_pty.h"
#include "support/keys.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/uploader_texts.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor::testing {
namespace {

using ::testing::HasSubstr;

// The changes as "DTR 1", without their times.
std::vector<std::string> steps(const std::vector<LineChange>& changes) {
  std::vector<std::string> out;
  for (const auto& change : changes) out.push_back(change.line + (change.active ? " 1" : " 0"));
  return out;
}

long count_of(const std::vector<std::string>& log, const std::string& line) {
  return std::count(log.begin(), log.end(), line);
}

ProgramResult identify(const SimProcess& sim, std::vector<std::string> more = {}) {
  ProgramOptions run;
  run.line_bridges = {sim.line_bridge()};
  std::vector<std::string> args = {"-d", sim.port(), "-m", "identify"};
  args.insert(args.end(), more.begin(), more.end());
  return run_uploader(args, run);
}

// The pulse reaches the board as DTR inactive, active, inactive after the
// DTR the open raises, each step 300 ms after the one before (within 10%
// or 5 ms, as the board's clock saw them).
TEST(BoardLinesTest, DefaultPulseIsThreeDtrStepsThreeHundredMillisecondsApart) {
  SimProcess sim({"--reset-line", "dtr"});
  const ProgramResult run = identify(sim);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("Running QOR Bootloader\n"));
  ASSERT_TRUE(sim.wait_for_log("# closed"));
  const auto changes = sim.line_changes();
  ASSERT_EQ(steps(changes), (std::vector<std::string>{"DTR 1", "DTR 0", "DTR 1", "DTR 0"}));
  const double tolerance = std::max(0.1 * 300.0, 5.0);
  for (std::size_t i = 2; i < changes.size(); ++i) {
    const double step = changes[i].at_ms - changes[i - 1].at_ms;
    EXPECT_LE(std::abs(step - 300.0), tolerance) << "step " << i << ": " << step;
  }
  // Held while DTR is active, the board starts its bootloader at each release.
  EXPECT_EQ(count_of(sim.log_lines(), "# held in reset by DTR"), 2);
  EXPECT_EQ(count_of(sim.log_lines(), "# reset by DTR"), 2);
}

struct Case {
  std::string name;
  std::vector<std::string> board;
  std::vector<std::string> uploader;
  std::vector<std::string> line_steps;
  long resets;  // "# reset by ..." lines in the board's log
  bool reaches_bootloader;
};

// A board running its program keeps running it unless its own line resets it.
TEST(BoardLinesTest, TheBoardResetsOnlyWhenItsLineSaysSo) {
  const std::vector<std::string> pulse = {"DTR 1", "DTR 0", "DTR 1", "DTR 0"};
  const std::vector<Case> cases = {
      {"-r: only the open raises DTR",
       {"--reset-line", "rts", "--run-program"},
       {"-r"},
       {"DTR 1"},
       0,
       false},
      {"the DTR pulse leaves an RTS board's program running",
       {"--reset-line", "rts", "--run-program"},
       {},
       pulse,
       0,
       false},
      {"a capacitor on DTR resets at each rising edge",
       {"--reset-line", "dtr", "--reset-edge", "--run-program"},
       {},
       pulse,
       2,
       true},
      {"-r on a capacitor: the open's edge resets it",
       {"--reset-line", "dtr", "--reset-edge", "--run-program"},
       {"-r"},
       {"DTR 1"},
       1,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimProcess sim(c.board);
    const ProgramResult run = identify(sim, c.uploader);
    ASSERT_TRUE(sim.wait_for_log("# closed"));
    EXPECT_EQ(steps(sim.line_changes()), c.line_steps);
    EXPECT_EQ(
        count_of(sim.log_lines(), "# reset by DTR") + count_of(sim.log_lines(), "# reset by RTS"),
        c.resets);
    if (c.reaches_bootloader) {
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_THAT(run.out, HasSubstr("Running QOR Bootloader\n"));
    } else {
      // The program echoes the preamble where the bootloader would acknowledge it.
      EXPECT_NE(run.status, 0);
      EXPECT_THAT(run.out + run.err, HasSubstr("Expected 0xcc but got 0x55"));
    }
  }
}

struct SequenceCase {
  std::string name;
  std::vector<std::string> board;
  std::vector<std::string> uploader;  // after -d PORT
  std::vector<std::string> line_steps;
  // The waits asked between consecutive changes from the second on; 0: a
  // step that follows at once, not timed.
  std::vector<double> waits_ms;
  long resets;
  bool reaches_bootloader;
};

// The run's reset sequence and held lines, as the board's reset circuit
// sees them: every change in order, each wait within 10% or 5 ms.
TEST(BoardLinesTest, TheResetSequenceAndTheHeldLinesReachTheBoardInOrder) {
  const std::vector<SequenceCase> cases = {
      // Without RTS/CTS the open raises RTS too, as it raises DTR.
      {"rts on an RTS board",
       {"--reset-line", "rts", "--run-program"},
       {"--reset", "rts", "--flow", "none", "-m", "identify"},
       {"DTR 1", "RTS 1", "RTS 0", "RTS 1", "RTS 0"},
       {0, 300, 300},
       2,
       true},
      {"a custom sequence with its waits",
       {"--reset-line", "dtr", "--run-program"},
       {"--reset", "D0 R1 W100 D1 R0 W50 D0", "--flow", "none", "-m", "identify"},
       {"DTR 1", "RTS 1", "DTR 0", "DTR 1", "RTS 0", "DTR 0"},
       {0, 100, 0, 50},
       2,
       true},
      {"held lines: a DTR board left running by --attach",
       {"--reset-line", "dtr", "--run-program"},
       {"--attach", "--dtr", "off", "--rts", "off", "--flow", "none", "--expect", "NEVER",
        "--timeout", "0.5"},
       {},
       {},
       0,
       false},
      {"none leaves a DTR board running",
       {"--reset-line", "dtr", "--run-program"},
       {"--reset", "none", "--dtr", "off", "-m", "identify"},
       {},
       {},
       0,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimProcess sim(c.board);
    ProgramOptions options;
    options.line_bridges = {sim.line_bridge()};
    std::vector<std::string> args = {"-d", sim.port()};
    args.insert(args.end(), c.uploader.begin(), c.uploader.end());
    const ProgramResult run = run_uploader(args, options);
    ASSERT_TRUE(sim.wait_for_log("# closed"));
    const auto changes = sim.line_changes();
    EXPECT_EQ(steps(changes), c.line_steps);
    for (std::size_t i = 0; i < c.waits_ms.size() && i + 2 < changes.size(); ++i) {
      if (c.waits_ms[i] == 0) continue;
      const double wait = changes[i + 2].at_ms - changes[i + 1].at_ms;
      EXPECT_LE(std::abs(wait - c.waits_ms[i]), std::max(0.1 * c.waits_ms[i], 5.0))
          << "after change " << i << ": " << wait;
    }
    EXPECT_EQ(
        count_of(sim.log_lines(), "# reset by DTR") + count_of(sim.log_lines(), "# reset by RTS"),
        c.resets);
    if (c.reaches_bootloader) {
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_THAT(run.out, HasSubstr("Running QOR Bootloader\n"));
    }
  }
}

struct LaterResetCase {
  std::string name;
  std::vector<std::string> faults;    // the board's, besides its RTS reset and program
  std::vector<std::string> uploader;  // after --reset rts --flow none; FILE is the program file
  std::string keys;                   // typed into the terminal once it greets
  std::string done;                   // the terminal's line once the keys are done
  std::string after;                  // the board's log from its first such line on
  std::vector<std::string> events;    // from there: the changes and the board's "#" events
};

// The board's log from the first `from` on: the line changes as "RTS 1" and
// the "#" events, without the port's opens and closes.
std::vector<std::string> events_from(const std::vector<std::string>& log, const std::string& from) {
  std::vector<std::string> out;
  auto at = std::find(log.begin(), log.end(), from);
  for (; at != log.end(); ++at) {
    const std::string& line = *at;
    if (line.starts_with("line ")) {
      out.push_back(line.substr(5, line.find(" at ") - 5));
    } else if (line.starts_with("# ") && line != "# opened" && line != "# closed") {
      out.push_back(line);
    }
  }
  return out;
}

// The resets a run sends after its start use the run's sequence too: the
// retry's before the third try, the re-upload's in the terminal (--watch)
// and the terminal's p. The board resets only by RTS, and no DTR pulse
// reaches it. RTS is inactive since the start's sequence ended, so the
// first step of a later one changes nothing on the line.
TEST(BoardLinesTest, LaterResetsUseTheRunsSequence) {
  const std::vector<std::string> rts = {"--reset", "rts", "--flow", "none"};
  const std::vector<LaterResetCase> cases = {
      {"--retries: the reset before the third try",
       {"--miss-info", "1:2"},
       {"--retries", "2", "-m", "identify"},
       "",
       "",
       "# missed info",
       {"# missed info", "# missed info", "RTS 1", "# held in reset by RTS", "RTS 0",
        "# reset by RTS"}},
      {"--watch: the re-upload",
       {},
       {"-m", "write", "-x", "-t", "--watch", "FILE"},
       MENU_KEY + CTRL_R,
       "--- terminal resumed ---\n",
       "06 001000",
       {"RTS 1", "# held in reset by RTS", "RTS 0", "# reset by RTS"}},
      {"the terminal's p",
       {},
       {"-m", "execute", "-a", "001000", "-t"},
       MENU_KEY + "p",
       "--- reset sequence sent: the board resets ---\n",
       "06 001000",
       {"RTS 1", "# held in reset by RTS", "RTS 0", "# reset by RTS"}},
  };
  const ZbinFile file(stream({record(0x001000, counting(16, 1)), record(0, {})}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> board = {"--reset-line", "rts", "--run-program"};
    board.insert(board.end(), c.faults.begin(), c.faults.end());
    SimProcess sim(board);
    ConsolePty console;
    ProgramOptions options{.stdin_fd = console.slave(), .controlling_terminal = true};
    options.line_bridges = {sim.line_bridge()};
    std::vector<std::string> args = {"-d", sim.port()};
    args.insert(args.end(), rts.begin(), rts.end());
    for (const auto& arg : c.uploader) args.push_back(arg == "FILE" ? file.path() : arg);
    ProgramProcess program(QOR_UPLOADER_PATH, args, options);
    if (!c.keys.empty()) {
      ASSERT_TRUE(console.wait_raw() && program.wait_for_out(GREETING, TEXT_TIMEOUT))
          << program.out() << program.err();
      console.type(c.keys);
      EXPECT_TRUE(program.wait_for_err(c.done, TEXT_TIMEOUT)) << program.err();
      console.type(EXIT_KEY);
    }
    const ProgramResult run = program.wait();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_TRUE(sim.wait_for_log("# closed"));
    EXPECT_EQ(events_from(sim.log_lines(), c.after), c.events);
  }
}

// Without --reset-line the lines reach the board and reset nothing: its
// program goes on.
TEST(BoardLinesTest, WithoutAResetLineTheLinesChangeNothing) {
  SimProcess sim({"--run-program"});
  const ProgramResult run = identify(sim);
  ASSERT_TRUE(sim.wait_for_log("# closed"));
  EXPECT_EQ(steps(sim.line_changes()),
            (std::vector<std::string>{"DTR 1", "DTR 0", "DTR 1", "DTR 0"}));
  EXPECT_EQ(count_of(sim.log_lines(), "# reset by DTR"), 0);
  EXPECT_NE(run.status, 0);
}

// The terminal's line keys reach the board in the order typed: the RTS
// toggle (from the state the program believes, active, to inactive: no
// change on the line, then back), the timed BREAK and the DTR pulse.
TEST(BoardLinesTest, TerminalLineKeysReachTheBoard) {
  SimProcess sim;
  ConsolePty console;
  ProgramOptions run{.stdin_fd = console.slave(), .controlling_terminal = true};
  run.line_bridges = {sim.line_bridge()};
  ProgramProcess program(QOR_UPLOADER_PATH,
                         {"-d", sim.port(), "-r", "-m", "execute", "-a", "001000", "-t"}, run);
  ASSERT_TRUE(console.wait_raw() && program.wait_for_out(GREETING, TEXT_TIMEOUT)) << program.err();
  for (const char* key : {"r", "r", "k", "p"}) console.type(MENU_KEY + key);
  ASSERT_TRUE(program.wait_for_err("--- DTR pulsed: the board resets ---", TEXT_TIMEOUT))
      << program.err();
  console.type(EXIT_KEY);
  EXPECT_EQ(program.wait().status, 0);
  EXPECT_EQ(steps(sim.line_changes()),
            (std::vector<std::string>{"DTR 1", "RTS 1", "BREAK 1", "BREAK 0", "DTR 0", "DTR 1",
                                      "DTR 0"}));
}

}  // namespace
}  // namespace qor::testing
