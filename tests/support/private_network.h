// A network of the test's own: the calling thread leaves the machine's
// network for a new, empty one with only its loopback (up, with 127.0.0.1 and
// a second address from the documentation range), in which TCP
// keeps a few KiB per connection instead of the megabytes loopback grows
// to. A writer to a peer that stops reading then stalls after a few KiB, so
// a test can make a port's write stall many times without sending megabytes.
// The sockets the thread makes and the programs it starts afterwards
// (ser2net, qor-uploader) are in that network too, and their traffic never
// leaves it; the process's other threads stay where they were.
//
// Needs the right to make network namespaces (root, as CI runs): without
// it, returns the reason and the thread stays where it was. Call it from a
// thread of the test's own, so that the tests after it in the same process
// keep the machine's network.
#pragma once

#include <optional>
#include <string>

namespace qor::testing {

// Nothing when done; else why not.
std::optional<std::string> enter_private_network_with_small_buffers();

}  // namespace qor::testing
