// The environment of one board in a run on several boards. It forwards the
// port factory, the clock and the rest to the run's own Env, and has streams
// of its own: the board's output and error streams are given (each a
// LinePrefixStream onto the run's shared writer, base/line_writer.h), its
// input is always at its end, and no stream is a terminal, so no step asks
// the user anything or redraws a line in place. An upload's progress goes to
// the board's line of the run's progress block when there is one
// (rack/progress_block.h), given as the status line.
//
// Every port it decorates (decorate_port(): each port the run opens) counts
// the bytes that cross its line, both ways, into bytes(), and gives up once
// the stop token is requested: every open, read, write, flush and sleep then
// throws Abandoned (ports/abandonable.h), carrying what an interrupt would
// have said at that point.
//
// A BoardEnv and its ports belong to the board's thread; the Env it forwards
// to is used by every board at once, so it must allow that (system_env()
// does: making a port, reading the clock and sleeping share nothing).
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <sstream>
#include <stop_token>
#include <string>

#include "ports/abandonable.h"
#include "sys/forwarding_env.h"

namespace qor {

class BoardEnv final : public ForwardingEnv {
 public:
  BoardEnv(Env& env, std::ostream& out, std::ostream& err, std::stop_token stop,
           StatusLine* progress = nullptr);

  std::unique_ptr<SerialPort> decorate_port(std::unique_ptr<SerialPort> port) override;
  std::istream& in() override { return in_; }
  std::ostream& out() override { return out_; }
  std::ostream& err() override { return err_; }
  bool is_terminal(StdStream) override { return false; }
  // Through out(), the board's own stream, not the run's.
  std::size_t write_out_once(std::string_view text) override { return Env::write_out_once(text); }
  StatusLine* status_line() override { return progress_; }
  // A stop is waited for only when one can come: without, the run's own
  // sleeping (a test's clock).
  void sleep_for(Clock::duration duration) override {
    if (stop_.stop_possible())
      stoppable_.sleep_for(duration);
    else
      target().sleep_for(duration);
  }

  // The bytes written to and read from the board's ports so far.
  std::size_t bytes() const { return bytes_; }

 private:
  AbandonableEnv stoppable_;
  std::ostream& out_;
  std::ostream& err_;
  std::istringstream in_;
  std::stop_token stop_;
  StatusLine* progress_;
  std::size_t bytes_ = 0;
};

}  // namespace qor
