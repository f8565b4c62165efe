// A TCP connection to a serial port on another machine (a port server on a
// board's host, a bridge, an emulator's console): connected within a time
// limit, read with a timeout, written with a stall limit, and woken from
// another thread, as a serial port is.
//
// Every failure is a PortError whose text says what failed and the system's
// reason. A connection the peer closed or reset, or one that broke (the
// network went away), is Kind::gone: nothing more can be done with it, and a
// new connection is a new socket. tcp_socket_posix.cpp and
// tcp_socket_win32.cpp each define make_tcp_socket() and look_up_host().
//
// Threads: one thread reads (read, in_waiting) while another writes and
// calls cancel_read(); connect() and close() run while no other thread uses
// the socket. cancel_read() and cancel_write() are safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "base/bytes.h"
#include "port/serial_port.h"

namespace qor {

// The addresses a host has for a TCP connection to `port`, as the system's
// lookup gave them: looked up once (look_up_host()) and connected to as
// often as wanted. Each platform's socket file defines what it holds; a
// value made by one platform's lookup, read by any thread.
class HostAddresses {
 public:
  virtual ~HostAddresses() = default;
  HostAddresses(const HostAddresses&) = delete;
  HostAddresses& operator=(const HostAddresses&) = delete;

  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }

 protected:
  HostAddresses(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

 private:
  std::string host_;
  std::uint16_t port_;
};

class TcpSocket {
 public:
  virtual ~TcpSocket() = default;

  // Connects to `host` (a name, an IPv4 or an IPv6 literal without
  // brackets) on `port`, trying each address the host has in turn within
  // what is left of `timeout`. Throws PortError (failed) with the reason of
  // the last address tried ("connecting to rack3:4001: Connection
  // refused"; "no connection within 3000 ms" when the time ran out). The
  // name's lookup is the system's and is not bounded by `timeout`. A socket
  // that is connected is closed first. Small writes go out at once (no
  // Nagle delay): a command to a board is often a few bytes. cancel_read()
  // ends a connect at once (PortError, failed: "connecting to rack3:4001:
  // cancelled"), also one made before the connect began; close() drops a
  // cancel meant for the connection it ends.
  void connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
  // The same for a host already looked up: its addresses, no lookup again.
  virtual void connect(const HostAddresses& host, std::chrono::milliseconds timeout) = 0;
  // Closes the connection; closing a closed socket does nothing.
  virtual void close() = 0;
  virtual bool is_open() const = 0;

  // Up to `max` bytes: those waiting, or, when none are, the first to arrive
  // within `timeout`. Empty when the timeout passed or cancel_read() was
  // called (a cancel while no read waits ends the next read at once; several
  // count as one). Throws PortError (gone) once the peer has closed the
  // connection or it broke.
  virtual Bytes read(std::size_t max, std::chrono::milliseconds timeout) = 0;
  // The bytes that a read would return at once.
  virtual std::size_t in_waiting() = 0;
  // Sends every byte, waiting while the peer does not take them. Throws
  // PortError: stalled when nothing could be sent for `stall_timeout` (zero:
  // waits as long as it takes), cancelled after cancel_write(), gone when
  // the connection closed or broke; written() is how many bytes went.
  virtual void write(std::span<const std::uint8_t> data,
                     std::chrono::milliseconds stall_timeout) = 0;

  // Throws PortError (gone) when the peer has closed or reset the
  // connection, or it broke; returns at once otherwise. Reads nothing: bytes
  // waiting stay for the next read. A writer cannot tell a peer gone from
  // one that took the bytes, as long as the system has room for them.
  virtual void check_connected() = 0;

  virtual void cancel_read() = 0;
  virtual void cancel_write() = 0;
};

// A socket, not yet connected.
std::unique_ptr<TcpSocket> make_tcp_socket();

// Looks `host` up as connect() does: its addresses, or the system's reason
// ("Name or service not known"). The system's lookup, not bounded in time.
std::variant<std::shared_ptr<const HostAddresses>, std::string> look_up_host(
    const std::string& host, std::uint16_t port);

// Whether `host` has an address: nothing when it has, else the reason.
std::optional<std::string> lookup_host(const std::string& host, std::uint16_t port);

}  // namespace qor
