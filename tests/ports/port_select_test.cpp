/*
 * Follows the choice of a port by hand: candidates are filtered to those that open, listed with
 * numbers from 1, and the number read from the input picks one. The choose helper runs choose_port
 * on string streams and turns a RunError into a status and printed text, so success and failure
 * are compared in the same way. The Linux test checks which directory entries count as candidates,
 * using real files in a temporary directory.
 */
#include "ports/port_select.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/run_error.h"
#include "ports/port_candidates.h"

namespace qor {
namespace {

const std::vector<std::string> TWO_PORTS = {"/dev/ttyUSB0", "/dev/ttyACM3"};

// The prompt is kept apart from the listing because at a terminal the two go to different streams.
const std::string LISTING =
    "\nChoose the number from the list of serial ports below\n"
    "\t-- 1\t-\t/dev/ttyUSB0\n"
    "\t-- 2\t-\t/dev/ttyACM3\n";
const std::string PROMPT = "Please choose the port number: ";
const std::string BAD_CHOICE = "Error: Input does not correspond to any port number\n";

// A status of -1 means that no error was thrown; 0 is a real result, the one for an empty port
// list.
struct Choice {
  std::string chosen;  // empty when the run ended
  int status = -1;
  std::string out;
  std::string console;
};

// Without a terminal choose_port gets a null console and the prompt lands in out.
Choice choose(const std::vector<std::string>& ports, const std::string& input,
              bool at_terminal = false) {
  std::ostringstream stream, console;
  std::istringstream in(input);
  Output out(stream);
  Choice choice;
  try {
    choice.chosen = choose_port(ports, out, in, at_terminal ? &console : nullptr);
  } catch (const RunError& error) {
    print_run_error(error, out, console);
    choice.status = error.status();
  }
  choice.out = stream.str();
  choice.console = console.str();
  return choice;
}

TEST(PortSelect, OnlyCandidatesThatOpenAreListedInOrder) {
  std::vector<std::string> tried;
  auto ports = serial_ports({"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyS1", "/dev/ttyACM3"},
                            [&](const std::string& name) {
                              tried.push_back(name);
                              return name != "/dev/ttyS0" && name != "/dev/ttyS1";
                            });
  EXPECT_EQ(ports, TWO_PORTS);
  // All four were tried, so finding a port that opens does not stop the search.
  EXPECT_EQ(tried.size(), 4u);
  EXPECT_TRUE(serial_ports({}, [](const std::string&) { return true; }).empty());
}

TEST(PortSelect, ValidChoicesPickTheNumberedPort) {
  // Surrounding blanks, a carriage return, a plus sign, a leading zero and a missing newline are
  // all accepted.
  for (const char* input : {"2\n", "2", "+2\n", " 2\t\n", "\t 2 \r\n", "02\n"}) {
    Choice c = choose(TWO_PORTS, input);
    EXPECT_EQ(c.chosen, "/dev/ttyACM3") << input;
    EXPECT_EQ(c.out, LISTING + PROMPT);
  }
  EXPECT_EQ(choose(TWO_PORTS, "1\n").chosen, "/dev/ttyUSB0");
}

TEST(PortSelect, BadChoicesEndTheRunWithStatusOne) {
  // With two ports, 0 and 3 lie just outside the range. The long run of nines does not fit in 64
  // bits and must be refused, not wrapped to a valid number.
  for (const char* input : {"0\n", "3\n", "-1\n", "two\n", "\n", "", "2 2\n", "1.0\n", "+-1\n",
                            "99999999999999999999999\n"}) {
    Choice c = choose(TWO_PORTS, input);
    EXPECT_EQ(c.status, 1) << input;
    EXPECT_EQ(c.chosen, "");
    EXPECT_EQ(c.out, LISTING + PROMPT + BAD_CHOICE) << input;
  }
}

TEST(PortSelect, NoPortEndsTheRunWithStatusZero) {
  Choice c = choose({}, "1\n");
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.out, "Sorry, No available serial port found\n");
}

TEST(PortSelect, PromptGoesToTheConsoleAtATerminal) {
  Choice c = choose(TWO_PORTS, "1\n", true);
  EXPECT_EQ(c.chosen, "/dev/ttyUSB0");
  EXPECT_EQ(c.out, LISTING);
  EXPECT_EQ(c.console, PROMPT);

  // End of input at the terminal: the error starts on a fresh line.
  c = choose(TWO_PORTS, "", true);
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, LISTING + BAD_CHOICE);
  // The extra newline goes to the console only, so out holds just the listing and the error.
  EXPECT_EQ(c.console, PROMPT + "\n");
}

#if defined(__linux__)
TEST(PortCandidates, LinuxTakesTtyFollowedByALetter) {
  // The process id keeps test runs at the same time out of each other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qor-candidates-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The character right after tty decides: ttyacm passes, tty0 and tty1a do not. The name must
  // also begin with tty, which rules out xttyS0.
  for (const char* name : {"ttyUSB0", "ttyS1", "ttyacm", "tty", "tty0", "tty1a", "pts", "xttyS0"})
    std::ofstream(dir / name).put('\n');
  auto candidates = port_candidates_in(dir.string());
  // Removed before the assertions, since a failing ASSERT returns at once and would leave the
  // files behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(candidates);
  // Directory order is not defined. Sorting puts capitals first, hence ttyS1, ttyUSB0, ttyacm.
  std::sort(candidates->begin(), candidates->end());
  EXPECT_EQ(*candidates,
            (std::vector<std::string>{(dir / "ttyS1").string(), (dir / "ttyUSB0").string(),
                                      (dir / "ttyacm").string()}));
}
#endif

}  // namespace
}  // namespace qor
