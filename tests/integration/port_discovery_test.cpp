// Finding the board: --list, -d usb:... and --wait, run as a user would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "ports/port_listing.h"
#include "ports/port_select.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/uploader_texts.h"

namespace qor::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The process id keeps test processes running at the same time apart; the name keeps the tests
// within one process apart.
std::string link_path(const std::string& name) {
  return "/tmp/qor-" + name + "-" + std::to_string(::getpid());
}

TEST(PortDiscovery, WaitFindsABoardThatComesLater) {
  const std::string link = link_path("late-board");
  // Process ids are reused, so a link left behind by an earlier run could already be in place
  // before the board starts.
  std::filesystem::remove(link);
  ProgramProcess run(QOR_UPLOADER_PATH, {"-d", link, "--wait", "20", "-m", "clear", "-r"});
  // Gives the uploader time to start waiting while the link does not exist yet; the board then
  // creates it well within the 20 seconds.
  std::this_thread::sleep_for(1s);
  SimProcess sim({"--link", link});
  ProgramResult result = run.wait();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_THAT(result.out, HasSubstr("Running QOR Bootloader\n"));
  EXPECT_THAT(result.err, IsEmpty());
  // The identification comes first, ahead of the clear, so the late board gets the normal sequence
  // from its start.
  EXPECT_EQ(sim.commands().front(), "04");
}

TEST(PortDiscovery, WaitThatRunsOutMeetsTheUsualOpenError) {
  const std::string missing = link_path("no-board");
  // The wait takes fractions of a second. After it, the failure looks like a plain failed open:
  // the banner on standard output, the error on standard error.
  ProgramResult result = run_uploader({"-d", missing, "--wait", "0.3", "-m", "clear"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, BANNER);
  EXPECT_EQ(result.err, "Could not open serial port " + missing + "\n");
}

TEST(PortDiscovery, InterruptEndsTheWait) {
  // The 600 second wait far outlasts the 20 second limit on the run, so an end without a timeout
  // can only come from the interrupt.
  ProgramProcess run(QOR_UPLOADER_PATH, {"-d", link_path("never"), "--wait", "600", "-m", "clear"},
                     ProgramOptions{.timeout = 20s});
  // The banner shows that the program is up and running before the signal is sent.
  ASSERT_TRUE(run.wait_for_out(BANNER, 5s));
  run.send_signal(SIGINT);
  ProgramResult result = run.wait();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, SIGINT);
}

TEST(PortDiscovery, UsbNameThatMatchesNothing) {
  // The spec is well formed, so it gets as far as matching. With or without a wait the outcome is
  // the same, and this error goes to standard output, unlike the failed open of a path.
  for (std::vector<std::string> wait : {std::vector<std::string>{}, {"--wait", "0.2"}}) {
    std::vector<std::string> args = {"-d", "usb:fffe:0bad:NOSUCH", "-m", "clear"};
    args.insert(args.end(), wait.begin(), wait.end());
    ProgramResult result = run_uploader(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, BANNER + "Error: no serial port matches usb:fffe:0bad:NOSUCH\n");
    EXPECT_THAT(result.err, IsEmpty());
  }
}

// A place that holds no port, or a place not well formed, ends the run as a
// usb: name that matches nothing does: before any port is opened.
TEST(PortDiscovery, UsbPathNameThatFindsNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"-d", "usb-path:99-9.9:1.0", "-m", "clear"},
       "Error: no serial port matches usb-path:99-9.9:1.0\n"},
      {{"-d", "usb-path:99-9.9:1.0", "--wait", "0.2", "-m", "clear"},
       "Error: no serial port matches usb-path:99-9.9:1.0\n"},
      {{"-d", "usb-path:1-2:1", "-m", "clear"},
       "Error: usb-path:1-2:1 is not a USB place; write usb-path:BUS-PORTS[:CONFIG.INTERFACE] "
       "as --list shows it, e.g. usb-path:1-2.3:1.0\n"},
      {{"-d", "usb-path:99-9", "--all", "-m", "clear"},
       "Error: no serial port matches usb-path:99-9\n"},
  };
  for (const Case& c : cases) {
    ProgramResult result = run_uploader(c.args);
    EXPECT_EQ(result.status, 1) << c.args[1];
    EXPECT_EQ(result.out, BANNER + c.error);
    EXPECT_THAT(result.err, IsEmpty());
  }
}

// Whatever this machine has: each line a candidate device, or the apology.
TEST(PortDiscovery, ListPrintsOneLinePerPortWithoutMode) {
  SimProcess sim;
  ProgramResult result = run_uploader({"--list"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.err, IsEmpty());
  ASSERT_TRUE(result.out.starts_with(BANNER)) << result.out;
  std::istringstream lines(result.out.substr(BANNER.size()));
  int count = 0;
  // The apology counts as a line as well, so the count is at least one even on a machine without
  // ports.
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_TRUE(line.starts_with("/dev/tty") || line == "Sorry, No available serial port found")
        << line;
  EXPECT_GE(count, 1);
  // The simulated board's pseudo-terminal is no candidate (/dev/pts/N), so it
  // was not even opened.
  EXPECT_THAT(sim.log_lines(), IsEmpty());
}

// With the simulated board's port among the candidates, the listing opens it
// as the prompt's probing does, lists it and sends it nothing.
TEST(PortDiscovery, ListingOpensTheBoardsPortAndSendsNothing) {
  SimProcess sim;
  // The listing is called in-process because the program's own candidates leave out
  // pseudo-terminals; here the names are passed in directly.
  std::ostringstream stream;
  Output out(stream);
  // The first name is expected not to open, so the filter drops it and only the board's port is
  // printed, with no details after it.
  print_port_listing(
      serial_ports({"/dev/ttyQORnone", sim.port()},
                   [](const std::string& name) { return port_opens(system_env(), name); }),
      serial_port_details(), out);
  EXPECT_EQ(stream.str(), sim.port() + "\n");
  ASSERT_TRUE(sim.wait_for_log("# closed"));
  // Leaves time for stray bytes to reach the log; checked at once, an empty command list would
  // prove little.
  std::this_thread::sleep_for(200ms);
  EXPECT_THAT(sim.commands(), IsEmpty());
  EXPECT_THAT(sim.log_lines(), ::testing::ElementsAre("# opened", "# closed"));
}

}  // namespace
}  // namespace qor::testing
