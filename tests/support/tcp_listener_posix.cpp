/*
 * Plays the server end of one TCP connection for a test, on POSIX sockets. The constructor binds
 * and listens, so a client may connect before accept() takes the connection from the queue; send,
 * receive, close and reset then work on that connection. Each blocking step sets one deadline from
 * SOCKET_TIMEOUT and polls against it, so a silent peer ends the wait instead of hanging the test.
 * Failed system calls become exceptions through fail().
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/deadlines.h"
#include "support/tcp_listener.h"

namespace qor::testing {

// A descriptor of -1 means closed or not yet opened; close_socket restores that value.
struct TcpListener::Sockets {
  int listening = -1;
  int connection = -1;
};

namespace {

// Reads errno, so call it right after the failed call, before anything else can change it.
[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), "test listener: " + what);
}

// Resetting fd makes a second close harmless: the destructor may run after close() or
// stop_listening(), and the number may by then belong to another descriptor.
void close_socket(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Waits for `events` on `fd` for what is left until `deadline`; false when
// the time passed.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Recomputed on every pass, so a poll cut short by a signal does not start the full time
    // again.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{fd, events, 0};
    // The cast above rounds down, so one is added: with 1.7 ms left the count is 1 and poll waits
    // up to 2 ms, not ending before the deadline.
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()) + 1);
    // Errors and hang-ups count as ready too; the caller's next socket call reports them.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) fail("poll");
  }
}

}  // namespace

TcpListener::TcpListener(const std::string& address, int receive_buffer)
    : sockets_(std::make_unique<Sockets>()) {
  sockaddr_storage storage{};
  socklen_t size = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  // The text is tried as IPv4, then as IPv6; host names are refused. The port stays zero from the
  // initialisation, which lets the system choose a free one.
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    size = sizeof *v4;
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    size = sizeof *v6;
  } else {
    throw std::runtime_error("test listener: not an address: " + address);
  }
  int& fd = sockets_->listening;
  fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  // Set before listen() so that the accepted connection has it from the
  // start (the window it offers is fixed then).
  if (receive_buffer > 0 &&
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer) != 0)
    fail("SO_RCVBUF");
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0) fail("bind " + address);
  if (::listen(fd, 1) != 0) fail("listen");
  // Only after bind is the chosen port known; it is read back in network byte order.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) fail("getsockname");
  port_ = ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
}

TcpListener::~TcpListener() {
  close_socket(sockets_->connection);
  close_socket(sockets_->listening);
}

void TcpListener::stop_listening() { close_socket(sockets_->listening); }

void TcpListener::accept() {
  const auto deadline = std::chrono::steady_clock::now() + SOCKET_TIMEOUT;
  if (!wait_for(sockets_->listening, POLLIN, deadline))
    throw std::runtime_error("test listener: no connection came");
  sockets_->connection = ::accept4(sockets_->listening, nullptr, nullptr, SOCK_CLOEXEC);
  if (sockets_->connection < 0) fail("accept");
}

void TcpListener::send(const Bytes& bytes) {
  const auto deadline = std::chrono::steady_clock::now() + SOCKET_TIMEOUT;
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (!wait_for(sockets_->connection, POLLOUT, deadline))
      throw std::runtime_error("test listener: the other end takes no data");
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test
    // program. MSG_DONTWAIT takes what fits, so a full buffer leads back to the timed wait.
    const ssize_t n = ::send(sockets_->connection, bytes.data() + done, bytes.size() - done,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      fail("send");
    }
  }
}

// Returns fewer bytes than asked, without throwing, when time runs out or the peer closes: asked
// for 10, with 4 sent before a close, it gives 4.
Bytes TcpListener::receive(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + SOCKET_TIMEOUT;
  Bytes received(count);
  std::size_t done = 0;
  while (done < count && wait_for(sockets_->connection, POLLIN, deadline)) {
    const ssize_t n = ::recv(sockets_->connection, received.data() + done, count - done, 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("recv");
    }
    done += static_cast<std::size_t>(n);
  }
  received.resize(done);
  return received;
}

void TcpListener::close() { close_socket(sockets_->connection); }

void TcpListener::reset() {
  // Lingering switched on with zero seconds makes close drop unsent data and send a reset, where
  // close() ends the connection in the ordinary way.
  const linger abort{1, 0};
  if (::setsockopt(sockets_->connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort) != 0)
    fail("SO_LINGER");
  close_socket(sockets_->connection);
}

}  // namespace qor::testing
