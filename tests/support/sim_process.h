// A running qor-board-sim for an integration test: started with the given
// options (and a fresh --log file and --line-bridge socket), its port path
// taken from its first line, stopped with SIGTERM when the object goes.
//
// The control lines: a program run with ProgramOptions::line_bridges holding
// line_bridge() drives this board's DTR, RTS and BREAK through the test
// bridge; give the board "--reset-line", "dtr" (and "--reset-edge") to make
// it reset by them. line_changes() reads the changes back from the log, in
// order, with the board's times:
//
//   SimProcess sim({"--reset-line", "dtr"});
//   ProgramOptions run;
//   run.line_bridges = {sim.line_bridge()};
//   run_uploader({"-d", sim.port(), "-m", "identify"}, run);
//   sim.line_changes();  // DTR 1 (the open), then 0, 1, 0 300 ms apart
//   sim.wait_for_log("# reset by DTR");
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/deadlines.h"
#include "support/run_program.h"

namespace qor::testing {

// One line of the board's log "line DTR 1 at 1234.567 ms".
struct LineChange {
  std::string line;  // "DTR", "RTS" or "BREAK"
  bool active = false;
  double at_ms = 0;  // since the board started
};

class SimProcess {
 public:
  // Starts the simulator; fails the calling test (and throws) when it does
  // not name its port within a few seconds.
  explicit SimProcess(std::vector<std::string> options = {});
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  const std::string& port() const { return port_; }
  const std::string& log_path() const { return log_path_; }
  LineBridge line_bridge() const { return {port_, bridge_path_}; }

  // The log so far, one entry per line; commands() leaves out the "#" events
  // and the line changes.
  std::vector<std::string> log_lines() const;
  std::vector<std::string> commands() const;
  // The "line" entries of the log, in order.
  std::vector<LineChange> line_changes() const;
  // Waits until the log holds the line; false when the time runs out.
  bool wait_for_log(const std::string& line, std::chrono::milliseconds timeout = LOG_TIMEOUT) const;

  void send_signal(int number);
  // Stops the simulator (SIGTERM) and returns how it ended.
  ProgramResult stop();
  // Waits for a simulator that ends by itself (after a hang-up).
  ProgramResult ended();

 private:
  std::string log_path_;
  std::string bridge_path_;
  std::unique_ptr<ProgramProcess> process_;
  std::string port_;
  bool stopped_ = false;
};

}  // namespace qor::testing
