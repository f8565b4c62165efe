// An in-memory serial port for unit tests. Scripted replies are queued as
// chunks; each read returns what one chunk still holds (up to the size asked),
// and an empty queue is an immediate timeout, so the 0.8 s silence costs
// nothing. Every write call is recorded as its own entry. A failure can be
// scripted in the read queue or set for writes.
//
// With `clock` set (a fake clock's time), a reply can be given an arrival
// time (arrive()): reads and in_waiting() see it only from then on, a read
// that waits moves the clock on to the arrival, or by the read timeout when
// nothing arrives within it, and an empty queue is then a read timeout
// that takes its time.
//
// For tests with threads, set_blocking(true) makes a read with nothing
// scripted wait, as a real line does, until a reply is queued or
// cancel_read() is called; scripting and reading may then happen on
// different threads. Read the records once the threads have ended.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "port/serial_port.h"

namespace qor::testing {

class FakePort : public SerialPort {
 public:
  explicit FakePort(std::string name = "/dev/fake0", LineSettings settings = {})
      : name_(std::move(name)), settings_(settings) {}

  // Scripting.
  void reply(Bytes bytes) { push(Step{std::move(bytes), {}, {}}); }
  void reply_hex(std::string_view spaced_hex);  // "CC 00 1A"
  void silence() { push(Step{{}, {}, {}}); }    // one read that times out
  void fail_read(std::string message) { push(Step{{}, std::move(message), {}}); }
  void set_blocking(bool blocking) { blocking_ = blocking; }
  // Bytes that reach the port at `when` on `clock`.
  void arrive(std::chrono::steady_clock::time_point when, std::string_view spaced_hex);
  std::chrono::steady_clock::time_point* clock = nullptr;
  void fail_writes(std::string message, PortError::Kind kind = PortError::Kind::failed) {
    write_error_ = std::move(message);
    write_error_kind_ = kind;
  }
  // From the n-th call on (1 is the first) of open, read, in_waiting, write,
  // flush, set_dtr, set_break or modem_status, every such call fails as a
  // device that went away. The calls are counted in `calls`.
  void fail_from_call(int n) { fail_from_call_ = n; }
  int calls = 0;             // read once the threads have ended
  int* calls_out = nullptr;  // when set, counts the calls too (outlives the port)
  // Waits (up to a few seconds) until a blocking read is waiting for a reply.
  bool wait_until_reading();
  // Forgets the script and everything recorded, as a new port would.
  void reset();

  // What happened.
  std::vector<Bytes> writes;                      // one entry per write call
  std::string writes_hex() const;                 // all writes, spaced upper-case hex
  std::vector<std::string> write_tokens() const;  // one upper-case hex text per write
  int cancels = 0;
  int cancels_so_far() const;  // while the threads run
  int break_changes = 0;
  // When set, the port adds its events in order: "open", "close",
  // "DTR active", "DTR inactive" (likewise RTS and BREAK), "baud rate 230400",
  // "flush", "write 55AA" (one per write call).
  std::vector<std::string>* events = nullptr;
  // false: a port whose line settings and control lines go nowhere.
  bool line_control = true;
  // When set, the time of each event, as the system's clock read it then:
  // how long a line was held.
  std::vector<std::chrono::steady_clock::time_point>* event_times = nullptr;
  // Baud rates set_baudrate() refuses, as a driver does a rate it cannot make.
  std::vector<long> refused_baudrates;
  // Called by flush() before it returns (a drain that takes time).
  std::function<void()> on_flush;

  const std::string& name() const override { return name_; }
  const LineSettings& settings() const override { return settings_; }
  void open() override {
    count_call();
    open_ = true;
    note("open");
  }
  void close() override {
    open_ = false;
    note("close");
  }
  bool is_open() const override { return open_; }
  Bytes read(std::size_t max) override;
  std::size_t in_waiting() override;
  void write(std::span<const std::uint8_t> data) override;
  void flush() override {
    count_call();
    note("flush");
    if (on_flush) on_flush();
  }
  void set_dtr(bool active) override {
    count_call();
    dtr_ = active;
    note(active ? "DTR active" : "DTR inactive");
  }
  void set_rts(bool active) override {
    rts_ = active;
    note(active ? "RTS active" : "RTS inactive");
  }
  void set_break(bool active) override {
    count_call();
    break_ = active;
    ++break_changes;
    note(active ? "BREAK active" : "BREAK inactive");
  }
  void set_baudrate(long baudrate) override {
    for (long refused : refused_baudrates)
      if (refused == baudrate)
        throw PortError(
            fmt::format("setting {} baud on {} failed: Invalid argument", baudrate, name_));
    settings_.baudrate = baudrate;
    note(fmt::format("baud rate {}", baudrate));
  }
  bool rts() const override { return rts_; }
  bool dtr() const override { return dtr_; }
  bool break_condition() const override { return break_; }
  bool carries_line_control() const override { return line_control; }
  std::optional<ModemStatus> modem_status() override {
    count_call();
    return modem_;
  }
  void cancel_read() override;
  // With stall_writes(true), a write waits, as on a line that takes nothing,
  // until cancel_write() ends it as cancelled (a cancel made while no write
  // waits ends the next one).
  void stall_writes(bool stall) { stall_writes_ = stall; }
  void cancel_write() override;
  std::atomic<int> write_cancels = 0;

  std::optional<ModemStatus> modem_;

 private:
  struct Step {
    Bytes bytes;
    std::optional<std::string> error;
    std::optional<std::chrono::steady_clock::time_point> when;  // arrival
  };
  bool arrived(const Step& step) const { return !step.when || !clock || *step.when <= *clock; }
  std::string name_;
  LineSettings settings_;
  void push(Step step);
  void note(std::string event) {
    if (events) events->push_back(std::move(event));
    if (event_times) event_times->push_back(std::chrono::steady_clock::now());
  }

  std::deque<Step> script_;
  bool blocking_ = false;
  bool cancelled_ = false;
  bool waiting_ = false;      // a blocking read is waiting
  mutable std::mutex mutex_;  // guards script_, cancelled_ and the counter cancels
  std::condition_variable changed_;
  // The terminal's reader and its port writer call in from two threads.
  std::mutex calls_mutex_;
  void count_call() {
    int count = 0;
    {
      std::lock_guard lock(calls_mutex_);
      count = ++calls;
      if (calls_out) ++*calls_out;
    }
    if (fail_from_call_ > 0 && count >= fail_from_call_)
      throw PortError(fmt::format("call {} failed: Input/output error", count),
                      PortError::Kind::gone);
  }
  int fail_from_call_ = 0;
  std::atomic<bool> stall_writes_ = false;
  bool write_cancelled_ = false;  // guarded by mutex_
  std::optional<std::string> write_error_;
  PortError::Kind write_error_kind_ = PortError::Kind::failed;
  bool open_ = false;
  bool dtr_ = false;
  bool rts_ = true;
  bool break_ = false;
};

}  // namespace qor::testing
