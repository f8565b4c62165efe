/*
 * Resolves the host of a network port name and makes the ports for such names.
 * resolve_network_port() looks the host up and stores the addresses in the name it returns; the
 * make functions hand them to the port.
 */
#include "ports/network_port.h"

#include <fmt/format.h>

#include <variant>

#include "base/run_error.h"
#include "net/rfc2217_port.h"
#include "net/socket_port.h"
#include "port/tcp_socket.h"
#include "ports/named_port.h"
#include "ports/port_name.h"

namespace qor {

PortName resolve_network_port(const PortName& name, std::optional<std::chrono::milliseconds> wait,
                              Env& env, const PortSource& source) {
  // The name must have an address by now, as it has once read well formed.
  const NetworkAddress& address = *name.address;
  auto found = look_up_host(address.host, address.port);
  // A string in the result is the reason the lookup failed. This comes before any waiting, so an
  // unknown host ends the run at once even with --wait.
  if (const auto* reason = std::get_if<std::string>(&found))
    end_run(fmt::format("Error: cannot find the host {} of {} ({})", address.host, name.text,
                        *reason),
            FailureKind::port);
  // The caller's name stays unchanged; the copy carries the addresses, so the tries during the
  // wait and the port made later are given the same lookup result.
  PortName resolved = name;
  resolved.found = std::get<std::shared_ptr<const HostAddresses>>(std::move(found));
  // With --wait, the server is tried until it takes the connection, as a
  // device path is until it opens.
  return resolve_device_path(resolved, wait, env, source);
}

std::unique_ptr<SerialPort> make_rfc2217_port(const PortName& name, LineSettings settings, Env&) {
  return std::make_unique<Rfc2217Port>(name.text, *name.address, settings, make_tcp_socket(),
                                       name.found);
}

std::unique_ptr<SerialPort> make_socket_port(const PortName& name, LineSettings settings, Env&) {
  return std::make_unique<SocketPort>(name.text, *name.address, settings, make_tcp_socket(),
                                      name.found);
}

std::string socket_port_note(const std::string& name) {
  return fmt::format(
      "{} is raw TCP: the line settings, DTR, RTS and BREAK stay as its server sets them, so the "
      "reset pulse does not reach the board (reset it by hand with -s, or leave it running with "
      "-r)",
      name);
}

}  // namespace qor
