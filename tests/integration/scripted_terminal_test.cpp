// The scripted terminal end to end (--expect, --fail, --send, --timeout):
// qor-uploader with its standard input from /dev/null on the simulated board,
// whose greeting program (started with -x) says GREETING and then echoes
// every byte it receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/output.h"
#include "base/run_error.h"
#include "run/options.h"
#include "support/board_run.h"
#include "support/deadlines.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/uploader_texts.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Json = nlohmann::json;

const std::string ALL_MATCHED = "All --expect patterns matched";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string last_line(const std::string& text) {
  const std::vector<std::string> lines = lines_of(text);
  return lines.empty() ? std::string() : lines.back();
}

// The board's log from the execute on.
std::vector<std::string> after_execute(const std::vector<std::string>& commands) {
  const auto execute = std::find(commands.begin(), commands.end(), "06 001000");
  if (execute == commands.end()) return {};
  return {execute + 1, commands.end()};
}

// A small program in memory, uploaded and started by "-m write -x".
struct ScriptedTerminal : ::testing::Test {
  const ZbinFile program{stream({record(0x001000, counting(16)), record(0, {})})};

  std::vector<std::string> write_and_run(std::vector<std::string> script) const {
    std::vector<std::string> args = {"-m", "write", "-x", program.path()};
    args.insert(args.end(), script.begin(), script.end());
    return args;
  }
};

TEST_F(ScriptedTerminal, DialogueSendsOnceTheGreetingCameAndPasses) {
  SimProcess sim;
  const ProgramResult run = run_on_board(
      sim, write_and_run({"--expect", "Hello", "--send", "ping\\r", "--expect", "ping"}));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(after_execute(sim.commands()),
              ElementsAre("byte 70", "byte 69", "byte 6E", "byte 67", "byte 0D"));
  EXPECT_THAT(run.out, HasSubstr("Executing program at address 0x001000 in memory\n"));
  EXPECT_THAT(run.out, HasSubstr(GREETING));
  EXPECT_THAT(run.out.substr(run.out.find(GREETING)), HasSubstr("ping"));  // the echo
  EXPECT_THAT(run.err, HasSubstr("--- Terminal on " + sim.port()));
  EXPECT_THAT(run.err, EndsWith("\n--- exit ---\n" + ALL_MATCHED + "\n"));
}

