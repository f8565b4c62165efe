// The port and the environment as a re-upload in the terminal sees them:
// they give up when the user leaves. Once the stop is requested, every read,
// write, flush and sleep throws Abandoned (a blocked read is woken at once,
// a sleep too, a write at its next piece), which no step of the run catches,
// so the upload ends where it is; it carries the notice an interrupt would
// have written at that point. Nothing else changes: the bytes on the
// wire are the same.
#pragma once

#include <stdexcept>
#include <stop_token>
#include <string>

#include "port/serial_port.h"
#include "sys/env.h"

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

class AbandonablePort final : public SerialPort {
 public:
  AbandonablePort(SerialPort& port, std::stop_token token);

  const std::string& name() const override { return port_.name(); }
  const LineSettings& settings() const override { return port_.settings(); }
  void open() override { port_.open(); }
  void close() override { port_.close(); }
  bool is_open() const override { return port_.is_open(); }
  Bytes read(std::size_t max) override;
  std::size_t in_waiting() override { return port_.in_waiting(); }
  // Written in pieces, so that a stop is seen within a piece's wire time.
  void write(std::span<const std::uint8_t> data) override;
  void flush() override;
  void set_dtr(bool active) override { port_.set_dtr(active); }
  void set_rts(bool active) override { port_.set_rts(active); }
  void set_baudrate(long baudrate) override { port_.set_baudrate(baudrate); }
  void set_break(bool active) override { port_.set_break(active); }
  bool rts() const override { return port_.rts(); }
  bool dtr() const override { return port_.dtr(); }
  bool break_condition() const override { return port_.break_condition(); }
  std::optional<ModemStatus> modem_status() override { return port_.modem_status(); }
  bool carries_line_control() const override { return port_.carries_line_control(); }
  void cancel_read() override { port_.cancel_read(); }
  void cancel_write() override { port_.cancel_write(); }

 private:
  struct CancelRead {
    SerialPort* port;
    void operator()() const { port->cancel_read(); }
  };
  void check() const;

  SerialPort& port_;
  std::stop_token token_;
  std::stop_callback<CancelRead> wake_reader_;
};

class AbandonableEnv final : public Env {
 public:
  AbandonableEnv(Env& env, std::stop_token token) : env_(env), token_(std::move(token)) {}

  std::unique_ptr<SerialPort> make_port(std::string name, LineSettings settings) override {
    return env_.make_port(std::move(name), settings);
  }
  std::unique_ptr<SerialPort> decorate_port(std::unique_ptr<SerialPort> port) override {
    return env_.decorate_port(std::move(port));
  }
  std::istream& in() override { return env_.in(); }
  std::ostream& out() override { return env_.out(); }
  std::ostream& err() override { return env_.err(); }
  bool is_terminal(StdStream stream) override { return env_.is_terminal(stream); }
  Clock::time_point now() override { return env_.now(); }
  // Sleeps on the real clock, waking early to give up.
  void sleep_for(Clock::duration duration) override;

 private:
  Env& env_;
  std::stop_token token_;
};

}  // namespace qor
