// The connection of a port on another machine to its server: to the
// addresses its name's host was found at when the name was resolved (one
// lookup for the run's tries and open), or, for a port made from a name not
// resolved (the terminal's reconnection), to the host looked up now.
#pragma once

#include <chrono>
#include <memory>

#include "net/network_address.h"
#include "net/network_timing.h"
#include "port/tcp_socket.h"

namespace qor {

// Within connect_limit(open_timeout); throws PortError as TcpSocket::connect().
inline void connect_to_server(TcpSocket& socket, const NetworkAddress& address,
                              const std::shared_ptr<const HostAddresses>& found,
                              std::chrono::milliseconds open_timeout) {
  if (found)
    socket.connect(*found, connect_limit(open_timeout));
  else
    socket.connect(address.host, address.port, connect_limit(open_timeout));
}

}  // namespace qor
