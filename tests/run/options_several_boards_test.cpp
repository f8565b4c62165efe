// The command line of a run on several boards: what it accepts, and the
// usage errors (status 2) of what needs the user at one board's side or one
// file for every board.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/output.h"
#include "base/run_error.h"
#include "run/options.h"

namespace qor {
namespace {

// A run that goes on leaves status at -1, and one that ends leaves options empty, so a test can
// tell the two endings apart by options alone.
struct Checked {
  std::optional<Options> options;  // set when the run goes on
  int status = -1;                 // set when it ends
  std::string out;
  std::string err;
};

// Parses first and checks second, and turns a RunError from either step into the status and the
// text the user would see. Any other exception passes through and fails the test.
Checked check(const std::vector<std::string>& args) {
  Checked checked;
  std::ostringstream out, err;
  try {
    Options options = parse_command_line(args, out);
    check_options(options, err);
    // Comes after both steps, so a command line refused by the later check leaves no options
    // behind.
    checked.options = options;
  } catch (const RunError& error) {
    // The error is printed to the same two streams the parse and the check were given, so the
    // captured text is complete and in order.
    Output output(out);
    print_run_error(error, output, err);
    checked.status = error.status();
  }
  checked.out = out.str();
  checked.err = err.str();
  return checked;
}

TEST(SeveralBoardsOptions, UsageErrorsNameTheOption) {
  struct Refused {
    std::vector<std::string> args;
    std::string message;  // the last line on standard error
  };
  // Two different names, so that a row fails for the option it adds and not for a repeated board.
  const std::vector<std::string> two{"-d", "/dev/ttyUSB0", "-d", "COM5"};
  // Puts the two boards in front of the row's own arguments. A row that adds /dev/ttyUSB0 itself
  // therefore names that board twice, which is what its message is about.
  const auto with_two = [&two](std::vector<std::string> args) {
    args.insert(args.begin(), two.begin(), two.end());
    return args;
  };
  // "-s 0" is refused like a bare -s, so it is the presence of the option that counts, not its
  // value. With --all, a single -d is already treated as several boards. The output name "-" lacks
  // {name} just as dump.bin does and gets the same message. A plain path, no device and two
  // devices are all refused for --all with one text.
  const std::vector<Refused> cases = {
      {with_two({"-m", "identify", "-t"}),
       "qor-uploader: error: -t/--terminal can not be used with several boards"},
      {with_two({"-m", "write", "--watch", "app.bin"}),
       "qor-uploader: error: --watch can not be used with several boards"},
      {with_two({"--attach"}), "qor-uploader: error: --attach can not be used with several boards"},
      {with_two({"-m", "identify", "-s"}),
       "qor-uploader: error: -s/--sync can not be used with several boards"},
      {with_two({"-m", "identify", "-s", "0"}),
       "qor-uploader: error: -s/--sync can not be used with several boards"},
      {{"-d", "usb:0403:6001", "--all", "-m", "identify", "-s", "2"},
       "qor-uploader: error: -s/--sync can not be used with several boards"},
      {with_two({"-m", "read", "-l", "16", "-o", "dump.bin"}),
       "qor-uploader: error: argument -o/--output: with several boards the file name needs "
       "{name}, one file per board"},
      {with_two({"-m", "read", "-l", "16", "-o", "-"}),
       "qor-uploader: error: argument -o/--output: with several boards the file name needs "
       "{name}, one file per board"},
      {{"-d", "/dev/ttyUSB0", "--all", "-m", "identify"},
       "qor-uploader: error: --all needs one usb:VID:PID device (-d)"},
      {{"--all", "-m", "identify"}, "qor-uploader: error: --all needs one usb:VID:PID device (-d)"},
      {{"-d", "usb:0403:6001", "-d", "usb:0403:6002", "--all", "-m", "identify"},
       "qor-uploader: error: --all needs one usb:VID:PID device (-d)"},
      {with_two({"-d", "/dev/ttyUSB0", "-m", "identify"}),
       "qor-uploader: error: the board /dev/ttyUSB0 is named more than once"},
      {{"-d", "usb:0403:6001:A9X3", "-d", "usb:0403:6001:A9X3", "-m", "identify"},
       "qor-uploader: error: the board usb:0403:6001:A9X3 is named more than once"},
  };
  for (const Refused& c : cases) {
    // All rows share the checks below, so the joined arguments are what tells a failing row from
    // the others.
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Checked checked = check(c.args);
    // Ends the whole test, later rows included, because an accepted command line has no status or
    // message to compare.
    ASSERT_FALSE(checked.options);
    EXPECT_EQ(checked.status, 2);
    // The complaint belongs on standard error in full, usage text first and message last, and
    // nothing of it on standard output.
    EXPECT_EQ(checked.out, "");
    EXPECT_TRUE(checked.err.starts_with("usage: qor-uploader [-h] ")) << checked.err;
    // The line break in front makes the message a line of its own, so the tail of some longer line
    // does not pass.
    EXPECT_TRUE(checked.err.ends_with("\n" + c.message + "\n")) << checked.err;
  }
}

TEST(SeveralBoardsOptions, SeveralBoardsAndOneBoardAccepted) {
  struct Accepted {
    std::vector<std::string> args;
    std::vector<std::string> devices;
    bool several;
  };
  // --all makes a run one on several boards even with a single device in the list, while no device
  // at all does not. The read to dump-{name}.bin passes where dump.bin was refused, and dump.bin
  // is still fine for one board.
  const std::vector<Accepted> cases = {
      {{"-d", "/dev/ttyUSB0", "-d", "rfc2217://rack3:4001", "-m", "write", "-k", "--verify",
        "app.bin"},
       {"/dev/ttyUSB0", "rfc2217://rack3:4001"},
       true},
      {{"-d", "COM5", "-d", "COM6", "-m", "read", "-l", "16", "-o", "dump-{name}.bin"},
       {"COM5", "COM6"},
       true},
      {{"-d", "usb:0403:6001", "--all", "-m", "identify"}, {"usb:0403:6001"}, true},
      {{"-d", "usb-path:1-6", "--all", "-m", "identify"}, {"usb-path:1-6"}, true},
      // One board: everything as before.
      {{"-d", "COM5", "-m", "read", "-l", "16", "-o", "dump.bin"}, {"COM5"}, false},
      {{"-d", "COM5", "-m", "identify", "-t", "-s"}, {"COM5"}, false},
      {{"-m", "identify"}, {}, false},
  };
  for (const Accepted& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Checked checked = check(c.args);
    // Must hold before the options are dereferenced below. The error text is added because it
    // names what was refused.
    ASSERT_TRUE(checked.options) << checked.err;
    EXPECT_EQ(checked.options->devices, c.devices);
    EXPECT_EQ(checked.options->several_boards(), c.several);
    // -d keeps its meaning for one board: the last one given.
    EXPECT_EQ(checked.options->device,
              c.devices.empty() ? std::optional<std::string>{} : std::optional{c.devices.back()});
  }
}

}  // namespace
}  // namespace qor
