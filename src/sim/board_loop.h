// The simulator's main loop: carries bytes between the pseudo-terminal and
// the board's protocol, at wire speed with --pace, and reacts to the port
// being opened and closed by other programs and to signals.
//
// Runs on the main thread until SIGINT or SIGTERM (returns 0), or until the
// board hangs up the port (SIGUSR2, --hangup-after-bytes; returns 0, and the
// caller then closes the port). Before it returns for a hang-up, the bytes
// the board wrote to the port are read by the program that has it open, for
// a few seconds at most; answers not yet written are lost with the line.
//
// While the board is busy (the flash write time after a flash write's image)
// it takes in nothing and holds back its answer (bytes it sent before still
// go out); bytes that arrive wait, and go to the board at once when it is
// done, after the answer. With --stall-after-bytes the port is
// read no more once that many bytes came in, so the port's buffer fills and
// its writer blocks. With --stream the board sends 00 01 .. FF 00 .. while a
// program has the port open, in chunks that leave room for its answers; the
// count starts again at 00 whenever the board goes back to the bootloader.
// With --run-program the board's program sends "tick N" (N from 1) once a
// second while a program has the port open, the first a second after the
// open; the count starts again at 1 on a reset.
//
// With a line bridge (--line-bridge) the loop serves the control lines the
// uploader sets: each change is logged with its time since the loop was
// made ("line DTR 1 at 1234.567 ms"), after what the uploader wrote before it
// has reached the board, and answered only once the board has acted on it,
// so what the uploader writes after the call comes after it. With a reset
// line (--reset-line) the board resets only as its reset circuit says
// (sim/reset_circuit.h): held in reset it takes in and sends nothing; the
// port's opens and closes drop what was not yet read but leave the board
// running.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "sim/board.h"
#include "sim/board_pty.h"
#include "sim/command_log.h"
#include "sim/line_bridge.h"
#include "sim/line_watch.h"
#include "sim/reset_circuit.h"
#include "sim/signal_pipe.h"
#include "sim/sim_options.h"

namespace qor::sim {

class BoardLoop {
 public:
  BoardLoop(const SimOptions& options, Board& board, BoardPty& pty, LineWatch& watch,
            SignalPipe& signals, CommandLog& log, LineBridge* bridge = nullptr);

  int run();

 private:
  using Clock = std::chrono::steady_clock;

  enum class Step { go_on, stop };

  Step handle_signals();
  Step handle_line_events();
  Step serve_bridge();
  LineLevels change_line(const LineRequest& request);
  void log_line(std::string_view name, bool active);
  void restart_board(bool in_bootloader);
  bool held() const { return circuit_ && circuit_->held(); }
  void take_line_events();
  bool open_pending() const;
  std::size_t read_master(std::size_t max);
  void take_in(const Bytes& bytes);
  Step deliver_received(bool ignore_pace);
  void send_due();
  void queue_output(const Bytes& bytes);
  void top_up_stream();
  void send_tick();
  bool ticking() const {
    return options_.board.start_in_program && openers_ > 0 && !held() &&
           board_.mode() == Board::Mode::program;
  }
  void hang_up();
  void wait_until_read();
  bool closed_by_all() const;
  int poll_timeout_ms() const;
  bool busy() const { return Clock::now() < busy_until_; }
  bool stalled() const;
  bool streaming() const { return options_.stream && openers_ > 0 && !held(); }

  const SimOptions& options_;
  Board& board_;
  BoardPty& pty_;
  LineWatch& watch_;
  SignalPipe& signals_;
  CommandLog& log_;
  LineBridge* bridge_;  // null without --line-bridge
  const Clock::time_point started_ = Clock::now();
  const Clock::duration byte_time_;
  LineLevels lines_;
  std::optional<ResetCircuit> circuit_;       // with --reset-line
  bool bridge_stop_ = false;                  // a hang-up while serving the bridge
  std::deque<LineWatch::Event> line_events_;  // taken from the watch, not yet handled
  Bytes next_session_;                 // read after a new open was seen, before it is handled
  std::deque<std::uint8_t> received_;  // read from the port, not yet taken in
  Clock::time_point received_due_{};   // when the front received byte is complete
  std::deque<std::uint8_t> outgoing_;  // answers not yet on the port
  Clock::time_point outgoing_due_{};   // when the front outgoing byte may go
  bool output_blocked_ = false;
  Clock::time_point busy_until_{};     // the board takes in nothing before
  Bytes held_answer_;                  // sent when the board is no longer busy
  int openers_ = 0;
  std::uint64_t bytes_read_ = 0;      // taken from the port
  std::uint64_t bytes_received_ = 0;  // taken in by the board
  std::uint8_t stream_next_ = 0;
  Clock::time_point next_tick_{};
  std::uint64_t ticks_ = 0;  // tick lines sent since the last reset
};

}  // namespace qor::sim
