// The port and the environment as a re-upload in the terminal sees them:
// they give up when the user leaves (and a board's in a run on several
// boards, on Ctrl+C). Once the stop is requested, every open, read, write,
// flush and sleep throws Abandoned (a blocked read is woken at once, a
// connection being made and a sleep too, a write at its next piece), which
// no step of the run catches,
// so the upload ends where it is; it carries the notice an interrupt would
// have written at that point. Nothing else changes: the bytes on the
// wire are the same.
#pragma once

#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "port/forwarding_port.h"
#include "sys/forwarding_env.h"

namespace qor {

// Given up where the step was; `notice` is what Ctrl+C would have said
// there (an upload's data half sent), empty when nothing.
class Abandoned : public std::runtime_error {
 public:
  explicit Abandoned(std::string notice = {})
      : std::runtime_error("abandoned"), notice_(std::move(notice)) {}
  const std::string& notice() const { return notice_; }

 private:
  std::string notice_;
};

// The port, borrowed or owned. A connection still being made when the stop
// comes (a port on another machine) is given up at once too: the stop
// cancels the wait as it does a read's.
class AbandonablePort final : public ForwardingPort {
 public:
  AbandonablePort(SerialPort& port, std::stop_token token);
  AbandonablePort(std::unique_ptr<SerialPort> port, std::stop_token token);

  void open() override;
  Bytes read(std::size_t max) override;
  // Written in pieces, so that a stop is seen within a piece's wire time.
  void write(std::span<const std::uint8_t> data) override;
  void flush() override;

 private:
  struct CancelRead {
    SerialPort* port;
    void operator()() const { port->cancel_read(); }
  };
  void check() const;

  std::stop_token token_;
  std::stop_callback<CancelRead> wake_reader_;
};

class AbandonableEnv final : public ForwardingEnv {
 public:
  AbandonableEnv(Env& env, std::stop_token token) : ForwardingEnv(env), token_(std::move(token)) {}

  // Sleeps on the real clock, waking early to give up.
  void sleep_for(Clock::duration duration) override;

 private:
  std::stop_token token_;
};

}  // namespace qor
