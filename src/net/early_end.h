// A connection to a port server that ends before the board has said a word,
// soon after it opened, was most likely given away: a server set to hand
// the port to the newest client (ser2net's kickolduser) drops the older
// one, and a terminal kept open elsewhere with --reconnect takes the port
// back a moment after each run came. The port's error then says so.
//
// Threads: one thread reads (heard()) while another writes; explained() from
// either.
#pragma once

#include <atomic>
#include <chrono>

#include "port/serial_port.h"

namespace qor {

class EarlyEnd {
 public:
  // Seconds after the open within which an end counts as early.
  static constexpr std::chrono::seconds WINDOW{3};

  void opened() {
    opened_ = std::chrono::steady_clock::now().time_since_epoch().count();
    heard_ = false;
  }
  // Data from the board arrived.
  void heard() { heard_.store(true, std::memory_order_relaxed); }

  // `error` as it is, or, for a connection that ended early, with what that
  // means added to its text.
  PortError explained(const PortError& error) const {
    if (!error.device_gone() || heard_.load(std::memory_order_relaxed)) return error;
    const auto since = std::chrono::steady_clock::now().time_since_epoch() -
                       std::chrono::steady_clock::duration(opened_.load());
    if (since > WINDOW) return error;
    return PortError(std::string(error.what()) +
                         "; the port server gave the port to another client",
                     error.kind(), error.written());
  }

 private:
  std::atomic<std::chrono::steady_clock::rep> opened_{0};
  std::atomic<bool> heard_{false};
};

}  // namespace qor
