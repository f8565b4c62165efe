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
// that is slow.
#pragma once

#include <chrono>
#include <cstddef>

namespace qor {

inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{5000};
inline constexpr std::chrono::milliseconds ANSWER_TIMEOUT{3000};
inline constexpr std::size_t NEGOTIATION_DATA_LIMIT = 64 * 1024;

}  // namespace qor
