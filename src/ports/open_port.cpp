#include "ports/open_port.h"

#include "ports/port_scheme.h"

namespace qor {

std::unique_ptr<SerialPort> make_port(std::string name, LineSettings settings, Env& env) {
  const PortScheme& scheme = port_scheme(name);
  return scheme.make(std::move(name), settings, env);
}

std::unique_ptr<SerialPort> open_port(std::string name, LineSettings settings, Env& env) {
  auto port = make_port(std::move(name), settings, env);
  port->open();
  return port;
}

}  // namespace qor
