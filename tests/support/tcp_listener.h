// The other end of a TCP connection for the TCP socket's tests: listens on a
// loopback address on a port the system picks, accepts one connection and
// then sends, receives, closes or resets it as the test says. Every wait is
// bounded by SOCKET_TIMEOUT; a failure throws std::runtime_error.
// tcp_listener_posix.cpp and tcp_listener_win32.cpp define it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/bytes.h"

namespace qor::testing {

class TcpListener {
 public:
  // Listens on `address` ("127.0.0.1", "::1"). A `receive_buffer` (bytes;
  // 0 keeps the system's) applies to the accepted connection: a small one
  // stalls the other end's writes sooner while this end does not receive.
  explicit TcpListener(const std::string& address = "127.0.0.1", int receive_buffer = 0);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  std::uint16_t port() const { return port_; }
  // Stops listening: a connect to port() is refused from then on.
  void stop_listening();

  // Waits for the connection to the port.
  void accept();
  void send(const Bytes& bytes);
  // What arrives until `count` bytes came, the other end closed, or
  // SOCKET_TIMEOUT passed.
  Bytes receive(std::size_t count);
  // Ends the connection in order (the other end reads its end).
  void close();
  // Ends it abortively (SO_LINGER of zero): the other end sees a reset.
  void reset();

 private:
  struct Sockets;
  std::unique_ptr<Sockets> sockets_;
  std::uint16_t port_ = 0;
};

}  // namespace qor::testing
