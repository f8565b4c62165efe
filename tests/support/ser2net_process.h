// A running ser2net (the Debian package) in front of a serial device, for
// the tests of ports on other machines: the board's port exported over TCP
// on loopback twice, once with Telnet and the COM-PORT-OPTION
// (rfc2217://HOST:N) and once raw (socket://HOST:N).
//
// The configuration is written to a folder of its own; ser2net runs in the
// foreground with its log on standard output (-n -d), no pid file, no UUCP
// lock. Both connections open `device` (a path or a link to it, e.g. the
// simulated board's port) only while a client is connected, at 115200 8N1
// with modem lines ignored (a pseudo-terminal has none); a new client
// kicks off the one before. The ports are free ones, found by binding port 0
// and handed to ser2net; when ser2net cannot bind one (another test took it
// meanwhile) it is started again on others, so tests running in parallel do
// not collide.
//
// Readiness is read from the system's table of listening sockets rather than
// by connecting: a connection would open the device, which the simulated
// board logs. The constructor fails the test (throws std::runtime_error with
// the reason, and ser2net's own log) when ser2net is not installed or does
// not listen on both ports within TEXT_TIMEOUT. Linux only (/proc).
//
// Threads: one test thread uses the object.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace qor::testing {

struct Ser2netOptions {
  // Listen on ::1 instead of 127.0.0.1 (URLs then read rfc2217://[::1]:N).
  bool ipv6 = false;
  // The serialdev options after the device's path.
  std::string serial = "115200n81,local";
  // A new client kicks off the one before; without it the server tells the
  // new one "Port already in use" and closes.
  bool kick_old_user = true;
};

class Ser2netProcess {
 public:
  explicit Ser2netProcess(std::string device, Ser2netOptions options = {});
  ~Ser2netProcess();  // stops ser2net
  Ser2netProcess(const Ser2netProcess&) = delete;
  Ser2netProcess& operator=(const Ser2netProcess&) = delete;

  // "127.0.0.1" or "::1".
  const std::string& host() const { return host_; }
  std::uint16_t rfc2217_port() const { return rfc2217_port_; }
  std::uint16_t raw_port() const { return raw_port_; }
  // "rfc2217://127.0.0.1:N", "rfc2217://[::1]:N".
  std::string rfc2217_url() const;
  // "socket://127.0.0.1:N", "socket://[::1]:N".
  std::string socket_url() const;
  // The configuration ser2net runs with.
  std::string config() const;
  // What the running (or last) ser2net logged so far, both streams.
  std::string log() const;

  bool running() const { return process_ != nullptr; }
  // Sends the running ser2net a signal (SIGSTOP: it reads no more from its
  // clients until SIGCONT).
  void send_signal(int number);
  // SIGTERM, SIGKILL when it has not ended within a few seconds. Returns how
  // it ended; stopping a stopped ser2net returns the last result.
  ProgramResult stop();
  // Stops ser2net if it runs and starts it again on the same ports (a
  // client's reconnection). Throws like the constructor; also when a port
  // was taken by another program meanwhile.
  void restart();

 private:
  // Starts ser2net on the current ports; false when it could not bind one.
  bool start();
  std::string url(const std::string& scheme, std::uint16_t port) const;

  std::string device_;
  Ser2netOptions options_;
  std::string host_;
  std::string program_;
  TempFolder folder_{"qor-ser2net-"};
  std::uint16_t rfc2217_port_ = 0;
  std::uint16_t raw_port_ = 0;
  std::unique_ptr<ProgramProcess> process_;
  ProgramResult last_;
};

}  // namespace qor::testing