// Started without one of its standard streams (cron, `<&-`, `>&-`, `2>&-`),
// the run opens its port on another descriptor: the board gets the dialogue
// alone, never the keys of an input that is the port, its own text back or
// the run's messages.
TEST_F(ScriptedTerminal, ClosedStandardStreamNeverBecomesThePort) {
  struct Case {
    int closed;
    std::vector<std::string> options;
  };
  const Case cases[] = {{0, {}}, {1, {}}, {2, {}}, {2, {"--json"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closed);
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> args =
        write_and_run({"--expect", "Hello", "--send", "ping\\r", "--expect", "ping"});
    args.insert(args.end(), c.options.begin(), c.options.end());
    SimProcess sim;
    ProgramOptions options;
    options.closed_fds = {c.closed};
    const ProgramResult run = run_on_board(sim, args, "# closed", options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(after_execute(sim.commands()),
                ElementsAre("byte 70", "byte 69", "byte 6E", "byte 67", "byte 0D"));
  }
}

// A send after the last expect falls due as the script passes: it still goes
// out before the run ends.
TEST_F(ScriptedTerminal, SendAfterTheLastExpectGoesOut) {
  SimProcess sim;
  const ProgramResult run =
      run_on_board(sim, write_and_run({"--expect", "Hello", "--send", "bye\\r"}));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(last_line(run.err), ALL_MATCHED);
  EXPECT_THAT(after_execute(sim.commands()),
              ElementsAre("byte 62", "byte 79", "byte 65", "byte 0D"));
}

// A send after the last expect that the board never takes fails the run
// once the grace for it is over, naming it; the timeout's status with
// --strict.
TEST_F(ScriptedTerminal, SendTheBoardDoesNotTakeFails) {
  for (bool strict : {false, true}) {
    SCOPED_TRACE(strict);
    SimProcess sim({"--run-program", "--stall-after-bytes", "10"});
    std::vector<std::string> args = {"--attach", "-d",     sim.port(), "--expect",
                                     "tick 1",   "--send", std::string(100000, 'a')};
    if (strict) args.push_back("--strict");
    const ProgramResult run = run_uploader(args);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, strict ? 9 : 1);
    EXPECT_EQ(last_line(run.err), "Error: the board did not take --send " + std::string(32, 'a') +
                                      "... (100000 bytes) within 5 s");
    EXPECT_THAT(run.err, Not(HasSubstr(ALL_MATCHED)));
  }
}

// How a script ends, with and without --strict: the status and the last line
// on standard error.
TEST_F(ScriptedTerminal, EndsWithTheirStatusAndLastLine) {
  struct Case {
    std::vector<std::string> script;
    int status;
    int strict;
    std::string last;
  };
  const Case cases[] = {
      {{"--expect", "Hello", "--send", "ping\\r", "--expect", "ping"}, 0, 0, ALL_MATCHED},
      {{"--expect", "Hello", "--fail", "simulated"},
       1,
       8,
       "Error: --fail pattern simulated matched: " + GREETING},
      {{"--expect", "NEVER", "--timeout", "1"},
       1,
       9,
       "Error: timed out after 1 s waiting for NEVER"},
      // A later --expect that never comes is the one waited for.
      {{"--expect", "Hello", "--expect", "NEVER", "--timeout", "1.5"},
       1,
       9,
       "Error: timed out after 1.5 s waiting for NEVER"},
      {{"--fail", "NEVER", "--timeout", "1"}, 0, 0, "Ended after 1 s: no --fail pattern matched"},
      {{"--timeout", "0.5"}, 0, 0, "Ended after 0.5 s"},
  };
  for (const Case& c : cases) {
    for (bool strict : {false, true}) {
      std::vector<std::string> script = c.script;
      if (strict) script.push_back("--strict");
      SCOPED_TRACE(::testing::PrintToString(script));
      SimProcess sim;
      const ProgramResult run = run_on_board(sim, write_and_run(script));
      ASSERT_FALSE(run.timed_out);
      EXPECT_EQ(run.status, strict ? c.strict : c.status) << run.err;
      EXPECT_EQ(last_line(run.err), c.last) << run.err;
      EXPECT_THAT(run.out, HasSubstr(GREETING));
    }
  }
}

// A board that sends slowly: the greeting comes in several reads, and the
// pattern across them still matches.
TEST_F(ScriptedTerminal, PatternSplitAcrossReadsMatches) {
  SimProcess sim({"--pace", "--baud", "2400"});  // 240 bytes a second
  const ProgramResult run =
      run_on_board(sim, write_and_run({"--expect", "simulated QOR board", "--timeout", "20"}));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(last_line(run.err), ALL_MATCHED);
}

// The board's UTF-8 text is matched as characters, shown or raw: the echo
// of "grün" matches a set of one character each.
TEST_F(ScriptedTerminal, PatternsMatchCharacters) {
  for (const std::vector<std::string>& shown :
       {std::vector<std::string>{}, std::vector<std::string>{"--raw"}}) {
    SCOPED_TRACE(::testing::PrintToString(shown));
    SimProcess sim;
    std::vector<std::string> script = {"--expect",  "Hello",   "--send", "gr\\xC3\\xBCn\\r",
                                       "--expect",  "gr[üö]n", "--timeout", "5"};
    script.insert(script.end(), shown.begin(), shown.end());
    const ProgramResult run = run_on_board(sim, write_and_run(script));
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(last_line(run.err), ALL_MATCHED);
  }
}

// A board streaming binary bytes without end: the greeting, answered to an
// execute sent from the script, still matches between them, shown or raw.
// Paced, so that the output a run collects stays small whatever happens.
TEST_F(ScriptedTerminal, PatternMatchesAmidBinaryNoise) {
  for (const std::vector<std::string>& shown :
       {std::vector<std::string>{}, std::vector<std::string>{"--raw"}}) {
    SCOPED_TRACE(::testing::PrintToString(shown));
    SimProcess sim({"--stream", "--pace", "--baud", "1000000"});
    std::vector<std::string> args = {"--attach",
                                     "-d",
                                     sim.port(),
                                     "--send",
                                     "\\x55\\xAA\\x06\\x00\\x10\\x00",
                                     "--expect",
                                     "Hello from the simulated",
                                     "--timeout",
                                     "20"};
    args.insert(args.end(), shown.begin(), shown.end());
    const ProgramResult run = run_uploader(args);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << last_line(run.err);
    EXPECT_EQ(last_line(run.err), ALL_MATCHED);
    EXPECT_THAT(sim.commands(), ElementsAre("06 001000"));
  }
}

// A board already running its program: --attach leaves it alone and waits
// for its lines.
TEST_F(ScriptedTerminal, AttachWaitsForTheRunningProgram) {
  SimProcess sim({"--run-program"});
  const ProgramResult run =
      run_uploader({"--attach", "-d", sim.port(), "--expect", "tick 2", "--timeout", "20"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(last_line(run.err), ALL_MATCHED);
  EXPECT_THAT(run.out, HasSubstr("tick 1\r\ntick 2"));
  EXPECT_THAT(run.out, Not(HasSubstr("Running QOR Bootloader")));
  EXPECT_TRUE(sim.wait_for_log("# closed"));
  EXPECT_THAT(sim.commands(), IsEmpty());  // nothing sent: no preamble, no upload
}

// --json: standard output holds the events alone, an expect event for each
// match in order and the result last; the board's text goes to standard
// error.
TEST_F(ScriptedTerminal, JsonEventsForEachMatch) {
  SimProcess sim;
  const ProgramResult run =
      run_on_board(sim, write_and_run({"--json", "--expect", "H[a-z]+", "--send", "ping\\r",
                                       "--expect", "simulated \\w+", "--expect", "ping"}));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<Json> events;
  for (const std::string& line : lines_of(run.out)) {
    Json event = Json::parse(line, nullptr, false);
    ASSERT_TRUE(!event.is_discarded() && event.is_object() && event.contains("event"))
        << "not an event line: " << line;
    events.push_back(std::move(event));
  }
  std::vector<Json> expects;
  for (const Json& event : events)
    if (event["event"] == "expect") expects.push_back(event);
  ASSERT_EQ(expects.size(), 3u) << run.out;
  const std::string patterns[] = {"H[a-z]+", "simulated \\w+", "ping"};
  const std::string texts[] = {"Hello", "simulated QOR", "ping"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(
        expects[i],
        (Json{
            {"event", "expect"}, {"index", i + 1}, {"pattern", patterns[i]}, {"text", texts[i]}}));
  }
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["event"], "result");
  EXPECT_EQ(events.back()["ok"], true);
  EXPECT_THAT(run.out, Not(HasSubstr(GREETING)));
  EXPECT_THAT(run.err, HasSubstr(GREETING));
  EXPECT_EQ(last_line(run.err), ALL_MATCHED);
}

// The board's port lost in the middle of a script ends the run as without
// one.
TEST_F(ScriptedTerminal, PortLostEndsTheRunAsWithoutAScript) {
  SimProcess sim;
  std::vector<std::string> args = write_and_run({"--expect", "NEVER", "--timeout", "20"});
  args.insert(args.begin(), {"-d", sim.port(), "-r"});
  ProgramProcess uploader(QOR_UPLOADER_PATH, args);
  ASSERT_TRUE(uploader.wait_for_out(GREETING, TEXT_TIMEOUT)) << uploader.err();
  sim.send_signal(SIGUSR2);  // the board's port goes away as if pulled
  const ProgramResult run = uploader.wait();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("--- serial port error: "));
  EXPECT_THAT(run.err, EndsWith("\n--- exit ---\n"));
}

// With --json the result names the loss, as the terminal said it.
TEST_F(ScriptedTerminal, PortLostNamedInTheJsonResult) {
  SimProcess sim;
  std::vector<std::string> args =
      write_and_run({"--json", "--expect", "NEVER", "--timeout", "20"});
  args.insert(args.begin(), {"-d", sim.port(), "-r"});
  ProgramProcess uploader(QOR_UPLOADER_PATH, args);
  ASSERT_TRUE(uploader.wait_for_err(GREETING, TEXT_TIMEOUT)) << uploader.err();
  sim.send_signal(SIGUSR2);
  const ProgramResult run = uploader.wait();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  const Json result = Json::parse(last_line(run.out), nullptr, false);
  ASSERT_TRUE(result.is_object()) << run.out;
  EXPECT_EQ(result["event"], "result");
  EXPECT_EQ(result["error"]["kind"], "port");
  const std::string message = result["error"]["message"];
  EXPECT_THAT(message, ::testing::StartsWith("serial port error: "));
  EXPECT_THAT(run.err, HasSubstr("--- " + message + " ---"));
}

// The refusals, before any port is opened: parsed and checked as the run
// does.
// A script cut short from outside (timeout(1), a cancelled CI job) still
// ends standard output with the result, and the program by the signal.
TEST_F(ScriptedTerminal, EndingSignalWritesTheResultLast) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    SimProcess sim;
    std::vector<std::string> args = {"-d", sim.port(), "-r"};
    for (const std::string& arg : write_and_run({"--json", "--expect", "NEVER"}))
      args.push_back(arg);
    ProgramProcess run(QOR_UPLOADER_PATH, args);
    ASSERT_TRUE(run.wait_for_err(GREETING, TEXT_TIMEOUT)) << run.err();
    run.send_signal(sig);
    const ProgramResult result = run.wait();

    EXPECT_EQ(result.signal, sig);
    const Json last = Json::parse(last_line(result.out), nullptr, false);
    ASSERT_TRUE(last.is_object()) << result.out;
    EXPECT_EQ(last.value("event", ""), "result");
    EXPECT_EQ(last.value("status", 0), 130);
    EXPECT_EQ(last["error"], Json::parse(R"({"kind":"interrupted","message":"interrupted"})"))
        << result.out;
  }
}

