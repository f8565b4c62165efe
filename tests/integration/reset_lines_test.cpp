// The reset sequence, the held line states and the flow control of the
// built program: refused before the port opens when they cannot be, and on
// the wire of a port on another machine as COM-PORT-OPTION requests in
// order.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/com_port_option.h"
#include "net/telnet_options.h"
#include "support/run_program.h"
#include "support/scripted_telnet_server.h"
#include "support/sim_process.h"
#include "support/uploader_texts.h"

namespace qor::testing {
namespace {

using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::Not;

TEST(ResetLines, OptionsThatCannotBeMetAreUsageErrorsWithNothingSent) {
  struct Case {
    std::vector<std::string> options;
    std::string error;
  };
  const std::string forms = "is not one of D0 D1 R0 R1 U00 U01 U10 U11 B0 B1 W<ms>";
  const std::string add_flow = "which --flow rtscts leaves to the system: add --flow none";
  const Case cases[] = {
      {{"--reset", "D0 R1 X5"}, "argument --reset: step 3 'X5' " + forms},
      {{"--reset", "D1 W70000"}, "argument --reset: step 2 'W70000' waits longer than 60000 ms"},
      {{"--reset", "rts"}, "--reset uses RTS, " + add_flow},
      {{"--reset", "D0 U01 W10", "--flow", "rtscts"}, "--reset uses RTS, " + add_flow},
      {{"--rts", "off"}, "--rts sets RTS, " + add_flow},
      {{"--dtr", "low"}, "argument --dtr: invalid choice: 'low' (choose from 'on', 'off')"},
      {{"--flow", "xonxoff"},
       "argument --flow: invalid choice: 'xonxoff' (choose from 'rtscts', 'none')"},
      {{"--rese", "dtr"}, "unrecognized option: --rese"},
  };
  SimProcess sim;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<std::string> args{"-d", sim.port(), "-m", "none"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult run = run_uploader(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, EndsWith("qor-uploader: error: " + c.error + "\n"));
    EXPECT_THAT(sim.log_lines(), Not(Contains("# opened")));
  }
}

// The SET-CONTROL values the client sent, in order: the flow control of the
// line's settings, the held states, then each line step of the reset and the
// held states set again.
std::vector<int> control_requests(const Bytes& received) {
  std::vector<int> values;
  for (const TelnetCommand& command : parse_telnet(received).commands)
    if (command.kind == TelnetCommand::Kind::subnegotiation &&
        command.option == telnet::COM_PORT_OPTION && command.payload.size() == 2 &&
        command.payload[0] == com_port::SET_CONTROL)
      values.push_back(command.payload[1]);
  return values;
}

TEST(ResetLines, ThroughRfc2217TheLinesGoOutAsControlRequestsInOrder) {
  using V = std::vector<int>;
  // 1 no flow control, 3 RTS/CTS; 5/6 BREAK on/off; 8/9 DTR on/off;
  // 11/12 RTS on/off.
  struct Case {
    std::vector<std::string> options;
    V requests;
  };
  const Case cases[] = {
      {{}, V{3, 8, 9, 8, 9}},
      {{"-r"}, V{3, 8}},
      {{"--flow", "none"}, V{1, 8, 11, 9, 8, 9}},
      {{"--reset", "none", "--dtr", "off"}, V{3, 9}},
      {{"--reset", "both", "--flow", "none"}, V{1, 8, 11, 9, 12, 8, 11, 9, 12}},
      {{"--reset", "rts-inverted", "--flow", "none", "--rts", "off"}, V{1, 8, 12, 11, 12, 11, 12}},
      {{"--reset", "D0 R1 W100 D1 R0 W50 D0", "--flow", "none", "--dtr", "off", "--rts", "on"},
       V{1, 9, 11, 9, 11, 8, 12, 9, 9, 11}},
      {{"--reset", "B1 W20 B0 D1", "--dtr", "off"}, V{3, 9, 5, 6, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.options, " ")));
    ScriptedServer server(std::make_shared<ComPortScript>());
    std::vector<std::string> args{"-d", server.url("rfc2217"), "-m", "none"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult run = run_uploader(args);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(control_requests(server.received_bytes()), c.requests) << run.out << run.err;
  }
}

}  // namespace
}  // namespace qor::testing
