// One run of qor-uploader on a simulated board, as most end-to-end tests
// make it: on the board's port without the reset pulse ("-d <port> -r",
// then the test's arguments), followed by a wait until the board's log shows
// `end`. The default, "# closed", means the run has closed the port and the
// board is back in its bootloader, ready for the next run; a log that never
// shows `end` fails the calling test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sim_process.h"

namespace qor::testing {

inline ProgramResult run_on_board(SimProcess& sim, std::vector<std::string> args,
                                  const std::string& end = "# closed",
                                  ProgramOptions options = {}) {
  args.insert(args.begin(), {"-d", sim.port(), "-r"});
  ProgramResult run = run_uploader(args, options);
  EXPECT_TRUE(sim.wait_for_log(end));
  return run;
}

}  // namespace qor::testing
