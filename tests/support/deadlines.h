// How long the end-to-end tests wait for what should come. The times are
// generous, so that a loaded machine does not fail a test: a hang shows as a
// wait that ran out, never as a slow pass.
#pragma once

#include <chrono>

namespace qor::testing {

// A text on a program's output, or a change of the console.
inline constexpr std::chrono::seconds TEXT_TIMEOUT{10};
// A line in the simulated board's log.
inline constexpr std::chrono::seconds LOG_TIMEOUT{5};
// A connection or bytes over a loopback socket.
inline constexpr std::chrono::seconds SOCKET_TIMEOUT{10};
// A whole run of a program; one still running then is killed.
inline constexpr std::chrono::seconds RUN_TIMEOUT{30};

}  // namespace qor::testing
