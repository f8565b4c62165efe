// A port name as -d gives it, read once: the text, the row of its scheme
// (port_scheme.h) and, for a port on another machine, its host and TCP port.
// Everything after reading (resolving it, opening it, what -v says of it)
// takes the value, not the text again.
//
// A value; the row it points to is in the constant table, so any thread may
// copy and read it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "net/network_address.h"
#include "port/tcp_socket.h"

namespace qor {

struct PortScheme;

struct PortName {
  std::string text;                       // as written, or a usb: name's path once resolved
  const PortScheme* scheme = nullptr;     // its row, never null once read
  std::optional<NetworkAddress> address;  // a network row's; nothing for the others
  // The addresses the host was found at, once the name is resolved: every
  // try and the open connect to them without looking the host up again.
  std::shared_ptr<const HostAddresses> found;

  // A device path (/dev/ttyUSB0, COM3), the row every name without a scheme
  // falls to.
  bool is_device() const;
};

// Reads `text`. A name with a scheme no row knows, a scheme without its
// "//", or a network name that is not well formed ends the run with status
// 1 and one line saying what is wrong (RunError), before anything is
// opened.
PortName read_port_name(std::string text);

// `path` as the name of a device (a usb: name's port once found).
PortName device_port_name(std::string path);

}  // namespace qor
