#include "ports/network_port.h"

#include <fmt/format.h>

#include "base/run_error.h"
#include "net/rfc2217_port.h"
#include "net/socket_port.h"
#include "port/tcp_socket.h"
#include "ports/named_port.h"
#include "ports/port_name.h"

namespace qor {

PortName resolve_network_port(const PortName& name, std::optional<std::chrono::milliseconds> wait,
                              Env& env, const PortSource& source) {
  const NetworkAddress& address = *name.address;
  if (const auto reason = lookup_host(address.host, address.port))
    end_run(fmt::format("Error: cannot find the host {} of {} ({})", address.host, name.text,
                        *reason),
            FailureKind::port);
  // With --wait, the server is tried until it takes the connection, as a
  // device path is until it opens.
  return resolve_device_path(name, wait, env, source);
}

std::unique_ptr<SerialPort> make_rfc2217_port(const PortName& name, LineSettings settings, Env&) {
  return std::make_unique<Rfc2217Port>(name.text, *name.address, settings, make_tcp_socket());
}

std::unique_ptr<SerialPort> make_socket_port(const PortName& name, LineSettings settings, Env&) {
  return std::make_unique<SocketPort>(name.text, *name.address, settings, make_tcp_socket());
}

std::string socket_port_note(const std::string& name) {
  return fmt::format(
      "{} is raw TCP: the line settings, DTR, RTS and BREAK stay as its server sets them, so the "
      "reset pulse does not reach the board (reset it by hand with -s, or leave it running with "
      "-r)",
      name);
}

}  // namespace qor
