// The sockets the network test fixtures are made of: a listener on a free
// port of the loopback interface (127.0.0.1 or ::1), and a connection to an
// address given as an IPv4 or IPv6 literal. Every descriptor is close-on-
// exec, so a program a test starts does not hold it; the caller owns it.
// Failures throw std::system_error naming what failed.
#pragma once

#include <cstdint>
#include <string>

namespace qor::testing {

// A socket listening on loopback; `port` 0 takes a free one, and `port` is
// set to the one it took.
int listen_on_loopback(bool ipv6, std::uint16_t& port);

// A connected socket (blocking, no Nagle delay).
int connect_to(const std::string& host, std::uint16_t port);

void set_nonblocking(int fd);

// Closes the socket so that the peer sees a reset rather than an end.
void close_with_reset(int fd);

}  // namespace qor::testing
