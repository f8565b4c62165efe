// A running qor-board-sim for an integration test: started with the given
// options (and a fresh --log file), its port path taken from its first line,
// stopped with SIGTERM when the object goes.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/deadlines.h"
#include "support/run_program.h"

namespace qor::testing {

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

  // The log so far, one entry per line; commands() leaves out the "#" events.
  std::vector<std::string> log_lines() const;
  std::vector<std::string> commands() const;
  // Waits until the log holds the line; false when the time runs out.
  bool wait_for_log(const std::string& line, std::chrono::milliseconds timeout = LOG_TIMEOUT) const;

  void send_signal(int number);
  // Stops the simulator (SIGTERM) and returns how it ended.
  ProgramResult stop();
  // Waits for a simulator that ends by itself (after a hang-up).
  ProgramResult ended();

 private:
  std::string log_path_;
  std::unique_ptr<ProgramProcess> process_;
  std::string port_;
  bool stopped_ = false;
};

}  // namespace qor::testing
