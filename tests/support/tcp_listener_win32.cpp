/*
 * The Winsock counterpart of the test's TCP server end: the constructor starts Winsock, binds and
 * listens, accept() takes one connection, and the remaining methods send, read or end it. Waiting
 * goes through WSAPoll with a deadline per call, so a peer that stays silent leads to an
 * exception, or to a short result from receive. The destructor closes both sockets before it
 * releases Winsock.
 */
#include "base/windows_include.h"
#include "support/tcp_listener.h"
// windows.h first
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "support/deadlines.h"

namespace qor::testing {

// SOCKET is unsigned, so a closed or unopened socket is marked by INVALID_SOCKET and not by a
// negative number.
struct TcpListener::Sockets {
  SOCKET listening = INVALID_SOCKET;
  SOCKET connection = INVALID_SOCKET;
};

namespace {

// Winsock reports through WSAGetLastError and not errno; the code must be read before another
// Winsock call replaces it.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("test listener: " + what + " failed (error " +
                           std::to_string(WSAGetLastError()) + ")");
}

// Marks the socket invalid after closing, so the destructor can follow close(), reset() or
// stop_listening() without closing a handle twice.
void close_socket(SOCKET& socket) {
  if (socket != INVALID_SOCKET) closesocket(socket);
  socket = INVALID_SOCKET;
}

// Waits for `events` on `socket` for what is left until `deadline`; false
// when the time passed.
bool wait_for(SOCKET socket, short events, std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Less than a whole millisecond counts as nothing left: 0.4 ms is cut to 0 and gives false
  // without polling.
  if (left.count() <= 0) return false;
  WSAPOLLFD watched{socket, events, 0};
  // One millisecond more than the rounded-down count, so that the wait does not end early: 2.6 ms
  // left becomes a timeout of 3.
  const int ready = WSAPoll(&watched, 1, static_cast<int>(left.count()) + 1);
  if (ready < 0) fail("WSAPoll");
  return ready > 0;
}

}  // namespace

TcpListener::TcpListener(const std::string& address, int receive_buffer)
    : sockets_(std::make_unique<Sockets>()) {
  WSADATA data{};
  // Must come before every other Winsock call here, as they fail until it has succeeded. It
  // returns its error directly, so fail() is not used. The destructor's WSACleanup is its pair.
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("test listener: WSAStartup");
  sockaddr_storage storage{};
  int size = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  // Only numeric addresses pass. The family set here picks the socket type below and later tells
  // which view of storage holds the port.
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    size = sizeof *v4;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    size = sizeof *v6;
  } else {
    throw std::runtime_error("test listener: not an address: " + address);
  }
  SOCKET& listening = sockets_->listening;
  listening = socket(storage.ss_family, SOCK_STREAM, IPPROTO_TCP);
  if (listening == INVALID_SOCKET) fail("socket");
  // Set before listen() so that the accepted connection has it from the
  // start (the window it offers is fixed then).
  if (receive_buffer > 0 &&
      setsockopt(listening, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receive_buffer),
                 sizeof receive_buffer) != 0)
    fail("SO_RCVBUF");
  // The port in storage is still zero, so the system assigns a free one and tests do not collide
  // on a fixed number.
  if (bind(listening, reinterpret_cast<sockaddr*>(&storage), size) != 0) fail("bind " + address);
  if (listen(listening, 1) != 0) fail("listen");
  if (getsockname(listening, reinterpret_cast<sockaddr*>(&storage), &size) != 0)
    fail("getsockname");
  // Both address forms keep the port in network order; ntohs turns it into the host's number for
  // clients to connect to.
  port_ = ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
}

TcpListener::~TcpListener() {
  close_socket(sockets_->connection);
  close_socket(sockets_->listening);
  // Last, because the sockets need Winsock to be running when they are closed.
  WSACleanup();
}

// An accepted connection has its own socket and goes on; only new connections are turned away.
void TcpListener::stop_listening() { close_socket(sockets_->listening); }

void TcpListener::accept() {
  const auto deadline = std::chrono::steady_clock::now() + SOCKET_TIMEOUT;
  if (!wait_for(sockets_->listening, POLLRDNORM, deadline))
    throw std::runtime_error("test listener: no connection came");
  // The leading :: picks the Winsock function; inside the class the plain name would find this
  // method.
  sockets_->connection = ::accept(sockets_->listening, nullptr, nullptr);
  if (sockets_->connection == INVALID_SOCKET) fail("accept");
}

void TcpListener::send(const Bytes& bytes) {
  const auto deadline = std::chrono::steady_clock::now() + SOCKET_TIMEOUT;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The deadline covers the whole transfer and is not renewed after a partial send.
    if (!wait_for(sockets_->connection, POLLWRNORM, deadline))
      throw std::runtime_error("test listener: the other end takes no data");
    const int n = ::send(sockets_->connection, reinterpret_cast<const char*>(bytes.data() + done),
                         static_cast<int>(bytes.size() - done), 0);
    if (n == SOCKET_ERROR) fail("send");
    done += static_cast<std::size_t>(n);
  }
}

Bytes TcpListener::receive(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + SOCKET_TIMEOUT;
  Bytes received(count);
  std::size_t done = 0;
  while (done < count && wait_for(sockets_->connection, POLLRDNORM, deadline)) {
    // recv gives what has arrived, up to the room left, so a reply split into 3 and 5 bytes takes
    // two passes to fill 8.
    const int n = recv(sockets_->connection, reinterpret_cast<char*>(received.data() + done),
                       static_cast<int>(count - done), 0);
    // Zero means the peer has finished sending; what came before is still returned.
    if (n == 0) break;
    if (n == SOCKET_ERROR) fail("recv");
    done += static_cast<std::size_t>(n);
  }
  // Cuts off the zero bytes that were allocated but never filled.
  received.resize(done);
  return received;
}

void TcpListener::close() { close_socket(sockets_->connection); }

void TcpListener::reset() {
  // On with a zero timeout: closesocket then aborts the connection, and the peer sees a reset
  // instead of a normal end of data.
  const linger abort{1, 0};
  if (setsockopt(sockets_->connection, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                 sizeof abort) != 0)
    fail("SO_LINGER");
  close_socket(sockets_->connection);
}

}  // namespace qor::testing
