/*
 * Makes TCP sockets with the POSIX calls: a listener on the loopback address and a client
 * connected to a literal address, with helpers that alter how a descriptor blocks or closes. Both
 * makers start from tcp_socket() and report errors through fail(), which closes the unfinished
 * descriptor before it throws.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "support/loopback_sockets.h"

namespace qor::testing {
namespace {

[[noreturn]] void fail(const std::string& what, int fd = -1) {
  // Saved first, because close() may overwrite errno.
  int error = errno;
  if (fd >= 0) ::close(fd);
  throw std::system_error(error, std::generic_category(), what);
}

int tcp_socket(int family) {
  int fd = ::socket(family, SOCK_STREAM, 0);
  if (fd < 0) fail("socket");
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) fail("fcntl", fd);
  return fd;
}

}  // namespace

int listen_on_loopback(bool ipv6, std::uint16_t& port) {
  int fd = tcp_socket(ipv6 ? AF_INET6 : AF_INET);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a4{};
  sockaddr_in6 a6{};
  a4.sin_family = AF_INET;
  a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a4.sin_port = htons(port);
  a6.sin6_family = AF_INET6;
  a6.sin6_addr = in6addr_loopback;
  a6.sin6_port = htons(port);
  sockaddr* address = ipv6 ? reinterpret_cast<sockaddr*>(&a6) : reinterpret_cast<sockaddr*>(&a4);
  socklen_t length = ipv6 ? sizeof a6 : sizeof a4;
  if (::bind(fd, address, length) != 0) fail("binding a loopback port", fd);
  if (::listen(fd, 8) != 0) fail("listen", fd);
  // For port 0 the system chooses the port at bind. This call writes the bound address back into
  // a4 or a6, from which the real port is then read.
  if (::getsockname(fd, address, &length) != 0) fail("getsockname", fd);
  port = ntohs(ipv6 ? a6.sin6_port : a4.sin_port);
  return fd;
}

int connect_to(const std::string& host, std::uint16_t port) {
  sockaddr_in a4{};
  sockaddr_in6 a6{};
  a4.sin_family = AF_INET;
  a4.sin_port = htons(port);
  a6.sin6_family = AF_INET6;
  a6.sin6_port = htons(port);
  int fd;
  int result;
  if (::inet_pton(AF_INET, host.c_str(), &a4.sin_addr) == 1) {
    fd = tcp_socket(AF_INET);
    result = ::connect(fd, reinterpret_cast<sockaddr*>(&a4), sizeof a4);
  } else if (::inet_pton(AF_INET6, host.c_str(), &a6.sin6_addr) == 1) {
    fd = tcp_socket(AF_INET6);
    result = ::connect(fd, reinterpret_cast<sockaddr*>(&a6), sizeof a6);
  } else {
    // inet_pton() returns 0 for text that is no address without setting errno, which fail() reads.
    // Host names such as localhost end here too, as nothing is looked up.
    errno = EINVAL;
    fail("not an address: " + host);
  }
  if (result != 0) fail("connecting to " + host + ":" + std::to_string(port), fd);
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

void set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  // The descriptor is not passed to fail(), so it stays open and with the caller.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) fail("fcntl");
}

void close_with_reset(int fd) {
  // Lingering on with a time of zero makes close() drop unsent data and reset the connection.
  linger now{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  ::close(fd);
}

}  // namespace qor::testing
