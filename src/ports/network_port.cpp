#include "ports/network_port.h"

#include <fmt/format.h>

#include <variant>

#include "base/run_error.h"
#include "net/network_address.h"
#include "net/rfc2217_port.h"
#include "net/socket_port.h"
#include "port/tcp_socket.h"
#include "ports/named_port.h"
#include "ports/port_scheme.h"

namespace qor {
namespace {

NetworkAddress address_of(const std::string& name) {
  const std::string_view scheme = name_scheme(name).value_or("");
  auto parsed = parse_network_address(name, scheme);
  if (const auto* problem = std::get_if<std::string>(&parsed))
    end_run(fmt::format("Error: bad port name {}: {}; write {}", name, *problem,
                        port_scheme(name).form),
            FailureKind::port);
  return std::get<NetworkAddress>(std::move(parsed));
}

}  // namespace

std::string resolve_network_port(const std::string& name,
                                 std::optional<std::chrono::milliseconds> wait, Env& env,
                                 const PortSource& source) {
  const NetworkAddress address = address_of(name);
  if (const auto reason = lookup_host(address.host, address.port))
    end_run(fmt::format("Error: cannot find the host {} of {} ({})", address.host, name, *reason),
            FailureKind::port);
  // With --wait, the server is tried until it takes the connection, as a
  // device path is until it opens.
  return resolve_device_path(name, wait, env, source);
}

std::unique_ptr<SerialPort> make_rfc2217_port(std::string name, LineSettings settings,
                                              Env& env) {
  NetworkAddress address = address_of(name);
  return env.decorate_port(std::make_unique<Rfc2217Port>(std::move(name), std::move(address),
                                                         settings, make_tcp_socket()));
}

std::unique_ptr<SerialPort> make_socket_port(std::string name, LineSettings settings, Env& env) {
  NetworkAddress address = address_of(name);
  return env.decorate_port(std::make_unique<SocketPort>(std::move(name), std::move(address),
                                                        settings, make_tcp_socket()));
}

std::string socket_port_note(const std::string& name) {
  return fmt::format(
      "{} is raw TCP: the line settings, DTR, RTS and BREAK stay as its server sets them, so the "
      "reset pulse does not reach the board (reset it by hand with -s, or leave it running with "
      "-r)",
      name);
}

}  // namespace qor
