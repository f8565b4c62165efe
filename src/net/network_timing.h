// How long a port on another machine may take before the run gives up on it.
//
// A connection is made within CONNECT_TIMEOUT: a host that does not answer
// at all (a firewall dropping the packets, a machine switched off) is told
// within seconds, not after the system's minutes of retries. A server that
// is there ends the whole Telnet negotiation within ANSWER_TIMEOUT, and
// sends at most NEGOTIATION_DATA_LIMIT bytes of data meanwhile (a server
// that floods is refused, not buffered): the port servers answer in well under a millisecond on a
// local network and in one round trip (a few hundred ms at worst) across
// the world; three seconds tell a server that will never answer from one
// that is slow. A port's open_timeout (a --wait's try, the open after it)
// shortens both.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace qor {

inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{5000};
inline constexpr std::chrono::milliseconds ANSWER_TIMEOUT{3000};
inline constexpr std::size_t NEGOTIATION_DATA_LIMIT = 64 * 1024;

// The connection's limit under a port's open_timeout (zero: none).
inline std::chrono::milliseconds connect_limit(std::chrono::milliseconds open_timeout) {
  return open_timeout > std::chrono::milliseconds::zero() ? std::min(CONNECT_TIMEOUT, open_timeout)
                                                          : CONNECT_TIMEOUT;
}

}  // namespace qor
