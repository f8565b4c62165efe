// The terminal's port with --reconnect: a SerialPort that stands for one
// device path across the device going away and coming back (an adapter
// pulled and plugged in again, a board that re-enumerates).
//
// It starts on the run's open port (borrowed). When the device fails,
// wait_for_return() closes it and tries, every RETRY, to open a new port for
// the same name with the same line settings (from the factory it is given:
// make_port() of open_port.h in the run, with the baud rate last set),
// restores DTR and RTS as they were, and carries on with it (owned).
//
// While the device is away, writes and line changes are dropped (a key typed
// then is lost, it does not end the terminal), a write that fails marks the
// device as away, and the line states read as before.
//
// Threads: "rx" reads and calls wait_for_return(); "tx" writes and changes
// the lines; the main thread cancels reads and closes. The port in use is
// swapped under an exclusive lock, every other call holds a shared one. Every
// call is its own (under the lock); a call SerialPort gains later forwards
// as it is until it is written here too.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "port/forwarding_port.h"

namespace qor {

class ReconnectingPort final : public ForwardingPort {
 public:
  using Factory = std::function<std::unique_ptr<SerialPort>(std::string, LineSettings)>;
  static constexpr std::chrono::milliseconds RETRY{100};

  ReconnectingPort(SerialPort& open_port, Factory factory);

  // Closes the failed device and opens the path again, until it opens
  // (true) or `wanted` says to stop (false). Called on "rx".
  bool wait_for_return(const std::function<bool()>& wanted);
  bool lost() const { return lost_; }

  const std::string& name() const override { return name_; }
  const LineSettings& settings() const override { return settings_; }
  void open() override {}
  void close() override;
  bool is_open() const override;
  Bytes read(std::size_t max) override;
  std::size_t in_waiting() override;
  void write(std::span<const std::uint8_t> data) override;
  void flush() override;
  void set_dtr(bool active) override;
  void set_rts(bool active) override;
  // While the device is away, only the rate for its return.
  void set_baudrate(long baudrate) override;
  void set_break(bool active) override;
  bool rts() const override;
  bool dtr() const override;
  bool break_condition() const override;
  std::optional<ModemStatus> modem_status() override;
  // The port's kind decides; it keeps it across a reconnection.
  bool carries_line_control() const override;
  void cancel_read() override;
  void cancel_write() override;

 private:
  const std::string name_;
  LineSettings settings_;  // changed by "tx", copied by "rx" under settings_mutex_
  std::mutex settings_mutex_;
  Factory factory_;
  // Guards the target (the run's port, then each one opened on a return):
  // swapped under it exclusively, used under it shared.
  mutable std::shared_mutex swap_mutex_;
  std::atomic<bool> lost_{false};
  std::atomic<bool> closed_{false};
  bool dtr_ = false;  // as it was when the device went away
  bool rts_ = true;
};

}  // namespace qor