TEST(ScriptedTerminalOptions, RefusedAsUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the start of the error line
  };
  const Case cases[] = {
      {{"-m", "none", "--expect", "("},
       "qor-uploader: error: argument --expect: not a regular expression: '(' ("},
      {{"-m", "none", "--fail", "a{2,1}"},
       "qor-uploader: error: argument --fail: not a regular expression: 'a{2,1}' ("},
      // Patterns whose building could take seconds: long, or calling itself.
      {{"-m", "none", "--expect", std::string(1001, 'a')},
       "qor-uploader: error: argument --expect: a pattern of at most 1000 characters, not 1001"},
      {{"-m", "none", "--fail", "x(?R)?"},
       "qor-uploader: error: argument --fail: a pattern may not call itself or a group: '(?R)'"},
      {{"-m", "none", "--send", "a\\q"},
       "qor-uploader: error: argument --send: unknown escape \\q: 'a\\q'"},
      {{"-m", "none", "--send", "\\x4"},
       "qor-uploader: error: argument --send: \\x needs two hex digits: '\\x4'"},
      {{"-m", "none", "--timeout", "0"},
       "qor-uploader: error: argument --timeout: must be more than 0 seconds: '0'"},
      {{"-m", "none", "--timeout", "soon"},
       "qor-uploader: error: argument --timeout: not a number of seconds: 'soon'"},
      {{"-m", "none", "--exp", "x"}, "qor-uploader: error: unrecognized option: --exp"},
      {{"-m", "none", "-d", "/dev/a", "-d", "/dev/b", "--expect", "x"},
       "qor-uploader: error: --expect, --fail, --send and --timeout can not be used with "
       "several boards"},
      {{"-m", "none", "-d", "/dev/a", "-d", "/dev/b", "--timeout", "1"},
       "qor-uploader: error: --expect, --fail, --send and --timeout can not be used with "
       "several boards"},
      {{"-m", "none", "--json", "-t"},
       "qor-uploader: error: --json can not be used with the terminal (-t, --attach, --watch) "
       "but for a scripted one (--expect, --fail, --send, --timeout)"},
      {{"--attach", "--json"},
       "qor-uploader: error: --json can not be used with the terminal (-t, --attach, --watch) "
       "but for a scripted one (--expect, --fail, --send, --timeout)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::ostringstream out, err;
    int status = -1;
    try {
      Options options = parse_command_line(c.args, out);
      check_options(options, err);
    } catch (const RunError& error) {
      Output output(out);
      print_run_error(error, output, err);
      status = error.status();
    }
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(err.str().starts_with("usage: qor-uploader ")) << err.str();
    EXPECT_TRUE(last_line(err.str()).starts_with(c.message)) << err.str();
  }
  // Any of them is a terminal, and --json may come with one.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-m", "none", "--timeout", "1"},
        {"-m", "none", "--json", "--fail", "x"},
        {"--attach", "--json", "--send", "x"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::ostringstream out, err;
    Options options = parse_command_line(args, out);
    check_options(options, err);
    EXPECT_TRUE(options.terminal);
    EXPECT_TRUE(options.scripted());
  }
}

}  // namespace
}  // namespace qor::testing
