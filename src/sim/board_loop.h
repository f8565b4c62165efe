// The simulator's main loop: carries bytes between the pseudo-terminal and
// the board's protocol, at wire speed with --pace, and reacts to the port
// being opened and closed by other programs and to signals.
//
// Runs on the main thread until SIGINT or SIGTERM (returns 0), or until the
// board hangs up the port (SIGUSR2, --hangup-after-bytes; returns 0).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "sim/board.h"
#include "sim/board_pty.h"
#include "sim/command_log.h"
#include "sim/line_watch.h"
#include "sim/signal_pipe.h"
#include "sim/sim_options.h"

namespace qor::sim {

class BoardLoop {
 public:
  BoardLoop(const SimOptions& options, Board& board, BoardPty& pty, LineWatch& watch,
            SignalPipe& signals, CommandLog& log);

  int run();

 private:
  using Clock = std::chrono::steady_clock;

  enum class Step { go_on, stop };

  Step handle_signals();
  Step handle_line_events();
  std::size_t read_master(std::size_t max);
  Step deliver_received(bool ignore_pace);
  void send_due();
  void queue_output(const Bytes& bytes);
  void hang_up();
  int poll_timeout_ms() const;

  const SimOptions& options_;
  Board& board_;
  BoardPty& pty_;
  LineWatch& watch_;
  SignalPipe& signals_;
  CommandLog& log_;
  const Clock::duration byte_time_;
  std::deque<std::uint8_t> received_;  // read from the port, not yet taken in
  Clock::time_point received_due_{};   // when the front received byte is complete
  std::deque<std::uint8_t> outgoing_;  // answers not yet on the port
  Clock::time_point outgoing_due_{};   // when the front outgoing byte may go
  bool output_blocked_ = false;
  int openers_ = 0;
  std::uint64_t bytes_received_ = 0;
};

}  // namespace qor::sim
