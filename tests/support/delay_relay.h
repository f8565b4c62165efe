// A TCP relay on loopback that makes a link slow: it listens on a free port
// of 127.0.0.1 and forwards each connection it accepts to `target_host`
// (an IPv4 or IPv6 literal) on `target_port`, holding every chunk it reads
// for `delay` in each direction. Chunks keep their order and the gaps
// between them (each is sent `delay` after it arrived), so a 20 or 100 ms
// link is seen as such by both ends, where the system offers no way to slow
// loopback down.
//
// An end that closes is closed on the other side once the data before its
// close has gone through (also after `delay`); an end that resets the
// connection resets the other. A target that refuses closes the accepted
// client. Each direction holds at most a few hundred KiB before the relay
// stops reading from its sender, so a reader that stalls stalls the writer.
//
// The relay runs in a thread of its own from construction to destruction;
// the destructor wakes it, closes every connection and joins it. Throws
// std::system_error when it cannot listen. Any thread may call port() and
// connections().
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace qor::testing {

class DelayRelay {
 public:
  DelayRelay(std::string target_host, std::uint16_t target_port, std::chrono::milliseconds delay);
  ~DelayRelay();
  DelayRelay(const DelayRelay&) = delete;
  DelayRelay& operator=(const DelayRelay&) = delete;

  // Where clients connect: 127.0.0.1 on this port.
  std::uint16_t port() const { return port_; }
  // How many clients it accepted so far.
  int connections() const { return connections_; }

 private:
  void run();

  std::string target_host_;
  std::uint16_t target_port_;
  std::chrono::milliseconds delay_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace qor::testing
