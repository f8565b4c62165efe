// The signals that steer the simulator, turned into bytes on a pipe so the
// main loop can poll for them with the port: SIGINT and SIGTERM stop it,
// SIGUSR1 resets the board to its bootloader, SIGUSR2 hangs up the port.
// One instance per process.
#pragma once

#include <vector>

namespace qor::sim {

class SignalPipe {
 public:
  SignalPipe();  // installs the handlers; throws std::system_error
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  int fd() const;
  // The signal numbers received since the last call; does not block.
  std::vector<int> take();
};

}  // namespace qor::sim
